#include "HostFixture.h"

#include "hostcontract/HostContract.h"
#include "platform/RegistryHive.h"
#include "qtplatform/DdeMan.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <signal.h>
#include <sys/stat.h>

namespace lf::test {

namespace {

QString HostBusName()
{
    return QString::fromStdString(DdeBusName(HostService));
}

} // namespace

bool WaitFor(const std::function<bool()>& Done, int Ms)
{
    QDeadlineTimer Deadline(Ms);
    while (!Done()) {
        if (Deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

std::string FetchwellBin()
{
    return LINKFOLD_FETCHWELL_BIN;
}

TScopedEnv::TScopedEnv(std::string Name, const std::optional<std::string>& Value)
    : FName(std::move(Name))
{
    if (const char* Old = std::getenv(FName.c_str()))
        FOld = Old;
    if (Value)
        ::setenv(FName.c_str(), Value->c_str(), 1);
    else
        ::unsetenv(FName.c_str());
}

TScopedEnv::~TScopedEnv()
{
    if (FOld)
        ::setenv(FName.c_str(), FOld->c_str(), 1);
    else
        ::unsetenv(FName.c_str());
}

TScopedDdeTimeouts::TScopedDdeTimeouts(const TDdeTimeouts& Value)
    : FOld(DdeTimeouts())
{
    SetDdeTimeouts(Value);
}

TScopedDdeTimeouts::~TScopedDdeTimeouts()
{
    SetDdeTimeouts(FOld);
}

THostSetup::THostSetup()
    : FHive(HiveEnvVar, FDir.File("hive.reg"))
{
}

std::string THostSetup::Path(const std::string& Name) const
{
    const std::filesystem::path P = FDir.Path() / Name;
    std::filesystem::create_directories(P.parent_path());
    return P.string();
}

void THostSetup::WriteHive(const std::string& Body)
{
    WriteFile(FDir.File("hive.reg"), "Windows Registry Editor Version 5.00\r\n\r\n" + Body);
}

void THostSetup::RegisterHost(const std::string& ExePath)
{
    std::string Value;
    for (const char C : ExePath) {
        if (C == '\\' || C == '"')
            Value += '\\';
        Value += C;
    }
    WriteHive(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Fetchwell.exe]\r\n"
        "\"Path\"=\""
        + Value + "\"\r\n");
}

std::string THostSetup::WriteProgram(const std::string& Name, const std::string& Text)
{
    const std::string File = Path(Name);
    WriteFile(File, Text);
    ::chmod(File.c_str(), 0755);
    return File;
}

std::string THostSetup::InstallManager(
    const std::string& Name, const std::string& ServiceSettings, const std::optional<std::string>& LocalDir)
{
    const std::string Link = Path(Name);
    std::filesystem::create_symlink(FetchwellBin(), Link);
    std::string Settings = "[Service]\r\n" + ServiceSettings + "\r\n";
    if (LocalDir)
        Settings += "[Job defaults]\r\nLocalDir=" + *LocalDir + "\r\n";
    WriteFile((std::filesystem::path(Link).parent_path() / "FETCHWELL.INI").string(), Settings);
    return Link;
}

bool ServiceOffered()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(HostBusName()).value();
}

bool WaitForService(int Ms)
{
    return WaitFor(ServiceOffered, Ms);
}

void StopServiceOwner()
{
    const QDBusReply<uint> Pid = QDBusConnection::sessionBus().interface()->servicePid(HostBusName());
    if (!Pid.isValid() || Pid.value() == 0)
        return;
    ::kill(static_cast<pid_t>(Pid.value()), SIGTERM);
    if (!WaitFor([] { return !ServiceOffered(); }, 10000)) {
        ::kill(static_cast<pid_t>(Pid.value()), SIGKILL);
        WaitFor([] { return !ServiceOffered(); }, 10000);
    }
}

TFetchwell::TFetchwell(const QStringList& Args)
{
    // Settings of its own only: not the build's, beside the program. It only records.
    FProcess.setProgram(QString::fromStdString(FetchwellBin()));
    FProcess.setArguments(QStringList {QStringLiteral("--mode"), QStringLiteral("record"),
                              QStringLiteral("--record"), QString::fromStdString(FDir.File("record.txt")),
                              QStringLiteral("--settings"), QString::fromStdString(FDir.File("none.ini"))}
        + Args);
    FProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    FProcess.start();
    if (!FProcess.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << FetchwellBin();
        return;
    }
    FOffered = WaitFor([this] { return ServiceOffered() || FProcess.state() != QProcess::Running; }, 20000)
        && ServiceOffered();
    if (!FOffered)
        ADD_FAILURE() << "the reference manager does not offer its service";
}

void StopManager(QProcess& Process)
{
    if (Process.state() != QProcess::NotRunning) {
        Process.terminate();
        if (!Process.waitForFinished(10000))
            Process.kill();
        Process.waitForFinished(10000);
    }
    WaitFor([] { return !ServiceOffered(); }, 10000);
}

TFetchwell::~TFetchwell()
{
    StopManager(FProcess);
}

std::string TFetchwell::Recorded() const
{
    const std::string File = FDir.File("record.txt");
    return std::filesystem::exists(File) ? ReadFile(File) : std::string();
}

QDBusMessage RawRequest(const QByteArray& Item, const QString& Signature)
{
    QDBusMessage Call
        = QDBusMessage::createMethodCall(HostBusName(), QString::fromStdString(DdeObjectPath(HostTopic)),
            QLatin1String(DdeInterface), QLatin1String(DdeRequestMethod));
    if (Signature == QLatin1String("s"))
        Call << QString::fromLatin1(Item);
    else
        Call << Item;
    return QDBusConnection::sessionBus().call(Call, QDBus::Block, 10000);
}

TFakeHost::TFakeHost(TAnswer Answer, const std::vector<std::string>& Topics)
    : FAnswer(std::move(Answer))
    , FBus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("linkfold-fake-host")))
{
    for (const std::string& Topic : Topics) {
        FPaths.push_back(QString::fromStdString(DdeObjectPath(Topic)));
        EXPECT_TRUE(FBus.registerVirtualObject(FPaths.back(), this, QDBusConnection::SingleNode));
    }
    EXPECT_TRUE(FBus.interface()->registerService(HostBusName()).isValid());
}

TFakeHost::~TFakeHost()
{
    FBus.interface()->unregisterService(HostBusName());
    for (const QString& Path : FPaths)
        FBus.unregisterObject(Path);
    QDBusConnection::disconnectFromBus(QStringLiteral("linkfold-fake-host"));
}

QString TFakeHost::introspect(const QString&) const
{
    return QStringLiteral("<interface name=\"%1\"><method name=\"%2\">"
                          "<arg type=\"ay\" direction=\"in\"/><arg type=\"ay\" direction=\"out\"/>"
                          "</method></interface>")
        .arg(QLatin1String(DdeInterface), QLatin1String(DdeRequestMethod));
}

bool TFakeHost::handleMessage(const QDBusMessage& Message, const QDBusConnection&)
{
    if (Message.interface() != QLatin1String(DdeInterface)
        || Message.member() != QLatin1String(DdeRequestMethod))
        return false;
    Items.push_back(Message.arguments().value(0).toByteArray());
    const QDBusMessage Reply = FAnswer(Message);
    // An invalid message stands for no answer at all.
    if (Reply.type() != QDBusMessage::InvalidMessage)
        FBus.send(Reply);
    return true;
}

QDBusMessage BytesReply(const QDBusMessage& Call, const QByteArray& Data)
{
    return Call.createReply(QVariant(Data));
}

} // namespace lf::test
