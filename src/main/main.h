// The main window: the URL list with its toolbar, menus and status bar, and the
// commands that work on the list.
#pragma once

#include "extract/Linkfold.h"
#include "extract/WebLinkfold.h"
#include "qtplatform/ComCtrls.h"
#include "qtplatform/Dialogs.h"
#include "qtplatform/Forms.h"
#include "rows/SortState.h"
#include "rows/URLList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QMenu;
class QAction;
class QMimeData;
class QSessionManager;

namespace Ui {
class TFetchwellAddonForm;
}

namespace lf {

class TSpeedBar;
class TSpeedItem;
struct TMatchChoice;
class TAddressLoads;
class TLinkChecks;

// The URL the open dialog returned last, kept from one import to the next.
extern std::string SourceURL;

class TFetchwellAddonForm : public TForm {
    Q_OBJECT
public:
    explicit TFetchwellAddonForm(QWidget* Parent = nullptr);
    ~TFetchwellAddonForm() override;

    // The rows of the list.
    TURLList& URLs() noexcept { return FURLs; }
    const TURLList& URLs() const noexcept { return FURLs; }
    int SortColumn() const noexcept { return FSort.SortColumn(); }
    bool SortAscending() const noexcept { return FSort.SortAscending(); }
    // The URL-list file last loaded or saved.
    std::string ListFileName;

    // The components of the stored form.
    TListView* ListView;
    TStatusBar* StatusBar;
    TSpeedBar* SpeedBar1;
    QMenu* pmListView;
    QAction* miGridLines;
    QAction* miClassicLinkRules;
    TImageList SmallImages {16, 16};
    TSaveDialog SaveDialog;
    TSaveDialog SaveShortcut;
    TSaveDialog ExportDialog;
    TLinkfold Linkfold {nullptr};
    // The reader of the web rules, used for imports unless the classic rules are chosen.
    TWebLinkfold WebLinkfold {nullptr};

    // Window handlers. The commands are virtual, so that a test can watch them.
    void FormCreate(QObject* Sender);
    void ListViewKeyDown(QObject* Sender, std::uint16_t& Key, TShiftState Shift);
    void pmListViewPopup(QObject* Sender);
    virtual void miGridLinesClick(QObject* Sender);
    // Options > Classic link rules: turns the switch and remembers it for the next runs.
    virtual void miClassicLinkRulesClick(QObject* Sender);
    // The rules the switch chooses for the next import or load.
    TLinkRules LinkRules() const noexcept;
    virtual void miAboutClick(QObject* Sender);
    virtual void CloseApp(QObject* Sender);
    void LinkfoldStartImport(TObject* Sender);
    void LinkfoldEndImport(TObject* Sender);

    // The list.
    const TURLRow* AddURL(std::string_view URL);
    void LinkfoldImportURL(TObject* Sender, const std::string& Lab, const std::string& URL);
    virtual void DeleteURL(QObject* Sender);
    virtual void Trash(QObject* Sender);
    void ListViewColumnClick(QObject* Sender, int Column);
    void ListViewCompare(QObject* Sender, std::size_t Item1, std::size_t Item2, int Data, int& Compare);

    // URL-list files and Internet shortcuts.
    virtual void miSaveClick(QObject* Sender);
    virtual void miSaveAsClick(QObject* Sender);
    // Writes all rows to ListFileName; unless Overwrite, an existing file brings the
    // question whether to append to it.
    void SaveList(bool Overwrite);
    // Adds the URLs of a list file as rows.
    void LoadList(const std::string& FileName);
    virtual void CreateShortcut(QObject* Sender);
    // File > Export...: asks for a file and whether to replace one that exists, then
    // writes the rows there as ExportList does.
    virtual void miExportClick(QObject* Sender);
    // Writes the rows in display order with the columns shown, in their order, a row of
    // captions first: TSV for a name ending in .tsv or .tab, else CSV. The status bar
    // says what was written.
    void ExportList(const std::string& FileName);

    // The import command: the open dialog, then what it chose.
    virtual void ImportHTML(QObject* Sender);
    void ImportChosen(QObject* Sender, const std::string& FileName, bool ClearList, bool FromWeb);
    // Takes the link rules of the switch for the next import and empties the list when
    // asked; returns the rows there are before the import.
    std::size_t BeginImport(bool ClearList);
    // Imports files named on the command line, each as the open dialog's Ok would with
    // that file name, no default URL and the list kept; an error is shown and the
    // next file goes on.
    void OpenFiles(const std::vector<std::string>& FileNames);
    virtual void miSendClick(QObject* Sender);

    // File > Open address: a web page fetched by its address and imported as the Open
    // command imports a document, its final address the default URL.
    virtual void miOpenAddressClick(QObject* Sender);
    // Fetches the pages one after another, each imported once it is all there; what was
    // loading before is stopped. Only the first import empties the list, when ClearList.
    void OpenAddresses(const std::vector<std::string>& Addresses, bool ClearList = false);
    // The address being fetched, empty when none.
    std::string LoadingAddress() const;
    // Stops the fetching (Esc, the status bar's Cancel); the list stays as it was.
    virtual void CancelAddressClick(QObject* Sender);
    // Imports a fetched page's bytes under the rules in force, with the transport's
    // Charset and the page's own address PageURL as the default URL; Name is what
    // "No links found in" names. Release is called when the bytes are no longer needed.
    void ImportPage(std::string_view Bytes, const std::string& Charset, const std::string& PageURL,
        const std::string& Name, bool ClearList, const std::function<void()>& Release);

