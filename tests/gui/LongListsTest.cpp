// The commands for long lists, driven in the real window: Select all, Select matching,
// the clipboard, drops, the save question on every way out, the status bar's row
// count, and what the window remembers from one run to the next.
#include "dialogs/Remembered.h"
#include "dialogs/SelectMatching.h"
#include "dialogs/openHTML.h"
#include "host/Send.h"
#include "main/RowMatch.h"
#include "main/main.h"
#include "platform/FileUtils.h"
#include "qtplatform/Dialogs.h"
#include "qtplatform/FileEdit.h"
#include "qtplatform/SpeedBar.h"

#include "../support/MessageBoxRecorder.h"
#include "../support/TestFiles.h"
#include "../support/TestSettings.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lf {
namespace {

using test::ReadFile;
using test::TTempDir;
using test::WriteFile;

class TWatchedForm : public TFetchwellAddonForm {
public:
    int Abouts = 0;
    void miAboutClick(QObject*) override { ++Abouts; }
};

class LongLists : public testing::Test {
protected:
    void SetUp() override
    {
        FOldSend = SetSendDialogFunction([](const std::string&, const std::string&, bool&) { return 5; });
        FOldSave = SetSaveDialogHandler([this](TSaveDialog& D) {
            SaveInitialDirs.push_back(D.InitialDir);
            if (SaveAs.empty())
                return false;
            D.FileName = SaveAs;
            return true;
        });
        MakeForm();
    }
    void TearDown() override
    {
        Form.reset();
        SetSaveDialogHandler(FOldSave);
        SetSendDialogFunction(FOldSend);
    }
    void MakeForm()
    {
        Form = std::make_unique<TWatchedForm>();
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        Form->ListView->setFocus();
    }
    void AddRows(const std::vector<std::string>& URLs)
    {
        for (const std::string& U : URLs)
            Form->AddURL(U);
    }
    std::vector<std::string> Selected() const
    {
        std::vector<std::string> URLs;
        for (const TURLRow& Row : Form->URLs().Rows())
            if (Row.Selected())
                URLs.push_back(Row.FullURL());
        return URLs;
    }
    std::vector<std::string> All() const
    {
        std::vector<std::string> URLs;
        for (const TURLRow& Row : Form->URLs().Rows())
            URLs.push_back(Row.FullURL());
        return URLs;
    }
    void Key(Qt::Key K, Qt::KeyboardModifiers M = Qt::NoModifier) { QTest::keyClick(Form->ListView, K, M); }
    std::string ListStatus() const { return Form->StatusBar->PanelText(1); }

    test::TClassicRules ClassicRules; // these are tests of the classic rules
    std::unique_ptr<TWatchedForm> Form;
    std::string SaveAs; // what the save dialog answers; empty: Cancel
    std::vector<std::string> SaveInitialDirs;
    TSendDialogFunction FOldSend;
    TSaveDialogHandler FOldSave;
};

const std::vector<std::string> Sample = {"http://a.example.org/docs/report.pdf",
    "http://a.example.org/docs/notes.txt", "https://b.example.com/pub/paper.PDF",
    "http://b.example.com/img/logo.png", "ftp://files.example.net/pdf/readme", "images/local.pdf"};

// The enabled state of the pop-up's items for selecting and the clipboard, as the
// menu is about to show.
std::vector<bool> PopupItems(TFetchwellAddonForm& F)
{
    emit F.pmListView->aboutToShow();
    std::vector<bool> Enabled;
    for (const char* Name : {"miSelectAll", "miSelectMatching", "miCopy", "miPaste"})
        Enabled.push_back(F.findChild<QAction*>(QString::fromLatin1(Name))->isEnabled());
    return Enabled;
}

TEST_F(LongLists, SelectAllByKeyAndMenusWhileCtrlAStaysTheAboutBox)
{
    EXPECT_EQ(PopupItems(*Form), (std::vector<bool> {false, false, false, true})) << "empty list";
    AddRows(Sample);
    EXPECT_EQ(PopupItems(*Form), (std::vector<bool> {true, true, false, true})) << "nothing selected";
    Key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Selected(), All());
    EXPECT_EQ(PopupItems(*Form), (std::vector<bool> {true, true, true, true}));
    EXPECT_EQ(Form->Abouts, 0);
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Form->Abouts, 1);
    // The menu items do the same; on an empty list nothing happens.
    Form->URLs().SelectOnly(TURLList::npos, TURLList::npos);
    Form->findChild<QAction*>(QStringLiteral("miSelectAll"))->trigger();
    EXPECT_EQ(Selected().size(), Sample.size());
    Form->Trash(nullptr);
    Form->findChild<QAction*>(QStringLiteral("miSelectAll2"))->trigger();
    EXPECT_EQ(Form->URLs().SelCount(), 0u);
}

