#include "DdeMan.h"

#include "StartProgram.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <vector>

namespace lf {

namespace {

TDdeTimeouts& Timeouts() noexcept
{
    static TDdeTimeouts T;
    return T;
}

// How often the start wait looks for the service besides hearing of it from the bus,
// in case the program claimed its name before the bus told us of such changes.
constexpr int StartPollInterval = 500;

QString Latin1(const std::string& S)
{
    return QString::fromLatin1(S.data(), static_cast<qsizetype>(S.size()));
}

bool HaveBus()
{
    return QCoreApplication::instance() && QDBusConnection::sessionBus().isConnected();
}

QEventLoop::ProcessEventsFlags WaitFlags(bool UserInput) noexcept
{
    return UserInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
}

// Sends Call and waits for its answer, which the bus gives at the latest when the
// time-out has passed (as an error). An invalid message when there is none.
QDBusMessage Await(const QDBusMessage& Call, int Timeout, QEventLoop::ProcessEventsFlags Flags)
{
    QDBusPendingCallWatcher Watcher(QDBusConnection::sessionBus().asyncCall(Call, Timeout));
    if (!Watcher.isFinished()) {
        QEventLoop Loop;
        QObject::connect(&Watcher, &QDBusPendingCallWatcher::finished, &Loop, &QEventLoop::quit);
        QTimer Backstop;
        Backstop.setSingleShot(true);
        QObject::connect(&Backstop, &QTimer::timeout, &Loop, &QEventLoop::quit);
        Backstop.start(Timeout + 1000);
        Loop.exec(Flags);
    }
    return Watcher.isFinished() ? Watcher.reply() : QDBusMessage();
}

// The first argument of a reply of the given signature, or an invalid QVariant.
QVariant ReplyValue(const QDBusMessage& Reply, const char* Signature)
{
    if (Reply.type() != QDBusMessage::ReplyMessage || Reply.signature() != QLatin1String(Signature))
        return QVariant();
    return Reply.arguments().value(0);
}

// Whether introspection data lists our interface with its method on the object.
bool OffersRequest(const QString& Xml)
{
    QXmlStreamReader Reader(Xml);
    int Depth = 0;
    bool InInterface = false;
    while (!Reader.atEnd()) {
        switch (Reader.readNext()) {
        case QXmlStreamReader::StartElement:
            ++Depth;
            if (Depth == 2 && Reader.name() == QLatin1String("interface"))
                InInterface = Reader.attributes().value(QLatin1String("name")) == QLatin1String(DdeInterface);
            else if (Depth == 3 && InInterface && Reader.name() == QLatin1String("method")
                && Reader.attributes().value(QLatin1String("name")) == QLatin1String(DdeRequestMethod))
                return true;
            break;
        case QXmlStreamReader::EndElement:
            if (Depth == 2)
                InInterface = false;
            --Depth;
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace

TDdeTimeouts DdeTimeouts() noexcept
{
    return Timeouts();
}

void SetDdeTimeouts(const TDdeTimeouts& Value) noexcept
{
    const TDdeTimeouts Standard;
    auto Cut = [](int V, int Max) { return std::clamp(V, 1, Max); };
    Timeouts().Request = Cut(Value.Request, Standard.Request);
    Timeouts().Connect = Cut(Value.Connect, Standard.Connect);
    Timeouts().Start = Cut(Value.Start, Standard.Start);
}

TDdeClientConv::~TDdeClientConv()
{
    CloseLink();
}

bool TDdeClientConv::SetLink(const std::string& Service, const std::string& Topic)
{
    CloseLink();
    FService = Service;
    FTopic = Topic;
    return FConnectMode == TDataMode::ddeAutomatic ? OpenLink() : true;
}

bool TDdeClientConv::Connect()
{
    const std::string BusName = DdeBusName(FService);
    if (BusName.empty())
        return false;
    const int Timeout = Timeouts().Connect;

    QDBusMessage Call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("GetNameOwner"));
    Call << Latin1(BusName);
    const QString Owner = ReplyValue(Await(Call, Timeout, WaitFlags(FUserInputInWaits)), "s").toString();
    if (Owner.isEmpty())
        return false;

    // The conversation is with this one program, which must offer the topic.
    Call = QDBusMessage::createMethodCall(Owner, Latin1(DdeObjectPath(FTopic)),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    if (!OffersRequest(ReplyValue(Await(Call, Timeout, WaitFlags(FUserInputInWaits)), "s").toString()))
        return false;
    FPeer = Owner.toStdString();
    return true;
}

bool TDdeClientConv::WaitForService(const std::string& BusName)
{
    QDBusConnection Bus = QDBusConnection::sessionBus();
    const QString Name = Latin1(BusName);
    // Listen before starting, so that the program cannot come up unheard.
    QDBusServiceWatcher Watcher(Name, Bus, QDBusServiceWatcher::WatchForRegistration);

    std::string Program = FServiceApplication;
    std::vector<std::string> Arguments;
    if (Program.empty()) {
        Program = FService;
        Arguments.push_back(FTopic);
    }
    TStartedProgram Started;
    if (!Started.Start(Program, Arguments))
        return false;

    auto Offered = [&] { return Bus.interface()->isServiceRegistered(Name).value(); };
    if (Offered() || Started.Exited())
        return true;

    QEventLoop Loop;
    QObject::connect(&Watcher, &QDBusServiceWatcher::serviceRegistered, &Loop, &QEventLoop::quit);
    Started.OnExit(&Loop, [&Loop] { Loop.quit(); });
    QTimer Deadline;
    Deadline.setSingleShot(true);
    QObject::connect(&Deadline, &QTimer::timeout, &Loop, &QEventLoop::quit);
    Deadline.start(Timeouts().Start);
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
        if (Offered())
            Loop.quit();
    });
    Poll.start(StartPollInterval);
    Loop.exec(WaitFlags(FUserInputInWaits));
    return true;
}

bool TDdeClientConv::OpenLink()
{
    if (Connected())
        return true;
    if (!HaveBus())
        return false;
    if (Connect())
        return true;
    const std::string BusName = DdeBusName(FService);
    if (BusName.empty() || !WaitForService(BusName))
        return false;
    return Connect();
}

void TDdeClientConv::CloseLink()
{
    FPeer.clear();
}

std::optional<std::string> TDdeClientConv::RequestData(const std::string& Item)
{
    if (!Connected() || Item.size() > DdeMaxItemLength || Item.find('\0') != std::string::npos || !HaveBus())
        return std::nullopt;
    QDBusMessage Call = QDBusMessage::createMethodCall(Latin1(FPeer), Latin1(DdeObjectPath(FTopic)),
        QLatin1String(DdeInterface), QLatin1String(DdeRequestMethod));
    Call << QByteArray(Item.data(), static_cast<qsizetype>(Item.size()));
    const QVariant Value = ReplyValue(Await(Call, Timeouts().Request, WaitFlags(FUserInputInWaits)), "ay");
    if (!Value.isValid())
        return std::nullopt;
    const QByteArray Data = Value.toByteArray();
    const qsizetype End = Data.indexOf('\0');
    return std::string(Data.constData(), static_cast<std::size_t>(End < 0 ? Data.size() : End));
}

} // namespace lf