    // URL > Check links: the URLs of the selected rows, or of all when none is, checked
    // with their servers while the window stays usable; each result is kept beside the
    // rows as it comes. Ignored while a check runs.
    virtual void miCheckLinksClick(QObject* Sender);
    // A check is running.
    bool CheckingLinks() const;
    // Stops the check (Esc); what it found so far is kept.
    virtual void CancelCheckClick(QObject* Sender);
    // URL > Use final addresses: the chosen rows that were redirected are replaced by
    // rows of their final URLs, repeats dropped as AddURL drops them.
    virtual void miUseFinalAddressesClick(QObject* Sender);

    // Sends every selected row as the send loop would, without a dialog each.
    virtual void miSendSelectedClick(QObject* Sender);

    // Commands for long lists: selecting all rows or those a pattern matches, the
    // clipboard, files and URLs dropped on the window.
    virtual void miSelectAllClick(QObject* Sender);
    virtual void miSelectMatchingClick(QObject* Sender);
    // Selects the rows that Choice matches; returns how many matched. When none did,
    // the status bar says so.
    std::size_t SelectMatchingRows(const TMatchChoice& Choice);
    virtual void miCopyClick(QObject* Sender);
    virtual void miPasteClick(QObject* Sender);
    // The clipboard's or a drop's data: HTML is imported as a document, lines that are
    // URLs are added as rows, local files are imported as OpenFiles does.
    void ImportMimeData(const QMimeData& Data, const std::string& Name);

    // The View menu's item of a column (TURLList::TColumn), or null for the first three.
    QAction* ColumnItem(int Field) const noexcept;

    // The rows differ from those last saved or loaded.
    bool ListModified() const noexcept;
    // Before the window closes or the session ends: a changed list that is not empty
    // brings the question whether to save it; CanClose is false when the user chose
    // Cancel or the save did not happen.
    void FormCloseQuery(QObject* Sender, bool& CanClose);
    // The session is ending: asks as FormCloseQuery does; true when it may end.
    bool QueryEndSession();

protected:
    void closeEvent(QCloseEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    void BindListCommands();
    void BindAddressCommands();
    void BindExportCommands();
    // The View menu's check items, one for each column beside the first three.
    void BindColumnCommands();
    // Shows the columns that the View menu and the link rules ask for.
    void ShowColumns();
    void StartNextAddress();
    void BindCheckCommands();
    void ShowCheckProgress();
    void StopCheck(const std::string& Reason);
    void EndCheck(const std::string& Summary);
    void AddressDone();
    // What the web mode offers for its URL: the row, then the send dialog for it.
    void OfferURL(QObject* Sender, const std::string& URL, const std::string& Question);
    void ListViewChange(QObject* Sender);
    // Shows Note in the status bar's second panel until the rows or the selection change.
    void NoteListStatus(const std::string& Note);
    void MarkListSaved() noexcept;
    void RestoreWindowState();
    void SaveWindowState() const;
    void SessionCommitData(QSessionManager& Manager);

    std::uint64_t FSavedChanges = 0;
    std::string FListNote;
    std::uint64_t FNoteChanges = 0;
    std::size_t FNoteSelCount = 0;
    // The save question was answered for the list as it stands (a session's end asked).
    bool FCloseAnswered = false;
    std::uint64_t FAnsweredChanges = 0;

    // Sorts the rows by the sort state, in the order ListViewCompare gives; rows that
    // compare equal keep their order.
    void SortRows();
    void ShowSortHeaders();
    void ShowListFileName();
    void Bind();
    // Imports an HTML document with the web rules' reader, its rows added at once.
    void ImportWebDocument(const std::string& FileName);
    void ImportClassicDocument(const std::string& FileName);
    // The same for a document's bytes, completed against Base; Release is called when
    // the bytes are no longer needed.
    void ImportWebBytes(
        std::string_view Bytes, const std::string& Base, const std::function<void()>& Release);
    // The same for a document decoded already, of Bytes bytes as it was read.
    void ImportWebText(
        TDecodedText Text, std::size_t Bytes, const std::string& Base, const std::function<void()>& Release);

    std::unique_ptr<Ui::TFetchwellAddonForm> FUi;
    TURLList FURLs;
    TSortState FSort;
    // By the columns of TURLList::TColumn: the View menu's items and the widths, which
    // a hidden column keeps for when it comes back.
    QAction* FColumnItems[TURLList::colCount] = {};
    int FColumnWidths[TURLList::colCount] = {};
    // The pages being fetched; a child of the window.
    TAddressLoads* FAddressLoads = nullptr;
    // The link check of the window; a child of the window.
    TLinkChecks* FLinkChecks = nullptr;
};

// The application's main window.
extern TFetchwellAddonForm* FetchwellAddonForm;

// The width of a column (TURLList::TColumn) until the user sets one.
int DefaultColumnWidth(int Field) noexcept;

// Makes the pictures of the stored forms available; called before a form is built.
void InitFormResources();

} // namespace lf