TEST(Wildcards, MatchTheWholeTextInEitherCase)
{
    struct TCase {
        const char* Pattern;
        const char* Text;
        bool Match;
    };
    const TCase Cases[] = {
        {"*.pdf", "report.pdf", true},
        {"*.PDF", "report.pdf", true},
        {"*.pdf", "report.pdf.txt", false},
        {"report.*", "report.pdf", true},
        {"r?port.pdf", "report.pdf", true},
        {"r?port.pdf", "rport.pdf", false},
        {"*a*b*c*", "xxaxxbxxcxx", true},
        {"*a*b*c", "xxaxxbxxcxxd", false},
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"**", "anything", true},
        {"a*", "b", false},
        {"?", "\xC3\xA9", true}, // one character of two bytes
        {"??", "\xC3\xA9", false},
        {"[ab]", "a", false}, // brackets are plain characters
        {"[ab]", "[ab]", true},
        {"*aab", "aaab", true},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(WildcardMatch(C.Pattern, C.Text), C.Match) << C.Pattern << " ~ " << C.Text;
}

TEST_F(LongLists, SelectMatchingByColumnWildcardsAndExpressions)
{
    AddRows(Sample);
    struct TCase {
        TMatchChoice Choice;
        std::vector<std::string> Expected;
    };
    const TCase Cases[] = {
        {{"*.pdf", 3, false, false}, {Sample[0], "https://b.example.com/pub/paper.pdf", Sample[5]}},
        {{"*.pdf", 0, false, false}, {Sample[0], "https://b.example.com/pub/paper.pdf", Sample[5]}},
        {{"http://a.example.org", 1, false, false}, {Sample[0], Sample[1]}},
        {{"*example.com", 1, false, false}, {"https://b.example.com/pub/paper.pdf", Sample[3]}},
        {{"/pdf/*", 2, false, false}, {Sample[4]}}, // "readme" has no dot: a folder
        {{"*pdf*", 2, false, false}, {Sample[4]}},
        {{"", 3, false, false}, {Sample[4]}}, // no file name
        {{"^https?://", 0, true, false},
            {Sample[0], Sample[1], "https://b.example.com/pub/paper.pdf", Sample[3]}},
        {{"\\.(PDF|txt)$", 3, true, false},
            {Sample[0], Sample[1], "https://b.example.com/pub/paper.pdf", Sample[5]}},
        {{"example\\.(com|net)", 1, true, false},
            {"https://b.example.com/pub/paper.pdf", Sample[3], Sample[4]}},
        {{"^$", 1, true, false}, {Sample[5]}}, // no host part
        {{"img|docs", 2, true, false}, {Sample[0], Sample[1], Sample[3]}},
    };
    for (const TCase& C : Cases) {
        // Each run starts from one selected row, which Replace drops.
        Form->URLs().SelectOnly(2, 2);
        TMatchChoice Choice = C.Choice;
        const auto Old = SetSelectMatchingFunction([&](TMatchChoice& Asked) {
            Asked = Choice;
            return 1;
        });
        Key(Qt::Key_M, Qt::ControlModifier);
        SetSelectMatchingFunction(Old);
        EXPECT_EQ(Selected(), C.Expected) << C.Choice.Pattern << " column " << C.Choice.Column;
    }
    // Add keeps what was selected.
    Form->URLs().SelectOnly(5, 5);
    EXPECT_EQ(Form->SelectMatchingRows({"*.txt", 3, false, true}), 1u);
    EXPECT_EQ(Selected(), (std::vector<std::string> {Sample[1], Sample[5]}));
    // A pattern that matches nothing with Replace leaves nothing selected.
    EXPECT_EQ(Form->SelectMatchingRows({"*.zip", 0, false, false}), 0u);
    EXPECT_TRUE(Selected().empty());
}

