// The main window, driven through its real widgets on the offscreen platform.
#include "../support/MessageBoxRecorder.h"
#include "host/Send.h"
#include "main/main.h"
#include "qtplatform/Dialogs.h"
#include "qtplatform/SpeedBar.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lf {
namespace {

// The window with its commands watched.
class TWatchedForm : public TFetchwellAddonForm {
public:
    // Counted after the base handler has returned, so a send whose base handler throws is not
    // counted here.
    int Sends = 0;
    std::vector<std::string> SentSelections; // the selected rows' URLs at each send
    int Deletes = 0;
    // An empty string means that miSendClick does not throw. Any other text is thrown as an
    // Exception once the send has been recorded.
    std::string ThrowOnSend;

    void miSendClick(QObject* Sender) override
    {
        TFetchwellAddonForm::miSendClick(Sender);
        ++Sends;
        std::string Selected;
        for (std::size_t I = 0; I < URLs().Count(); ++I)
            if (URLs().Selected(I))
                Selected += URLs().Row(I).FullURL() + " ";
        SentSelections.push_back(Selected);
        if (!ThrowOnSend.empty())
            throw Exception(ThrowOnSend);
    }
    void DeleteURL(QObject* Sender) override
    {
        // Counted before the base call, so the number says how often the command was started, even
        // when nothing was selected and no row went.
        ++Deletes;
        TFetchwellAddonForm::DeleteURL(Sender);
    }
};

// Gives each test its own shown and active window, and helpers that act through simulated clicks
// or read the state back. Tests that need the real focus or shortcut handling rely on SetUp having
// waited for activation.
class MainWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // The send dialog is not part of these tests: every row is skipped.
        FOldSend = SetSendDialogFunction([](const std::string&, const std::string&, bool&) { return 5; });
        // Built after the dialog function is replaced, so the window does not exist at any time
        // with the real dialog in place.
        Form = std::make_unique<TWatchedForm>();
        Form->show();
        Form->activateWindow();
        // Qt matches window shortcuts and delivers key focus only in an active window, and
        // activation arrives through the event loop. If the wait fails, the fatal assertion skips
        // the test body, while TearDown still runs with FOldSend already set.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        Form->ListView->setFocus();
    }
    void TearDown() override
    {
        // The window goes before the old dialog function comes back, in the reverse order of
        // SetUp. The function setting outlives the fixture, so leaving it replaced would change
        // the tests that run later in the same process.
        Form.reset();
        SetSendDialogFunction(FOldSend);
    }

    void AddRows(const std::vector<std::string>& URLs)
    {
        for (const std::string& U : URLs)
            Form->AddURL(U);
    }
    // Reads the cells of one column from the row data in its present order, not from what is
    // painted. After a sort it therefore gives the sorted order.
    std::vector<std::string> Column(int C) const
    {
        std::vector<std::string> Cells;
        for (const TURLRow& Row : Form->URLs().Rows())
            Cells.emplace_back(Row.Cell(C));
        return Cells;
    }
    // Returns the captions as displayed, including the + or - marker that the sort column gets
    // after a header click.
    std::vector<std::string> Headers() const
    {
        return {Form->ListView->ColumnCaption(0), Form->ListView->ColumnCaption(1),
            Form->ListView->ColumnCaption(2)};
    }
    template <class T> T* Child(const char* Name) const
    {
        // Looks the child up by object name and type, so the object names are part of what these
        // tests fix. A missing child is reported with EXPECT, because ASSERT cannot be used in a
        // function that returns a value; the caller gets null and must stop by itself if it goes
        // on to use the pointer.
        T* W = Form->findChild<T*>(QString::fromLatin1(Name));
        EXPECT_NE(W, nullptr) << Name;
        return W;
    }
    // Clicks the middle of the section, away from its edges, where a press would start resizing
    // the column instead of sorting. The section position is in viewport coordinates, so a
    // horizontally scrolled header is allowed for.
    void ClickHeader(int Column)
    {
        QHeaderView* H = Form->ListView->Header();
        const int X = H->sectionViewportPosition(Column) + H->sectionSize(Column) / 2;
        QTest::mouseClick(H->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(X, H->height() / 2));
    }
    // Takes the height from the row's rectangle and a fixed 40 pixels from the left, which lies
    // inside the first column at its start width of 180. The click goes to the viewport, since
    // that is the widget which receives mouse events in a Qt scroll area.
    void ClickRow(std::size_t Row, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
    {
        const QRect R = Form->ListView->ItemRect(Row);
        QTest::mouseClick(Form->ListView->viewport(), Qt::LeftButton, Modifiers, QPoint(40, R.center().y()));
    }
    // The indexes come out in ascending order whatever order the rows were clicked in, so tests
    // can compare with a sorted list.
    std::vector<std::size_t> SelectedRows() const
    {
        std::vector<std::size_t> Rows;
        for (std::size_t I = 0; I < Form->URLs().Count(); ++I)
            if (Form->URLs().Selected(I))
                Rows.push_back(I);
        return Rows;
    }

    std::unique_ptr<TWatchedForm> Form;
    // What SetSendDialogFunction returned in SetUp, kept so that TearDown can put it back.
    TSendDialogFunction FOldSend;
};

