#include "main.h"

#include "dialogs/AboutU.h"
#include "dialogs/Remembered.h"
#include "dialogs/openHTML.h"
#include "extract/DistinctURLsSink.h"
#include "host/Global.h"
#include "host/Send.h"
#include "host/SendMany.h"
#include "platform/FileBlock.h"
#include "platform/FileUtils.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "platform/Threads.h"
#include "qtplatform/QtStrings.h"
#include "qtplatform/SpeedBar.h"
#include "rows/StoredLabels.h"
#include "ui_main.h"

#include <QCoreApplication>
#include <QMenu>
#include <QSettings>

// Stands outside namespace lf because Q_INIT_RESOURCE declares the resource's init function where
// it is used; inside a namespace that name would not match the global function and the link would
// fail.
static void InitLinkfoldResources()
{
    Q_INIT_RESOURCE(linkfold);
}

namespace lf {

// Given to both importers as the base URL, and the address offered for sending when an import is
// from the web. It keeps its value between imports, except that OpenFiles empties it before each
// file.
std::string SourceURL;
TFetchwellAddonForm* FetchwellAddonForm = nullptr;

void InitFormResources()
{
    // The initialiser of a local static runs once, however often and from whichever thread this is
    // called, so each new form may call it.
    static const bool Done = (InitLinkfoldResources(), true);
    (void)Done;
}

namespace {
// The switch to the classic link rules, off unless the user turned it on.
QString ClassicLinkRulesKey()
{
    return QStringLiteral("Options/ClassicLinkRules");
}
} // namespace

TFetchwellAddonForm::TFetchwellAddonForm(QWidget* Parent)
    : TForm(Parent)
    , FUi(std::make_unique<Ui::TFetchwellAddonForm>())
{
    InitFormResources();
    FUi->setupUi(this);
    ListView = FUi->ListView;
    StatusBar = FUi->StatusBar;
    SpeedBar1 = FUi->SpeedBar1;
    pmListView = FUi->pmListView;
    miGridLines = FUi->miGridLines;
    miClassicLinkRules = FUi->miClassicLinkRules;
    miClassicLinkRules->setChecked(QSettings().value(ClassicLinkRulesKey(), false).toBool());
    FURLs.SetRules(LinkRules());

    // What the stored description holds beyond Designer's own properties.
    for (int C = 0; C < TURLList::colCount; ++C)
        FColumnWidths[C] = DefaultColumnWidth(C);
    for (int C = 0; C < 3; ++C)
        ListView->AddColumn(TSortState::ColumnName(C), FColumnWidths[C]);
    SmallImages.AddSvg(QStringLiteral(":/pictures/row-nohost.svg"));
    SmallImages.AddSvg(QStringLiteral(":/pictures/row-host.svg"));
    ListView->SetSmallImages(&SmallImages);
    ListView->SetItems(&FURLs);
    ListView->setAccessibleName(QStringLiteral("URL list"));
    FURLs.Reserve(100);
    StatusBar->AddPanel(100, Qt::AlignHCenter);
    StatusBar->AddPanel(50, Qt::AlignLeft);
    // Enter on the keypad is Enter as well.
    FUi->miSendURL->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    Linkfold.SetLabels(MainFormLabels());
    // Large documents are read on all cores; the events still come on this thread.
    Linkfold.SetThreads(HardwareThreads());
    SaveDialog.DefaultExt = "lkf";
    SaveDialog.Filter = "Linkfold files (*.lkf)|*.lkf";
    SaveShortcut.DefaultExt = "url";
    SaveShortcut.Filter = "Internet Shortcuts (*.url)|*.url";
    SaveShortcut.Title = "Create Internet Shortcut";
    Bind();
    BindListCommands();
    BindAddressCommands();
    BindExportCommands();
    BindColumnCommands();
    BindCheckCommands();
    ListView->setFocus();

    Guarded([this] { FormCreate(this); });
}

TFetchwellAddonForm::~TFetchwellAddonForm()
{
    // Only the form that the global points to clears it, so that destroying another instance does
    // not lose the pointer.
    if (FetchwellAddonForm == this)
        FetchwellAddonForm = nullptr;
}

void TFetchwellAddonForm::Bind()
{
    Ui::TFetchwellAddonForm& F = *FUi;
    BindClick(F.bImport, this, &TFetchwellAddonForm::ImportHTML);
    BindClick(F.bSave, this, &TFetchwellAddonForm::miSaveClick);
    BindClick(F.bSend, this, &TFetchwellAddonForm::miSendClick);
    BindClick(F.bDelete, this, &TFetchwellAddonForm::DeleteURL);
    BindClick(F.bTrash, this, &TFetchwellAddonForm::Trash);
    BindClick(F.SpeedItem1, this, &TFetchwellAddonForm::miGridLinesClick);
    BindClick(F.bAbout, this, &TFetchwellAddonForm::miAboutClick);
    BindClick(F.bExit, this, &TFetchwellAddonForm::CloseApp);

    BindClick(F.Open1, this, &TFetchwellAddonForm::ImportHTML);
    BindClick(F.miSave, this, &TFetchwellAddonForm::miSaveClick);
    BindClick(F.miSaveAs, this, &TFetchwellAddonForm::miSaveAsClick);
    BindClick(F.Exit1, this, &TFetchwellAddonForm::CloseApp);
    BindClick(F.miSendURL, this, &TFetchwellAddonForm::miSendClick);
    BindClick(F.miSendSelectedURL, this, &TFetchwellAddonForm::miSendSelectedClick);
    F.miSendSelectedURL->setShortcuts(
        {QKeySequence(Qt::SHIFT | Qt::Key_Return), QKeySequence(Qt::SHIFT | Qt::Key_Enter)});
    BindClick(F.miCreateShortcut2, this, &TFetchwellAddonForm::CreateShortcut);
    BindClick(F.miDeleteURL, this, &TFetchwellAddonForm::DeleteURL);
    BindClick(F.Clearlist1, this, &TFetchwellAddonForm::Trash);
    BindClick(F.miGridLines, this, &TFetchwellAddonForm::miGridLinesClick);
    BindClick(F.miClassicLinkRules, this, &TFetchwellAddonForm::miClassicLinkRulesClick);
    BindClick(F.miAbout, this, &TFetchwellAddonForm::miAboutClick);

    BindClick(F.miDelete, this, &TFetchwellAddonForm::DeleteURL);
    BindClick(F.miSend, this, &TFetchwellAddonForm::miSendClick);
    BindClick(F.miSendSelected, this, &TFetchwellAddonForm::miSendSelectedClick);
    connect(pmListView, &QMenu::aboutToShow, this,
        [this] { FUi->miSendSelected->setEnabled(FURLs.SelCount() > 0); });
    BindClick(F.miCreateShortcut, this, &TFetchwellAddonForm::CreateShortcut);
    connect(
        pmListView, &QMenu::aboutToShow, this, [this] { Guarded([this] { pmListViewPopup(pmListView); }); });

    ListView->OnDblClick = [this](QObject* Sender) { miSendClick(Sender); };
    ListView->OnColumnClick
        = [this](QObject* Sender, int Column) { ListViewColumnClick(Sender, ListView->ColumnField(Column)); };
    ListView->OnKeyDown = [this](QObject* Sender, std::uint16_t& Key, TShiftState Shift) {
        ListViewKeyDown(Sender, Key, Shift);
    };
    ListView->OnContextPopup = [this](QObject*, QPoint Pos) { pmListView->popup(Pos); };

    Linkfold.OnImportURL = [this](TObject* Sender, const std::string& Lab, const std::string& URL) {
        LinkfoldImportURL(Sender, Lab, URL);
    };
    Linkfold.OnStartImport = [this](TObject* Sender) { LinkfoldStartImport(Sender); };
    Linkfold.OnEndImport = [this](TObject* Sender) { LinkfoldEndImport(Sender); };
}

// ---- window

void TFetchwellAddonForm::FormCreate(QObject*)
{
    FSort.SetSortAscending(true);
    DiscoverHost();
    ListFileName.clear();
}

void TFetchwellAddonForm::ListViewKeyDown(QObject* Sender, std::uint16_t& Key, TShiftState)
{
    if (Key == VK_RETURN)
        miSendClick(Sender);
    else if (Key == VK_DELETE)
        DeleteURL(Sender);
}

void TFetchwellAddonForm::pmListViewPopup(QObject*)
{
    const bool Enable = FURLs.Count() > 0 && FURLs.SelCount() > 0;
    for (QAction* Item : {FUi->miDelete, FUi->miSend, FUi->miCreateShortcut})
        Item->setEnabled(Enable);
}

void TFetchwellAddonForm::miGridLinesClick(QObject*)
{
    // Both the toolbar's SpeedItem1 and the menu item come here. The menu item holds the state,
    // and the view then takes it from there.
    miGridLines->setChecked(!miGridLines->isChecked());
    ListView->SetGridLines(miGridLines->isChecked());
}

void TFetchwellAddonForm::miClassicLinkRulesClick(QObject*)
{
    miClassicLinkRules->setChecked(!miClassicLinkRules->isChecked());
    QSettings Settings;
    Settings.setValue(ClassicLinkRulesKey(), miClassicLinkRules->isChecked());
    Settings.sync();
    if (Settings.status() != QSettings::NoError)
        throw Exception("Cannot save the settings to " + FromQString(Settings.fileName()));
    ShowColumns();
}

// The rules chosen in the menu, which can differ from FURLs.Rules() until the next import.
TLinkRules TFetchwellAddonForm::LinkRules() const noexcept
{
    return miClassicLinkRules->isChecked() ? TLinkRules::Classic : TLinkRules::Web;
}

void TFetchwellAddonForm::miAboutClick(QObject*)
{
    ShowAboutBox();
}

void TFetchwellAddonForm::CloseApp(QObject*)
{
    Close();
}

void TFetchwellAddonForm::LinkfoldStartImport(TObject*)
{
    ListView->SetCursor(crHourGlass);
    StatusBar->SetPanelText(0, "Parsing...");
    // Lets the window paint the cursor and the text before the parse keeps this thread busy. Other
    // waiting events are handled here too.
    QCoreApplication::processEvents();
}

void TFetchwellAddonForm::LinkfoldEndImport(TObject*)
{
    ListView->SetCursor(crDefault);
    StatusBar->SetPanelText(0, std::string());
}

// ---- list

const TURLRow* TFetchwellAddonForm::AddURL(std::string_view URL)
{
    // Null means that the rules rejected the URL, which under the web rules includes a repeat; no
    // row has changed then, so the view is not told. The pointer leads into the list's vector and
    // holds only until rows are next added, removed or sorted.
    const TURLRow* Row = FURLs.AddURL(URL);
    if (Row)
        ListView->ItemsChanged();
    return Row;
}

void TFetchwellAddonForm::LinkfoldImportURL(TObject*, const std::string&, const std::string& URL)
{
    AddURL(URL);
}

void TFetchwellAddonForm::DeleteURL(QObject*)
{
    if (FURLs.DeleteSelected() > 0)
        ListView->ItemsChanged();
}

// Empties the list but keeps ListFileName and the sort state, so that a later Save still goes to
// the same file.
void TFetchwellAddonForm::Trash(QObject*)
{
    FURLs.Clear();
    ListView->ItemsChanged();
}

void TFetchwellAddonForm::ShowSortHeaders()
{
    for (int C = 0; C < ListView->ColumnCount(); ++C) {
        const int Field = ListView->ColumnField(C);
        ListView->SetColumnCaption(C, FSort.Caption(Field));
        // A screen reader hears the plain name, and the order as the description.
        const bool Marked = FSort.Caption(Field) != TSortState::ColumnName(Field);
        ListView->SetColumnAccessibleText(C, TSortState::ColumnName(Field),
            !Marked                     ? std::string()
                : FSort.SortAscending() ? "Sorted ascending"
                                        : "Sorted descending");
    }
}

void TFetchwellAddonForm::ListViewColumnClick(QObject*, int Column)
{
    // Comes first, because the headers and the sort both read the column and direction from FSort.
    FSort.ColumnClick(Column);
    ShowSortHeaders();
    SortRows();
}

void TFetchwellAddonForm::ListViewCompare(QObject*, std::size_t Item1, std::size_t Item2, int, int& Compare)
{
    Compare = FURLs.CompareItems(Item1, Item2, FSort.SortColumn(), FSort.SortAscending());
}

void TFetchwellAddonForm::SortRows()
{
    FURLs.Sort(FSort.SortColumn(), FSort.SortAscending());
    ListView->ItemsChanged();
}

// ---- list files and shortcuts

void TFetchwellAddonForm::ShowListFileName()
{
    SetCaption("Linkfold [" + ExtractFileName(ListFileName) + "]");
}

void TFetchwellAddonForm::miSaveClick(QObject* Sender)
{
    // SaveList(true) replaces the file without the question about appending; that question belongs
    // to Save As.
    if (!ListFileName.empty())
        SaveList(true);
    else
        miSaveAsClick(Sender);
}

void TFetchwellAddonForm::miSaveAsClick(QObject*)
{
    SaveDialog.FileName.clear();
    SaveDialog.InitialDir = RememberedFolder(TRememberedDialog::rdSave);
    if (!SaveDialog.Execute())
        return;
    RememberFolderOf(TRememberedDialog::rdSave, SaveDialog.FileName);
    // A Save As that fails keeps the list file it had: the new name was never written,
    // and the next Save must not replace that file without the question.
    const std::string Before = ListFileName;
    ListFileName = SaveDialog.FileName;
    try {
        SaveList(false);
    } catch (...) {
        ListFileName = Before;
        throw;
    }
}

// Writes every row to ListFileName, one full URL a line. Without Overwrite an existing file brings
// up a question: Yes puts the file's old lines before the rows, No replaces the file, and Cancel
// writes nothing.
void TFetchwellAddonForm::SaveList(bool Overwrite)
{
    TStringList Lines;
    if (!Overwrite && FileExists(ListFileName)) {
        const int Answer = MessageDlg("File " + ExtractFileName(ListFileName) + " already exists. Append?",
            TMsgDlgType::mtWarning, mbYes | mbNo | mbCancel);
        // Any answer but Yes or No counts as Cancel. The name is emptied, so the next Save asks
        // for one; as this is a plain return and no exception, miSaveAsClick does not put the
        // former name back.
        if (Answer != mrYes && Answer != mrNo) {
            ListFileName.clear();
            return;
        }
        if (Answer == mrYes)
            Lines.LoadFromFile(ListFileName);
    }
    // Lines was filled only for an append, so otherwise the text starts without old lines.
    std::string Text = Lines.Text();
    std::size_t Bytes = Text.size();
    // Works out the final size so that the text is allocated once. The 2 is for CR LF: 100 bytes
    // of old text and rows of 20 and 30 bytes make 100 + 22 + 32 = 154.
    for (const TURLRow& Row : FURLs.Rows())
        Bytes += Row.FullURL().size() + 2;
    Text.reserve(Bytes);
    for (const TURLRow& Row : FURLs.Rows()) {
        Text += Row.FullURL();
        Text += "\r\n";
    }
    // Comes before the list is marked as saved, so that an exception from the write leaves the
    // mark and the caption untouched.
    WriteFileAtomic(ListFileName, Text);
    MarkListSaved();
    ShowListFileName();
}

void TFetchwellAddonForm::LoadList(const std::string& FileName)
{
    TStringList Lines;
    // The file is read whole before the rows or ListFileName change, so an exception here leaves
    // both as they were on entry.
    Lines.LoadFromFile(FileName);
    // The rows equal the file when the list was empty; rows held before stay as
    // saved, or not, as they were.
    const bool Saved = FURLs.Count() == 0 || !ListModified();
    FURLs.Reserve(FURLs.Count() + Lines.Count());
    // Adds to FURLs directly and not through the window's AddURL, so that the view is told once
    // after the loop and not for each row.
    for (std::size_t I = 0; I < Lines.Count(); ++I)
        FURLs.AddURL(Lines[I]);
    ListView->ItemsChanged();
    if (Saved)
        MarkListSaved();
    ListFileName = FileName;
    ShowListFileName();
}

void TFetchwellAddonForm::CreateShortcut(QObject*)
{
    const std::size_t First = FURLs.FirstSelected();
    if (First == TURLList::npos)
        return;
    // A copy, so that the text to write does not depend on the row while the dialog is open.
    const std::string URL = FURLs.Row(First).FullURL();
    SaveShortcut.FileName.clear();
    SaveShortcut.InitialDir = RememberedFolder(TRememberedDialog::rdShortcut);
    if (!SaveShortcut.Execute())
        return;
    RememberFolderOf(TRememberedDialog::rdShortcut, SaveShortcut.FileName);
    TIniFile(SaveShortcut.FileName).WriteString("InternetShortcut", "URL", URL);
}

// ---- commands of the later parts

void TFetchwellAddonForm::ImportHTML(QObject* Sender)
{
    std::string FileName;
    bool ClearList = false;
    bool FromWeb = false;
    // Passes the menu's rules and not those of the list, since ImportChosen is about to give the
    // list the menu's.
    if (ExecuteOpenDialog(SourceURL, FileName, ClearList, FromWeb, LinkRules()) != mrOk)
        return;
    ImportChosen(Sender, FileName, ClearList, FromWeb);
}

std::size_t TFetchwellAddonForm::BeginImport(bool ClearList)
{
    // The switch counts from here on; the rows already there stay as they were made.
    FURLs.SetRules(LinkRules());
    if (ClearList) {
        FURLs.Clear();
        ListView->ItemsChanged();
    }
    return FURLs.Count();
}

void TFetchwellAddonForm::ImportChosen(
    QObject* Sender, const std::string& FileName, bool ClearList, bool FromWeb)
{
    TListViewUpdate Bracket(*ListView);
    const std::size_t RowsBefore = BeginImport(ClearList);
    std::string PageBase;
    if (FromWeb) {
        const int Answer = MessageDlg(
            "He-he! Use Fetchwell for downloading!\r\n" + SourceURL + "\r\nSend this URL to Fetchwell?",
            TMsgDlgType::mtConfirmation, mbYes | mbNo);
        if (Answer == mrYes) {
            FURLs.SelectOnly(TURLList::npos, TURLList::npos);
            if (AddURL(SourceURL))
                FURLs.SetSelected(FURLs.Count() - 1, true);
            miSendClick(Sender);
        }
    } else if (LowerCase(ExtractFileExt(FileName)) == ".lkf") {
        LoadList(FileName);
    } else if (FURLs.Rules() == TLinkRules::Web) {
        ImportWebDocument(FileName);
        PageBase = WebLinkfold.PageBaseURL();
    } else {
        ImportClassicDocument(FileName);
    }
    // The closing sort changes no list that was as saved.
    const bool Saved = !ListModified();
    FSort.Reset();
    ShowSortHeaders();
    SortRows();
    if (Saved)
        MarkListSaved();
    if (!FromWeb && FURLs.Count() == RowsBefore)
        NoteListStatus("No links found in " + ExtractFileName(FileName));
    else if (!PageBase.empty())
        NoteListStatus("Base from the page: " + PageBase);
}

namespace {

// The whole of a chosen file in one block.
TFileBlock ReadDocument(const std::string& FileName)
{
    // The block reads standard input for "-" or no name; here a file is always meant.
    if (FileName.empty())
        throw EFOpenError(FileName);
    try {
        return TFileBlock::Read(FileName == "-" ? "./-" : FileName);
    } catch (const EFOpenError&) {
        // Thrown anew so that the error carries the name as it was chosen, not "./-".
        throw EFOpenError(FileName);
    }
}

} // namespace

void TFetchwellAddonForm::ImportWebDocument(const std::string& FileName)
{
    TFileBlock Block = ReadDocument(FileName);
    // The block gives back what is decoded, so that the page is not held twice.
    const std::size_t Size = Block.View().size();
    TDecodedText Text = DecodeHTML(Block);
    Block.CheckUnchanged(); // the list stays as it was
    ImportWebText(std::move(Text), Size, SourceURL, [&Block] { Block = TFileBlock(); });
}

void TFetchwellAddonForm::ImportClassicDocument(const std::string& FileName)
{
    TFileBlock Block = ReadDocument(FileName);
    Linkfold.SetBaseURL(SourceURL);
    Linkfold.DoStartImport();
    // The document read once for all labels; its URLs become rows in one batch, made
    // on all cores, once the document is gone.
    TLabelledURLs Found = Linkfold.ImportFileBytes(Block.View());
    try {
        Block.CheckUnchanged();
    } catch (...) {
        // As after any error before the first row: the start event's marks go.
        LinkfoldEndImport(&Linkfold);
        throw;
    }
    Block = TFileBlock();
    FURLs.AddClassicURLs(Found, HardwareThreads());
    ListView->ItemsChanged();
    if (!Found.Error().empty()) {
        // The importer raises no end event after an error; the window clears what its
        // start event showed, as that event would have. The rows found before it stay.
        LinkfoldEndImport(&Linkfold);
        throw EParserError(Found.Error());
    }
    Linkfold.DoEndImport();
}

// The web import for bytes already in memory, using the transport encoding that WebLinkfold holds
// at the time. The caller keeps Bytes until Release is called.
void TFetchwellAddonForm::ImportWebBytes(
    std::string_view Bytes, const std::string& Base, const std::function<void()>& Release)
{
    ImportWebText(DecodeHTML(Bytes, WebLinkfold.TransportEncoding()), Bytes.size(), Base, Release);
}

void TFetchwellAddonForm::ImportWebText(
    TDecodedText Text, std::size_t Bytes, const std::string& Base, const std::function<void()>& Release)
{
    // The rows keep each URL once; the Text column shows what the page says of each link.
    TDistinctURLsSink Found;
    WebLinkfold.SetBaseURL(Base);
    WebLinkfold.SetThreads(HardwareThreads());
    WebLinkfold.SetDecodedText(std::move(Text));
    Found.URLs.Reserve(Bytes / 64);
    LinkfoldStartImport(&WebLinkfold);
    try {
        WebLinkfold.ImportAndDiscard(Found);
        // The document goes before the rows are made, which need the memory.
        Release();
        // All rows at once, made on all cores: a large page gives hundreds of thousands.
        FURLs.AddURLs(std::move(Found.URLs), HardwareThreads());
    } catch (...) {
        WebLinkfold.SetDocumentView({});
        LinkfoldEndImport(&WebLinkfold);
        throw;
    }
    ListView->ItemsChanged();
    LinkfoldEndImport(&WebLinkfold);
}

void TFetchwellAddonForm::OpenFiles(const std::vector<std::string>& FileNames)
{
    for (const std::string& FileName : FileNames) {
        // As the open dialog's Ok with this file name, no default URL and the list kept.
        SourceURL.clear();
        // The list is not cleared, so the rows of each file join those of the files before it, and
        // the sort that closes each import covers them all.
        Guarded([&] { ImportChosen(this, FileName, false, false); });
    }
}

void TFetchwellAddonForm::miSendClick(QObject*)
{
    if (FURLs.SelCount() == 0)
        return;
    // Bottom up, so that a row deleted after its send moves none of those still to come.
    const std::size_t Count = FURLs.Count();
    // Tests before it counts down, so the unsigned index never wraps: with 3 rows it runs through
    // 2, 1 and 0.
    for (std::size_t I = Count; I-- > 0;) {
        // The list is asked afresh each round, because a dialog was open in between and the rows
        // may have changed; Selected must not be called with an index past the end.
        if (I >= FURLs.Count() || !FURLs.Selected(I))
            continue;
        const TURLRow& Row = FURLs.Row(I);
        // Text is copied out of the row, so that nothing refers to the row while the dialog is
        // open.
        const std::string URL = Row.FullURL();
        const std::string LocalName
            = ProposedLocalName(URL, std::string(Row.Host()), std::string(Row.FileName()), FURLs.Rules());
        bool Delete = false;
        const int Result = ExecuteSendDialog(URL, LocalName, Delete);
        // A row goes only after Ok with Delete set. Cancel ends the whole run, leaving the
        // remaining rows unsent, and any other answer moves on to the next selected row.
        if (Result == mrOk && Delete) {
            FURLs.Delete(I);
            ListView->ItemsChanged();
        } else if (Result == mrCancel) {
            break;
        }
    }
}

void TFetchwellAddonForm::miSendSelectedClick(QObject*)
{
    // Said where the row count is, without a box: the key was pressed, nothing was lost.
    if (FURLs.SelCount() == 0 && !SendManyRun(*this)) {
        NoteListStatus("Select the rows to send first.");
        return;
    }
    StartSendMany(FURLs, *ListView, *StatusBar, *this);
}

} // namespace lf
