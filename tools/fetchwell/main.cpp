// fetchwell: the reference download manager. It offers the service FETCHWELL with
// the topic WWW_OpenURL on the session bus, as docs/host-link.md describes, checks
// each request and records the ones it takes. It downloads nothing itself.
#include "host/HostContract.h"
#include "platform/DdeManBus.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"

#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace lf {
namespace {

constexpr const char* HelpText
    = "Offers the service FETCHWELL with the topic WWW_OpenURL on the D-Bus session bus\n"
      "and answers every request: with empty text when it takes the URL (http, https or\n"
      "ftp), with an error text when it cannot (a malformed request, no URL, another\n"
      "scheme, a request over 65536 bytes). It records each request it takes, in order,\n"
      "one line each: the URL, a TAB and the local file name. It downloads nothing.\n"
      "\n"
      "Settings come from the section [Service] of FETCHWELL.INI in the folder of the\n"
      "program as it was started (keys Record, Error, NoReply=1 and Delay, meaning what\n"
      "the options of the same names mean); options given here come first.\n"
      "TOPIC, when given, must be WWW_OpenURL.\n"
      "\n"
      "It serves until it is stopped by a signal, or ends with status 0 when its bus\n"
      "goes away. Status 1: the service cannot be offered (no session bus, another\n"
      "program offers it) or the record file cannot be opened; 2: wrong arguments.";

struct TOptions {
    std::string RecordFile = "-";
    std::string ErrorText; // answer well-formed requests with this when not empty
    bool NoReply = false;
    int Delay = 0;
};

bool IsControl(char C)
{
    const auto B = static_cast<unsigned char>(C);
    return B < 0x20 || B == 0x7F;
}

// The URL's fault, or nothing when the manager can take it.
std::optional<std::string> URLFault(std::string_view URL)
{
    if (URL.empty())
        return "No URL";
    const std::size_t Colon = URL.find(':');
    const std::string_view Scheme = URL.substr(0, Colon);
    if (Colon == std::string_view::npos || URL.substr(Colon + 1, 2) != "//"
        || !(SameText(Scheme, "http") || SameText(Scheme, "https") || SameText(Scheme, "ftp")))
        return "Unsupported URL scheme (only http, https and ftp)";
    const std::string_view Rest = URL.substr(Colon + 3);
    if (Rest.empty() || Rest.find_first_of("/?#") == 0)
        return "No host in URL";
    return std::nullopt;
}

class TConversation : public QDBusVirtualObject {
public:
    TConversation(const TOptions& Options, int RecordFd)
        : FOptions(Options)
        , FRecordFd(RecordFd)
    {
    }

    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"%1\">"
                              "<method name=\"%2\">"
                              "<arg name=\"item\" type=\"ay\" direction=\"in\"/>"
                              "<arg name=\"reply\" type=\"ay\" direction=\"out\"/>"
                              "</method></interface>")
            .arg(QLatin1String(DdeInterface), QLatin1String(DdeRequestMethod));
    }

    bool handleMessage(const QDBusMessage& Message, const QDBusConnection& Connection) override
    {
        if (Message.type() != QDBusMessage::MethodCallMessage
            || Message.interface() != QLatin1String(DdeInterface)
            || Message.member() != QLatin1String(DdeRequestMethod))
            return false;
        QDBusConnection Bus(Connection);
        if (Message.signature() != QLatin1String("ay")) {
            Bus.send(
                Message.createErrorReply(QDBusError::InvalidSignature, QStringLiteral("Request takes ay")));
            return true;
        }
        if (FOptions.NoReply)
            return true;
        const QByteArray Item = Message.arguments().value(0).toByteArray();
        const std::string Answer
            = Take(std::string_view(Item.constData(), static_cast<std::size_t>(Item.size())));
        Bus.send(
            Message.createReply(QVariant(QByteArray(Answer.data(), static_cast<qsizetype>(Answer.size())))));
        return true;
    }

private:
    // The reply to an item: empty when the request is taken (and recorded).
    std::string Take(std::string_view Item)
    {
        if (Item.size() > DdeMaxItemLength)
            return "Request too long";
        const std::optional<THostRequest> Request = ParseHostItem(Item);
        // A control character would break the record's lines.
        if (!Request || std::any_of(Item.begin(), Item.end(), IsControl))
            return "Malformed request";
        if (const std::optional<std::string> Fault = URLFault(Request->URL))
            return *Fault;
        if (!FOptions.ErrorText.empty())
            return FOptions.ErrorText;
        const std::string Line = Request->URL + '\t' + Request->LocalName + '\n';
        if (!WriteAll(Line))
            return "Cannot record the request";
        return std::string();
    }

    bool WriteAll(std::string_view Data)
    {
        while (!Data.empty()) {
            const ssize_t N = ::write(FRecordFd, Data.data(), Data.size());
            if (N < 0 && errno == EINTR)
                continue;
            if (N <= 0)
                return false;
            Data.remove_prefix(static_cast<std::size_t>(N));
        }
        return true;
    }

    TOptions FOptions;
    int FRecordFd;
};

// Ends the program when its bus goes away: a manager on a bus that is gone serves
// nobody, and would otherwise outlive a session started for one run.
class TBusWatch : public QObject {
    Q_OBJECT
public:
    explicit TBusWatch(QDBusConnection& Bus)
    {
        Bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
            QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
            SLOT(Disconnected()));
    }