TEST_F(MainWindow, FreshWindow)
{
    EXPECT_EQ(Form->Caption(), "Linkfold (Add-on for Fetchwell 2.41)");
    EXPECT_EQ(Headers(), (std::vector<std::string> {"Host", "Dir", "File name"}));
    EXPECT_EQ(Form->ListView->ColumnWidth(0), 180);
    EXPECT_EQ(Form->ListView->ColumnWidth(1), 220);
    EXPECT_EQ(Form->ListView->ColumnWidth(2), 165);
    EXPECT_FALSE(Form->ListView->GridLines());
    EXPECT_FALSE(Form->miGridLines->isChecked());
    EXPECT_TRUE(Form->miGridLines->isCheckable());
    ASSERT_EQ(Form->StatusBar->PanelCount(), 2);
    EXPECT_EQ(Form->StatusBar->PanelWidth(0), 100);
    EXPECT_EQ(Form->StatusBar->PanelWidth(1), 50);
    EXPECT_EQ(Form->StatusBar->PanelText(0), "");
    EXPECT_EQ(Form->StatusBar->PanelText(1), "");
    // The list starts out as sorted by Host ascending, yet the captions checked above carry no
    // marker. The marker first appears when a header is clicked.
    EXPECT_EQ(Form->SortColumn(), 0);
    EXPECT_TRUE(Form->SortAscending());
    EXPECT_EQ(Form->ListFileName, "");
    EXPECT_EQ(Form->URLs().Count(), 0u);
    EXPECT_EQ(Form->ListView->Cursor(), crDefault);
    EXPECT_EQ(Form->Linkfold.BaseURL(), "");
    ASSERT_EQ(Form->Linkfold.Labels().Count(), 17u);
    EXPECT_EQ(Form->Linkfold.Labels()[13], "OBJECT CLASSID,CODEBASE,DATA,NAME,USEMAP");
    // Top to bottom: toolbar, list, status bar.
    EXPECT_EQ(Form->SpeedBar1->height(), 29);
    // QRect's bottom() is the last row of pixels inside the rectangle, so the strict comparison
    // holds for widgets that touch and fails once they overlap by a single pixel.
    EXPECT_LT(Form->SpeedBar1->geometry().bottom(), Form->ListView->geometry().top());
    EXPECT_LT(Form->ListView->geometry().bottom(), Form->StatusBar->geometry().top());
    EXPECT_FALSE(Form->windowIcon().isNull());
}