// Runs Act on the modal dialog of type T once it is up and has the focus, as the user
// meets it: a dialog shown but not yet activated has given no widget the focus.
template <class T> void WhenShown(std::function<void(T&)> Act)
{
    auto* Timer = new QTimer;
    Timer->setInterval(5);
    QObject::connect(Timer, &QTimer::timeout, Timer, [Timer, Act] {
        auto* D = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!D || !D->isActiveWindow() || !D->isAncestorOf(QApplication::focusWidget()))
            return;
        Timer->stop();
        Timer->deleteLater();
        Act(*D);
    });
    Timer->start();
}

TEST_F(LongLists, TheSelectMatchingDialogAsTheUserFillsItIn)
{
    AddRows(Sample);
    Form->URLs().SelectOnly(1, 1);
    bool Checked = false;
    WhenShown<TSelectMatchingForm>([&](TSelectMatchingForm& D) {
        EXPECT_EQ(D.windowTitle().toStdString(), "Select matching");
        EXPECT_TRUE(D.ePattern->hasFocus());
        EXPECT_TRUE(D.rbReplace->isChecked());
        EXPECT_FALSE(D.cbRegExp->isChecked());
        QTest::keyClicks(D.ePattern, QStringLiteral("(pdf"));
        EXPECT_TRUE(D.bOk->isEnabled()) << "as wildcards any text will do";
        D.cbRegExp->click();
        EXPECT_FALSE(D.bOk->isEnabled()) << "an expression that does not compile";
        EXPECT_EQ(D.ePattern->palette().color(QPalette::Text), QColor(128, 0, 0));
        D.ePattern->clear();
        QTest::keyClicks(D.ePattern, QStringLiteral("pdf$"));
        EXPECT_TRUE(D.bOk->isEnabled());
        EXPECT_EQ(D.ePattern->palette().color(QPalette::Text), QColor(0, 0, 0));
        D.cbColumn->setCurrentIndex(3);
        D.rbAdd->click();
        Checked = true;
        QTest::keyClick(D.ePattern, Qt::Key_Return);
    });
    Form->findChild<QAction*>(QStringLiteral("miSelectMatching2"))->trigger();
    ASSERT_TRUE(Checked);
    EXPECT_EQ(Selected(),
        (std::vector<std::string> {Sample[0], Sample[1], "https://b.example.com/pub/paper.pdf", Sample[5]}));
    // The next use shows the last choice, in this run and the next; Cancel changes nothing.
    MakeForm();
    Form->AddURL(Sample[0]);
    WhenShown<TSelectMatchingForm>([](TSelectMatchingForm& D) {
        EXPECT_EQ(D.ePattern->text().toStdString(), "pdf$");
        EXPECT_TRUE(D.cbRegExp->isChecked());
        EXPECT_EQ(D.cbColumn->currentIndex(), 3);
        EXPECT_TRUE(D.rbAdd->isChecked());
        QTest::keyClick(D.ePattern, Qt::Key_Escape);
    });
    Form->URLs().SelectOnly(0, 0);
    Form->findChild<QAction*>(QStringLiteral("miSelectMatching"))->trigger();
    EXPECT_EQ(Selected().size(), 1u);
}

