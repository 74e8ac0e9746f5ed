#include "Engine.h"

#include "platform/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lf::fetchwell {

namespace {

// How long aria2 has to answer its first call; requests wait for it meanwhile, so
// this stays well inside a client's 10 s.
constexpr int StartLimitMs = 8000;
// Tries with a fresh port when aria2 ends at start (another program took the port).
constexpr int MaxLaunches = 3;

QString RandomSecret()
{
    quint32 Words[8];
    QRandomGenerator::system()->fillRange(Words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(Words), sizeof Words).toHex());
}

quint16 FreeLoopbackPort()
{
    QTcpServer Probe;
    if (!Probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return Probe.serverPort();
}

// A file only its owner can read, made afresh: it holds the RPC secret.
bool WritePrivateFile(const QString& Path, const QByteArray& Data)
{
    const int Fd = ::open(
        QFile::encodeName(Path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Fd < 0)
        return false;
    const bool Ok = ::fchmod(Fd, 0600) == 0
        && lf::WriteAll(Fd, std::string_view(Data.constData(), static_cast<std::size_t>(Data.size())));
    return ::close(Fd) == 0 && Ok;
}

bool IsLoopbackHost(const QString& Host)
{
    if (Host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress Address(Host);
    return !Address.isNull() && Address.isLoopback();
}

QString PrivateTempRoot()
{
    QString Runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!Runtime.isEmpty() && QDir(Runtime).exists())
        return Runtime;
    return QDir::tempPath();
}

} // namespace

TEngine::TEngine(TEngineSettings Settings, QObject* Parent)
    : QObject(Parent)
    , FSettings(std::move(Settings))
{
    // The secret must never pass through a proxy, whatever the environment says.
    FNet.setProxy(QNetworkProxy::NoProxy);
    FClock.start();
    FProbe.setInterval(100);
    connect(&FProbe, &QTimer::timeout, this, &TEngine::Probe);
    FStartLimit.setSingleShot(true);
    FStartLimit.setInterval(StartLimitMs);
    connect(&FStartLimit, &QTimer::timeout, this, [this] {
        if (FState == TState::esStarting)
            Fail(OwnsEngine()
                    ? QStringLiteral("aria2 did not answer at start")
                    : QStringLiteral("aria2 at %1 does not answer").arg(FSettings.Connect.toString()));
    });
    FPollTimer.setSingleShot(true);
    FPollTimer.setInterval(PollMs);
    connect(&FPollTimer, &QTimer::timeout, this, &TEngine::Poll);
}

TEngine::~TEngine()
{
    Stop();
}

qint64 TEngine::Pid() const
{
    return FProcess && FProcess->state() != QProcess::NotRunning ? FProcess->processId() : 0;
}

void TEngine::Start()
{
    if (FState == TState::esStarting || FState == TState::esReady)
        return;
    FFault.clear();
    FLaunches = 0;
    if (!OwnsEngine()) {
        const QUrl& U = FSettings.Connect;
        // The secret goes in the clear: only to this machine.
        if ((U.scheme() != QLatin1String("http") && U.scheme() != QLatin1String("https"))
            || !IsLoopbackHost(U.host())) {
            Fail(
                QStringLiteral("aria2's RPC address must be http or https on this machine (127.0.0.1, ::1 or "
                               "localhost): %1")
                    .arg(U.toString()));
            return;
        }
        FSecret.clear();
        if (!FSettings.SecretFile.isEmpty()) {
            QFile F(FSettings.SecretFile);
            if (!F.open(QIODevice::ReadOnly)) {
                Fail(QStringLiteral("cannot read aria2's secret from %1").arg(FSettings.SecretFile));
                return;
            }
            FSecret = QString::fromUtf8(F.readLine().trimmed());
        }
        FRpcUrl = U;
        FState = TState::esStarting;
        FStartLimit.start();
        FProbe.start();
        Probe();
        emit StateChanged();
        return;
    }
    if (FSettings.Aria2.isEmpty()) {
        Fail(QStringLiteral("aria2 is not installed: aria2c was not found on PATH (Debian package aria2)"));
        return;
    }
    if (!QDir().mkpath(FSettings.StateDir)) {
        Fail(QStringLiteral("cannot create the folder %1 for aria2's session").arg(FSettings.StateDir));
        return;
    }
    ::chmod(QFile::encodeName(FSettings.StateDir).constData(), 0700);
    const QString Session = FSettings.StateDir + QStringLiteral("/aria2.session");
    if (!QFile::exists(Session)) {
        const int Fd = ::open(QFile::encodeName(Session).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (Fd >= 0)
            ::close(Fd);
    }
    FState = TState::esStarting;
    FStartLimit.start();
    emit StateChanged();
    Launch();
}

void TEngine::Launch()
{
    ++FLaunches;
    ++FGeneration;
    FPolling = false;
    FConfigDir = std::make_unique<QTemporaryDir>(PrivateTempRoot() + QStringLiteral("/fetchwell-XXXXXX"));
    const quint16 Port = FreeLoopbackPort();
    if (!FConfigDir->isValid() || Port == 0) {
        Fail(QStringLiteral("cannot prepare aria2's configuration"));
        return;
    }
    FSecret = RandomSecret();
    FRpcUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/jsonrpc").arg(Port));
    const QString Session = FSettings.StateDir + QStringLiteral("/aria2.session");
    const QString Values[] = {FSettings.DownloadDir, Session, FSettings.SpeedLimit};
    for (const QString& V : Values)
        if (V.contains(QLatin1Char('\n')) || V.contains(QLatin1Char('\r'))) {
            Fail(QStringLiteral("a folder or setting for aria2 holds a line break"));
            return;
        }
    const QString Config = this->Config(Port);
    const QString ConfigFile = FConfigDir->filePath(QStringLiteral("aria2.conf"));
    if (!WritePrivateFile(ConfigFile, Config.toUtf8())) {
        Fail(QStringLiteral("cannot write aria2's configuration"));
        return;
    }

    if (FProcess) {
        FProcess->disconnect(this);
        FProcess->deleteLater();
    }
    FProcess = new QProcess(this);
    FProcess->setProgram(FSettings.Aria2);
    FProcess->setArguments({QStringLiteral("--conf-path=") + ConfigFile});
    FProcess->setStandardOutputFile(QProcess::nullDevice());
    FProcess->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const pid_t Parent = ::getpid();
    // aria2 ends with the manager, also when the manager is killed; its own
    // stop-with-process is the second line, should this thread end first.
    FProcess->setChildProcessModifier([Parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != Parent)
            ::_exit(127);
    });
    connect(FProcess, &QProcess::finished, this, &TEngine::ProcessEnded);
    connect(FProcess, &QProcess::errorOccurred, this, [this](QProcess::ProcessError E) {
        if (E == QProcess::FailedToStart)
            Fail(QStringLiteral("cannot start aria2 (%1): %2").arg(FSettings.Aria2, FProcess->errorString()));
    });
    FProcess->start();
    FProbe.start();
}

QString TEngine::Config(quint16 Port) const
{
    const QString Session = FSettings.StateDir + QStringLiteral("/aria2.session");
    // Everything goes in a file of mode 0600: a command line is readable by every user.
    QString Config = QStringLiteral("enable-rpc=true\n"
                                    "rpc-listen-all=false\n"
                                    "rpc-listen-port=%1\n"
                                    "rpc-secret=%2\n"
                                    "dir=%3\n"
                                    "input-file=%4\n"
                                    "save-session=%4\n"
                                    // A crash, a kill or a power cut loses at most about
                                    // a second: the session and each download's control
                                    // file are written every second.
                                    "save-session-interval=1\n"
                                    "auto-save-interval=1\n"
                                    "stop-with-process=%5\n"
                                    // A file that exists is never written to: aria2 picks
                                    // another name when the manager did not.
                                    "allow-overwrite=false\n"
                                    "auto-file-renaming=true\n"
                                    // The file asked for, not what it describes.
                                    "follow-torrent=false\n"
                                    "follow-metalink=false\n"
                                    "quiet=true\n")
                         .arg(Port)
                         .arg(FSecret, FSettings.DownloadDir, Session)
                         .arg(::getpid());
    if (!FSettings.SpeedLimit.isEmpty())
        Config += QStringLiteral("max-overall-download-limit=%1\n").arg(FSettings.SpeedLimit);
    if (FSettings.MaxDownloads > 0)
        Config += QStringLiteral("max-concurrent-downloads=%1\n").arg(FSettings.MaxDownloads);
    if (FSettings.Connections > 0)
        Config += QStringLiteral("max-connection-per-server=%1\n").arg(FSettings.Connections);
    return Config;
}

void TEngine::Probe()
{
    if (FState != TState::esStarting)
        return;
    Send(QStringLiteral("aria2.getVersion"), {}, [this](const QJsonValue& Result, const QString& Error) {
        if (FState != TState::esStarting || !Error.isEmpty())
            return;
        Ready(QStringLiteral("aria2 ") + Result.toObject().value(QStringLiteral("version")).toString());
    });
}

void TEngine::Ready(const QString& Version)
{
    FProbe.stop();
    FStartLimit.stop();
    // aria2 has read its configuration: from now on the secret is in memory only.
    if (FConfigDir)
        QFile::remove(FConfigDir->filePath(QStringLiteral("aria2.conf")));
    FVersion = Version;
    FState = TState::esReady;
    emit StateChanged();
    std::vector<TQueued> Queue;
    Queue.swap(FQueue);
    for (TQueued& Q : Queue)
        Send(Q.Method, std::move(Q.Params), std::move(Q.Done));
    Poll();
}

void TEngine::Fail(const QString& Fault)
{
    FProbe.stop();
    FStartLimit.stop();
    FPollTimer.stop();
    FState = TState::esFailed;
    FFault = Fault;
    FConfigDir.reset();
    std::vector<TQueued> Queue;
    Queue.swap(FQueue);
    for (TQueued& Q : Queue)
        Q.Done(QJsonValue(), Fault);
    emit StateChanged();
}

bool TEngine::MayRestart()
{
    const qint64 Now = FClock.elapsed();
    while (!FRestarts.empty() && Now - FRestarts.front() >= RestartWindowMs)
        FRestarts.pop_front();
    if (static_cast<int>(FRestarts.size()) >= MaxRestarts)
        return false;
    FRestarts.push_back(Now);
    return true;
}

void TEngine::ProcessEnded(int ExitCode, QProcess::ExitStatus Status)
{
    if (FState == TState::esStopped || FState == TState::esFailed)
        return;
    const QString How = Status == QProcess::CrashExit ? QStringLiteral("was stopped by a signal")
                                                      : QStringLiteral("ended with status %1").arg(ExitCode);
    if (FState == TState::esStarting && Status == QProcess::NormalExit && FLaunches < MaxLaunches) {
        Launch();
        return;
    }
    // Nobody asked it to end: it is started again, and its session brings back what
    // it was doing, unless it keeps ending.
    const QString Why = QStringLiteral("aria2 %1").arg(How);
    FPollTimer.stop();
    if (MayRestart()) {
        FState = TState::esStopped;
        emit Lost(Why, true);
        Start();
        return;
    }
    GiveUp(Why);
}

void TEngine::GiveUp(const QString& Why)
{
    FGaveUp = true;
    const QString Fault = QStringLiteral("%1, the %2th time within a minute; it is not started again until "
                                         "Fetchwell is restarted")
                              .arg(Why)
                              .arg(MaxRestarts + 1);
    Fail(Fault);
    emit Lost(Fault, false);
}

void TEngine::Stop()
{
    FProbe.stop();
    FStartLimit.stop();
    FPollTimer.stop();
    const bool WasRunning = FState == TState::esReady || FState == TState::esStarting;
    FState = TState::esStopped;
    if (FProcess && FProcess->state() != QProcess::NotRunning) {
        // SIGTERM: aria2 shuts down gracefully and writes its session.
        FProcess->disconnect(this);
        FProcess->terminate();
        if (!FProcess->waitForFinished(5000)) {
            FProcess->kill();
            FProcess->waitForFinished(2000);
        }
    }
    FConfigDir.reset();
    std::vector<TQueued> Queue;
    Queue.swap(FQueue);
    for (TQueued& Q : Queue)
        Q.Done(QJsonValue(), QStringLiteral("aria2 was stopped"));
    if (WasRunning)
        emit StateChanged();
}

void TEngine::ChangeOptions(const TEngineSettings& Settings, std::function<void(const QString& Error)> Done)
{
    FSettings.DownloadDir = Settings.DownloadDir;
    FSettings.SpeedLimit = Settings.SpeedLimit;
    FSettings.MaxDownloads = Settings.MaxDownloads;
    FSettings.Connections = Settings.Connections;
    // An aria2 started later reads them from its configuration; one that is starting
    // read it already, and gets them once it answers.
    if (FState != TState::esReady && FState != TState::esStarting) {
        Done(QString());
        return;
    }
    QJsonObject Options {{QStringLiteral("dir"), Settings.DownloadDir},
        {QStringLiteral("max-overall-download-limit"),
            Settings.SpeedLimit.isEmpty() ? QStringLiteral("0") : Settings.SpeedLimit}};
    if (Settings.MaxDownloads > 0)
        Options.insert(QStringLiteral("max-concurrent-downloads"), QString::number(Settings.MaxDownloads));
    if (Settings.Connections > 0)
        Options.insert(QStringLiteral("max-connection-per-server"), QString::number(Settings.Connections));
    Call(QStringLiteral("aria2.changeGlobalOption"), {Options},
        [Done = std::move(Done)](const QJsonValue&, const QString& Error) { Done(Error); });
}

void TEngine::Call(const QString& Method, QJsonArray Params, TDone Done)
{
    switch (FState) {
    case TState::esReady:
        Send(Method, std::move(Params), std::move(Done));
        return;
    case TState::esStarting:
        FQueue.push_back({Method, std::move(Params), std::move(Done)});
        return;
    case TState::esStopped:
    case TState::esFailed:
        // Nothing to start again when aria2 is missing or keeps ending.
        if (Missing() || FGaveUp) {
            Done(QJsonValue(), FFault);
            return;
        }
        // A start after a failure counts as a restart too.
        if (FState == TState::esFailed && OwnsEngine() && !MayRestart()) {
            GiveUp(FFault.isEmpty() ? QStringLiteral("aria2 failed") : FFault);
            Done(QJsonValue(), FFault);
            return;
        }
        FQueue.push_back({Method, std::move(Params), std::move(Done)});
        Start();
        return;
    }
}

void TEngine::Send(const QString& Method, QJsonArray Params, TDone Done)
{
    // system.multicall carries the secret in each of its calls instead.
    if (!FSecret.isEmpty() && !Method.startsWith(QLatin1String("system.")))
        Params.prepend(QStringLiteral("token:") + FSecret);
    const QJsonObject Body {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
        {QStringLiteral("id"), QString::number(FNextId++)}, {QStringLiteral("method"), Method},
        {QStringLiteral("params"), Params}};
    QNetworkRequest Request(FRpcUrl);
    Request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    Request.setTransferTimeout(5000);
    QNetworkReply* Reply = FNet.post(Request, QJsonDocument(Body).toJson(QJsonDocument::Compact));
    connect(Reply, &QNetworkReply::finished, this, [Reply, Done = std::move(Done)] {
        Reply->deleteLater();
        const QJsonObject Answer = QJsonDocument::fromJson(Reply->readAll()).object();
        if (Answer.contains(QStringLiteral("result"))) {
            Done(Answer.value(QStringLiteral("result")), QString());
            return;
        }
        if (Answer.contains(QStringLiteral("error"))) {
            const QString Message = Answer.value(QStringLiteral("error"))
                                        .toObject()
                                        .value(QStringLiteral("message"))
                                        .toString();
            Done(QJsonValue(), Message.isEmpty() ? QStringLiteral("aria2 gave no reason") : Message);
            return;
        }
        Done(QJsonValue(), QStringLiteral("aria2 does not answer (%1)").arg(Reply->errorString()));
    });
}

void TEngine::ForgetResults(const QStringList& Gids)
{
    if (FState != TState::esReady || Gids.isEmpty())
        return;
    const QString Token = FSecret.isEmpty() ? QString() : QStringLiteral("token:") + FSecret;
    QJsonArray Calls;
    for (const QString& Gid : Gids) {
        QJsonArray Params {Gid};
        if (!Token.isEmpty())
            Params.prepend(Token);
        Calls.append(
            QJsonObject {{QStringLiteral("methodName"), QStringLiteral("aria2.removeDownloadResult")},
                {QStringLiteral("params"), Params}});
    }
    Send(QStringLiteral("system.multicall"), {Calls}, [](const QJsonValue&, const QString&) {});
}

void TEngine::Poll()
{
    if (FState != TState::esReady || FPolling)
        return;
    const QJsonArray Keys {QStringLiteral("gid"), QStringLiteral("status"), QStringLiteral("totalLength"),
        QStringLiteral("completedLength"), QStringLiteral("downloadSpeed"), QStringLiteral("errorCode"),
        QStringLiteral("errorMessage"), QStringLiteral("dir"), QStringLiteral("files")};
    // By value: it is used again when the answer comes.
    auto Entry = [Token = FSecret.isEmpty() ? QString() : QStringLiteral("token:") + FSecret](
                     const QString& Method, QJsonArray Params) {
        if (!Token.isEmpty())
            Params.prepend(Token);
        return QJsonObject {{QStringLiteral("methodName"), Method}, {QStringLiteral("params"), Params}};
    };
    // A stopped download's file was known before it stopped; leaving the files out
    // keeps the answer small when aria2 holds many results.
    QJsonArray StoppedKeys = Keys;
    StoppedKeys.removeLast();
    const QJsonArray Calls {Entry(QStringLiteral("aria2.tellActive"), {Keys}),
        Entry(QStringLiteral("aria2.tellWaiting"), {0, 1000, Keys}),
        Entry(QStringLiteral("aria2.tellStopped"), {0, 1000, StoppedKeys})};
    FPolling = true;
    const quint64 Generation = FGeneration;
    Send(QStringLiteral("system.multicall"), {Calls},
        [this, Keys, Entry, Generation](const QJsonValue& Result, const QString& Error) {
            // The answer of an aria2 that has gone since: a new one is being polled.
            if (Generation != FGeneration)
                return;
            if (FState != TState::esReady) {
                FPolling = false;
                return;
            }
            if (!Error.isEmpty()) {
                FPolling = false;
                FPollTimer.start();
                return;
            }
            QJsonArray All;
            QJsonArray Details; // tellStatus calls for stopped ones never seen with their files
            const QJsonArray Parts = Result.toArray();
            for (int P = 0; P < Parts.size(); ++P)
                for (const QJsonValueConstRef D : Parts.at(P).toArray().at(0).toArray()) {
                    const QString Gid = D.toObject().value(QStringLiteral("gid")).toString();
                    // Seen with its file once the server has named it; until then a
                    // stopped one is asked for its file again.
                    if (P < 2) {
                        if (!D.toObject()
                                 .value(QStringLiteral("files"))
                                 .toArray()
                                 .at(0)
                                 .toObject()
                                 .value(QStringLiteral("path"))
                                 .toString()
                                 .isEmpty())
                            FSeenWithFiles.insert(Gid);
                    } else if (!FSeenWithFiles.contains(Gid))
                        Details.append(Entry(QStringLiteral("aria2.tellStatus"), {Gid, Keys}));
                    All.append(D);
                }
            if (Details.isEmpty()) {
                FPolling = false;
                emit Status(All);
                FPollTimer.start();
                return;
            }
            Send(QStringLiteral("system.multicall"), {Details},
                [this, All, Generation](const QJsonValue& More, const QString& Error) mutable {
                    if (Generation != FGeneration)
                        return;
                    FPolling = false;
                    if (FState != TState::esReady)
                        return;
                    if (Error.isEmpty())
                        for (const QJsonValueConstRef Part : More.toArray()) {
                            const QJsonObject D = Part.toArray().at(0).toObject();
                            const QString Gid = D.value(QStringLiteral("gid")).toString();
                            if (Gid.isEmpty())
                                continue;
                            FSeenWithFiles.insert(Gid);
                            for (int I = 0; I < All.size(); ++I)
                                if (All.at(I).toObject().value(QStringLiteral("gid")).toString() == Gid)
                                    All.replace(I, D);
                        }
                    emit Status(All);
                    FPollTimer.start();
                });
        });
}

} // namespace lf::fetchwell