TEST_F(MainWindow, ToolbarButtons)
{
    struct TButton {
        const char* Name;
        int Left;
        const char* Section;
        const char* Tip;
    };
    // The buttons are 24 wide. Neighbours in a group touch, as in 4 + 24 = 28, and groups are 8
    // apart, as in 28 + 24 + 8 = 60. Exit stands last although its section is File, so position
    // does not follow from section.
    const TButton Buttons[] = {
        {"bImport", 4, "File", "Open..."},
        {"bSave", 28, "File", "Save"},
        {"bSend", 60, "URL", "Send to Fetchwell"},
        {"bDelete", 84, "URL", "Delete URL"},
        {"bTrash", 108, "URL", "Clear list"},
        {"SpeedItem1", 140, "Options", "Show/hide grid lines"},
        {"bAbout", 172, "Help", "About"},
        {"bExit", 204, "File", "Exit"},
    };
    // A section used by several buttons is listed once. File comes first and is not repeated for
    // the Exit button at the far end.
    EXPECT_EQ(Form->SpeedBar1->Sections(),
        (QStringList {QStringLiteral("File"), QStringLiteral("URL"), QStringLiteral("Options"),
            QStringLiteral("Help")}));
    for (const TButton& B : Buttons) {
        auto* Item = Child<TSpeedItem>(B.Name);
        ASSERT_NE(Item, nullptr);
        EXPECT_EQ(Item->parentWidget(), Form->SpeedBar1) << B.Name;
        EXPECT_EQ(Item->geometry(), QRect(B.Left, 4, 24, 23)) << B.Name;
        EXPECT_EQ(Item->Section().toStdString(), B.Section) << B.Name;
        EXPECT_EQ(Item->toolTip().toStdString(), B.Tip) << B.Name;
        EXPECT_TRUE(Item->autoRaise()) << B.Name;
        // Without a focus policy of NoFocus a click on a button could take the keyboard focus from
        // the list, and the next key press would go astray.
        EXPECT_EQ(Item->focusPolicy(), Qt::NoFocus) << B.Name;
        const QIcon Icon = Item->icon();
        ASSERT_FALSE(Icon.isNull()) << B.Name;
        // The disabled state shows a greyed copy, not the coloured picture.
        const QImage Normal = Icon.pixmap(Item->iconSize(), QIcon::Normal).toImage();
        const QImage Grey = Icon.pixmap(Item->iconSize(), QIcon::Disabled).toImage();
        EXPECT_NE(Normal, Grey) << B.Name;
        // A pixel counts as grey when its red, green and blue values are equal. One coloured pixel
        // is enough to turn the flag, and it stays false from then on.
        bool AllGrey = true;
        for (int Y = 0; Y < Grey.height(); ++Y)
            for (int X = 0; X < Grey.width(); ++X) {
                const QColor C = Grey.pixelColor(X, Y);
                AllGrey = AllGrey && C.red() == C.green() && C.green() == C.blue();
            }
        EXPECT_TRUE(AllGrey) << B.Name;
    }
}

TEST_F(MainWindow, MenusAndShortcuts)
{
    struct TItem {
        const char* Name;
        const char* Caption;
        const char* Shortcut;
    };
    // Main menu and popup have separate actions for the same commands. The popup's entries have no
    // shortcut: Qt treats one key sequence on two active actions as ambiguous and triggers
    // neither, so a shortcut copied to the popup would stop the key from working.
    const TItem Items[] = {
        {"Open1", "&Open...", "Ctrl+O"},
        {"miOpenAddress", "Open a&ddress...", "Ctrl+L"},
        {"miSave", "&Save", "Ctrl+S"},
        {"miSaveAs", "Save &as...", ""},
        {"miExport", "&Export...", ""},
        {"Exit1", "E&xit", "Ctrl+X"},
        {"miSendURL", "&Send to Fetchwell", "Return"},
        {"miSendSelectedURL", "Send selected &without asking", "Shift+Return"},
        {"miCreateShortcut2", "&Create shortcut", ""},
        {"miDeleteURL", "&Delete URL", "Del"},
        {"Clearlist1", "&Clear list", ""},
        {"miGridLines", "&Grid lines", "Ctrl+G"},
        {"miAbout", "&About", "Ctrl+A"},
        {"miSelectAll2", "Select &all", "Ctrl+Shift+A"},
        {"miSelectMatching2", "Select &matching...", "Ctrl+M"},
        {"miCopy2", "C&opy", "Ctrl+C"},
        {"miPaste2", "&Paste", "Ctrl+V"},
        {"miCheckLinks2", "Check &links", "Ctrl+K"},
        {"miUseFinalAddresses2", "Use &final addresses", ""},
        {"miDelete", "Delete", ""},
        {"miSend", "Send to Fetchwell", ""},
        {"miSendSelected", "Send selected without asking", ""},
        {"miCreateShortcut", "Create shortcut", ""},
        {"miCheckLinks", "Check links", ""},
        {"miUseFinalAddresses", "Use final addresses", ""},
    };
    for (const TItem& I : Items) {
        auto* A = Child<QAction>(I.Name);
        ASSERT_NE(A, nullptr);
        EXPECT_EQ(A->text().toStdString(), I.Caption) << I.Name;
        // toString() uses the portable text form by default, so the expected strings hold whatever
        // the platform or language.
        EXPECT_EQ(A->shortcut().toString().toStdString(), I.Shortcut) << I.Name;
        EXPECT_TRUE(A->isEnabled()) << I.Name;
    }
    std::vector<std::string> Menus;
    for (QAction* A : Form->menuBar()->actions())
        Menus.push_back(A->text().toStdString());
    EXPECT_EQ(Menus, (std::vector<std::string> {"&File", "&URL", "&View", "&Options", "&Help"}));
    // Object names are compared rather than captions, with "-" for a separator, so this checks
    // grouping and order independently of the wording.
    std::vector<std::string> FileItems;
    for (QAction* A : Child<QMenu>("File1")->actions())
        FileItems.push_back(A->isSeparator() ? "-" : A->objectName().toStdString());
    EXPECT_EQ(FileItems,
        (std::vector<std::string> {
            "Open1", "miOpenAddress", "miSave", "miSaveAs", "miExport", "-", "Exit1"}));
    std::vector<std::string> URLItems;
    for (QAction* A : Child<QMenu>("miURL")->actions())
        URLItems.push_back(A->isSeparator() ? "-" : A->objectName().toStdString());
    EXPECT_EQ(URLItems,
        (std::vector<std::string> {"miSendURL", "miSendSelectedURL", "miCreateShortcut2", "-", "miDeleteURL",
            "Clearlist1", "-", "miSelectAll2", "miSelectMatching2", "-", "miCopy2", "miPaste2", "-",
            "miCheckLinks2", "miUseFinalAddresses2"}));
    std::vector<std::string> PopupItems;
    for (QAction* A : Form->pmListView->actions())
        PopupItems.push_back(A->isSeparator() ? "-" : A->objectName().toStdString());
    EXPECT_EQ(PopupItems,
        (std::vector<std::string> {"miDelete", "miSend", "miSendSelected", "miCreateShortcut", "-",
            "miSelectAll", "miSelectMatching", "-", "miCopy", "miPaste", "-", "miCheckLinks",
            "miUseFinalAddresses"}));
    for (QAction* A : Form->pmListView->actions())
        EXPECT_TRUE(A->shortcut().isEmpty());
}

