// What a screen reader reads of the four forms: every control a user can act on has
// a name, walked through Qt's accessibility interfaces as AT-SPI reads them.
#include "dialogs/AboutU.h"
#include "dialogs/openHTML.h"
#include "host/Send.h"
#include "main/main.h"

#include "dialogs/SelectMatching.h"
#include "qtplatform/FileEdit.h"

#include <QAccessible>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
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
    const test::TWalk W = test::Walk(Root, true);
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

    TSelectMatchingForm Matching;
    Matching.show();
    EXPECT_EQ(Unnamed(QAccessible::queryAccessibleInterface(&Matching)), std::vector<std::string> {});
    SetSendDialogFunction(OldSend);
}

TEST(Accessibility, TheCheckFindsTextsAndHeadersWithoutAName)
{
    QDialog D;
    auto* L = new QVBoxLayout(&D);
    auto* Filler = new QWidget(&D);
    Filler->setObjectName(QStringLiteral("filler"));
    Filler->setMinimumSize(10, 10);
    L->addWidget(Filler);
    auto* Box = new QGroupBox(&D);
    Box->setObjectName(QStringLiteral("box"));
    L->addWidget(Box);
    D.show();
    EXPECT_EQ(Unnamed(QAccessible::queryAccessibleInterface(&D)),
        (std::vector<std::string> {std::to_string(QAccessible::Grouping) + ":box",
            std::to_string(QAccessible::Client) + ":filler"}));
}

// The names of the visible nodes below Root with the given role, in tree order.
std::vector<std::string> NamesOf(QAccessibleInterface* Root, QAccessible::Role Role)
{
    std::vector<std::string> Names;
    std::vector<QAccessibleInterface*> Todo {Root};
    while (!Todo.empty()) {
        QAccessibleInterface* I = Todo.front();
        Todo.erase(Todo.begin());
        if (!I || !I->isValid() || I->state().invisible)
            continue;
        if (I->role() == Role)
            Names.push_back(I->text(QAccessible::Name).toStdString());
        for (int C = 0; C < I->childCount(); ++C)
            Todo.push_back(I->child(C));
    }
    std::sort(Names.begin(), Names.end());
    return Names;
}

std::vector<QWidget*> TabChain(QWidget* Start, int Steps)
{
    Start->setFocus();
    std::vector<QWidget*> Seen;
    for (int I = 0; I < Steps; ++I) {
        Seen.push_back(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return Seen;
}

TEST(Accessibility, TheAboutBoxReadsItsTextsAndItsLinksWorkFromTheKeyboard)
{
    TAboutForm About;
    About.show();
    About.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&About));
    QAccessibleInterface* Root = QAccessible::queryAccessibleInterface(&About);
    EXPECT_EQ(NamesOf(Root, QAccessible::StaticText),
        (std::vector<std::string> {"(c) The Linkfold authors", "Add-on for", "EMail me at",
            "Fetchwell v.2.41", "Linkfold", "version 1.03"}));
    EXPECT_EQ(NamesOf(Root, QAccessible::Link),
        (std::vector<std::string> {"Visit my homepage", "linkfold@example.net"}));
    for (QLabel* Link : {About.Label1, About.Label2}) {
        QAccessibleInterface* I = QAccessible::queryAccessibleInterface(Link);
        EXPECT_TRUE(I->state().focusable) << Link->objectName().toStdString();
        ASSERT_NE(I->actionInterface(), nullptr);
        EXPECT_EQ(
            I->actionInterface()->actionNames(), QStringList {QAccessibleActionInterface::pressAction()});
    }
    // Ok keeps the focus first; Tab goes on to the two links and back.
    EXPECT_EQ(QApplication::focusWidget(), About.Button1);
    EXPECT_EQ(TabChain(About.Button1, 4),
        (std::vector<QWidget*> {About.Button1, About.Label1, About.Label2, About.Button1}));

    std::vector<std::string> Opened;
    const auto Old = SetShellOpenHandler([&](const std::string& URL, int) { Opened.push_back(URL); });
    struct TPress {
        QLabel* Link;
        Qt::Key Key;
    };
    for (const TPress& P : {TPress {About.Label1, Qt::Key_Return}, TPress {About.Label2, Qt::Key_Space},
             TPress {About.Label1, Qt::Key_Space}, TPress {About.Label2, Qt::Key_Enter}}) {
        About.show();
        P.Link->setFocus();
        QTest::keyClick(P.Link, P.Key);
        EXPECT_FALSE(About.isVisible()) << "a link closes the box";
    }
    // A screen reader's press does the same.
    About.show();
    QAccessible::queryAccessibleInterface(About.Label2)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    SetShellOpenHandler(Old);
    EXPECT_EQ(Opened,
        (std::vector<std::string> {"mailto:linkfold@example.net", AboutSettings::HomePage,
            "mailto:linkfold@example.net", AboutSettings::HomePage, AboutSettings::HomePage}));
}

