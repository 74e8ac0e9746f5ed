// What a screen reader reads of the four forms: every control a user can act on has
// a name, walked through Qt's accessibility interfaces as AT-SPI reads them.
#include "dialogs/AboutU.h"
#include "dialogs/openHTML.h"
#include "host/Send.h"
#include "main/main.h"

#include <QAccessible>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace lf {
namespace {

// The controls below Root that a user acts on but that have no name, as
// "role:object name".
std::vector<std::string> Unnamed(QAccessibleInterface* Root, int* Seen = nullptr)
{
    std::vector<std::string> Missing;
    static const QAccessible::Role Acting[] = {QAccessible::PushButton, QAccessible::CheckBox,
        QAccessible::RadioButton, QAccessible::EditableText, QAccessible::Table, QAccessible::ComboBox,
        QAccessible::MenuItem, QAccessible::Graphic, QAccessible::Link, QAccessible::ButtonMenu};
    std::vector<QAccessibleInterface*> Todo {Root};
    while (!Todo.empty()) {
        QAccessibleInterface* I = Todo.back();
        Todo.pop_back();
        if (!I || !I->isValid())
            continue;
        const QAccessible::Role Role = I->role();
        const bool Acts = std::find(std::begin(Acting), std::end(Acting), Role) != std::end(Acting);
        if (Acts && Seen)
            ++*Seen;
        if (Acts && !I->state().invisible && I->text(QAccessible::Name).trimmed().isEmpty())
            Missing.push_back(
                std::to_string(Role) + ":" + (I->object() ? I->object()->objectName().toStdString() : ""));
        if (Role == QAccessible::Table)
            continue; // its cells are the rows' texts
        for (int C = 0; C < I->childCount(); ++C)
            Todo.push_back(I->child(C));
    }
    return Missing;
}

TEST(Accessibility, TheCheckFindsAControlWithoutAName)
{
    QDialog D;
    auto* L = new QVBoxLayout(&D);
    auto* Edit = new QLineEdit(&D);
    Edit->setObjectName(QStringLiteral("nameless"));
    L->addWidget(Edit);
    L->addWidget(new QPushButton(QStringLiteral("&Go"), &D));
    D.show();
    EXPECT_EQ(Unnamed(QAccessible::queryAccessibleInterface(&D)),
        (std::vector<std::string> {std::to_string(QAccessible::EditableText) + ":nameless"}));
}

TEST(Accessibility, EveryControlOfTheFourFormsHasAName)
{
    const auto OldSend
        = SetSendDialogFunction([](const std::string&, const std::string&, bool&) { return 5; });
    TFetchwellAddonForm Main;
    Main.AddURL("http://h/a.html");
    Main.show();
    int Controls = 0;
    EXPECT_EQ(Unnamed(QAccessible::queryAccessibleInterface(&Main), &Controls), std::vector<std::string> {});
    // The eight toolbar buttons, the four menus and the list at least.
    EXPECT_GE(Controls, 13);

    TOpenHTMLForm Open;
    Open.show();
    EXPECT_EQ(Unnamed(QAccessible::queryAccessibleInterface(&Open)), std::vector<std::string> {});
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Open.eDefaultURL)->text(QAccessible::Name).toStdString(),
        "Default URL");

    TSendForm Send;
    Send.show();
    EXPECT_EQ(Unnamed(QAccessible::queryAccessibleInterface(&Send)), std::vector<std::string> {});
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Send.eURL)->text(QAccessible::Name).toStdString(), "URL");

    TAboutForm About;
    About.show();
    EXPECT_EQ(Unnamed(QAccessible::queryAccessibleInterface(&About)), std::vector<std::string> {});
    SetSendDialogFunction(OldSend);
}

} // namespace
} // namespace lf