TEST_F(MainWindow, HeaderClicksSortWithMarkersAndCarryTheDirection)
{
    // The rows are deliberately unsorted in all three columns, and two of them share a host, so
    // that equal keys occur too.
    AddRows({"http://b.org/b/file.gif", "http://a.org/a/b/file-2.gif", "http://c.org/file1.gif",
        "http://a.org/a/x.gif"});
    struct TStep {
        int Click;
        std::vector<std::string> Headers;
        int Column; // the column whose order is checked
        std::vector<std::string> Order;
    };
    // The steps build on each other, as each starts from the column and direction the one before
    // left. File names compare character by character: '-' sorts before '.', and '.' before '1',
    // which gives file-2.gif, file.gif, file1.gif when ascending.
    const std::vector<TStep> Steps = {
        // From the start-up state a click on the sort column turns it round at once.
        {0, {"Host-", "Dir", "File name"}, 0,
            {"http://c.org", "http://b.org", "http://a.org", "http://a.org"}},
        {0, {"Host+", "Dir", "File name"}, 0,
            {"http://a.org", "http://a.org", "http://b.org", "http://c.org"}},
        {1, {"Host", "Dir+", "File name"}, 1, {"/", "/a/", "/a/b/", "/b/"}},
        {1, {"Host", "Dir-", "File name"}, 1, {"/b/", "/a/b/", "/a/", "/"}},
        // The direction carries over to the next column.
        {2, {"Host", "Dir", "File name-"}, 2, {"x.gif", "file1.gif", "file.gif", "file-2.gif"}},
        {2, {"Host", "Dir", "File name+"}, 2, {"file-2.gif", "file.gif", "file1.gif", "x.gif"}},
        {0, {"Host+", "Dir", "File name"}, 0,
            {"http://a.org", "http://a.org", "http://b.org", "http://c.org"}},
    };
    for (const TStep& S : Steps) {
        ClickHeader(S.Click);
        EXPECT_EQ(Headers(), S.Headers) << "after a click on column " << S.Click;
        EXPECT_EQ(Column(S.Column), S.Order) << "after a click on column " << S.Click;
        // The order is the one the comparison handler gives.
        for (std::size_t I = 0; I + 1 < Form->URLs().Count(); ++I) {
            // The handler returns its result through the last argument. Neighbours must compare as
            // less or equal in descending steps as well, so the result has to take the current
            // direction into account and not just the text.
            int Compare = 0;
            Form->ListViewCompare(Form->ListView, I, I + 1, 0, Compare);
            EXPECT_LE(Compare, 0);
        }
    }
    // Equal keys keep their order: the two a.org rows stand as they did before.
    ClickHeader(0);
    ClickHeader(0);
    // The steps ended with Host ascending, and two clicks have turned it to descending and back.
    // Rows 0 and 1 are therefore the two a.org rows both here and after the next two clicks, which
    // makes the comparison below meaningful.
    const std::vector<std::string> Before = {Form->URLs().Row(0).FullURL(), Form->URLs().Row(1).FullURL()};
    ClickHeader(0);
    ClickHeader(0);
    EXPECT_EQ(Form->URLs().Row(0).FullURL(), Before[0]);
    EXPECT_EQ(Form->URLs().Row(1).FullURL(), Before[1]);
}