TEST_F(LongLists, ASelectMatchingThatFindsNothingSaysSoInTheStatusBar)
{
    AddRows(Sample);
    struct TCase {
        const char* Typed;
        bool RegExp;
        bool Add;
        const char* Status;
    };
    for (const TCase& C : {
             TCase {"*.zip", false, false, "No row matches *.zip"},
             TCase {" *.ZIP ", false, true, "No row matches  *.ZIP "}, // as typed, blanks too
             TCase {"^gopher:", true, false, "No row matches ^gopher:"},
             TCase {"*.pdf", false, false, "6 rows, 3 selected"}, // a match says nothing more
         }) {
        SCOPED_TRACE(C.Typed);
        // The window has the keys again once the last dialog has gone (the offscreen
        // platform does not hand them back by itself).
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        Form->ListView->setFocus();
        Form->URLs().SelectOnly(1, 1);
        Form->ListView->ItemsChanged();
        bool Shown = false;
        WhenShown<TSelectMatchingForm>([&](TSelectMatchingForm& D) {
            D.ePattern->clear();
            QTest::keyClicks(D.ePattern, QString::fromLatin1(C.Typed));
            D.cbColumn->setCurrentIndex(0);
            D.cbRegExp->setChecked(C.RegExp);
            (C.Add ? D.rbAdd : D.rbReplace)->click();
            Shown = true;
            QTest::keyClick(D.ePattern, Qt::Key_Return);
        });
        Key(Qt::Key_M, Qt::ControlModifier);
        ASSERT_TRUE(Shown);
        EXPECT_EQ(ListStatus(), C.Status);
    }
    // The note gives way to the count as soon as the selection changes.
    Form->SelectMatchingRows({"*.zip", 0, false, true});
    EXPECT_EQ(ListStatus(), "No row matches *.zip");
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_NE(ListStatus().rfind("6 rows, ", 0), std::string::npos) << ListStatus();
}

TEST_F(LongLists, CopyAndPasteRoundTrip)
{
    AddRows(Sample);
    // Display order, not the order of selecting.
    Form->URLs().SetSelected(4, true);
    Form->URLs().SetSelected(0, true);
    Form->URLs().SetSelected(5, true);
    Key(Qt::Key_C, Qt::ControlModifier);
    const std::string Copied = QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(Copied, Sample[0] + "\n" + Sample[4] + "\n" + Sample[5] + "\n");

    // Pasted back into an empty list: the lines that are URLs become rows, sorted by
    // host; a relative one is no URL of its own and stays out.
    Form->Trash(nullptr);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(All(), (std::vector<std::string> {Sample[4], Sample[0]}));
    EXPECT_EQ(Form->ListView->ColumnCaption(0), "Host+");

    // Text from elsewhere: blanks around lines are dropped, other lines ignored.
    QGuiApplication::clipboard()->setText(QStringLiteral(
        "Links:\r\n  HTTP://Z.example/A.zip  \nnot a url\nhttp://\nmailto:x@y.z\nhttp://y.example/b c\n"));
    Form->findChild<QAction*>(QStringLiteral("miPaste"))->trigger();
    EXPECT_EQ(All(), (std::vector<std::string> {Sample[4], Sample[0], "http://z.example/a.zip"}));

    // Nothing usable: the status bar says so and no row is added.
    QGuiApplication::clipboard()->setText(QStringLiteral("just words"));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Form->URLs().Count(), 3u);
    EXPECT_EQ(ListStatus(), "No links found in the clipboard");

    // With nothing selected, Copy leaves the clipboard alone.
    Form->URLs().SelectOnly(TURLList::npos, TURLList::npos);
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "just words");
}

