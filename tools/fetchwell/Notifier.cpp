/*
 * Sends a desktop notification over D-Bus when a download completes or fails, and opens its file
 * or folder when the user picks an action on it. Ended builds the note, which goes out at once if
 * the service's capabilities are known and otherwise waits in FWaiting while AskCapabilities asks.
 * Send records each shown note in FShown under the id the service returned, where ActionInvoked
 * looks it up until NotificationClosed drops it. FCaps steers all this, and calls are
 * asynchronous, so a slow service does not block the caller.
 */
#include "Notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>
#include <QVariantMap>

namespace lf::fetchwell {

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

// The shared handler, replaceable through SetOpenHandler. It must not be empty, as ActionInvoked
// calls it without a test.
TNotifier::TOpen& OpenHandler()
{
    static TNotifier::TOpen Handler = [](const QString& Target) {
        // A headless manager has no desktop services of its own: the desktop's opener.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QDesktopServices::openUrl(QUrl::fromLocalFile(Target));
        else
            QProcess::startDetached(QStringLiteral("xdg-open"), {Target});
    };
    return Handler;
}

// The body may be read as markup ("body-markup"): names are shown, not interpreted.
QString Plain(const QString& Text)
{
    return Text.toHtmlEscaped();
}

} // namespace

TNotifier::TOpen TNotifier::SetOpenHandler(TOpen Handler)
{
    TOpen Old = std::move(OpenHandler());
    OpenHandler() = std::move(Handler);
    return Old;
}

TNotifier::TNotifier(QDBusConnection Bus, QObject* Parent)
    : QObject(Parent)
    , FBus(std::move(Bus))
{
    // D-Bus signals are connected by name, so these slot signatures are matched at run time: a
    // renamed slot still compiles but is no longer called.
    FBus.connect(
        Service, Path, Interface, QStringLiteral("ActionInvoked"), this, SLOT(ActionInvoked(uint, QString)));
    FBus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
        SLOT(NotificationClosed(uint, uint)));
    // A service that comes or goes is asked afresh what it offers.
    FWatch = new QDBusServiceWatcher(Service, FBus,
        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    connect(FWatch, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        // While a question is pending its reply will set the state; resetting it here would let a
        // second question start alongside.
        if (FCaps != TCaps::Asking)
            FCaps = TCaps::Unknown;
    });
    connect(FWatch, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        if (FCaps != TCaps::Asking)
            FCaps = TCaps::Unknown;
    });
}

void TNotifier::Ended(const TTransfer& T)
{
    if (!FEnabled || !FBus.isConnected())
        return;
    TNote Note;
    Note.File = T.Path;
    // A missing folder is derived from the file: "/home/user/a.iso" gives "/home/user". With
    // neither known it stays empty and no folder action is offered.
    Note.Folder = T.Folder.isEmpty() && !T.Path.isEmpty() ? QFileInfo(T.Path).absolutePath() : T.Folder;
    if (T.State == TTransferState::tsComplete) {
        Note.Summary = QStringLiteral("Download complete");
        Note.Body = Plain(T.Name())
            + (T.Total > 0 ? QStringLiteral(" (%1)").arg(FormatBytes(T.Total)) : QString())
            + QStringLiteral("\nin ") + Plain(Note.Folder);
        Note.CanOpen = !T.Path.isEmpty();
    } else if (T.State == TTransferState::tsFailed) {
        Note.Summary = QStringLiteral("Download failed");
        Note.Body = Plain(T.Name()) + QStringLiteral(": ") + Plain(T.Reason);
    } else {
        // Other end states, such as a removed transfer, are not announced.
        return;
    }
    if (FCaps == TCaps::Known) {
        Send(Note);
        return;
    }
    // Not asked again for every download that ends: a busy bus has better to do.
    if (FCaps == TCaps::Absent)
        return;
    // Queued before asking; notes that end while the question is pending join the same queue and
    // go out together.
    FWaiting.push_back(Note);
    AskCapabilities();
}

void TNotifier::AskCapabilities()
{
    if (FCaps == TCaps::Asking)
        return;
    FCaps = TCaps::Asking;
    const QDBusMessage Call
        = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"));
    auto* Watch = new QDBusPendingCallWatcher(FBus.asyncCall(Call, 5000), this);
    connect(Watch, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* W) {
        W->deleteLater();
        const QDBusPendingReply<QStringList> Reply = *W;
        std::vector<TNote> Waiting;
        // Emptied whatever the reply, so after an error the waiting notes are dropped, not shown
        // late.
        Waiting.swap(FWaiting);
        if (Reply.isError()) {
            // No service: nothing to tell, and nobody to tell it, until one appears.
            // Any other failure (a service slow to start): asked again next time.
            const QDBusError::ErrorType E = Reply.error().type();
            FCaps = E == QDBusError::ServiceUnknown ? TCaps::Absent : TCaps::Unknown;
            return;
        }
        FCaps = TCaps::Known;
        FActions = Reply.value().contains(QStringLiteral("actions"));
        for (const TNote& N : Waiting)
            Send(N);
    });
}

void TNotifier::Send(const TNote& Note)
{
    QStringList Actions;
    // Actions are a flat list of pairs, the key that ActionInvoked receives and then the label. A
    // service without action support gets an empty list.
    if (FActions) {
        if (Note.CanOpen)
            Actions << QStringLiteral("open") << QStringLiteral("Open");
        if (!Note.Folder.isEmpty())
            Actions << QStringLiteral("open-folder") << QStringLiteral("Open folder");
    }
    const QVariantMap Hints {{QStringLiteral("desktop-entry"), QStringLiteral("net.example.fetchwell")},
        {QStringLiteral("category"),
            Note.CanOpen || Note.Summary == QLatin1String("Download complete")
                ? QStringLiteral("transfer.complete")
                : QStringLiteral("transfer.error")}};
    QDBusMessage Call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    // Order and types must match the service's method: 0u, unsigned, replaces no earlier
    // notification, and -1 leaves the display time to the service.
    Call << QStringLiteral("Fetchwell") << 0u << QStringLiteral("net.example.fetchwell") << Note.Summary
         << Note.Body << Actions << Hints << -1;
    auto* Watch = new QDBusPendingCallWatcher(FBus.asyncCall(Call, 5000), this);
    // The lambda runs after Send has returned, so it holds its own copy of the paths and not the
    // reference to Note.
    const TTarget Target {Note.File, Note.Folder};
    connect(Watch, &QDBusPendingCallWatcher::finished, this, [this, Target](QDBusPendingCallWatcher* W) {
        W->deleteLater();
        const QDBusPendingReply<uint> Reply = *W;
        if (Reply.isError()) {
            // The service went away meanwhile: ask afresh next time, and say nothing.
            FCaps = TCaps::Unknown;
            return;
        }
        if (!Target.File.isEmpty() || !Target.Folder.isEmpty())
            FShown.insert(Reply.value(), Target);
    });
}

// The signal reaches every listener on the bus, so the id decides whether the note is ours.
void TNotifier::ActionInvoked(uint Id, const QString& Key)
{
    const auto It = FShown.constFind(Id);
    if (It == FShown.constEnd())
        return; // another program's notification
    if (Key == QLatin1String("open") && !It->File.isEmpty())
        OpenHandler()(It->File);
    else if (Key == QLatin1String("open-folder") && !It->Folder.isEmpty())
        OpenHandler()(It->Folder);
}

// Without this FShown would grow with each notification; the reason for closing is ignored.
void TNotifier::NotificationClosed(uint Id, uint)
{
    FShown.remove(Id);
}

} // namespace lf::fetchwell