TEST_F(MainWindow, SortingAnEmptyListChangesOnlyTheHeaders)
{
    // The start-up column is Host, so this click changes column and keeps the ascending direction,
    // giving "Dir+". With no rows to move, the sort state must still change.
    ClickHeader(1);
    EXPECT_EQ(Headers(), (std::vector<std::string> {"Host", "Dir+", "File name"}));
    EXPECT_EQ(Form->URLs().Count(), 0u);
}

TEST_F(MainWindow, MouseSelectsWholeRowsAndDeleteRemovesThem)
{
    AddRows({"http://h/0", "http://h/1", "http://h/2", "http://h/3", "http://h/4"});
    ClickRow(1);
    ClickRow(3, Qt::ControlModifier);
    EXPECT_EQ(SelectedRows(), (std::vector<std::size_t> {1, 3}));
    Child<TSpeedItem>("bDelete")->click();
    EXPECT_EQ(Column(1), (std::vector<std::string> {"/0", "/2", "/4"}));
    EXPECT_TRUE(SelectedRows().empty());

    // Shift extends from the anchor; the menu item deletes the same way.
    ClickRow(0);
    // The rows have closed up, so rows 0 and 1 are now /0 and /2. Deleting them leaves /4.
    ClickRow(1, Qt::ShiftModifier);
    EXPECT_EQ(SelectedRows(), (std::vector<std::size_t> {0, 1}));
    Child<QAction>("miDeleteURL")->trigger();
    EXPECT_EQ(Column(1), (std::vector<std::string> {"/4"}));

    // Ctrl+click takes a row out again; with nothing selected nothing goes.
    ClickRow(0);
    ClickRow(0, Qt::ControlModifier);
    EXPECT_TRUE(SelectedRows().empty());
    // Triggering the action directly bypasses the popup, where the item would be greyed without a
    // selection. The command itself thus has to cope with an empty selection.
    Child<QAction>("miDelete")->trigger();
    EXPECT_EQ(Form->URLs().Count(), 1u);
}