TEST_F(LongLists, PastedHtmlIsImportedAgainstItsSourcePage)
{
    struct TCase {
        const char* Format; // where the browser names the page; null for nowhere
        QByteArray Source;
        std::vector<std::string> Expected;
    };
    const QString Page = QStringLiteral("http://site.example/dir/page.html");
    const TCase Cases[] = {
        {"text/x-moz-url-priv", QByteArray(reinterpret_cast<const char*>(Page.utf16()), Page.size() * 2),
            {"http://other.example/x.zip", "http://site.example/dir/a.pdf",
                "http://site.example/dir/img/b.png"}},
        {"chromium/x-source-url", Page.toUtf8(),
            {"http://other.example/x.zip", "http://site.example/dir/a.pdf",
                "http://site.example/dir/img/b.png"}},
        {nullptr, QByteArray(), {"a.pdf", "img/b.png", "http://other.example/x.zip"}},
    };
    for (const TCase& C : Cases) {
        Form->Trash(nullptr);
        auto* Data = new QMimeData;
        Data->setHtml(QStringLiteral("<p><a href=\"a.pdf\">A</a> <img src=\"img/b.png\"> <a "
                                     "href=\"http://other.example/x.zip\">X</a>"));
        Data->setText(QStringLiteral("A X"));
        if (C.Format)
            Data->setData(QString::fromLatin1(C.Format), C.Source);
        QGuiApplication::clipboard()->setMimeData(Data);
        Key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(All(), C.Expected) << (C.Format ? C.Format : "no source");
    }
}

// Drags Data over the list and drops it, as the window system delivers a drop.
bool Drop(QWidget* Target, QMimeData* Data)
{
    const QPointF At(20, 20);
    QDragEnterEvent Enter(At.toPoint(), Qt::CopyAction, Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Target, &Enter);
    if (!Enter.isAccepted())
        return false;
    QDropEvent DropEvent(At, Qt::CopyAction, Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Target, &DropEvent);
    return DropEvent.isAccepted();
}

TEST_F(LongLists, DroppedFilesAreImportedAndDroppedURLsAdded)
{
    TTempDir Dir;
    WriteFile(Dir.File("page.html"), "<a href=\"http://h.example/p/one.html\">1</a><img src=\"two.gif\">");
    WriteFile(Dir.File("saved.lkf"), "http://l.example/list/three.zip\r\n");
    QMimeData Files;
    Files.setUrls({QUrl::fromLocalFile(QString::fromStdString(Dir.File("page.html"))),
        QUrl::fromLocalFile(QString::fromStdString(Dir.File("saved.lkf")))});
    ASSERT_TRUE(Drop(Form->ListView->viewport(), &Files)) << "the list passes drops to its window";
    EXPECT_EQ(All(),
        (std::vector<std::string> {
            "two.gif", "http://h.example/p/one.html", "http://l.example/list/three.zip"}));
    EXPECT_EQ(Form->ListFileName, Dir.File("saved.lkf")) << "a list file is loaded as on the command line";

    // Links dragged from a browser.
    Form->Trash(nullptr);
    QMimeData Links;
    Links.setUrls({QUrl(QStringLiteral("https://web.example/Get/file.iso")),
        QUrl(QStringLiteral("http://web.example/"))});
    Links.setText(QStringLiteral("https://web.example/Get/file.iso"));
    ASSERT_TRUE(Drop(Form.get(), &Links));
    EXPECT_EQ(All(), (std::vector<std::string> {"http://web.example/", "https://web.example/get/file.iso"}));

    // A file that cannot be read shows its error and the rows stay.
    test::TMessageBoxRecorder User;
    QMimeData Missing;
    Missing.setUrls({QUrl::fromLocalFile(QString::fromStdString(Dir.File("gone.html")))});
    ASSERT_TRUE(Drop(Form.get(), &Missing));
    ASSERT_EQ(User.Boxes.size(), 1u);
    EXPECT_EQ(User.Boxes[0].Type, TMsgDlgType::mtError);
    EXPECT_EQ(Form->URLs().Count(), 2u);
}

