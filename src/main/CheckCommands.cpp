// The main window's URL > Check links: the chosen rows' URLs checked with their servers
// while the window stays usable, the progress and a Cancel button in the status bar,
// each result kept beside the rows as it comes; and URL > Use final addresses, which
// puts the rows' redirect targets in their place.
#include "main.h"

#include "main/CancelButton.h"
#include "main/MenuItem.h"
#include "main/PageLoad.h"
#include "network/LinkCheck.h"
#include "platform/SysUtils.h"
#include "ui_main.h"

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <unordered_set>

namespace lf {

// The check of the window, while one runs, and what it has found so far.
class TLinkChecks : public QObject {
public:
    explicit TLinkChecks(QObject* Parent)
        : QObject(Parent)
    {
    }

    TLinkCheck* Check = nullptr;
    // Repaints the rows and counts in the status bar a few times a second, not once
    // a result.
    QTimer Tick;
    bool Fresh = false;
    std::size_t Alive = 0;
    std::size_t NotFound = 0;
    std::size_t Failed = 0;
    QToolButton* bCancel = nullptr;
    QAction* miCancel = nullptr;
    QAction* miCancelAddress = nullptr;
    // The first panel as it was, and as the check set it.
    int PanelWidth = 0;
    int CheckWidth = 0;
    Qt::Alignment PanelAlignment;

