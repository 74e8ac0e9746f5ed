// The dialog of File > Open address, typed into and answered as a user would, and the
// menu item that runs it.
#include "dialogs/OpenAddress.h"
#include "dialogs/Remembered.h"
#include "host/Send.h"
#include "main/main.h"
#include "qtplatform/Dialogs.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace lf {
namespace {

const QColor Maroon(128, 0, 0), Black(0, 0, 0);

// Runs the dialog and lets Act work in it once it is up.
int RunDialog(std::string& URL, bool& Clear, const std::function<void(TOpenAddressForm&)>& Act)
{
    QTimer::singleShot(0, [&] {
        auto* F = qobject_cast<TOpenAddressForm*>(QApplication::activeModalWidget());
        ASSERT_NE(F, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(F));
        Act(*F);
    });
    return ExecuteOpenAddressDialog(URL, Clear);
}

TEST(OpenAddressDialog, OnlyAddressesThatCanBeFetchedEnableOk)
{
    TOpenAddressForm F;
    EXPECT_EQ(F.windowTitle().toStdString(), "Open address");
    EXPECT_FALSE(F.bOk->isEnabled()) << "nothing to open yet";
    EXPECT_TRUE(F.bOk->isDefault());
    EXPECT_FALSE(F.cbClearList->isChecked());
    EXPECT_EQ(F.eAddress->accessibleName().toStdString(), "Address");
    const struct {
        const char* Text;
        bool Good;
    } Cases[] = {
        {"http://h.example/page.html", true},
        {"HTTPS://H.example", true},
        {"http://h.example/a b.html?q=1#top", true},
        {"  http://h.example/  ", true},
        {"http://", false},
        {"h.example/page.html", false},
        {"ftp://h.example/page.html", false},
        {"file:///tmp/page.html", false},
        {"http://exa mple/", false},
    };
    for (const auto& C : Cases) {
        F.eAddress->setText(QString::fromUtf8(C.Text));
        EXPECT_EQ(F.bOk->isEnabled(), C.Good) << C.Text;
        EXPECT_EQ(F.eAddress->palette().color(QPalette::Text), C.Good ? Black : Maroon) << C.Text;
    }
    F.eAddress->clear();
    EXPECT_FALSE(F.bOk->isEnabled());
}

TEST(OpenAddressDialog, OkGivesTheAddressWhichLaterRunsOffer)
{
    std::string URL = "before";
    bool Clear = false;
    // Cancel changes nothing and keeps nothing.
    EXPECT_EQ(RunDialog(URL, Clear,
                  [](TOpenAddressForm& F) {
                      QTest::keyClicks(F.eAddress, QStringLiteral("http://cancelled.example/"));
                      QTest::keyClick(F.eAddress, Qt::Key_Escape);
                  }),
        2);
    EXPECT_EQ(URL, "before");

    for (const char* Typed : {"http://one.example/a.html", "https://two.example/"}) {
        EXPECT_EQ(RunDialog(URL, Clear,
                      [&](TOpenAddressForm& F) {
                          QTest::keyClicks(F.eAddress, QString::fromUtf8(Typed));
                          F.cbClearList->setChecked(true);
                          QTest::keyClick(F.eAddress, Qt::Key_Return);
                      }),
            1);
        EXPECT_EQ(URL, Typed);
        EXPECT_TRUE(Clear);
    }
    // The next run offers them, the latest first; Enter on an unusable one does nothing.
    QStringList Offered;
    bool OkAfterBadText = true;
    EXPECT_EQ(RunDialog(URL, Clear,
                  [&](TOpenAddressForm& F) {
                      auto* Completer = F.eAddress->completer();
                      Offered = static_cast<QStringListModel*>(Completer->model())->stringList();
                      QTest::keyClicks(F.eAddress, QStringLiteral("one.example"));
                      QTest::keyClick(F.eAddress, Qt::Key_Return);
                      OkAfterBadText = F.bOk->isEnabled();
                      QTest::mouseClick(F.bCancel, Qt::LeftButton);
                  }),
        2);
    EXPECT_EQ(Offered,
        (QStringList {QStringLiteral("https://two.example/"), QStringLiteral("http://one.example/a.html")}));
    EXPECT_FALSE(OkAfterBadText);
    EXPECT_EQ(URL, "https://two.example/") << "Cancel writes nothing";
}

// A key as the user's keyboard gives it: to the completion popup while it shows, which
// holds the keyboard then, else to the edit.
void Press(QLineEdit* Edit, Qt::Key Key)
{
    QWidget* Popup = QApplication::activePopupWidget();
    QTest::keyClick(Popup ? Popup : Edit, Key);
}

TEST(OpenAddressDialog, EnterOpensAnAddressTypedWholeAtOnce)
{
    const struct {
        const char* Typed;
        bool Offered; // the popup shows as it is typed
        std::vector<Qt::Key> Keys;
        int Result; // 0: the dialog is still up after the keys
        const char* Text;
    } Cases[] = {
        {"http://one.example/a.html", true, {Qt::Key_Return}, 1, "http://one.example/a.html"},
        {"HTTP://ONE.EXAMPLE/a.html", true, {Qt::Key_Return}, 0, "HTTP://ONE.EXAMPLE/a.html"},
        {"http://one.example/", true, {Qt::Key_Return}, 0, "http://one.example/"},
        {"http://one.example/", true, {Qt::Key_Down, Qt::Key_Return}, 0, "http://one.example/b.html"},
        {"http://one.example/", true, {Qt::Key_Down, Qt::Key_Return, Qt::Key_Return}, 1,
            "http://one.example/b.html"},
        {"http://one.example/", true, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, 0,
            "http://one.example/a.html"},
        {"http://new.example/", false, {Qt::Key_Return}, 1, "http://new.example/"},
    };
    for (const auto& C : Cases) {
        RememberAddress("http://one.example/a.html");
        RememberAddress("http://one.example/b.html");
        std::string URL;
        bool Clear = false, Shown = false;
        QString Left;
        const int R = RunDialog(URL, Clear, [&](TOpenAddressForm& F) {
            QTest::keyClicks(F.eAddress, QString::fromUtf8(C.Typed));
            Shown = F.eAddress->completer()->popup()->isVisible();
            for (Qt::Key K : C.Keys)
                if (QApplication::activeModalWidget() == &F)
                    Press(F.eAddress, K);
            if (QApplication::activeModalWidget() != &F)
                return;
            Left = F.eAddress->text();
            QTest::mouseClick(F.bCancel, Qt::LeftButton);
        });
        EXPECT_EQ(Shown, C.Offered) << C.Typed;
        EXPECT_EQ(R == 1 ? 1 : 0, C.Result) << C.Typed << " after " << C.Keys.size() << " keys";
        EXPECT_EQ(R == 1 ? QString::fromStdString(URL) : Left, QString::fromUtf8(C.Text)) << C.Typed;
    }
}

TEST(OpenAddressDialog, CompletionsAreAListForScreenReaders)
{
    RememberAddress("http://one.example/a.html");
    RememberAddress("http://one.example/b.html");
    std::string URL;
    bool Clear = false;
    QString Name;
    QStringList Items;
    QAccessible::Role Role = QAccessible::NoRole;
    RunDialog(URL, Clear, [&](TOpenAddressForm& F) {
        QTest::keyClick(F.eAddress, Qt::Key_Down);
        QAbstractItemView* Popup = F.eAddress->completer()->popup();
        ASSERT_TRUE(Popup->isVisible());
        QAccessibleInterface* A = QAccessible::queryAccessibleInterface(Popup);
        ASSERT_NE(A, nullptr);
        Role = A->role();
        Name = A->text(QAccessible::Name);
        for (int I = 0; I < A->childCount(); ++I)
            if (A->child(I)->role() == QAccessible::ListItem)
                Items << A->child(I)->text(QAccessible::Name);
        QTest::keyClick(Popup, Qt::Key_Escape);
        QTest::mouseClick(F.bCancel, Qt::LeftButton);
    });
    EXPECT_EQ(Role, QAccessible::List);
    EXPECT_EQ(Name.toStdString(), "Completions");
    EXPECT_EQ(Items,
        (QStringList {
            QStringLiteral("http://one.example/b.html"), QStringLiteral("http://one.example/a.html")}));
}

TEST(OpenAddressDialog, CtrlLInTheWindowRunsIt)
{
    TMessageBoxHandler Old = SetMessageBoxHandler([](const TMessageBox&) { return mrOk; });
    TFetchwellAddonForm Form;
    int Runs = 0;
    const TOpenAddressFunction OldAddress = SetOpenAddressFunction([&](std::string&, bool&) {
        ++Runs;
        return 2;
    });
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    Form.activateWindow();
    QTest::keyClick(Form.ListView, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(Runs, 1);
    EXPECT_EQ(Form.LoadingAddress(), "") << "cancelled, nothing loads";
    SetOpenAddressFunction(OldAddress);
    SetMessageBoxHandler(Old);
}

} // namespace
} // namespace lf