TEST_F(MainWindow, KeysRunTheirCommandOnce)
{
    AddRows({"http://h/0", "http://h/1", "http://h/2", "http://h/3"});
    ClickRow(0);
    ClickRow(2, Qt::ControlModifier);
    struct TKey {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
    };
    // Shift+Enter is "Send selected without asking" (tests/host).
    for (const TKey& K : {TKey {Qt::Key_Return, Qt::NoModifier}, TKey {Qt::Key_Return, Qt::ControlModifier},
             TKey {Qt::Key_Enter, Qt::KeypadModifier}}) {
        const int Before = Form->Sends;
        QTest::keyClick(Form->ListView, K.Key, K.Modifiers);
        EXPECT_EQ(Form->Sends, Before + 1) << K.Key << " " << K.Modifiers;
    }
    // Each send saw the two selected rows.
    for (const std::string& S : Form->SentSelections)
        EXPECT_EQ(S, "http://h/0 http://h/2 ");

    QTest::keyClick(Form->ListView, Qt::Key_Delete);
    EXPECT_EQ(Form->Deletes, 1);
    EXPECT_EQ(Column(1), (std::vector<std::string> {"/1", "/3"}));

    // Arrow keys move the selection; Ctrl+Delete deletes it.
    QTest::keyClick(Form->ListView, Qt::Key_Home);
    EXPECT_EQ(SelectedRows(), (std::vector<std::size_t> {0}));
    QTest::keyClick(Form->ListView, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(SelectedRows(), (std::vector<std::size_t> {0, 1}));
    QTest::keyClick(Form->ListView, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Form->Deletes, 2);
    EXPECT_EQ(Form->URLs().Count(), 0u);

    // A double click sends too.
    AddRows({"http://h/5"});
    // A double click also contains an ordinary press and release. The count must still rise by
    // one.
    const int Before = Form->Sends;
    QTest::mouseDClick(
        Form->ListView->viewport(), Qt::LeftButton, Qt::NoModifier, Form->ListView->ItemRect(0).center());
    EXPECT_EQ(Form->Sends, Before + 1);
}

TEST_F(MainWindow, ClearListKeepsCaptionListFileAndSortState)
{
    AddRows({"http://h/a", "http://h/b"});
    ClickHeader(2);
    // Only the field and the caption are set; no file is read or written. Both stand for a list
    // that was opened earlier, and clearing must not forget them.
    Form->ListFileName = "/tmp/some.lkf";
    Form->SetCaption("Linkfold [some.lkf]");
    ClickRow(0);
    Child<TSpeedItem>("bTrash")->click();
    EXPECT_EQ(Form->URLs().Count(), 0u);
    EXPECT_EQ(Form->ListFileName, "/tmp/some.lkf");
    EXPECT_EQ(Form->Caption(), "Linkfold [some.lkf]");
    EXPECT_EQ(Headers(), (std::vector<std::string> {"Host", "Dir", "File name+"}));
    EXPECT_EQ(Form->SortColumn(), 2);
    // Clearing an empty list does nothing.
    Child<QAction>("Clearlist1")->trigger();
    EXPECT_EQ(Form->URLs().Count(), 0u);
}

TEST_F(MainWindow, PopupItemsFollowTheSelection)
{
    // The four send and row items of the menu follow the selection.
    auto PopupEnabled = [this](QPoint At) -> std::vector<bool> {
        std::vector<bool> Enabled;
        QTimer::singleShot(0, Form.get(), [&] {
            for (QAction* A : Form->pmListView->actions().mid(0, 4))
                Enabled.push_back(A->isEnabled());
            Form->pmListView->close();
        });
        // The event is sent straight to the viewport, so no mouse press comes with it and the
        // selection stays as the test set it up.
        QContextMenuEvent Event(QContextMenuEvent::Mouse, At, Form->ListView->viewport()->mapToGlobal(At));
        QCoreApplication::sendEvent(Form->ListView->viewport(), &Event);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Form->pmListView->isVisible(); }));
        return Enabled;
    };
    // Round brackets matter here: they give four equal elements, whereas braces would make a list
    // of two.
    const std::vector<bool> Off(4, false), On(4, true);
    EXPECT_EQ(PopupEnabled(QPoint(40, 5)), Off) << "empty list";
    AddRows({"http://h/a", "http://h/b"});
    // The point lies 30 pixels below the last row, over the empty part of the list.
    EXPECT_EQ(PopupEnabled(QPoint(40, Form->ListView->ItemRect(1).bottom() + 30)), Off) << "no row selected";
    ClickRow(1);
    EXPECT_EQ(PopupEnabled(Form->ListView->ItemRect(1).center()), On) << "a row selected";
    // A right click on an unselected row selects it first.
    QTest::mouseClick(
        Form->ListView->viewport(), Qt::RightButton, Qt::NoModifier, Form->ListView->ItemRect(0).center());
    // Row 1 was selected before the click, so the selection has moved to row 0 and not merely
    // grown.
    EXPECT_EQ(SelectedRows(), (std::vector<std::size_t> {0}));
}

