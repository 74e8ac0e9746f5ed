// The download engine: aria2, spoken to over its JSON-RPC interface on the loopback
// interface. Either the manager's own aria2c, started as its child, or an aria2 that
// is already running.
#pragma once

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QObject>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QTemporaryDir;

namespace lf::fetchwell {

struct TEngineSettings {
    // The aria2c to start; empty when it was not found.
    QString Aria2;
    // The RPC address of a running aria2 to use instead (http://127.0.0.1:PORT/jsonrpc),
    // and the file that holds its secret.
    QUrl Connect;
    QString SecretFile;
    // The manager's state folder: aria2's session file lives there.
    QString StateDir;
    // aria2's default download folder.
    QString DownloadDir;
    // aria2's max-overall-download-limit (bytes a second, "K" and "M" allowed); empty: none.
    QString SpeedLimit;
    // aria2's max-concurrent-downloads and max-connection-per-server; 0: aria2's own.
    int MaxDownloads = 0;
    int Connections = 0;
};

class TEngine : public QObject {
    Q_OBJECT
public:
    enum class TState { esStopped, esStarting, esReady, esFailed };
    using TDone = std::function<void(const QJsonValue& Result, const QString& Error)>;

    explicit TEngine(TEngineSettings Settings, QObject* Parent = nullptr);
    ~TEngine() override;

    // Starts aria2 (or checks the one to connect to); StateChanged tells the outcome.
    void Start();
    // Stops the manager's own aria2, which saves its session on the way out.
    void Stop();

    // Global options for the running aria2 (aria2.changeGlobalOption) and for any
    // aria2 started later; Done gets aria2's error text, or empty.
    void ChangeOptions(const TEngineSettings& Settings, std::function<void(const QString& Error)> Done);
    const TEngineSettings& Settings() const noexcept { return FSettings; }

    TState State() const noexcept { return FState; }
    // Why the engine is not running, for the user (and for a request's error text).
    const QString& Fault() const noexcept { return FFault; }
    // "aria2 1.36.0", once it answered.
    const QString& Version() const noexcept { return FVersion; }
    // The pid of the manager's own aria2, or 0.
    qint64 Pid() const;
    bool OwnsEngine() const noexcept { return FSettings.Connect.isEmpty(); }
    // No aria2c to start: every download is refused, with Fault as the reason.
    bool Missing() const noexcept { return OwnsEngine() && FSettings.Aria2.isEmpty(); }
    // aria2 ended too often: it is not started again, and every call gets Fault.
    bool GaveUp() const noexcept { return FGaveUp; }

    // Calls an aria2 method (the secret goes first, added here). A call made while
    // the engine starts waits for it; one made after it stopped starts it again.
    void Call(const QString& Method, QJsonArray Params, TDone Done);

    // Tells aria2 to forget the results of these downloads, in one call; nothing when
    // it is not running (a new aria2 does not hold them).
    void ForgetResults(const QStringList& Gids);

    // Poll interval while something is active; the list is asked for its state this
    // often and Status tells what it holds.
    static constexpr int PollMs = 400;
    // aria2 is started again after it ended on its own at most this often in
    // RestartWindowMs; the next end leaves the engine failed.
    static constexpr int MaxRestarts = 3;
    static constexpr int RestartWindowMs = 60000;

signals:
    void StateChanged();
    // Every download aria2 knows (active, waiting, stopped), as tellStatus gives them.
    void Status(const QJsonArray& Downloads);
    // aria2 ended without being asked; Why says how. Restarting: it is being started
    // again (its session brings the unfinished downloads back), otherwise it gave up.
    void Lost(const QString& Why, bool Restarting);

private:
    void Fail(const QString& Fault);
    void Launch();
    void Probe();
    void Ready(const QString& Version);
    void Poll();
    void Send(const QString& Method, QJsonArray Params, TDone Done);
    void ProcessEnded(int ExitCode, QProcess::ExitStatus Status);
    // Counts a start after an end that nobody asked for; false when that is one too many.
    bool MayRestart();
    // aria2 ended once too often: failed for good, with Why in the fault.
    void GiveUp(const QString& Why);
    QString Config(quint16 Port) const;

    TEngineSettings FSettings;
    TState FState = TState::esStopped;
    QString FFault;
    QString FVersion;
    QUrl FRpcUrl;
    QString FSecret;
    std::unique_ptr<QTemporaryDir> FConfigDir;
    QProcess* FProcess = nullptr;
    int FLaunches = 0;
    bool FGaveUp = false;
    // When aria2 was started again after it ended on its own (ms of FClock).
    std::deque<qint64> FRestarts;
    QElapsedTimer FClock;
    // Bumped at every launch: answers of an aria2 that has gone are not believed.
    quint64 FGeneration = 0;
    QNetworkAccessManager FNet;
    QTimer FProbe;
    QTimer FStartLimit;
    QTimer FPollTimer;
    bool FPolling = false;
    // Downloads listed once with their files: a stopped one is then asked without.
    QSet<QString> FSeenWithFiles;
    qint64 FNextId = 1;
    struct TQueued {
        QString Method;
        QJsonArray Params;
        TDone Done;
    };
    std::vector<TQueued> FQueue;
};

} // namespace lf::fetchwell
