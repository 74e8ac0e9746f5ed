// The main window's commands for long lists: Select all, Select matching, Copy and
// Paste, files and URLs dropped on the window (web links with Shift held opened as
// pages), the question before a changed list is closed, the row count in the status
// bar, and the window's size and column widths kept from one run to the next.
#include "main.h"

#include "dialogs/OpenAddress.h"
#include "dialogs/SelectMatching.h"
#include "main/MenuItem.h"
#include "main/RowMatch.h"
#include "platform/SysUtils.h"
#include "platform/Threads.h"
#include "qtplatform/QtStrings.h"
#include "ui_main.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QSessionManager>
#include <QSettings>
#include <QUrl>

namespace lf {

namespace {

const QString GeometryKey = QStringLiteral("Window/Geometry");
const QString ColumnWidthsKey = QStringLiteral("Window/ColumnWidths");

// A line of pasted or dropped text that names a URL: no blanks inside, and a host
// after a "://".
bool IsURLLine(const std::string& Line)
{
    if (Line.empty() || Line.find_first_of(" \t") != std::string::npos)
        return false;
    std::string Host, Dir, File;
    SplitURL(Line, Host, Dir, File);
    return NamesHost(Host);
}

std::string Trimmed(std::string_view S)
{
    const std::size_t First = S.find_first_not_of(" \t\r\n");
    if (First == std::string::npos)
        return std::string();
    const std::size_t Last = S.find_last_not_of(" \t\r\n");
    return std::string(S.substr(First, Last - First + 1));
}

// Text a browser put on the clipboard as bytes: UTF-16 when it holds NULs, UTF-8 else.
QString DecodedText(const QByteArray& Bytes)
{
    if (Bytes.contains('\0') && Bytes.size() % 2 == 0)
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(Bytes.constData()), Bytes.size() / 2);
    return QString::fromUtf8(Bytes);
}

// The page that copied HTML came from, as browsers name it beside the HTML; empty
// when none is named.
std::string SourceURLOf(const QMimeData& Data, const QString& Html)
{
    for (const QString& Format :
        {QStringLiteral("text/x-moz-url-priv"), QStringLiteral("chromium/x-source-url")})
        if (Data.hasFormat(Format)) {
            QString URL = DecodedText(Data.data(Format)).section(QLatin1Char('\n'), 0, 0).trimmed();
            if (!URL.isEmpty())
                return FromQString(URL.remove(QChar(0)));
        }
    // The clipboard format of another desktop, with its header before the HTML.
    const qsizetype At = Html.indexOf(QLatin1String("SourceURL:"));
    if (At >= 0 && At < Html.indexOf(QLatin1Char('<')))
        return FromQString(Html.mid(At + 10).section(QLatin1Char('\n'), 0, 0).trimmed());
    return std::string();
}

// The base for a page's relative links: the page URL without its file name.
std::string BaseOfPage(const std::string& PageURL)
{
    std::string Host, Dir, File;
    SplitURL(PageURL, Host, Dir, File);
    return NamesHost(Host) ? Host + Dir : std::string();
}

} // namespace

void TFetchwellAddonForm::BindListCommands()
{
    Ui::TFetchwellAddonForm& F = *FUi;
    // Ctrl+Q quits as on this desktop; Ctrl+X stays as the stored menu has it.
    F.Exit1->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::CTRL | Qt::Key_Q)});

    // The commands beside the stored menus' own, at the end of the URL menu and the
    // pop-up. Ctrl+A stays the About box: Select all takes Ctrl+Shift+A.
    QAction* SelectAll
        = MakeItem(this, "miSelectAll2", "Select &all", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    QAction* SelectMatching
        = MakeItem(this, "miSelectMatching2", "Select &matching...", QKeySequence(Qt::CTRL | Qt::Key_M));
    QAction* Copy = MakeItem(this, "miCopy2", "C&opy", QKeySequence(Qt::CTRL | Qt::Key_C));
    QAction* Paste = MakeItem(this, "miPaste2", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V));
    F.miURL->addSeparator();
    F.miURL->addActions({SelectAll, SelectMatching});
    F.miURL->addSeparator();
    F.miURL->addActions({Copy, Paste});
    // The pop-up menu has its own items, without shortcuts, as its others.
    QAction* PopupSelectAll = MakeItem(this, "miSelectAll", "Select all");
    QAction* PopupSelectMatching = MakeItem(this, "miSelectMatching", "Select matching...");
    QAction* PopupCopy = MakeItem(this, "miCopy", "Copy");
    QAction* PopupPaste = MakeItem(this, "miPaste", "Paste");
    pmListView->addSeparator();
    pmListView->addActions({PopupSelectAll, PopupSelectMatching});
    pmListView->addSeparator();
    pmListView->addActions({PopupCopy, PopupPaste});
    for (QAction* Item : {SelectAll, PopupSelectAll})
        BindClick(Item, this, &TFetchwellAddonForm::miSelectAllClick);
    for (QAction* Item : {SelectMatching, PopupSelectMatching})
        BindClick(Item, this, &TFetchwellAddonForm::miSelectMatchingClick);
    for (QAction* Item : {Copy, PopupCopy})
        BindClick(Item, this, &TFetchwellAddonForm::miCopyClick);
    for (QAction* Item : {Paste, PopupPaste})
        BindClick(Item, this, &TFetchwellAddonForm::miPasteClick);
    connect(pmListView, &QMenu::aboutToShow, this, [=] {
        const bool Rows = FURLs.Count() > 0;
        PopupSelectAll->setEnabled(Rows);
        PopupSelectMatching->setEnabled(Rows);
        PopupCopy->setEnabled(Rows && FURLs.SelCount() > 0);
    });

    StatusBar->SetPanelName(0, "Import status");
    StatusBar->SetPanelName(1, "List status");
    ListView->OnChange = [this](QObject* Sender) { ListViewChange(Sender); };
    setAcceptDrops(true);
    connect(qApp, &QGuiApplication::commitDataRequest, this,
        [this](QSessionManager& Manager) { SessionCommitData(Manager); });
    RestoreWindowState();
}