    // An Open address load runs: its Esc and its text in the status bar come first.
    bool LoadRuns() const { return miCancelAddress && miCancelAddress->isEnabled(); }
};

namespace {

std::string Counted(const TLinkChecks& C)
{
    return GroupedDigits(std::int64_t(C.Alive)) + " alive, " + GroupedDigits(std::int64_t(C.NotFound))
        + " not found, " + GroupedDigits(std::int64_t(C.Failed)) + " failed";
}

// The rows a command works on: the selected ones, or all when none is.
std::vector<std::size_t> ChosenRows(const TURLList& URLs)
{
    std::vector<std::size_t> Rows;
    const bool All = URLs.SelCount() == 0;
    for (std::size_t I = 0; I < URLs.Count(); ++I)
        if (All || URLs.Selected(I))
            Rows.push_back(I);
    return Rows;
}

} // namespace

void TFetchwellAddonForm::BindCheckCommands()
{
    Ui::TFetchwellAddonForm& F = *FUi;
    FLinkChecks = new TLinkChecks(this);
    TLinkChecks& C = *FLinkChecks;
    QAction* Check = MakeItem(this, "miCheckLinks2", "Check &links", QKeySequence(Qt::CTRL | Qt::Key_K));
    QAction* UseFinal = MakeItem(this, "miUseFinalAddresses2", "Use &final addresses");
    F.miURL->addSeparator();
    F.miURL->addActions({Check, UseFinal});
    QAction* PopupCheck = MakeItem(this, "miCheckLinks", "Check links");
    QAction* PopupUseFinal = MakeItem(this, "miUseFinalAddresses", "Use final addresses");
    pmListView->addSeparator();
    pmListView->addActions({PopupCheck, PopupUseFinal});
    for (QAction* Item : {Check, PopupCheck})
        BindClick(Item, this, &TFetchwellAddonForm::miCheckLinksClick);
    for (QAction* Item : {UseFinal, PopupUseFinal})
        BindClick(Item, this, &TFetchwellAddonForm::miUseFinalAddressesClick);
    connect(pmListView, &QMenu::aboutToShow, this, [=] {
        PopupCheck->setEnabled(FURLs.Count() > 0);
        PopupUseFinal->setEnabled(FURLs.Count() > 0);
    });

    // Esc stops a check as it stops a load. Two enabled actions of one key would both
    // be ambiguous, so while a load runs its own Esc stops the check too.
    C.miCancelAddress = findChild<QAction*>(QStringLiteral("miCancelAddress"));
    auto* Cancel = MakeItem(this, "miCancelCheck", "Stop checking", QKeySequence(Qt::Key_Escape));
    Cancel->setShortcutContext(Qt::WindowShortcut);
    Cancel->setEnabled(false);
    addAction(Cancel);
    C.miCancel = Cancel;
    const auto EscFree = [this] {
        TLinkChecks& C = *FLinkChecks;
        C.miCancel->setEnabled(CheckingLinks() && !C.LoadRuns());
    };
    BindClick(Cancel, this, &TFetchwellAddonForm::CancelCheckClick);
    if (C.miCancelAddress) {
        connect(C.miCancelAddress, &QAction::enabledChanged, this, EscFree);
        connect(C.miCancelAddress, &QAction::triggered, this, [this] {
            if (CheckingLinks())
                StopCheck("Stopped with Esc: ");
        });
    }
    C.bCancel = MakeCancelButton(StatusBar, "bCancelCheck", "Stop checking (Esc)");
    BindClick(C.bCancel, this, [this](QObject*) { StopCheck("Stopped: "); });

    C.Tick.setInterval(200);
    connect(&C.Tick, &QTimer::timeout, this, [this] { ShowCheckProgress(); });
}

bool TFetchwellAddonForm::CheckingLinks() const
{
    return FLinkChecks->Check != nullptr;
}

void TFetchwellAddonForm::miCheckLinksClick(QObject*)
{
    TLinkChecks& C = *FLinkChecks;
    // A second Check links while one runs leaves it alone: the rows it was given go on.
    if (C.Check)
        return;
    std::vector<std::string> URLs;
    std::unordered_set<std::string> Seen;
    for (const std::size_t I : ChosenRows(FURLs)) {
        const std::string& URL = FURLs.Row(I).FullURL();
        if (Seen.insert(URL).second)
            URLs.push_back(URL);
    }
    if (URLs.empty())
        return;
    C.Alive = C.NotFound = C.Failed = 0;
    C.Fresh = false;
    C.Check = new TLinkCheck(PageNetwork(this), std::move(URLs), FLinkChecks);
    connect(
        C.Check, &TLinkCheck::Checked, this, [this](const std::string& URL, const TLinkCheckResult& Result) {
            TLinkChecks& C = *FLinkChecks;
            switch (Result.Outcome) {
            case TLinkCheckResult::TOutcome::Alive:
                ++C.Alive;
                break;
            case TLinkCheckResult::TOutcome::NotFound:
                ++C.NotFound;
                break;
            case TLinkCheckResult::TOutcome::Failed:
                ++C.Failed;
                break;
            }
            FURLs.SetCheckResult(URL, Result);
            C.Fresh = true;
        });
    connect(C.Check, &TLinkCheck::Done, this, [this] { EndCheck(Counted(*FLinkChecks)); });

    C.PanelWidth = StatusBar->PanelWidth(0);
    C.PanelAlignment = StatusBar->PanelAlignment(0);
    StatusBar->SetPanelAlignment(0, Qt::AlignLeft);
    const QFontMetrics& Metrics = StatusBar->fontMetrics();
    const int Wanted = Metrics.horizontalAdvance(QStringLiteral("Checking 000,000 of 000,000"))
        + C.bCancel->sizeHint().width() + 24;
    C.CheckWidth = std::max(C.PanelWidth, std::min(Wanted, StatusBar->width() * 3 / 4));
    StatusBar->SetPanelWidth(0, C.CheckWidth);
    C.bCancel->show();
    C.bCancel->raise();
    PlaceCancelButton(StatusBar, C.bCancel);
    C.Tick.start();
    ShowCheckProgress();
    C.miCancel->setEnabled(!C.LoadRuns());
    // Rows that cannot be checked are told at once; Done may come within.
    C.Check->Start();
}

void TFetchwellAddonForm::ShowCheckProgress()
{
    TLinkChecks& C = *FLinkChecks;
    if (std::exchange(C.Fresh, false))
        ListView->viewport()->update();
    if (C.Check && !C.LoadRuns())
        StatusBar->SetPanelText(0,
            "Checking " + GroupedDigits(std::int64_t(C.Check->Finished())) + " of "
                + GroupedDigits(std::int64_t(C.Check->Count())));
}

void TFetchwellAddonForm::CancelCheckClick(QObject*)
{
    StopCheck("Stopped with Esc: ");
}

void TFetchwellAddonForm::StopCheck(const std::string& Reason)
{
    TLinkChecks& C = *FLinkChecks;
    if (!C.Check)
        return;
    C.Check->Stop();
    const std::size_t Left = C.Check->Count() - C.Check->Finished();
    EndCheck(Reason + Counted(C) + ", " + GroupedDigits(std::int64_t(Left)) + " not checked");
}

void TFetchwellAddonForm::EndCheck(const std::string& Summary)
{
    TLinkChecks& C = *FLinkChecks;
    ShowCheckProgress();
    C.Tick.stop();
    C.Check->deleteLater();
    C.Check = nullptr;
    C.miCancel->setEnabled(false);
    C.bCancel->hide();
    // A load that began meanwhile has set the panel its own way, and puts it back itself.
    if (StatusBar->PanelWidth(0) == C.CheckWidth && !C.LoadRuns()) {
        StatusBar->SetPanelWidth(0, C.PanelWidth);
        StatusBar->SetPanelAlignment(0, C.PanelAlignment);
    }
    if (!C.LoadRuns())
        StatusBar->SetPanelText(0, std::string());
    // In the list's panel, which has the room, until the rows or the selection change.
    NoteListStatus(Summary);
}

void TFetchwellAddonForm::miUseFinalAddressesClick(QObject*)
{
    // The rows whose URL led elsewhere, and where.
    std::vector<std::size_t> Redirected;
    std::vector<TLinkCheckResult> Final;
    for (const std::size_t I : ChosenRows(FURLs)) {
        const TLinkCheckResult* Result = FURLs.CheckResult(I);
        if (Result && !Result->FinalURL.empty() && Result->FinalURL != FURLs.Row(I).FullURL()) {
            Redirected.push_back(I);
            Final.push_back(*Result);
        }
    }
    if (Redirected.empty()) {
        NoteListStatus("No checked row was redirected");
        return;
    }
    TListViewUpdate Bracket(*ListView);
    // The redirected rows go, the others keep their selection; the new rows are
    // selected where the old ones were.
    const bool Selection = FURLs.SelCount() > 0;
    std::vector<bool> KeepSelected;
    std::size_t Next = 0;
    for (std::size_t I = 0; I < FURLs.Count(); ++I) {
        const bool Goes = Next < Redirected.size() && Redirected[Next] == I;
        Next += Goes;
        if (!Goes)
            KeepSelected.push_back(FURLs.Selected(I));
        FURLs.SetSelected(I, Goes);
    }
    FURLs.DeleteSelected();
    for (std::size_t I = 0; I < KeepSelected.size(); ++I)
        FURLs.SetSelected(I, KeepSelected[I]);
    std::size_t Changed = 0;
    for (TLinkCheckResult& Result : Final) {
        const std::string URL = std::exchange(Result.FinalURL, std::string());
        const TURLRow* Row = FURLs.AddURL(URL);
        if (!Row)
            continue;
        ++Changed;
        // What was found is the new row's: its URL is where the check ended.
        FURLs.SetCheckResult(Row->FullURL(), Result);
        if (Selection)
            FURLs.SetSelected(FURLs.Count() - 1, true);
    }
    SortRows();
    ListView->ItemsChanged();
    const std::size_t Dropped = Redirected.size() - Changed;
    NoteListStatus(GroupedDigits(std::int64_t(Changed)) + (Changed == 1 ? " row" : " rows")
        + " changed to the final address"
        + (Dropped == 0 ? std::string()
                        : ", " + GroupedDigits(std::int64_t(Dropped)) + " dropped as repeats"));
}

} // namespace lf
