// fetchwell: the reference download manager. It offers the service FETCHWELL with
// the topic WWW_OpenURL on the session bus, as docs/host-link.md describes, checks
// each request, and either hands it to aria2 and shows the transfers (downloading
// mode) or only records it (recording mode).
#include "Conversation.h"
#include "Downloads.h"
#include "Engine.h"
#include "History.h"
#include "MainWindow.h"
#include "Notifier.h"
#include "Preferences.h"
#include "Transfers.h"

#include "hostcontract/HostContract.h"
#include "platform/DdeManBus.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"

#include <QApplication>
#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace lf {
namespace {

using namespace fetchwell;

constexpr const char* HelpText
    = "Offers the service FETCHWELL with the topic WWW_OpenURL on the D-Bus session bus\n"
      "and answers every request: with empty text when it takes the URL (http, https or\n"
      "ftp), with an error text when it cannot (a malformed request, no URL, another\n"
      "scheme, a request over 65536 bytes, or a download that aria2 did not take).\n"
      "\n"
      "Downloading mode (the default) hands each URL to aria2, which it starts as its\n"
      "child, and shows the transfers in a window, or with --headless prints one line\n"
      "for each change of state. Recording mode (--mode record) downloads nothing.\n"
      "Both record each request they take, one line each: the URL, a TAB and the local\n"
      "file name (and, when the file got another name, a TAB and that file).\n"
      "\n"
      "Settings come from the section [Service] of FETCHWELL.INI in the folder of the\n"
      "program as it was started (keys Mode, Headless=1, Record, Error, NoReply=1, Delay,\n"
      "ReplyDelay, SpeedLimit, Connect and SecretFile, meaning what the options of the\n"
      "same names mean); options given here come first. [Job defaults] LocalDir is the\n"
      "download folder (the user's download folder when empty). [Preferences] holds\n"
      "what the window's Preferences dialog sets: MaxDownloads, SpeedLimit, Connections\n"
      "and Notify=0. Ended transfers are kept in the history, history.jsonl in\n"
      "$XDG_STATE_HOME/fetchwell. TOPIC, when given, must be WWW_OpenURL.\n"
      "\n"
      "It serves until it is stopped by a signal or its window is closed, or ends with\n"
      "status 0 when its bus goes away. Status 1: the service cannot be offered (no\n"
      "session bus, another program offers it) or the record file cannot be opened;\n"
      "2: wrong arguments.";

// Only reports: the caller decides what follows. Some callers return a status straight after it,
// others go on, as with a missing display or a history that does not load.
void Fail(const QString& Text)
{
    std::fprintf(stderr, "fetchwell: %s\n", Text.toLocal8Bit().constData());
}

void Print(const QString& Line)
{
    std::fputs((Line + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
    // Into a pipe or a file stdout is buffered in blocks, so without this flush a program reading
    // the headless lines would get them late and in bunches.
    std::fflush(stdout);
}

// The folder of the program as it was started, which is where its settings live
// (a link to the program in another folder has its own settings); it ends in "/".
std::string ProgramFolder(const char* Argv0)
{
    // A null Argv0 becomes an empty name, which has no slash and so takes the same way as a bare
    // one.
    const std::string_view Name = Argv0 ? Argv0 : "";
    // A name with a slash is used as typed and its links are not followed: "./bin/fetchwell" gives
    // "./bin/". A bare name was found through PATH and says nothing of its folder, so the running
    // executable is asked instead.
    if (Name.find('/') != std::string_view::npos)
        return ExtractFilePath(Name);
    char Self[4096];
    // readlink does not end its result with a zero byte, so the view below is built from the
    // length N. On failure N is -1, and the current folder "./" stands in.
    const ssize_t N = ::readlink("/proc/self/exe", Self, sizeof Self - 1);
    return N > 0 ? ExtractFilePath(std::string_view(Self, static_cast<std::size_t>(N))) : std::string("./");
}

// Whether a window can be shown: a platform was named, or a display is there.
bool HasDisplay()
{
    // A variable that is set but empty counts as absent. QT_QPA_PLATFORM is enough by itself, so a
    // platform without a screen, such as "offscreen", still gets the window.
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The manager's own state folder, where aria2's session is kept.
QString StateFolder()
{
    QString Home = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored like an empty one; otherwise the state would move with
    // the folder the program is started in. With neither usable, a home of /home/u gives
    // /home/u/.local/state/fetchwell.
    if (Home.isEmpty() || !QDir::isAbsolutePath(Home))
        Home = QDir::homePath() + QStringLiteral("/.local/state");
    return Home + QStringLiteral("/fetchwell");
}

// LocalDir made absolute: a relative one lives beside the settings file, never in
// whatever folder the manager was started in.
std::string DownloadFolder(const std::string& LocalDir, const std::string& SettingsFile)
{
    QString Dir = QString::fromStdString(LocalDir);
    // The first of these that is not empty wins: the setting, the user's download folder, the home
    // folder.
    if (Dir.isEmpty())
        Dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (Dir.isEmpty())
        Dir = QDir::homePath();
    // With the settings in /opt/fw/FETCHWELL.INI, a LocalDir of "files" becomes /opt/fw/files.
    if (QDir::isRelativePath(Dir))
        Dir = QFileInfo(QString::fromStdString(SettingsFile)).absolutePath() + QLatin1Char('/') + Dir;
    std::string S = Dir.toStdString();
    // Trailing slashes go, so "/data//" gives "/data"; the size check keeps the root folder "/"
    // from becoming empty.
    while (S.size() > 1 && S.back() == '/')
        S.pop_back();
    return S;
}

// Ends the program when its bus goes away: a manager on a bus that is gone serves
// nobody, and would otherwise outlive a session started for one run.
class TBusWatch : public QObject {
    Q_OBJECT
public:
    explicit TBusWatch(QDBusConnection& Bus)
    {
        // The D-Bus library itself raises this signal inside the process when the connection
        // drops, so no sender is named. The connection goes by the slot's name as text: renaming
        // Disconnected without changing it here would still compile, but the slot would no longer
        // be called.
        Bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
            QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
            SLOT(Disconnected()));
    }
public slots:
    void Disconnected() { QCoreApplication::exit(0); }
};

// Stands in for QCoreApplication::arguments(), which needs the application object; that is made
// only after the options are read. The program's name stays first, as the parser expects.
QStringList Arguments(int argc, char** argv)
{
    QStringList Args;
    for (int I = 0; I < argc; ++I)
        Args << QString::fromLocal8Bit(argv[I]);
    return Args;
}

// What the command line and the settings file ask of this run.
struct TRunSettings {
    std::string SettingsFile;
    bool Downloading = true;
    bool NoWindow = false;
    std::string RecordFile;
    TConversationOptions Options;
    int DelayMs = 0;
    QString SpeedLimit; // as the settings file or the option give it
    bool SpeedLimitGiven = false; // by the option, for this run only
    QString ConnectTo;
    QString SecretFile;
    std::string LocalDir; // [Job defaults] LocalDir as it stands
};

// Reads the options, then the settings file under them. Returns the exit status when
// the program ends at once (help, or wrong arguments, which it has told).
std::optional<int> ReadRunSettings(int argc, char** argv, TRunSettings& Run)
{
    QCommandLineParser Parser;
    Parser.setApplicationDescription(QString::fromLatin1(HelpText));
    const QCommandLineOption Mode(QStringLiteral("mode"),
        QStringLiteral("download (hand URLs to aria2, the default) or record (only record them)."),
        QStringLiteral("mode"));
    const QCommandLineOption Headless(QStringLiteral("headless"),
        QStringLiteral("No window: print one line for each change of a transfer's state."));
    const QCommandLineOption Record(QStringLiteral("record"),
        QStringLiteral("Append the requests taken to <file> (\"-\": standard output, the default)."),
        QStringLiteral("file"));
    const QCommandLineOption Error(QStringLiteral("error"),
        QStringLiteral("Answer every well-formed request with <text>, taking none."), QStringLiteral("text"));
    const QCommandLineOption NoReply(QStringLiteral("no-reply"), QStringLiteral("Never answer a request."));
    const QCommandLineOption Delay(QStringLiteral("delay"),
        QStringLiteral("Wait <ms> milliseconds before offering the service."), QStringLiteral("ms"));
    const QCommandLineOption ReplyDelay(QStringLiteral("reply-delay"),
        QStringLiteral("Wait <ms> milliseconds before answering each request."), QStringLiteral("ms"));
    const QCommandLineOption SpeedLimit(QStringLiteral("speed-limit"),
        QStringLiteral("Download at most <rate> bytes a second in all (K and M allowed)."),
        QStringLiteral("rate"));
    const QCommandLineOption Connect(QStringLiteral("connect"),
        QStringLiteral("Use the aria2 already running at <url> (http://127.0.0.1:6800/jsonrpc, say) "
                       "instead of starting one."),
        QStringLiteral("url"));
    const QCommandLineOption SecretFile(QStringLiteral("secret-file"),
        QStringLiteral("With --connect: the file that holds that aria2's RPC secret."),
        QStringLiteral("file"));
    const QCommandLineOption Settings(QStringLiteral("settings"),
        QStringLiteral("Read the settings from <file> instead of FETCHWELL.INI beside the program."),
        QStringLiteral("file"));
    const QCommandLineOption Help(
        QStringList {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this text."));
    Parser.addOptions({Mode, Headless, Record, Error, NoReply, Delay, ReplyDelay, SpeedLimit, Connect,
        SecretFile, Settings, Help});
    Parser.addPositionalArgument(QStringLiteral("TOPIC"),
        QStringLiteral("WWW_OpenURL, as a DDE client passes it."), QStringLiteral("[TOPIC]"));

    if (!Parser.parse(Arguments(argc, argv))) {
        Fail(Parser.errorText());
        return 2;
    }
    if (Parser.isSet(Help)) {
        // The parser names the program from the application object, which is made
        // only after the options chose between a window and none.
        QString Text = Parser.helpText();
        Text.replace(QStringLiteral("<executable_name>"), QStringLiteral("fetchwell"));
        std::fputs(Text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    const QStringList Positional = Parser.positionalArguments();
    if (Positional.size() > 1
        || (Positional.size() == 1 && !SameText(Positional[0].toStdString(), HostTopic))) {
        Fail(QStringLiteral("unexpected argument; see --help"));
        return 2;
    }

    // The settings file first, then the options over it.
    Run.SettingsFile = Parser.isSet(Settings) ? Parser.value(Settings).toStdString()
                                              : ProgramFolder(argv[0]) + "FETCHWELL.INI";
    const TIniFile Ini(Run.SettingsFile);
    auto Setting = [&](const QCommandLineOption& Option, const char* Key, const char* Default) {
        return Parser.isSet(Option) ? Parser.value(Option)
                                    : QString::fromStdString(Ini.ReadString("Service", Key, Default));
    };
    const QString ModeText = Setting(Mode, "Mode", "download").toLower();
    if (ModeText != QLatin1String("download") && ModeText != QLatin1String("record")) {
        Fail(QStringLiteral("the mode must be download or record"));
        return 2;
    }
    Run.Downloading = ModeText == QLatin1String("download");
    Run.RecordFile = Setting(Record, "Record", "-").toStdString();
    Run.Options.ErrorText = Setting(Error, "Error", "").toStdString();
    Run.Options.NoReply = Parser.isSet(NoReply) || Ini.ReadString("Service", "NoReply", "0") == "1";
    bool DelayOk = false;
    Run.DelayMs = Setting(Delay, "Delay", "0").toInt(&DelayOk);
    if (!DelayOk || Run.DelayMs < 0) {
        Fail(QStringLiteral("the delay must be a number of milliseconds"));
        return 2;
    }
    Run.Options.ReplyDelayMs = Setting(ReplyDelay, "ReplyDelay", "0").toInt(&DelayOk);
    if (!DelayOk || Run.Options.ReplyDelayMs < 0) {
        Fail(QStringLiteral("the reply delay must be a number of milliseconds"));
        return 2;
    }
    Run.SpeedLimit = Setting(SpeedLimit, "SpeedLimit", "");
    Run.SpeedLimitGiven = Parser.isSet(SpeedLimit);
    if (!Run.SpeedLimit.isEmpty()
        && !QRegularExpression(QStringLiteral("^[0-9]+[KkMm]?$")).match(Run.SpeedLimit).hasMatch()) {
        Fail(QStringLiteral(
            "the speed limit must be a number of bytes a second, with K or M after it or not"));
        return 2;
    }
    Run.NoWindow = Parser.isSet(Headless) || Ini.ReadString("Service", "Headless", "0") == "1";
    if (Run.Downloading && !Run.NoWindow && !HasDisplay()) {
        Fail(QStringLiteral("no display: running without a window"));
        Run.NoWindow = true;
    }
    Run.ConnectTo = Setting(Connect, "Connect", "");
    Run.SecretFile = Setting(SecretFile, "SecretFile", "");
    Run.LocalDir = Ini.ReadString("Job defaults", "LocalDir", "");
    return std::nullopt;
}

// The downloading mode's parts; declared in this order so that the window goes first
// and aria2 is stopped (and saves its session) before the list goes.
struct TDownloading {
    std::unique_ptr<TTransfers> Transfers;
    std::unique_ptr<THistory> History;
    std::unique_ptr<TEngine> Engine;
    std::unique_ptr<TDownloads> Downloads;
    std::unique_ptr<TMainWindow> Window;
    std::unique_ptr<TNotifier> Notifier;
    TPreferences Prefs;
};

// Without a window, every change of the engine and of a transfer is a line of output.
void PrintChanges(const TDownloading& D, QCoreApplication* App)
{
    QObject::connect(D.Engine.get(), &TEngine::Lost, App, [](const QString& Why, bool Restarting) {
        if (Restarting)
            Print(QStringLiteral("engine\trestarting\t%1").arg(Why));
    });
    QObject::connect(D.Downloads.get(), &TDownloads::Accepted, App,
        [](const QString& Gid, const QString& URL, const QString& Path) {
            Print(QStringLiteral("accepted\t%1\t%2\t%3").arg(Gid, URL, Path));
        });
    QObject::connect(D.Transfers.get(), &TTransfers::StateChanged, App, [](const TTransfer& T) {
        QString Line
            = QStringLiteral("%1\t%2\t%3\t%4").arg(QLatin1String(StateName(T.State)), T.Gid, T.URL, T.Path);
        if (T.State == TTransferState::tsFailed)
            Line += QLatin1Char('\t') + T.Reason;
        Print(Line);
    });
}

void ShowWindow(TDownloading& D, const TRunSettings& Run)
{
    // The desktop file names the window for the shell (Wayland's app id), and the
    // installed icon wins over the one compiled in.
    QGuiApplication::setDesktopFileName(QStringLiteral("net.example.fetchwell"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("net.example.fetchwell"),
        QIcon(QStringLiteral(":/fetchwell/net.example.fetchwell.svg"))));
    D.Window = std::make_unique<TMainWindow>(*D.Downloads);
    D.Window->SetPreferences(Run.SettingsFile, D.Prefs);
    QObject::connect(D.Window.get(), &TMainWindow::PreferencesChanged, D.Notifier.get(),
        [N = D.Notifier.get()](const TPreferences& P) { N->SetEnabled(P.Notify); });
    D.Window->show();
}

// Makes the downloading mode's parts and starts aria2.
void StartDownloading(TDownloading& D, const TRunSettings& Run, TRecordFile& RecordOut, QDBusConnection& Bus,
    QCoreApplication* App)
{
    TEngineSettings E;
    E.Aria2 = QStandardPaths::findExecutable(QStringLiteral("aria2c"));
    if (!Run.ConnectTo.isEmpty())
        E.Connect = QUrl(Run.ConnectTo, QUrl::StrictMode);
    E.SecretFile = Run.SecretFile;
    E.StateDir = StateFolder();
    const std::string LocalDir = DownloadFolder(Run.LocalDir, Run.SettingsFile);
    D.Prefs = ReadPreferences(Run.SettingsFile, LocalDir);
    E.DownloadDir = QString::fromStdString(LocalDir);
    // The option holds for this run; otherwise the preferences.
    E.SpeedLimit = Run.SpeedLimitGiven ? Run.SpeedLimit : QString::fromStdString(D.Prefs.SpeedLimit());
    E.MaxDownloads = D.Prefs.MaxDownloads;
    E.Connections = D.Prefs.Connections;
    D.Transfers = std::make_unique<TTransfers>();
    D.History = std::make_unique<THistory>(E.StateDir + QStringLiteral("/history.jsonl"));
    QString HistoryFault;
    if (!D.History->Load(&HistoryFault))
        Fail(HistoryFault);
    else if (D.History->Skipped() > 0)
        Fail(QStringLiteral("%1 lines of %2 are not entries of a history; they were skipped")
                 .arg(D.History->Skipped())
                 .arg(D.History->File()));
    D.Engine = std::make_unique<TEngine>(E);
    D.Downloads = std::make_unique<TDownloads>(
        *D.Engine, *D.Transfers, LocalDir,
        [&RecordOut](const std::string& Line) { return RecordOut.Write(Line); }, D.History.get());
    QObject::connect(D.Downloads.get(), &TDownloads::HistoryFault, App,
        [](const QString& Fault) { Fail(QStringLiteral("the history is not saved: %1").arg(Fault)); });
    TEngine* En = D.Engine.get();
    QObject::connect(En, &TEngine::StateChanged, App, [En, NoWindow = Run.NoWindow] {
        if (En->State() == TEngine::TState::esFailed) {
            // Said at once, whether or not anyone reads the window.
            Fail(En->Fault());
            if (NoWindow)
                Print(QStringLiteral("engine\tfailed\t%1").arg(En->Fault()));
        } else if (En->State() == TEngine::TState::esReady && NoWindow) {
            Print(QStringLiteral("engine\tready\t%1\t%2").arg(En->Pid()).arg(En->Version()));
        }
    });
    QObject::connect(D.Engine.get(), &TEngine::Status, D.Transfers.get(), &TTransfers::Update);
    D.Notifier = std::make_unique<TNotifier>(Bus);
    D.Notifier->SetEnabled(D.Prefs.Notify);
    QObject::connect(D.Downloads.get(), &TDownloads::Ended, D.Notifier.get(), &TNotifier::Ended);
    if (Run.NoWindow)
        PrintChanges(D, App);
    else
        ShowWindow(D, Run);
    D.Engine->Start();
}

// Offers the service: the object first, the name last, as a client that sees the name
// may call at once. Ends the program with status 1 when it cannot.
void OfferService(QDBusConnection& Bus, TConversation& Conversation, const QString& Path)
{
    const QString BusName = QString::fromStdString(DdeBusName(HostService));
    if (!Bus.registerVirtualObject(Path, &Conversation, QDBusConnection::SingleNode)) {
        Fail(QStringLiteral("cannot register %1").arg(Path));
        QCoreApplication::exit(1);
        return;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> Reply = Bus.interface()->registerService(
        BusName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!Reply.isValid() || Reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        Fail(QStringLiteral("cannot offer %1: another program offers it").arg(BusName));
        QCoreApplication::exit(1);
    }
}

} // namespace
} // namespace lf

int main(int argc, char** argv)
{
    using namespace lf;
    TRunSettings Run;
    if (const std::optional<int> Status = ReadRunSettings(argc, argv, Run))
        return *Status;

    std::unique_ptr<QCoreApplication> App;
    if (Run.Downloading && !Run.NoWindow)
        App = std::make_unique<QApplication>(argc, argv);
    else
        App = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fetchwell"));

    int RecordFd = STDOUT_FILENO;
    if (Run.RecordFile != "-") {
        RecordFd = ::open(Run.RecordFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (RecordFd < 0) {
            Fail(QStringLiteral("cannot open %1").arg(QString::fromStdString(Run.RecordFile)));
            return 1;
        }
    }
    TRecordFile RecordOut(RecordFd);

    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (!Bus.isConnected()) {
        Fail(QStringLiteral("no session bus: %1").arg(Bus.lastError().message()));
        return 1;
    }
    const TBusWatch Watch(Bus);

    TDownloading Downloading;
    if (Run.Downloading)
        StartDownloading(Downloading, Run, RecordOut, Bus, App.get());

    TConversation Conversation(Run.Options, RecordOut, Downloading.Downloads.get());
    const QString Path = QString::fromStdString(DdeObjectPath(HostTopic));
    QTimer::singleShot(Run.DelayMs, App.get(), [&] { OfferService(Bus, Conversation, Path); });
    const int Status = QCoreApplication::exec();
    Bus.unregisterObject(Path);
    return Status;
}

#include "main.moc"
