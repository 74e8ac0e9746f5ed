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

#include "../support/AccessibleWalk.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace lf {
namespace {

// The controls below Root that a user acts on but that have no name, as
// "role:object name"; Seen counts the controls.
std::vector<std::string> Unnamed(QAccessibleInterface* Root, int* Seen = nullptr)
{
    const test::TWalk W = test::Walk(Root);
    if (Seen)
        *Seen = W.Controls;
    return W.Unnamed;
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
