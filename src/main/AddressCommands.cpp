// The main window's File > Open address: a page fetched by its address while the
// window stays usable, its progress and a Cancel button in the status bar, then
// imported as the Open command imports a document.
#include "main.h"

#include "dialogs/OpenAddress.h"
#include "main/CancelButton.h"
#include "main/PageLoad.h"
#include "platform/SysUtils.h"
#include "qtplatform/Forms.h"
#include "qtplatform/QtStrings.h"
#include "ui_main.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <deque>

namespace lf {

// The loads of the window: the one running and those still to come.
class TAddressLoads : public QObject {
public:
    explicit TAddressLoads(QObject* Parent)
        : QObject(Parent)
    {
    }
    ~TAddressLoads() override { delete Load; }

    TPageLoad* Load = nullptr;
    std::deque<std::string> Queue;
    bool ClearList = false;
    QToolButton* bCancel = nullptr;
    QAction* miCancel = nullptr;
    int PanelWidth = 0;
    Qt::Alignment PanelAlignment;
};

namespace {

// A long address keeps its start and its end in the status bar.
std::string Shortened(const std::string& Address)
{
    constexpr std::size_t Max = 64;
    if (Address.size() <= Max)
        return Address;
    return Address.substr(0, Max / 2 - 2) + "..." + Address.substr(Address.size() - (Max / 2 - 1));
}

// The classic rules take a folder as their default URL: the page's address without its
// file name.
std::string FolderOfPage(const std::string& PageURL)
{
    std::string Host, Dir, File;
    SplitURL(PageURL, Host, Dir, File);
    return NamesHost(Host) ? Host + Dir : std::string();
}

} // namespace

void TFetchwellAddonForm::BindAddressCommands()
{
    Ui::TFetchwellAddonForm& F = *FUi;
    FAddressLoads = new TAddressLoads(this);
    auto* Item = new QAction(QStringLiteral("Open a&ddress..."), this);
    Item->setObjectName(QStringLiteral("miOpenAddress"));
    Item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    F.File1->insertAction(F.miSave, Item);
    BindClick(Item, this, &TFetchwellAddonForm::miOpenAddressClick);

    // Esc stops a load, only while one runs.
    auto* Cancel = new QAction(QStringLiteral("Stop loading"), this);
    Cancel->setObjectName(QStringLiteral("miCancelAddress"));
    Cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    Cancel->setShortcutContext(Qt::WindowShortcut);
    Cancel->setEnabled(false);
    addAction(Cancel);
    BindClick(Cancel, this, &TFetchwellAddonForm::CancelAddressClick);
    FAddressLoads->miCancel = Cancel;

    QToolButton* Button = MakeCancelButton(StatusBar, "bCancelAddress", "Stop loading (Esc)");
    BindClick(Button, this, &TFetchwellAddonForm::CancelAddressClick);
    FAddressLoads->bCancel = Button;
}

void TFetchwellAddonForm::miOpenAddressClick(QObject*)
{
    std::string URL;
    bool ClearList = false;
    if (ExecuteOpenAddressDialog(URL, ClearList) != mrOk)
        return;
    OpenAddresses({URL}, ClearList);
}

std::string TFetchwellAddonForm::LoadingAddress() const
{
    // Until the window has taken what came, the load still counts.
    const TPageLoad* Load = FAddressLoads->Load;
    return Load ? Load->Address() : std::string();
}

void TFetchwellAddonForm::OpenAddresses(const std::vector<std::string>& Addresses, bool ClearList)
{
    TAddressLoads& L = *FAddressLoads;
    if (L.Load) {
        L.Load->Cancel();
        L.Load->deleteLater();
        L.Load = nullptr;
    }
    L.Queue.assign(Addresses.begin(), Addresses.end());
    L.ClearList = ClearList;
    StartNextAddress();
}

void TFetchwellAddonForm::CancelAddressClick(QObject*)
{
    TAddressLoads& L = *FAddressLoads;
    if (L.Load) {
        L.Load->Cancel();
        L.Load->deleteLater();
        L.Load = nullptr;
    }
    L.Queue.clear();
    StartNextAddress();
}

void TFetchwellAddonForm::StartNextAddress()
{
    TAddressLoads& L = *FAddressLoads;
    if (L.Queue.empty()) {
        // Nothing loads: the status bar as it was.
        if (!L.bCancel->isHidden()) {
            L.bCancel->hide();
            L.miCancel->setEnabled(false);
            StatusBar->SetPanelText(0, std::string());
            StatusBar->SetPanelWidth(0, L.PanelWidth);
            StatusBar->SetPanelAlignment(0, L.PanelAlignment);
        }
        return;
    }
    const std::string Address = L.Queue.front();
    L.Queue.pop_front();
    auto* Load = new TPageLoad(PageNetwork(this), Address, FAddressLoads);
    L.Load = Load;

    const std::string Shown = Shortened(Address);
    const auto Show = [this, Shown](qint64 Received, qint64 Total) {
        TAddressLoads& L = *FAddressLoads;
        const QFontMetrics& Metrics = StatusBar->fontMetrics();
        // The button, and the panel's own margins.
        const int Button = L.bCancel->sizeHint().width() + 24;
        // The panel widens for the text and the button, never past most of the bar; an
        // address too long for it loses its middle, so that the count stays in sight.
        const int Wanted
            = Metrics.horizontalAdvance(ToQString("Loading " + Shown + "... 000,000,000 bytes")) + Button;
        const int Width = std::max(L.PanelWidth, std::min(Wanted, StatusBar->width() * 3 / 4));
        const std::string Loaded = LoadedText(Received, Total);
        const std::string Count = Loaded.empty() ? Loaded : " " + Loaded;
        const int ForAddress
            = Width - Button - Metrics.horizontalAdvance(QStringLiteral("Loading ... 000,000,000 bytes"));
        const QString Address
            = Metrics.elidedText(ToQString(Shown), Qt::ElideMiddle, std::max(ForAddress + 8, 40));
        StatusBar->SetPanelWidth(0, Width);
        StatusBar->SetPanelText(0, "Loading " + FromQString(Address) + "..." + Count);
        PlaceCancelButton(StatusBar, L.bCancel);
    };
    if (L.bCancel->isHidden()) {
        L.PanelWidth = StatusBar->PanelWidth(0);
        L.PanelAlignment = StatusBar->PanelAlignment(0);
        // The text from the left, the button at the right end.
        StatusBar->SetPanelAlignment(0, Qt::AlignLeft);
    }
    Show(0, 0);
    L.bCancel->show();
    L.bCancel->raise();
    PlaceCancelButton(StatusBar, L.bCancel);
    L.miCancel->setEnabled(true);
    connect(Load, &TPageLoad::Progress, this, Show);
    const QPointer<TPageLoad> Watched(Load);
    // In a later turn: the load has finished its own work before the window takes it.
    connect(
        Load, &TPageLoad::Done, this,
        [this, Watched] {
            if (Watched && Watched == FAddressLoads->Load)
                AddressDone();
        },
        Qt::QueuedConnection);
    Load->Start();
}

void TFetchwellAddonForm::AddressDone()
{
    TAddressLoads& L = *FAddressLoads;
    // All of it taken before anything turns the event loop.
    TPageLoad* Load = L.Load;
    L.Load = nullptr;
    const TPageLoad::TState State = Load->State();
    const std::string Address = Load->Address();
    const std::string FinalURL = Load->FinalURL();
    const std::string Charset = Load->Charset();
    const std::string ContentType = Load->ContentType();
    const std::string Error = Load->Error();
    QByteArray Body = std::move(Load->Body());
    Load->deleteLater();
    const bool ClearList = std::exchange(L.ClearList, false);
    // The status bar shows the import's own progress from here on.
    if (L.Queue.empty())
        StartNextAddress();
    else
        StatusBar->SetPanelText(0, std::string());
    try {
        switch (State) {
        case TPageLoad::TState::Loaded:
            ImportPage(std::string_view(Body.constData(), static_cast<std::size_t>(Body.size())), Charset,
                FinalURL, Address, ClearList, [&Body] { Body = QByteArray(); });
            break;
        case TPageLoad::TState::NotHTML:
            OfferURL(this, Address,
                "This address is not a page but " + ContentType + ":\r\n" + Address
                    + "\r\nSend this URL to Fetchwell?");
            break;
        case TPageLoad::TState::Failed:
            throw Exception(Error);
        case TPageLoad::TState::Loading:
        case TPageLoad::TState::Cancelled:
            break;
        }
    } catch (...) {
        HandleException(std::current_exception());
    }
    // The next address once this one is told.
    if (!L.Load && !L.Queue.empty())
        StartNextAddress();
}

void TFetchwellAddonForm::ImportPage(std::string_view Bytes, const std::string& Charset,
    const std::string& PageURL, const std::string& Name, bool ClearList, const std::function<void()>& Release)
{
    TListViewUpdate Bracket(*ListView);
    const std::size_t RowsBefore = BeginImport(ClearList);
    if (FURLs.Rules() == TLinkRules::Web) {
        // A page that had to be decoded into a copy goes at once: it is not held twice
        // while its links are read.
        TDecodedText Text = DecodeHTML(Bytes, Charset);
        const bool Copied
            = Text.Text.data() < Bytes.data() || Text.Text.data() >= Bytes.data() + Bytes.size();
        if (Copied)
            Release();
        ImportWebText(
            std::move(Text), Bytes.size(), PageURL, Copied ? std::function<void()>([] {}) : Release);
    } else {
        Linkfold.SetBaseURL(FolderOfPage(PageURL));
        Linkfold.HTML().SetText(std::string(Bytes));
        Release();
        try {
            Linkfold.ImportAll();
        } catch (...) {
            LinkfoldEndImport(&Linkfold);
            throw;
        }
    }
    const bool Saved = !ListModified();
    FSort.Reset();
    ShowSortHeaders();
    SortRows();
    if (Saved)
        MarkListSaved();
    if (FURLs.Count() == RowsBefore)
        NoteListStatus("No links found in " + Name);
}

void TFetchwellAddonForm::OfferURL(QObject* Sender, const std::string& URL, const std::string& Question)
{
    // The list is not emptied for it: what came is no page whose links would replace it.
    TListViewUpdate Bracket(*ListView);
    FURLs.SetRules(LinkRules());
    if (MessageDlg(Question, TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes) {
        FURLs.SelectOnly(TURLList::npos, TURLList::npos);
        if (AddURL(URL)) {
            FURLs.SetSelected(FURLs.Count() - 1, true);
        } else {
            // A row it has already is offered instead.
            for (std::size_t I = 0; I < FURLs.Count(); ++I)
                if (FURLs.Row(I).FullURL() == URL) {
                    FURLs.SetSelected(I, true);
                    break;
                }
        }
        ListView->ItemsChanged();
        miSendClick(Sender);
    }
    FSort.Reset();
    ShowSortHeaders();
    SortRows();
}

} // namespace lf