// ---- selection

void TFetchwellAddonForm::miSelectAllClick(QObject*)
{
    if (FURLs.Count() == 0)
        return;
    FURLs.SelectOnly(0, FURLs.Count() - 1);
    ListView->ItemsChanged();
}

std::size_t TFetchwellAddonForm::SelectMatchingRows(const TMatchChoice& Choice)
{
    TSizeCondition Size;
    if (Choice.SizeOp == 1 || Choice.SizeOp == 2) {
        Size.Op = Choice.SizeOp == 1 ? TSizeCondition::scAtLeast : TSizeCondition::scAtMost;
        Size.Bytes = Choice.SizeBytes();
    }
    const TRowMatcher Matcher(Choice.Pattern, static_cast<TMatchColumn>(std::clamp(Choice.Column, 0, 7)),
        Choice.RegExp, static_cast<TFileKind>(std::clamp(Choice.Kind, 0, 6)), Size);
    if (!Matcher.Valid())
        throw Exception("Invalid regular expression: " + Choice.Pattern);
    const std::size_t Matched = SelectMatching(FURLs, Matcher, Choice.Add, HardwareThreads());
    const std::size_t First = FURLs.FirstSelected();
    if (First != TURLList::npos)
        ListView->MakeVisible(First);
    ListView->ItemsChanged();
    // A selection that did not change would otherwise look like a command that did not run.
    if (Matched == 0)
        NoteListStatus("No row matches " + Choice.Describe());
    return Matched;
}

void TFetchwellAddonForm::miSelectMatchingClick(QObject*)
{
    // The dialog shows the choice made last, also in an earlier run.
    QSettings Settings;
    TMatchChoice Choice;
    Choice.Pattern = FromQString(Settings.value(QStringLiteral("Dialogs/MatchPattern")).toString());
    Choice.Column = Settings.value(QStringLiteral("Dialogs/MatchColumn"), 0).toInt();
    Choice.RegExp = Settings.value(QStringLiteral("Dialogs/MatchRegExp"), false).toBool();
    Choice.Add = Settings.value(QStringLiteral("Dialogs/MatchAdd"), false).toBool();
    Choice.Kind = Settings.value(QStringLiteral("Dialogs/MatchKind"), 0).toInt();
    Choice.SizeOp = Settings.value(QStringLiteral("Dialogs/MatchSizeOp"), 0).toInt();
    Choice.SizeAmount = Settings.value(QStringLiteral("Dialogs/MatchSize"), 0.0).toDouble();
    Choice.SizeUnit = Settings.value(QStringLiteral("Dialogs/MatchSizeUnit"), 0).toInt();
    // The whole URL and every column shown, in their order.
    std::vector<int> Columns;
    Columns.reserve(static_cast<std::size_t>(ListView->ColumnCount()));
    for (int C = 0; C < ListView->ColumnCount(); ++C)
        Columns.push_back(ListView->ColumnField(C) + 1);
    if (ExecuteSelectMatchingDialog(Choice, Columns) != 1)
        return;
    Settings.setValue(QStringLiteral("Dialogs/MatchPattern"), ToQString(Choice.Pattern));
    Settings.setValue(QStringLiteral("Dialogs/MatchColumn"), Choice.Column);
    Settings.setValue(QStringLiteral("Dialogs/MatchRegExp"), Choice.RegExp);
    Settings.setValue(QStringLiteral("Dialogs/MatchAdd"), Choice.Add);
    Settings.setValue(QStringLiteral("Dialogs/MatchKind"), Choice.Kind);
    Settings.setValue(QStringLiteral("Dialogs/MatchSizeOp"), Choice.SizeOp);
    Settings.setValue(QStringLiteral("Dialogs/MatchSize"), Choice.SizeAmount);
    Settings.setValue(QStringLiteral("Dialogs/MatchSizeUnit"), Choice.SizeUnit);
    SelectMatchingRows(Choice);
}

