// What the host-link tests share: a hive and settings files of their own, the
// reference download manager started and stopped by the test, a stand-in manager
// inside the test program, time-outs and message boxes.
#pragma once

#include "../support/MessageBoxRecorder.h"
#include "../support/TestFiles.h"
#include "platform/DdeManBus.h"
#include "qtplatform/Dialogs.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lf::test {

// The reference download manager of this build.
std::string FetchwellBin();

// Sets (or, for nothing, unsets) an environment variable while it lives.
class TScopedEnv {
public:
    TScopedEnv(std::string Name, const std::optional<std::string>& Value);
    ~TScopedEnv();
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    std::string FName;
    std::optional<std::string> FOld;
};

// The conversation's time-outs while it lives.
class TScopedDdeTimeouts {
public:
    explicit TScopedDdeTimeouts(const TDdeTimeouts& Value);
    ~TScopedDdeTimeouts();

private:
    TDdeTimeouts FOld;
};

// A folder of the test's own that holds the hive, named by LINKFOLD_REGISTRY while
// it lives, and whatever settings and programs the test puts there.
class THostSetup {
public:
    THostSetup();
    const TTempDir& Dir() const noexcept { return FDir; }
    // The path of Name in the folder, its parent folders made.
    std::string Path(const std::string& Name) const;

    // The hive: the version 5 header followed by Body.
    void WriteHive(const std::string& Body);
    // A hive whose entry for the manager holds Path as a string.
    void RegisterHost(const std::string& ExePath);
    // Writes an executable file at Name (a script, say) and returns its path.
    std::string WriteProgram(const std::string& Name, const std::string& Text);
    // Puts a link to the reference manager at Name, with a FETCHWELL.INI beside it
    // whose [Service] section holds ServiceSettings ("Record=..." lines) and, when
    // LocalDir is given, a [Job defaults] section naming it; returns the link's path.
    // RegisterHost with that path makes discovery find it and a send start it.
    std::string InstallManager(const std::string& Name, const std::string& ServiceSettings,
        const std::optional<std::string>& LocalDir = std::nullopt);

private:
    TTempDir FDir;
    TScopedEnv FHive;
};

// Waits until Done is true, handling events meanwhile; false after Ms milliseconds.
bool WaitFor(const std::function<bool()>& Done, int Ms);

// Whether a program offers the manager's service, asked of the bus.
bool ServiceOffered();
// Waits until the service is offered (true), or for Ms milliseconds.
bool WaitForService(int Ms);
// Stops the program that offers the service (one that a test had the layer start)
// and waits until the bus has forgotten it.
void StopServiceOwner();
// Ends a manager that the test started (SIGTERM, then SIGKILL after 10 seconds) and
// waits until the bus has forgotten it.
void StopManager(QProcess& Process);

// The reference manager in recording mode, started by the test; it records to a
// file of its own and is stopped when the object goes.
class TFetchwell {
public:
    explicit TFetchwell(const QStringList& Args = {});
    ~TFetchwell();
    TFetchwell(const TFetchwell&) = delete;
    TFetchwell& operator=(const TFetchwell&) = delete;

    // True once it offers the service.
    bool Offered() const noexcept { return FOffered; }
    bool Running() const { return FProcess.state() == QProcess::Running; }
    // What it has recorded.
    std::string Recorded() const;

private:
    TTempDir FDir;
    QProcess FProcess;
    bool FOffered = false;
};

// A request as any client sends it, without the conversation's checks.
QDBusMessage RawRequest(const QByteArray& Item, const QString& Signature = QStringLiteral("ay"));

// A stand-in for the manager inside the test program, on a bus connection of its own:
// it offers the service with the objects at Topics and answers each request with
// what Answer makes of it.
class TFakeHost : public QDBusVirtualObject {
public:
    using TAnswer = std::function<QDBusMessage(const QDBusMessage& Call)>;
    explicit TFakeHost(TAnswer Answer, const std::vector<std::string>& Topics = {"WWW_OpenURL"});
    ~TFakeHost() override;

    QString introspect(const QString& Path) const override;
    bool handleMessage(const QDBusMessage& Message, const QDBusConnection& Connection) override;

    // The items of the requests it was sent.
    std::vector<QByteArray> Items;

private:
    TAnswer FAnswer;
    QDBusConnection FBus;
    std::vector<QString> FPaths;
};

// A reply of bytes, for TFakeHost.
QDBusMessage BytesReply(const QDBusMessage& Call, const QByteArray& Data);

} // namespace lf::test