TEST_F(LongLists, TheStatusBarCountsRowsAndSaysWhenAnImportFoundNothing)
{
    EXPECT_EQ(ListStatus(), "") << "a fresh window";
    {
        TListViewUpdate Bracket(*Form->ListView);
        for (int I = 0; I < 1204; ++I)
            Form->AddURL("http://h.example/f" + std::to_string(I) + (I % 100 == 7 ? ".pdf" : ".gif"));
    }
    EXPECT_EQ(ListStatus(), "1,204 rows, 0 selected");
    Form->SelectMatchingRows({"*.pdf", 3, false, false});
    EXPECT_EQ(ListStatus(), "1,204 rows, 12 selected");
    // Selecting with mouse and keys counts as well.
    QTest::mouseClick(
        Form->ListView->viewport(), Qt::LeftButton, Qt::NoModifier, Form->ListView->ItemRect(0).center());
    EXPECT_EQ(ListStatus(), "1,204 rows, 1 selected");
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(ListStatus(), "1,204 rows, 2 selected");
    Key(Qt::Key_Delete);
    EXPECT_EQ(ListStatus(), "1,202 rows, 0 selected");

    TTempDir Dir;
    WriteFile(Dir.File("empty.html"), "<html><body>No links here, <a name=x>only</a> text.</body></html>");
    WriteFile(Dir.File("empty.lkf"), "");
    for (const char* Name : {"empty.html", "empty.lkf"}) {
        const std::string File = Dir.File(Name);
        const auto Old = SetOpenDialogFunction([&](std::string&, std::string& FileName, bool&, bool&) {
            FileName = File;
            return 1;
        });
        Key(Qt::Key_O, Qt::ControlModifier);
        SetOpenDialogFunction(Old);
        EXPECT_EQ(ListStatus(), std::string("No links found in ") + Name);
        EXPECT_EQ(Form->StatusBar->PanelText(0), "") << "panel 0 keeps its own rule";
    }
    // The next change shows the count again.
    Key(Qt::Key_Home);
    EXPECT_EQ(ListStatus(), "1,202 rows, 1 selected");
    Form->Trash(nullptr);
    EXPECT_EQ(ListStatus(), "");
}

// ---- the save question

struct TWayOut {
    const char* Name;
    std::function<void(TFetchwellAddonForm&)> Act;
};

const std::vector<TWayOut>& WaysOut()
{
    static const std::vector<TWayOut> Ways = {
        {"Exit button",
            [](TFetchwellAddonForm& F) { F.findChild<TSpeedItem*>(QStringLiteral("bExit"))->click(); }},
        {"Exit menu item",
            [](TFetchwellAddonForm& F) { F.findChild<QAction*>(QStringLiteral("Exit1"))->trigger(); }},
        {"Ctrl+X",
            [](TFetchwellAddonForm& F) { QTest::keyClick(F.ListView, Qt::Key_X, Qt::ControlModifier); }},
        {"Ctrl+Q",
            [](TFetchwellAddonForm& F) { QTest::keyClick(F.ListView, Qt::Key_Q, Qt::ControlModifier); }},
        {"close box", [](TFetchwellAddonForm& F) { F.close(); }},
        {"session end",
            [](TFetchwellAddonForm& F) {
                // The session manager's question comes first; the window closes after.
                if (F.QueryEndSession())
                    F.close();
            }},
    };
    return Ways;
}