TEST_F(MainWindow, GridLinesFromMenuAndToolbarStayInStep)
{
    auto* Button = Child<TSpeedItem>("SpeedItem1");
    // The state is switched four times: on by button, off by menu, on by Ctrl+G, off by button.
    // After each switch the list and the menu's check mark are compared, so a route that updates
    // just one of them is found.
    Button->click();
    EXPECT_TRUE(Form->ListView->GridLines());
    EXPECT_TRUE(Form->miGridLines->isChecked());
    EXPECT_FALSE(Button->isChecked()) << "a plain push button";
    Form->miGridLines->trigger();
    EXPECT_FALSE(Form->ListView->GridLines());
    EXPECT_FALSE(Form->miGridLines->isChecked());
    QTest::keyClick(Form->ListView, Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(Form->ListView->GridLines());
    EXPECT_TRUE(Form->miGridLines->isChecked());
    Button->click();
    EXPECT_FALSE(Form->ListView->GridLines());
    EXPECT_FALSE(Form->miGridLines->isChecked());
}

TEST_F(MainWindow, ImportShowsParsingWhileItRuns)
{
    Form->Linkfold.HTML().SetText("<a href=\"a.html\">A</a> <img src=\"http://h/i.gif\">");
    std::vector<std::string> During;
    std::vector<TCursor> Cursors;
    // Takes the place of the window's own handler to look at the status bar and cursor in the
    // middle of the import. It must pass the call on to LinkfoldImportURL, or no rows would be
    // added for the checks below.
    Form->Linkfold.OnImportURL = [&](TObject* Sender, std::string Lab, std::string URL) {
        During.push_back(Form->StatusBar->PanelText(0));
        Cursors.push_back(Form->ListView->Cursor());
        Form->LinkfoldImportURL(Sender, Lab, URL);
    };
    Form->Linkfold.ImportAll();
    // One entry for the link and one for the image.
    EXPECT_EQ(During, (std::vector<std::string> {"Parsing...", "Parsing..."}));
    EXPECT_EQ(Cursors, (std::vector<TCursor> {crHourGlass, crHourGlass}));
    EXPECT_EQ(Form->StatusBar->PanelText(0), "");
    EXPECT_EQ(Form->ListView->Cursor(), crDefault);
    EXPECT_EQ(Form->ListView->viewport()->cursor().shape(), Qt::ArrowCursor);
    ASSERT_EQ(Form->URLs().Count(), 2u);
    // The relative address stays as written, since no base URL has been set.
    EXPECT_EQ(Form->URLs().Row(0).FullURL(), "a.html");
    EXPECT_EQ(Form->URLs().Row(0).ImageIndex(), 0);
    EXPECT_EQ(Form->URLs().Row(1).FullURL(), "http://h/i.gif");
}

TEST_F(MainWindow, AnErrorInAHandlerReachesTheErrorBox)
{
    test::TMessageBoxRecorder User;
    Form->AddURL("http://h/a");
    ClickRow(0);
    // The two messages cover both cases of the final full stop: the first lacks one and gets it in
    // the box, the second has one and must not get another. The key and the toolbar button are
    // both tried as ways into the failing handler.
    Form->ThrowOnSend = "Cannot open file /x/y.html";
    QTest::keyClick(Form->ListView, Qt::Key_Return);
    Form->ThrowOnSend = "Done.";
    Child<TSpeedItem>("bSend")->click();
    ASSERT_EQ(User.Boxes.size(), 2u);
    EXPECT_EQ(User.Boxes[0].Caption, "Linkfold");
    EXPECT_EQ(User.Boxes[0].Text, "Cannot open file /x/y.html.");
    EXPECT_EQ(User.Boxes[0].Type, TMsgDlgType::mtError);
    EXPECT_EQ(User.Boxes[0].Buttons, mbOK);
    EXPECT_EQ(User.Boxes[1].Text, "Done.");
    // The program goes on: the window still works.
    QTest::keyClick(Form->ListView, Qt::Key_Delete);
    EXPECT_EQ(Form->URLs().Count(), 0u);
}

TEST_F(MainWindow, NothingIsRepaintedInsideTheBatchUpdateBracket)
{
    // Counts paint events on their way to the watched widget. Returning false lets them through,
    // so the viewport still paints as usual.
    struct TPaintCounter : QObject {
        int Paints = 0;
        bool eventFilter(QObject*, QEvent* E) override
        {
            Paints += E->type() == QEvent::Paint;
            return false;
        }
    } Counter;
    QWidget* Viewport = Form->ListView->viewport();
    Viewport->installEventFilter(&Counter);
    {
        // The bracket lasts as long as this object, so the end of the block is what turns updating
        // back on.
        TListViewUpdate Bracket(*Form->ListView);
        for (int I = 0; I < 500; ++I)
            Form->AddURL("http://h/" + std::to_string(I));
        // repaint() asks for painting at once, and processEvents() delivers what was queued by the
        // 500 additions. Neither may lead to a paint event inside the bracket.
        Viewport->repaint();
        QCoreApplication::processEvents();
        EXPECT_EQ(Counter.Paints, 0);
        EXPECT_TRUE(Form->ListView->Updating());
    }
    EXPECT_FALSE(Form->ListView->Updating());
    // The repaint after the bracket comes through the event loop, hence the wait rather than a
    // direct check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Counter.Paints > 0; }));
    EXPECT_GT(Form->ListView->verticalScrollBar()->maximum(), 400) << "scroll range caught up";
    Viewport->removeEventFilter(&Counter);
}

TEST_F(MainWindow, ExitClosesTheWindow)
{
    ASSERT_TRUE(Form->isVisible());
    // Closing must hide the window without deleting it, because Form still owns the object: the
    // next line reads it and TearDown destroys it.
    Child<TSpeedItem>("bExit")->click();
    EXPECT_FALSE(Form->isVisible());
}

} // namespace
} // namespace lf