// ---- clipboard and drops

void TFetchwellAddonForm::miCopyClick(QObject*)
{
    if (FURLs.SelCount() == 0)
        return;
    std::string Text;
    for (const TURLRow& Row : FURLs.Rows())
        if (Row.Selected()) {
            Text += Row.FullURL();
            Text += '\n';
        }
    QGuiApplication::clipboard()->setText(ToQString(Text));
}

void TFetchwellAddonForm::miPasteClick(QObject*)
{
    if (const QMimeData* Data = QGuiApplication::clipboard()->mimeData())
        ImportMimeData(*Data, "the clipboard");
}

void TFetchwellAddonForm::ImportMimeData(const QMimeData& Data, const std::string& Name)
{
    std::vector<std::string> Files;
    std::vector<std::string> Lines;
    std::string Html;
    if (Data.hasUrls()) {
        for (const QUrl& U : Data.urls()) {
            if (U.isLocalFile())
                Files.push_back(QFile::encodeName(U.toLocalFile()).toStdString());
            else
                Lines.push_back(FromQString(U.toString()));
        }
    } else if (Data.hasHtml()) {
        Html = FromQString(Data.html());
    } else if (Data.hasText()) {
        TStringList Text;
        Text.SetText(FromQString(Data.text()));
        for (std::size_t I = 0; I < Text.Count(); ++I)
            Lines.push_back(Trimmed(Text[I]));
    }
    // Files go as on the command line, each an import of its own.
    if (!Files.empty())
        OpenFiles(Files);
    if (Lines.empty() && Html.empty()) {
        if (Files.empty())
            NoteListStatus("No links found in " + Name);
        return;
    }

    TListViewUpdate Bracket(*ListView);
    // The link rules count from the start of each import, as for the Open command.
    FURLs.SetRules(LinkRules());
    const std::size_t RowsBefore = FURLs.Count();
    if (!Html.empty() && FURLs.Rules() == TLinkRules::Web) {
        // The clipboard's HTML is text already: UTF-8, whatever the page declares. The
        // page's own address, file name and all, is the base a browser would use.
        WebLinkfold.SetTransportEncoding("utf-8");
        ImportWebBytes(Html, SourceURLOf(Data, ToQString(Html)), [] {});
    } else if (!Html.empty()) {
        Linkfold.SetBaseURL(BaseOfPage(SourceURLOf(Data, ToQString(Html))));
        Linkfold.HTML().SetText(Html);
        try {
            Linkfold.ImportAll();
        } catch (...) {
            LinkfoldEndImport(&Linkfold);
            throw;
        }
    } else {
        for (const std::string& Line : Lines)
            if (IsURLLine(Line))
                AddURL(Line);
    }
    // Ends as the import command does: sorted by host part.
    FSort.Reset();
    ShowSortHeaders();
    SortRows();
    if (FURLs.Count() == RowsBefore)
        NoteListStatus("No links found in " + Name);
}

void TFetchwellAddonForm::dragEnterEvent(QDragEnterEvent* Event)
{
    const QMimeData* Data = Event->mimeData();
    if (Data && (Data->hasUrls() || Data->hasHtml() || Data->hasText()))
        Event->acceptProposedAction();
}

void TFetchwellAddonForm::dragMoveEvent(QDragMoveEvent* Event)
{
    Event->acceptProposedAction();
}

void TFetchwellAddonForm::dropEvent(QDropEvent* Event)
{
    const QMimeData* Data = Event->mimeData();
    if (!Data)
        return;
    Event->acceptProposedAction();
    // With Shift held, web links dropped from a browser are pages to fetch and import.
    if (Event->modifiers() & Qt::ShiftModifier) {
        std::vector<std::string> Addresses;
        for (const QUrl& U : Data->urls())
            if (!U.isLocalFile() && AddressAcceptable(FromQString(U.toString(QUrl::FullyEncoded))))
                Addresses.push_back(FromQString(U.toString(QUrl::FullyEncoded)));
        if (!Addresses.empty()) {
            Guarded([&] { OpenAddresses(Addresses); });
            return;
        }
    }
    Guarded([&] { ImportMimeData(*Data, "the dropped data"); });
}