TEST_F(LongLists, AChangedListAsksOnEveryWayOut)
{
    TTempDir Dir;
    for (const TWayOut& Way : WaysOut()) {
        for (const int Answer : {mrCancel, mrNo, mrYes}) {
            MakeForm();
            AddRows(Sample);
            test::TMessageBoxRecorder User;
            User.Answers = {Answer};
            SaveAs = Dir.File(std::string("list-") + std::to_string(Answer) + ".lkf");
            std::remove(SaveAs.c_str());
            Way.Act(*Form);
            const std::string Case = std::string(Way.Name) + " answered " + std::to_string(Answer);
            ASSERT_EQ(User.Boxes.size(), 1u) << Case;
            EXPECT_EQ(User.Boxes[0].Text, "Save changes to the list?");
            EXPECT_EQ(User.Boxes[0].Caption, "Confirm");
            EXPECT_EQ(User.Boxes[0].Buttons, mbYes | mbNo | mbCancel);
            EXPECT_EQ(User.Boxes[0].EscapeResult, mrCancel);
            EXPECT_EQ(Form->isVisible(), Answer == mrCancel) << Case;
            EXPECT_EQ(FileExists(SaveAs), Answer == mrYes) << Case;
            if (Answer == mrYes) {
                EXPECT_EQ(ReadFile(SaveAs).substr(0, Sample[0].size()), Sample[0]) << Case;
            }
        }
    }
}

TEST_F(LongLists, NoQuestionForAListAsSavedOrEmptyAndNoQuitWithoutASave)
{
    TTempDir Dir;
    test::TMessageBoxRecorder User;
    // Yes, then the save dialog cancelled: nothing saved, the window stays.
    AddRows(Sample);
    SaveAs.clear();
    User.Answers = {mrYes};
    Form->CloseApp(nullptr);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(User.Boxes.size(), 1u);
    // Yes with a file that cannot be written: the error box, and the window stays.
    SaveAs = Dir.File("no/such/folder/x.lkf");
    User.Answers = {mrYes};
    Form->CloseApp(nullptr);
    EXPECT_TRUE(Form->isVisible());
    ASSERT_EQ(User.Boxes.size(), 3u);
    EXPECT_EQ(User.Boxes[2].Type, TMsgDlgType::mtError);

    // Saved: no question. Loaded again into a fresh window: none either, also after
    // the sort that the Open command ends with.
    SaveAs = Dir.File("saved.lkf");
    Form->miSaveClick(nullptr);
    Form->CloseApp(nullptr);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(User.Boxes.size(), 3u);
    MakeForm();
    const auto Old = SetOpenDialogFunction([&](std::string&, std::string& FileName, bool&, bool&) {
        FileName = Dir.File("saved.lkf");
        return 1;
    });
    Form->ImportHTML(nullptr);
    SetOpenDialogFunction(Old);
    ASSERT_EQ(Form->URLs().Count(), Sample.size());
    EXPECT_FALSE(Form->ListModified());
    // A header click reorders the rows: that is a change.
    Form->ListViewColumnClick(Form->ListView, 2);
    EXPECT_TRUE(Form->ListModified());
    // So is a deletion; clearing the list leaves nothing to lose.
    Form->Trash(nullptr);
    Form->CloseApp(nullptr);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(User.Boxes.size(), 3u);
}

// ---- remembered between runs