namespace lf {
namespace {

TEST_F(MainWindow, ScreenReadersSeeTheListAsATable)
{
    AddRows({"http://h/b/x.gif", "images/a.png"});
    ClickRow(1);
    QAccessibleInterface* List = QAccessible::queryAccessibleInterface(Form->ListView);
    ASSERT_NE(List, nullptr);
    EXPECT_EQ(List->role(), QAccessible::Table);
    EXPECT_EQ(List->text(QAccessible::Name).toStdString(), "URL list");
    QAccessibleTableInterface* Table = List->tableInterface();
    ASSERT_NE(Table, nullptr);
    EXPECT_EQ(Table->rowCount(), 2);
    EXPECT_EQ(Table->columnCount(), 4); // and the link's text
    EXPECT_EQ(Table->columnDescription(2).toStdString(), "File name");
    EXPECT_EQ(Table->columnDescription(3).toStdString(), "Text");
    // Headers are read by name, the sort order as their description.
    ClickHeader(2);
    EXPECT_EQ(Form->ListView->ColumnCaption(2), "File name+");
    // Row -1 addresses the header cells. The marker seen in the caption, "File name+", must not
    // get into the name, or it would be read out as part of it.
    EXPECT_EQ(Table->cellAt(-1, 2)->text(QAccessible::Name).toStdString(), "File name");
    EXPECT_EQ(Table->cellAt(-1, 2)->text(QAccessible::Description).toStdString(), "Sorted ascending");
    EXPECT_EQ(Table->columnDescription(2).toStdString(), "File name");
    ClickHeader(2);
    EXPECT_EQ(Table->cellAt(-1, 2)->text(QAccessible::Description).toStdString(), "Sorted descending");
    EXPECT_EQ(Table->cellAt(-1, 0)->text(QAccessible::Description).toStdString(), "");
    // The first click on File name put a.png above x.gif, and the second put x.gif back on top.
    // Row 1 is therefore images/a.png again, and this click makes it the one selected row.
    ClickRow(1);
    struct TCell {
        int Row, Column;
        const char* Text;
    };
    // A relative address has no host, so images/a.png gives an empty first cell, "images/" and
    // "a.png".
    for (const TCell& C : {TCell {0, 0, "http://h"}, TCell {0, 1, "/b/"}, TCell {0, 2, "x.gif"},
             TCell {1, 0, ""}, TCell {1, 1, "images/"}, TCell {1, 2, "a.png"}}) {
        QAccessibleInterface* Cell = Table->cellAt(C.Row, C.Column);
        ASSERT_NE(Cell, nullptr);
        EXPECT_EQ(Cell->role(), QAccessible::Cell);
        EXPECT_EQ(Cell->text(QAccessible::Name).toStdString(), C.Text) << C.Row << "," << C.Column;
        EXPECT_EQ(Cell->state().selected, C.Row == 1);
        QAccessibleTableCellInterface* Inside = Cell->tableCellInterface();
        ASSERT_NE(Inside, nullptr);
        // Each cell points to exactly one header, whose name must be the plain column name even
        // for the column that is sorted at the moment.
        ASSERT_EQ(Inside->columnHeaderCells().size(), 1);
        EXPECT_EQ(Inside->columnHeaderCells()[0]->text(QAccessible::Name).toStdString(),
            TSortState::ColumnName(C.Column));
    }
    EXPECT_EQ(Table->selectedRows(), QList<int> {1});
    // A sort shows at once: the cells read the rows as they stand.
    ClickHeader(0);
    EXPECT_EQ(Table->cellAt(0, 0)->text(QAccessible::Name).toStdString(), "http://h");
    EXPECT_EQ(Form->ListView->ColumnCaption(0), "Host-");
    EXPECT_EQ(Table->cellAt(-1, 0)->text(QAccessible::Name).toStdString(), "Host");
    EXPECT_EQ(Table->cellAt(-1, 0)->text(QAccessible::Description).toStdString(), "Sorted descending");
    // The buttons show pictures, so a screen reader depends on their having an accessible name.
    // The loop takes them from the bar itself, which covers buttons added later as well.
    for (TSpeedItem* B : Form->SpeedBar1->findChildren<TSpeedItem*>())
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(B)->text(QAccessible::Name).isEmpty())
            << B->objectName().toStdString();
}

} // namespace
} // namespace lf