public slots:
    void Disconnected() { QCoreApplication::exit(0); }
};

// The folder of the program as it was started, which is where its settings live
// (a link to the program in another folder has its own settings); it ends in "/".
QString ProgramFolder(const char* Argv0)
{
    const std::string_view Name = Argv0 ? Argv0 : "";
    if (Name.find('/') == std::string_view::npos)
        return QCoreApplication::applicationDirPath() + QLatin1Char('/');
    return QString::fromLocal8Bit(ExtractFilePath(Name).c_str());
}

void Fail(const QString& Text)
{
    std::fprintf(stderr, "fetchwell: %s\n", Text.toLocal8Bit().constData());
}

} // namespace
} // namespace lf

int main(int argc, char** argv)
{
    using namespace lf;
    QCoreApplication App(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fetchwell"));

    QCommandLineParser Parser;
    Parser.setApplicationDescription(QString::fromLatin1(HelpText));
    const QCommandLineOption Record(QStringLiteral("record"),
        QStringLiteral("Append the requests taken to <file> (\"-\": standard output, the default)."),
        QStringLiteral("file"));
    const QCommandLineOption Error(QStringLiteral("error"),
        QStringLiteral("Answer every well-formed request with <text>, taking none."), QStringLiteral("text"));
    const QCommandLineOption NoReply(QStringLiteral("no-reply"), QStringLiteral("Never answer a request."));
    const QCommandLineOption Delay(QStringLiteral("delay"),
        QStringLiteral("Wait <ms> milliseconds before offering the service."), QStringLiteral("ms"));
    const QCommandLineOption Settings(QStringLiteral("settings"),
        QStringLiteral("Read the settings from <file> instead of FETCHWELL.INI beside the program."),
        QStringLiteral("file"));
    const QCommandLineOption Help(
        QStringList {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this text."));
    Parser.addOptions({Record, Error, NoReply, Delay, Settings, Help});
    Parser.addPositionalArgument(QStringLiteral("TOPIC"),
        QStringLiteral("WWW_OpenURL, as a DDE client passes it."), QStringLiteral("[TOPIC]"));

    if (!Parser.parse(QCoreApplication::arguments())) {
        Fail(Parser.errorText());
        return 2;
    }
    if (Parser.isSet(Help)) {
        std::fputs(Parser.helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    const QStringList Positional = Parser.positionalArguments();
    if (Positional.size() > 1
        || (Positional.size() == 1 && !SameText(Positional[0].toStdString(), HostTopic))) {
        Fail(QStringLiteral("unexpected argument; see --help"));
        return 2;
    }

    // The settings file first, then the options over it.
    const std::string SettingsFile = Parser.isSet(Settings)
        ? Parser.value(Settings).toStdString()
        : (ProgramFolder(argv[0]) + QStringLiteral("FETCHWELL.INI")).toStdString();
    const TIniFile Ini(SettingsFile);
    TOptions Options;
    Options.RecordFile = Ini.ReadString("Service", "Record", Options.RecordFile);
    Options.ErrorText = Ini.ReadString("Service", "Error", "");
    Options.NoReply = Ini.ReadString("Service", "NoReply", "0") == "1";
    QString DelayText = QString::fromStdString(Ini.ReadString("Service", "Delay", "0"));
    if (Parser.isSet(Record))
        Options.RecordFile = Parser.value(Record).toStdString();
    if (Parser.isSet(Error))
        Options.ErrorText = Parser.value(Error).toStdString();
    if (Parser.isSet(NoReply))
        Options.NoReply = true;
    if (Parser.isSet(Delay))
        DelayText = Parser.value(Delay);
    bool DelayOk = false;
    Options.Delay = DelayText.toInt(&DelayOk);
    if (!DelayOk || Options.Delay < 0) {
        Fail(QStringLiteral("the delay must be a number of milliseconds"));
        return 2;
    }

    int RecordFd = STDOUT_FILENO;
    if (Options.RecordFile != "-") {
        RecordFd = ::open(Options.RecordFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (RecordFd < 0) {
            Fail(QStringLiteral("cannot open %1").arg(QString::fromStdString(Options.RecordFile)));
            return 1;
        }
    }

    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (!Bus.isConnected()) {
        Fail(QStringLiteral("no session bus: %1").arg(Bus.lastError().message()));
        return 1;
    }
    const TBusWatch Watch(Bus);
    TConversation Conversation(Options, RecordFd);
    const QString BusName = QString::fromStdString(DdeBusName(HostService));
    const QString Path = QString::fromStdString(DdeObjectPath(HostTopic));

    // The object first, the name last: a client that sees the name may call at once.
    auto Offer = [&] {
        if (!Bus.registerVirtualObject(Path, &Conversation, QDBusConnection::SingleNode)) {
            Fail(QStringLiteral("cannot register %1").arg(Path));
            QCoreApplication::exit(1);
            return;
        }
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> Reply
            = Bus.interface()->registerService(BusName, QDBusConnectionInterface::DontQueueService,
                QDBusConnectionInterface::DontAllowReplacement);
        if (!Reply.isValid() || Reply.value() != QDBusConnectionInterface::ServiceRegistered) {
            Fail(QStringLiteral("cannot offer %1: another program offers it").arg(BusName));
            QCoreApplication::exit(1);
        }
    };
    QTimer::singleShot(Options.Delay, &App, Offer);
    return App.exec();
}

#include "main.moc"