TEST(Accessibility, BrowseButtonsAreInTheTabOrder)
{
    TSendForm Send;
    Send.show();
    Send.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Send));
    EXPECT_EQ(TabChain(Send.eURL, 4),
        (std::vector<QWidget*> {Send.eURL, Send.eFilename->Edit(), Send.eFilename->Button(), Send.bSend}));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Send.eFilename->Button())
                  ->text(QAccessible::Name)
                  .toStdString(),
        "Browse");

    TOpenHTMLForm Open;
    Open.show();
    Open.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Open));
    EXPECT_EQ(TabChain(Open.HTMLName->Edit(), 3),
        (std::vector<QWidget*> {Open.HTMLName->Edit(), Open.HTMLName->Button(), Open.eDefaultURL}));
    // Space on the focused button browses.
    bool Browsed = false;
    const auto OldOpen = SetOpenDialogHandler([&](TOpenDialog&) { return Browsed = true, false; });
    Open.HTMLName->Button()->setFocus();
    QTest::keyClick(Open.HTMLName->Button(), Qt::Key_Space);
    SetOpenDialogHandler(OldOpen);
    EXPECT_TRUE(Browsed);
}

TEST(Accessibility, HeadersOptionBoxesAndStatusPanelsAreNamed)
{
    const auto OldSend
        = SetSendDialogFunction([](const std::string&, const std::string&, bool&) { return 5; });
    TFetchwellAddonForm Main;
    Main.AddURL("http://h/a.html");
    Main.AddURL("http://g/b.html");
    Main.show();
    Main.ListViewColumnClick(Main.ListView, 1);
    Main.ListViewColumnClick(Main.ListView, 1);
    QAccessibleTableInterface* Table = QAccessible::queryAccessibleInterface(Main.ListView)->tableInterface();
    ASSERT_NE(Table, nullptr);
    std::vector<std::string> Headers, Orders;
    for (int C = 0; C < 3; ++C) {
        Headers.push_back(Table->cellAt(-1, C)->text(QAccessible::Name).toStdString());
        Orders.push_back(Table->cellAt(-1, C)->text(QAccessible::Description).toStdString());
    }
    EXPECT_EQ(Main.ListView->ColumnCaption(1), "Dir-");
    EXPECT_EQ(Headers, (std::vector<std::string> {"Host", "Dir", "File name"}));
    EXPECT_EQ(Orders, (std::vector<std::string> {"", "Sorted descending", ""}));

    QAccessibleInterface* Bar = QAccessible::queryAccessibleInterface(Main.StatusBar);
    EXPECT_EQ(Bar->role(), QAccessible::StatusBar);
    ASSERT_EQ(Bar->childCount(), 2);
    EXPECT_EQ(Bar->child(0)->text(QAccessible::Name).toStdString(), "Import status");
    EXPECT_EQ(Bar->child(1)->text(QAccessible::Name).toStdString(), "List status");
    EXPECT_EQ(Bar->child(1)->text(QAccessible::Value).toStdString(), "2 rows, 0 selected");
    EXPECT_EQ(Bar->child(1)->role(), QAccessible::StaticText);
    SetSendDialogFunction(OldSend);

    TOpenHTMLForm Open;
    Open.show();
    EXPECT_EQ(NamesOf(QAccessible::queryAccessibleInterface(&Open), QAccessible::Grouping),
        (std::vector<std::string> {"From Web", "From file"}));
}

} // namespace
} // namespace lf