// ---- never lose a list

bool TFetchwellAddonForm::ListModified() const noexcept
{
    return FURLs.ChangeCount() != FSavedChanges;
}

void TFetchwellAddonForm::MarkListSaved() noexcept
{
    FSavedChanges = FURLs.ChangeCount();
}

void TFetchwellAddonForm::FormCloseQuery(QObject* Sender, bool& CanClose)
{
    CanClose = true;
    if (FCloseAnswered && FAnsweredChanges == FURLs.ChangeCount())
        return;
    if (FURLs.Count() == 0 || !ListModified())
        return;
    const int Answer
        = MessageDlg("Save changes to the list?", TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel);
    if (Answer == mrNo)
        return;
    CanClose = false;
    if (Answer != mrYes)
        return;
    miSaveClick(Sender);
    // A save dialog cancelled, or an append question answered Cancel, saved nothing.
    CanClose = !ListModified();
}

bool TFetchwellAddonForm::QueryEndSession()
{
    bool CanClose = true;
    Guarded([&] { FormCloseQuery(this, CanClose); });
    if (CanClose) {
        // The session's end closes the window next: the answer holds for this list.
        FCloseAnswered = true;
        FAnsweredChanges = FURLs.ChangeCount();
    }
    return CanClose;
}

void TFetchwellAddonForm::SessionCommitData(QSessionManager& Manager)
{
    if (FURLs.Count() == 0 || !ListModified() || !Manager.allowsInteraction())
        return;
    const bool CanClose = QueryEndSession();
    Manager.release();
    if (!CanClose)
        Manager.cancel();
}

void TFetchwellAddonForm::closeEvent(QCloseEvent* Event)
{
    bool CanClose = true;
    Guarded([&] { FormCloseQuery(this, CanClose); });
    if (!CanClose) {
        Event->ignore();
        return;
    }
    Guarded([this] { SaveWindowState(); });
    TForm::closeEvent(Event);
}

// ---- status

void TFetchwellAddonForm::NoteListStatus(const std::string& Note)
{
    FListNote = Note;
    FNoteChanges = FURLs.ChangeCount();
    FNoteSelCount = FURLs.SelCount();
    StatusBar->SetPanelText(1, Note);
}

void TFetchwellAddonForm::ListViewChange(QObject*)
{
    if (!FListNote.empty() && FNoteChanges == FURLs.ChangeCount() && FNoteSelCount == FURLs.SelCount()) {
        StatusBar->SetPanelText(1, FListNote);
        return;
    }
    FListNote.clear();
    const std::size_t N = FURLs.Count();
    // An empty list shows nothing, as a fresh window does.
    StatusBar->SetPanelText(1,
        N == 0 ? std::string()
               : GroupedDigits(std::int64_t(N)) + (N == 1 ? " row, " : " rows, ")
                + GroupedDigits(std::int64_t(FURLs.SelCount())) + " selected");
}

// ---- remembered window

void TFetchwellAddonForm::RestoreWindowState()
{
    const QSettings Settings;
    const QByteArray Geometry = Settings.value(GeometryKey).toByteArray();
    if (!Geometry.isEmpty() && restoreGeometry(Geometry))
        SetPosition(poDesigned);
    // By the columns of the rows, shown or not.
    const QVariantList Widths = Settings.value(ColumnWidthsKey).toList();
    for (int Field = 0; Field < Widths.size() && Field < TURLList::colCount; ++Field) {
        bool Ok = false;
        const int W = Widths[Field].toInt(&Ok);
        // A width that no screen shows is a damaged file: the column keeps its own.
        if (!Ok || W < ListView->Header()->minimumSectionSize() || W > 10000)
            continue;
        FColumnWidths[Field] = W;
        ListView->SetColumnWidth(ListView->ColumnOfField(Field), W);
    }
}

void TFetchwellAddonForm::SaveWindowState() const
{
    QSettings Settings;
    Settings.setValue(GeometryKey, saveGeometry());
    QVariantList Widths;
    for (int Field = 0; Field < TURLList::colCount; ++Field) {
        const int Shown = ListView->ColumnOfField(Field);
        Widths << (Shown >= 0 ? ListView->ColumnWidth(Shown) : FColumnWidths[Field]);
    }
    Settings.setValue(ColumnWidthsKey, Widths);
}

} // namespace lf