TEST_F(LongLists, WindowColumnsFoldersAndDefaultURLsSurviveARestart)
{
    TTempDir Dir;
    Form->resize(700, 460);
    Form->move(40, 30);
    Form->ListView->SetColumnWidth(0, 250);
    Form->ListView->SetColumnWidth(2, 90);
    AddRows(Sample);
    EXPECT_EQ(SaveInitialDirs, std::vector<std::string> {});
    SaveAs = Dir.File("lists/saved.lkf");
    std::filesystem::create_directories(Dir.File("lists"));
    Form->miSaveAsClick(nullptr);
    SaveAs = Dir.File("shortcut.url");
    Form->URLs().SelectOnly(0, 0);
    Form->CreateShortcut(nullptr);
    ASSERT_EQ(SaveInitialDirs, (std::vector<std::string> {"", ""}));

    // The open dialog, filled in as the user would.
    WriteFile(Dir.File("page.html"), "<a href=x.html>x</a>");
    std::string URL, FileName;
    bool Clear = false, Web = false;
    QTimer::singleShot(0, [&] {
        ASSERT_NE(OpenHTMLForm, nullptr);
        OpenHTMLForm->HTMLName->SetText(Dir.File("page.html"));
        QTest::keyClicks(OpenHTMLForm->eDefaultURL, QStringLiteral("http://base.example/docs/"));
        OpenHTMLForm->bOk->click();
    });
    ASSERT_EQ(ExecuteOpenDialog(URL, FileName, Clear, Web), 1);
    const QRect Geometry = Form->geometry();
    Form->close();
    ASSERT_FALSE(Form->isVisible());

    // The next run.
    MakeForm();
    EXPECT_EQ(Form->size(), Geometry.size());
    EXPECT_EQ(Form->ListView->ColumnWidth(0), 250);
    EXPECT_EQ(Form->ListView->ColumnWidth(1), 220);
    EXPECT_EQ(Form->ListView->ColumnWidth(2), 90);
    SaveAs.clear();
    Form->miSaveAsClick(nullptr);
    AddRows({"http://h/a"});
    Form->URLs().SelectOnly(0, 0);
    Form->CreateShortcut(nullptr);
    EXPECT_EQ(SaveInitialDirs[2], Dir.File("lists"));
    EXPECT_EQ(SaveInitialDirs[3], Dir.Path().string());
    bool Seen = false;
    QTimer::singleShot(0, [&] {
        ASSERT_NE(OpenHTMLForm, nullptr);
        TOpenHTMLForm& F = *OpenHTMLForm;
        EXPECT_EQ(F.eDefaultURL->text().toStdString(), "") << "the dialog still starts empty";
        EXPECT_EQ(F.HTMLName->InitialDir(), Dir.Path().string());
        QCompleter* C = F.eDefaultURL->completer();
        ASSERT_NE(C, nullptr);
        ASSERT_EQ(C->model()->rowCount(), 1);
        EXPECT_EQ(C->model()->index(0, 0).data().toString().toStdString(), "http://base.example/docs/");
        // Down offers them; typing the start completes.
        F.eDefaultURL->setFocus();
        QTest::keyClick(F.eDefaultURL, Qt::Key_Down);
        EXPECT_TRUE(C->popup()->isVisible());
        C->popup()->hide();
        QTest::keyClicks(F.eDefaultURL, QStringLiteral("http://b"));
        EXPECT_EQ(C->currentCompletion().toStdString(), "http://base.example/docs/");
        Seen = true;
        F.Button2->click();
    });
    EXPECT_EQ(ExecuteOpenDialog(URL, FileName, Clear, Web), 2);
    EXPECT_TRUE(Seen);
    Form->Trash(nullptr);
}

TEST_F(LongLists, DamagedSettingsLeaveTheStoredLayout)
{
    {
        QSettings Settings;
        Settings.setValue(QStringLiteral("Window/Geometry"), QByteArray("not a geometry"));
        Settings.setValue(
            QStringLiteral("Window/ColumnWidths"), QVariantList {-5, QStringLiteral("wide"), 99999});
    }
    MakeForm();
    EXPECT_EQ(Form->ListView->ColumnWidth(0), 180);
    EXPECT_EQ(Form->ListView->ColumnWidth(1), 220);
    EXPECT_EQ(Form->ListView->ColumnWidth(2), 165);
    EXPECT_EQ(Form->Position(), TForm::poScreenCenter);
}

TEST(RememberedURLs, LatestFirstWithoutCopiesAndAtMostTwenty)
{
    for (int I = 0; I < 25; ++I)
        RememberDefaultURL("http://h" + std::to_string(I) + "/");
    RememberDefaultURL("http://h10/");
    RememberDefaultURL("");
    const std::vector<std::string> URLs = RememberedDefaultURLs();
    ASSERT_EQ(URLs.size(), MaxRememberedURLs);
    EXPECT_EQ(URLs[0], "http://h10/");
    EXPECT_EQ(URLs[1], "http://h24/");
    EXPECT_EQ(URLs.back(), "http://h5/");
    EXPECT_EQ(std::count(URLs.begin(), URLs.end(), "http://h10/"), 1);
}

} // namespace
} // namespace lf
