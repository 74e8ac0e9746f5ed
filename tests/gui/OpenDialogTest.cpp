// The open-document dialog, typed into and answered as a user would.
#include "dialogs/Remembered.h"
#include "dialogs/openHTML.h"
#include "qtplatform/Dialogs.h"
#include "qtplatform/FileEdit.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace lf {
namespace {

QColor TextColor(QLineEdit* E)
{
    return E->palette().color(QPalette::Text);
}
const QColor Maroon(128, 0, 0), Black(0, 0, 0);

void Type(QLineEdit* Edit, const char* Text)
{
    Edit->clear();
    QTest::keyClicks(Edit, QString::fromUtf8(Text));
}

TEST(OpenDialog, FreshForm)
{
    TOpenHTMLForm F;
    EXPECT_EQ(F.windowTitle().toStdString(), "Opening HTML");
    EXPECT_EQ(F.size(), QSize(365, 208));
    EXPECT_TRUE(F.rbFromFile->isChecked());
    EXPECT_FALSE(F.rbFromWeb->isChecked());
    EXPECT_TRUE(F.gbFromFile->isEnabled());
    EXPECT_FALSE(F.gbFromWeb->isEnabled());
    EXPECT_TRUE(F.bOk->isEnabled());
    EXPECT_TRUE(F.bOk->isDefault());
    EXPECT_FALSE(F.cbClearList->isChecked());
    EXPECT_EQ(TextColor(F.eDefaultURL), Maroon);
    EXPECT_EQ(F.rbFromFile->parentWidget(), &F) << "the radio buttons belong to the form";
    EXPECT_EQ(F.rbFromWeb->parentWidget(), &F);
    EXPECT_EQ(F.eURL->parentWidget(), F.gbFromWeb);
    EXPECT_EQ(F.HTMLName->ClickKey(), QKeySequence(Qt::CTRL | Qt::Key_Return));
    EXPECT_EQ(F.HTMLName->DialogTitle(), "Opening HTML document");
    EXPECT_EQ(F.HTMLName->DialogOptions(), unsigned(ofHideReadOnly | ofPathMustExist | ofFileMustExist));
    // Captions fit in this platform's fonts; the controls keep their places.
    for (QWidget* W : std::initializer_list<QWidget*> {F.rbFromFile, F.rbFromWeb, F.cbClearList}) {
        EXPECT_GE(W->width(), W->sizeHint().width()) << W->objectName().toStdString();
    }
    EXPECT_EQ(F.rbFromWeb->pos(), QPoint(12, 108));
    EXPECT_EQ(F.HTMLName->Filter(),
        "HTML documents (*.htm;*.html)|*.htm;*.html|Linkfold files (*.lkf)|*.lkf|All files|*.*");
}

TEST(OpenDialog, TabOrder)
{
    TOpenHTMLForm F;
    F.show();
    F.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&F));
    F.HTMLName->setFocus();
    // From-file mode: the page URL's group is disabled and left out; of the two modes
    // only the checked one is a tab stop, the arrow keys move between them. The
    // browse button comes right after its edit.
    std::vector<QWidget*> Seen;
    for (int I = 0; I < 9; ++I) {
        Seen.push_back(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    const std::vector<QWidget*> Expected
        = {F.HTMLName->Edit(), static_cast<QWidget*>(F.HTMLName->Button()), F.eDefaultURL, F.bOk, F.Button2,
            F.cbClearList, F.rbFromFile, F.HTMLName->Edit(), static_cast<QWidget*>(F.HTMLName->Button())};
    EXPECT_EQ(Seen, Expected);
}

TEST(OpenDialog, DefaultURLCheck)
{
    struct TCase {
        const char* Text;
        bool Good;
    };
    const TCase Cases[] = {
        {"http://", false},
        {"http:///docs/", false},
        {"http://host", true},
        {"http://host/docs/", true},
        {"http://host/docs/index.html", false},
        {"http://host/docs/v1.2/", true},
        {"HTTP://HOST/A/", true},
        {"ftp://host/pub", true},
        {"host/docs/", false},
        {"docs", false},
    };
    TOpenHTMLForm F;
    for (const TCase& C : Cases) {
        Type(F.eDefaultURL, C.Text);
        EXPECT_EQ(F.bOk->isEnabled(), C.Good) << C.Text;
        EXPECT_EQ(TextColor(F.eDefaultURL), C.Good ? Black : Maroon) << C.Text;
        EXPECT_EQ(DefaultURLAcceptable(C.Text), C.Good) << C.Text;
    }
    // Emptying after an unusable URL enables Ok and leaves the colour.
    Type(F.eDefaultURL, "bad");
    F.eDefaultURL->clear();
    EXPECT_TRUE(F.bOk->isEnabled());
    EXPECT_EQ(TextColor(F.eDefaultURL), Maroon);
}

TEST(OpenDialog, WebURLCheckAndModeSwitch)
{
    struct TCase {
        const char* Text;
        bool Good;
    };
    const TCase Cases[] = {
        {"HTTP://WWW.EXAMPLE.COM/Page.HTML", true},
        {"http://h", true},
        {"http://", false},
        {"https://host/", false},
        {"ftp://host/", false},
        {"www.example.com", false},
        {"http://host/a#b", true},
    };
    TOpenHTMLForm F;
    // An unusable default URL, then web mode: Ok stays as the check left it.
    Type(F.eDefaultURL, "http://host/file.html");
    QTest::mouseClick(F.rbFromWeb, Qt::LeftButton);
    EXPECT_TRUE(F.rbFromWeb->isChecked());
    EXPECT_FALSE(F.rbFromFile->isChecked());
    EXPECT_FALSE(F.gbFromFile->isEnabled());
    EXPECT_TRUE(F.gbFromWeb->isEnabled());
    EXPECT_FALSE(F.bOk->isEnabled());
    for (const TCase& C : Cases) {
        Type(F.eURL, C.Text);
        EXPECT_EQ(F.bOk->isEnabled(), C.Good) << C.Text;
        EXPECT_EQ(TextColor(F.eURL), C.Good ? Black : Maroon) << C.Text;
    }
    EXPECT_EQ(F.eDefaultURL->text().toStdString(), "http://host/file.html") << "texts stay";
    QTest::mouseClick(F.rbFromFile, Qt::LeftButton);
    EXPECT_TRUE(F.gbFromFile->isEnabled());
    EXPECT_FALSE(F.gbFromWeb->isEnabled());
}

TEST(OpenDialog, WebRulesCheckBothEditsWithTheURLParser)
{
    struct TCase {
        const char* Text;
        bool Good;
    };
    const TCase Cases[] = {
        {"http://host/docs/index.html", true}, // a page's own address
        {"HTTPS://Host/a?b#c", true},
        {"ftp://host", true},
        {"file:///home/u/page.html", true},
        {"http:///docs/", true}, // a browser skips the extra slash
        {"http://h", true},
        {"http://", false},
        {"http://exa mple.com/", false},
        {"http://[::1", false},
        {"mailto:x@example.com", false},
        {"javascript:alert(1)", false},
        {"data:,x", false},
        {"host/docs/", false},
        {"docs", false},
    };
    TOpenHTMLForm F;
    F.SetLinkRules(TLinkRules::Web);
    for (const TCase& C : Cases) {
        EXPECT_EQ(WebRulesURLAcceptable(C.Text), C.Good) << C.Text;
        Type(F.eDefaultURL, C.Text);
        EXPECT_EQ(F.bOk->isEnabled(), C.Good) << "default URL " << C.Text;
        EXPECT_EQ(TextColor(F.eDefaultURL), C.Good ? Black : Maroon) << C.Text;
    }
    QTest::mouseClick(F.rbFromWeb, Qt::LeftButton);
    for (const TCase& C : Cases) {
        Type(F.eURL, C.Text);
        EXPECT_EQ(F.bOk->isEnabled(), C.Good) << "page URL " << C.Text;
        EXPECT_EQ(TextColor(F.eURL), C.Good ? Black : Maroon) << C.Text;
    }
    // Empty is fine, and leaves the colour as it was.
    Type(F.eURL, "docs");
    F.eURL->clear();
    EXPECT_TRUE(F.bOk->isEnabled());
    EXPECT_EQ(TextColor(F.eURL), Maroon);
}

// Runs ExecuteOpenDialog and lets Act fill in the dialog once it is up.
int RunDialog(std::string& URL, std::string& FileName, bool& Clear, bool& Web,
    const std::function<void(TOpenHTMLForm&)>& Act, TLinkRules Rules = TLinkRules::Classic)
{
    QTimer::singleShot(0, [&] {
        ASSERT_NE(OpenHTMLForm, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(OpenHTMLForm));
        Act(*OpenHTMLForm);
    });
    return ExecuteOpenDialog(URL, FileName, Clear, Web, Rules);
}

TEST(OpenDialog, ThePageItselfIsAGoodBaseUnderTheWebRules)
{
    for (const TLinkRules Rules : {TLinkRules::Web, TLinkRules::Classic}) {
        std::string URL, FileName;
        bool Clear = false, Web = false;
        bool OkEnabled = false;
        const int R = RunDialog(
            URL, FileName, Clear, Web,
            [&](TOpenHTMLForm& F) {
                F.HTMLName->SetText("/tmp/page.html");
                Type(F.eDefaultURL, "http://host/docs/page.html");
                OkEnabled = F.bOk->isEnabled();
                QTest::mouseClick(F.Button2, Qt::LeftButton);
            },
            Rules);
        EXPECT_EQ(R, 2);
        EXPECT_EQ(OkEnabled, Rules == TLinkRules::Web);
    }
}

TEST(OpenDialog, OutputsAfterOkAndCancel)
{
    std::string URL = "http://before/", FileName = "before.html";
    bool Clear = false, Web = true;
    // Ok with a file name and a default URL.
    int R = RunDialog(URL, FileName, Clear, Web, [](TOpenHTMLForm& F) {
        F.HTMLName->SetText("/tmp/page.html");
        Type(F.eDefaultURL, "http://host/docs/");
        F.cbClearList->setChecked(true);
        QTest::keyClick(F.eDefaultURL, Qt::Key_Return);
    });
    EXPECT_EQ(R, 1);
    EXPECT_EQ(FileName, "/tmp/page.html");
    EXPECT_EQ(URL, "http://host/docs/");
    EXPECT_TRUE(Clear);
    EXPECT_FALSE(Web);
    EXPECT_EQ(OpenHTMLForm, nullptr) << "the form is freed";

    // Cancel after filling in: result 2, outputs written all the same.
    R = RunDialog(URL, FileName, Clear, Web, [](TOpenHTMLForm& F) {
        F.HTMLName->SetText("\"/tmp/my page.html\"");
        QTest::mouseClick(F.Button2, Qt::LeftButton);
    });
    EXPECT_EQ(R, 2);
    EXPECT_EQ(FileName, "/tmp/my page.html") << "the quotes go";
    EXPECT_EQ(URL, "");
    EXPECT_FALSE(Clear);

    // Ok without a file name: 2, and the outputs stay.
    URL = "http://kept/";
    FileName = "kept.html";
    R = RunDialog(URL, FileName, Clear, Web, [](TOpenHTMLForm& F) {
        F.HTMLName->SetText("   ");
        QTest::mouseClick(F.bOk, Qt::LeftButton);
    });
    EXPECT_EQ(R, 2);
    EXPECT_EQ(URL, "http://kept/");
    EXPECT_EQ(FileName, "kept.html");

    // Web mode: the URL as typed; an empty one gives 2. Esc cancels.
    R = RunDialog(URL, FileName, Clear, Web, [](TOpenHTMLForm& F) {
        QTest::mouseClick(F.rbFromWeb, Qt::LeftButton);
        Type(F.eURL, "HTTP://Site/Page");
        QTest::mouseClick(F.bOk, Qt::LeftButton);
    });
    EXPECT_EQ(R, 1);
    EXPECT_TRUE(Web);
    EXPECT_EQ(URL, "HTTP://Site/Page");
    EXPECT_EQ(FileName, "kept.html");
    R = RunDialog(URL, FileName, Clear, Web, [](TOpenHTMLForm& F) {
        QTest::mouseClick(F.rbFromWeb, Qt::LeftButton);
        QTest::mouseClick(F.bOk, Qt::LeftButton);
    });
    EXPECT_EQ(R, 2);
    R = RunDialog(URL, FileName, Clear, Web, [](TOpenHTMLForm& F) {
        F.HTMLName->SetText("/tmp/x.html");
        QTest::keyClick(&F, Qt::Key_Escape);
    });
    EXPECT_EQ(R, 2);
}

TEST(OpenDialog, OneEnterOpensWithADefaultURLRetypedWhole)
{
    RememberDefaultURL("http://host/docs/");
    std::string URL, FileName;
    bool Clear = false, Web = false, Shown = false;
    const int R = RunDialog(URL, FileName, Clear, Web, [&](TOpenHTMLForm& F) {
        F.HTMLName->SetText("/tmp/page.html");
        Type(F.eDefaultURL, "http://host/docs/");
        Shown = F.eDefaultURL->completer()->popup()->isVisible();
        // The keyboard goes to the popup while it shows.
        QWidget* Popup = QApplication::activePopupWidget();
        QTest::keyClick(Popup ? Popup : F.eDefaultURL, Qt::Key_Return);
        if (QApplication::activeModalWidget() == &F)
            QTest::mouseClick(F.Button2, Qt::LeftButton);
    });
    EXPECT_TRUE(Shown);
    EXPECT_EQ(R, 1);
    EXPECT_EQ(URL, "http://host/docs/");
}

TEST(OpenDialog, BrowseQuotesAPathWithABlank)
{
    std::vector<TOpenDialog> Seen;
    const auto Old = SetOpenDialogHandler([&](TOpenDialog& D) {
        Seen.push_back(D);
        D.FileName = "/tmp/saved pages/index.html";
        return true;
    });
    TOpenHTMLForm F;
    F.show();
    F.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&F));
    F.HTMLName->setFocus();
    QTest::keyClick(F.HTMLName->Edit(), Qt::Key_Return, Qt::ControlModifier);
    SetOpenDialogHandler(Old);
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0].Title, "Opening HTML document");
    EXPECT_EQ(Seen[0].FilterIndex, 0);
    EXPECT_EQ(F.HTMLName->Text(), "\"/tmp/saved pages/index.html\"");
    EXPECT_EQ(F.HTMLName->FileName(), "/tmp/saved pages/index.html");
}

TEST(FilenameEdit, FileNameRule)
{
    struct TCase {
        const char* Text;
        const char* FileName;
    };
    const TCase Cases[] = {
        {"", ""},
        {"   ", ""},
        {"/tmp/a.html", "/tmp/a.html"},
        {"/no/such dir/a.html", "/no/such"},
        {"\"/no/such dir/a.html\"", "/no/such dir/a.html"},
        {"  /x/y.html  rest", "/x/y.html"},
    };
    TFilenameEdit E;
    for (const TCase& C : Cases) {
        E.SetText(C.Text);
        EXPECT_EQ(E.FileName(), C.FileName) << C.Text;
    }
    // An existing file is taken whole, blanks and all.
    const std::string Existing = QDir::tempPath().toStdString() + "/linkfold test file.html";
    QFile F(QString::fromStdString(Existing));
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.close();
    E.SetText(Existing);
    EXPECT_EQ(E.FileName(), Existing);
    F.remove();
}

} // namespace
} // namespace lf
