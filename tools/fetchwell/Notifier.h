// Tells the desktop when a download ends, through its notification service
// (org.freedesktop.Notifications on the session bus), with "Open" and "Open folder"
// on the notification when the service offers actions. Without such a service
// nothing is shown and nothing is said: the window and the history have it all.
#pragma once

#include "Transfers.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QDBusPendingCallWatcher;

namespace lf::fetchwell {

class TNotifier : public QObject {
    Q_OBJECT
public:
    explicit TNotifier(QDBusConnection Bus, QObject* Parent = nullptr);

    void SetEnabled(bool Enabled) noexcept { FEnabled = Enabled; }
    // Whether it found no service on the bus; it then says nothing until one appears.
    bool Absent() const noexcept { return FCaps == TCaps::Absent; }
    bool Enabled() const noexcept { return FEnabled; }
    // A transfer ended: complete and failed ones are told, removed ones not (the user
    // removed them).
    void Ended(const TTransfer& Transfer);

    // Opens a file or a folder for the user; tests replace it. Returns the one it replaced.
    using TOpen = std::function<void(const QString& Path)>;
    static TOpen SetOpenHandler(TOpen Handler);

private slots:
    void ActionInvoked(uint Id, const QString& Key);
    void NotificationClosed(uint Id, uint Reason);

private:
    struct TNote {
        QString Summary, Body, File, Folder;
        bool CanOpen = false;
    };
    void Send(const TNote& Note);
    void AskCapabilities();

    QDBusConnection FBus;
    QDBusServiceWatcher* FWatch = nullptr;
    bool FEnabled = true;
    // Whether the service's capabilities are known, being asked, and hold "actions".
    // Absent: the bus has no such service (and cannot start one) until the name appears.
    enum class TCaps { Unknown, Asking, Known, Absent } FCaps = TCaps::Unknown;
    bool FActions = false;
    std::vector<TNote> FWaiting;
    struct TTarget {
        QString File, Folder;
    };
    QHash<uint, TTarget> FShown;
};

} // namespace lf::fetchwell
