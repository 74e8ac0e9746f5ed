#include "SendMany.h"

#include "host/Global.h"
#include "host/Send.h"
#include "hostcontract/HostContract.h"
#include "qtplatform/ComCtrls.h"
#include "qtplatform/DdeMan.h"
#include "qtplatform/Dialogs.h"
#include "qtplatform/Forms.h"
#include "qtplatform/QtStrings.h"
#include "rows/URLList.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <map>

namespace lf {

namespace {

// How much of the refusals the summary lists: the box must fit on the screen.
constexpr std::size_t MaxReasonsShown = 5;
constexpr std::size_t MaxURLsPerReason = 5;
constexpr std::size_t MaxURLShown = 120;
// How often the list shows the rows taken, in milliseconds.
constexpr qint64 ListRepaintInterval = 40;
// Why a URL without a host (a file: URL, a relative one) is not sent; the summary
// completes the sentence with the URL, or with "these" for several.
const std::string NoServerReason = "Fetchwell downloads from web and FTP servers only";

std::string Count(std::size_t N, const char* Thing)
{
    return std::to_string(N) + " " + Thing + (N == 1 ? "" : "s");
}

// A very long URL with its middle left out.
std::string Shortened(const std::string& URL)
{
    if (URL.size() <= MaxURLShown)
        return URL;
    // Cut between characters, not inside one (the text is UTF-8).
    auto Inside = [&URL](std::size_t At) { return (static_cast<unsigned char>(URL[At]) & 0xC0) == 0x80; };
    std::size_t Head = MaxURLShown * 2 / 3;
    while (Head > 0 && Inside(Head))
        --Head;
    std::size_t Tail = URL.size() - (MaxURLShown - MaxURLShown * 2 / 3 - 3);
    while (Tail < URL.size() && Inside(Tail))
        ++Tail;
    return URL.substr(0, Head) + "..." + URL.substr(Tail);
}

bool IsUserInput(QEvent::Type Type)
{
    switch (Type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

} // namespace

std::string SendToHost(const std::string& URL, const std::string& LocalName, bool UserInputInWaits)
{
    TDdeClientConv Conv;
    Conv.SetConnectMode(TDataMode::ddeManual);
    Conv.SetUserInputInWaits(UserInputInWaits);
    Conv.SetServiceApplication(AppToStart(HostExePath));
    Conv.SetLink(HostService, HostTopic);
    if (!Conv.OpenLink())
        return "Cannot connect to Fetchwell";
    const THostReply Reply = HostReplyOf(Conv.RequestData(HostItemName(URL, LocalName)));
    Conv.CloseLink();
    switch (Reply.Kind) {
    case THostReplyKind::hrNoData:
        return "Fetchwell is not responding";
    case THostReplyKind::hrError:
        return "Fetchwell Error: " + Reply.Text;
    case THostReplyKind::hrAccepted:
        break;
    }
    return std::string();
}

std::string SendManySummary(const TSendManyResult& Result)
{
    std::string Text
        = "Fetchwell took " + std::to_string(Result.Taken) + " of " + Count(Result.Total, "URL") + ".";
    if (Result.Deleted > 0)
        Text += "\r\n" + Count(Result.Deleted, "row") + " left the list (Delete after send).";
    if (Result.NotSent > 0)
        Text += "\r\nStopped with Esc: " + Count(Result.NotSent, "URL") + " not sent, still selected.";
    if (Result.Refused.empty())
        return Text;

    // The same reason for many URLs (a manager that is not there) is said once.
    struct TReason {
        std::string Message;
        std::vector<const std::string*> URLs;
    };
    std::vector<TReason> Reasons;
    std::map<std::string, std::size_t> ReasonIndex;
    for (const TSendRefusal& R : Result.Refused) {
        const auto [It, New] = ReasonIndex.emplace(R.Message, Reasons.size());
        if (New)
            Reasons.push_back({R.Message, {}});
        Reasons[It->second].URLs.push_back(&R.URL);
    }
    Text += "\r\n\r\nNot taken, still selected:";
    std::size_t Others = 0;
    for (std::size_t I = 0; I < Reasons.size(); ++I) {
        const TReason& R = Reasons[I];
        if (I >= MaxReasonsShown) {
            Others += R.URLs.size();
            continue;
        }
        const bool NoServer = R.Message == NoServerReason;
        if (NoServer && R.URLs.size() == 1) {
            // The URL is named in the sentence, so not again below it.
            Text += "\r\n1 URL: " + NoServerReason + "; " + Shortened(*R.URLs[0]) + " cannot be downloaded.";
            continue;
        }
        Text += "\r\n" + Count(R.URLs.size(), "URL") + ": "
            + (NoServer ? NoServerReason + "; these cannot be downloaded." : ErrorBoxText(R.Message));
        for (std::size_t U = 0; U < R.URLs.size() && U < MaxURLsPerReason; ++U)
            Text += "\r\n    " + Shortened(*R.URLs[U]);
        if (R.URLs.size() > MaxURLsPerReason)
            Text += "\r\n    and " + std::to_string(R.URLs.size() - MaxURLsPerReason) + " more";
    }
    if (Others > 0)
        Text += "\r\n" + Count(Others, "URL") + " for other reasons";
    return Text;
}

TSendMany::TSendMany(TURLList& URLs, TListView& View, TStatusBar& Status, QWidget& Window)
    : QObject(&Window)
    , FURLs(URLs)
    , FView(View)
    , FStatus(Status)
    , FWindow(Window)
{
}

TSendMany::~TSendMany()
{
    EndBusy();
}

void TSendMany::Start()
{
    // As the dialog's check box stands now; it does not change while the run goes on.
    FDeleteAfterSend = SendForm ? SendForm->DeleteAfterSend->isChecked() : true;
    FKeepSiteFolders = SendForm ? SendForm->KeepSiteFolders->isChecked() : KeepSiteFoldersRemembered();
    for (std::size_t I = FURLs.Count(); I-- > 0;)
        if (FURLs.Selected(I))
            FRows.push_back(I);
    FResult.Total = FRows.size();
    // "Sending 1000 of 1000" needs more room than the panel has: it widens while the
    // run goes on, so that the count is never cut.
    FPanelWidth = FStatus.PanelWidth(0);
    const std::string Widest
        = "Sending " + std::to_string(FRows.size()) + " of " + std::to_string(FRows.size());
    FStatus.SetPanelWidth(
        0, std::max(FPanelWidth, FStatus.fontMetrics().horizontalAdvance(ToQString(Widest)) + 16));
    FRunning = true;
    FBusy = true;
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QTimer::singleShot(0, this, [this] { Step(); });
}

void TSendMany::EndBusy() noexcept
{
    if (!FBusy)
        return;
    FBusy = false;
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
}

void TSendMany::Step()
{
    try {
        if (FStopAsked || FNext >= FRows.size()) {
            Finish();
            return;
        }
        const std::size_t Index = FRows[FNext++];
        FStatus.SetPanelText(0, "Sending " + std::to_string(FNext) + " of " + std::to_string(FRows.size()));
        SendRow(Index);
        // The next URL in a later turn: what came in meanwhile (Esc, a repaint) goes first.
        QTimer::singleShot(0, this, [this] { Step(); });
    } catch (...) {
        Finish();
        HandleException(std::current_exception());
    }
}

void TSendMany::SendRow(std::size_t Index)
{
    if (Index >= FURLs.Count()) {
        ++FResult.NotSent;
        return;
    }
    const TURLRow& Row = FURLs.Row(Index);
    const std::string URL = Row.FullURL();
    const std::string Proposed
        = ProposedLocalName(URL, std::string(Row.Host()), std::string(Row.FileName()), FURLs.Rules());
    const std::string LocalName
        = DownloadDir + (FKeepSiteFolders ? SiteFolderLocalName(URL, Proposed) : Proposed);
    // What the dialog would not let go is not sent either.
    std::string Error;
    if (!SendURLAcceptable(URL))
        Error = NoServerReason;
    else if (!LocalNameAcceptable(LocalName))
        Error = "The local file name holds one of < > \" [ ] |";
    else
        Error = SendToHost(URL, LocalName, true);

    if (!Error.empty()) {
        FResult.Refused.push_back({URL, Error});
        return;
    }
    ++FResult.Taken;
    // The conversation turned the event loop: the row is touched only if it is still
    // the one sent.
    if (Index >= FURLs.Count() || FURLs.Row(Index).FullURL() != URL)
        return;
    // The rows taken leave the selection, so that what stays selected is what is left
    // to do.
    if (FDeleteAfterSend) {
        FURLs.Delete(Index);
        ++FResult.Deleted;
    } else
        FURLs.SetSelected(Index, false);
    // The list is repainted often enough to be seen moving, not for every row: a paint
    // of the whole list costs more than a conversation.
    if (!FListShown.isValid() || FListShown.hasExpired(ListRepaintInterval)) {
        FView.ItemsChanged();
        FListShown.start();
    }
}

void TSendMany::Finish()
{
    if (!FRunning)
        return;
    FRunning = false;
    FResult.NotSent += FRows.size() - std::min(FNext, FRows.size());
    EndBusy();
    FStatus.SetPanelText(0, std::string());
    FStatus.SetPanelWidth(0, FPanelWidth);
    FView.ItemsChanged();
    deleteLater();
    MessageDlg(SendManySummary(FResult),
        FResult.Refused.empty() ? TMsgDlgType::mtInformation : TMsgDlgType::mtWarning, mbOK);
}

bool TSendMany::eventFilter(QObject* Watched, QEvent* Event)
{
    if (!FBusy || !IsUserInput(Event->type()))
        return false;
    // Any window's: a menu or a box opened meanwhile would start something too. The
    // window system's own objects pass the event on to a widget, which is filtered.
    const QWidget* W = qobject_cast<QWidget*>(Watched);
    if (!W)
        return false;
    if (Event->type() == QEvent::ShortcutOverride) {
        // No shortcut runs meanwhile; the key comes to the filter as a key press.
        Event->accept();
        return true;
    }
    if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
        if (!FStopAsked)
            FStatus.SetPanelText(0, "Stopping...");
        Stop();
        return true;
    }
    // Scrolling moves no row.
    if (qobject_cast<const QScrollBar*>(W))
        return false;
    return true;
}

void StartSendMany(TURLList& URLs, TListView& View, TStatusBar& Status, QWidget& Window)
{
    if (SendManyRun(Window) || URLs.SelCount() == 0)
        return;
    (new TSendMany(URLs, View, Status, Window))->Start();
}

TSendMany* SendManyRun(const QWidget& Window)
{
    for (TSendMany* Run : Window.findChildren<TSendMany*>(QString(), Qt::FindDirectChildrenOnly))
        if (Run->Running())
            return Run;
    return nullptr;
}

} // namespace lf
