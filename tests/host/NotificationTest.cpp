// Notifications on the private bus, received by a small notification server of the
// test's own: what the manager says when a download ends, the actions it offers
// where the server takes them, what those actions open, and silence without a server.
#include "DownloadFixture.h"
#include "HostFixture.h"
#include "Notifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lf {
namespace {

using namespace fetchwell;

// org.freedesktop.Notifications as a desktop offers it, on a bus connection of its
// own; it keeps every notification it is asked to show.
class TNotificationServer : public QDBusVirtualObject {
public:
    struct TNote {
        uint Id;
        QString App, Icon, Summary, Body;
        QStringList Actions;
        QVariantMap Hints;
    };
    explicit TNotificationServer(QStringList Capabilities)
        : FCapabilities(std::move(Capabilities))
        , FBus(QDBusConnection::connectToBus(
              QDBusConnection::SessionBus, QStringLiteral("test-notifications")))
    {
        EXPECT_TRUE(FBus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this));
        EXPECT_TRUE(
            FBus.interface()->registerService(QStringLiteral("org.freedesktop.Notifications")).isValid());
    }
    ~TNotificationServer() override
    {
        FBus.interface()->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        FBus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("test-notifications"));
    }
    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"org.freedesktop.Notifications\">"
                              "<method name=\"GetCapabilities\"><arg type=\"as\" direction=\"out\"/></method>"
                              "<method name=\"Notify\"><arg type=\"s\"/><arg type=\"u\"/><arg type=\"s\"/>"
                              "<arg type=\"s\"/><arg type=\"s\"/><arg type=\"as\"/><arg type=\"a{sv}\"/>"
                              "<arg type=\"i\"/><arg type=\"u\" direction=\"out\"/></method>"
                              "<signal name=\"ActionInvoked\"><arg type=\"u\"/><arg type=\"s\"/></signal>"
                              "</interface>");
    }
    bool handleMessage(const QDBusMessage& M, const QDBusConnection&) override
    {
        if (M.interface() != QLatin1String("org.freedesktop.Notifications"))
            return false;
        if (M.member() == QLatin1String("GetCapabilities")) {
            FBus.send(M.createReply(QVariant(FCapabilities)));
            return true;
        }
        if (M.member() == QLatin1String("Notify") && M.signature() == QLatin1String("susssasa{sv}i")) {
            const QList<QVariant> A = M.arguments();
            const uint Id = 100 + static_cast<uint>(Notes.size());
            Notes.push_back({Id, A[0].toString(), A[2].toString(), A[3].toString(), A[4].toString(),
                A[5].toStringList(), qdbus_cast<QVariantMap>(A[6])});
            FBus.send(M.createReply(QVariant(Id)));
            return true;
        }
        FBus.send(M.createErrorReply(QDBusError::UnknownMethod, M.member()));
        return true;
    }
    // The user clicks an action of a notification.
    void Invoke(uint Id, const QString& Key)
    {
        QDBusMessage Signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        Signal << Id << Key;
        FBus.send(Signal);
    }
    std::vector<TNote> Notes;

private:
    QStringList FCapabilities;
    QDBusConnection FBus;
};

TTransfer Ended(const char* Name, TTransferState State, const char* Reason = "")
{
    TTransfer T;
    T.Gid = QLatin1String(Name);
    T.URL = QStringLiteral("http://h/") + QLatin1String(Name);
    T.Folder = QStringLiteral("/dl/sub");
    T.Path = QStringLiteral("/dl/sub/") + QLatin1String(Name);
    T.Total = 2048;
    T.State = State;
    T.Reason = QLatin1String(Reason);
    return T;
}

TEST(Notifications, ToldWithActionsWhereTheServerTakesThemAndTheyOpenTheFile)
{
    TNotificationServer Server({QStringLiteral("body"), QStringLiteral("actions")});
    TNotifier Notifier(QDBusConnection::sessionBus());
    std::vector<std::string> Opened;
    const auto Old = TNotifier::SetOpenHandler([&](const QString& P) { Opened.push_back(P.toStdString()); });
    Notifier.Ended(Ended("a<b>.zip", TTransferState::tsComplete));
    Notifier.Ended(Ended("b.iso", TTransferState::tsFailed, "Resource not found"));
    Notifier.Ended(Ended("c.bin", TTransferState::tsRemoved));
    ASSERT_TRUE(test::WaitFor([&] { return Server.Notes.size() == 2; }, 10000));
    const auto& Done = Server.Notes[0];
    EXPECT_EQ(Done.App.toStdString(), "Fetchwell");
    EXPECT_EQ(Done.Icon.toStdString(), "net.example.fetchwell");
    EXPECT_EQ(Done.Summary.toStdString(), "Download complete");
    EXPECT_EQ(Done.Body.toStdString(), "a&lt;b&gt;.zip (2.0 KiB)\nin /dl/sub") << "a name is never markup";
    EXPECT_EQ(Done.Actions,
        (QStringList {QStringLiteral("open"), QStringLiteral("Open"), QStringLiteral("open-folder"),
            QStringLiteral("Open folder")}));
    EXPECT_EQ(
        Done.Hints.value(QStringLiteral("desktop-entry")).toString().toStdString(), "net.example.fetchwell");
    const auto& Failed = Server.Notes[1];
    EXPECT_EQ(Failed.Summary.toStdString(), "Download failed");
    EXPECT_EQ(Failed.Body.toStdString(), "b.iso: Resource not found");
    EXPECT_EQ(Failed.Actions, (QStringList {QStringLiteral("open-folder"), QStringLiteral("Open folder")}))
        << "nothing to open but the folder";

    // Signals arrive in order: once the last one is through, so is another program's.
    Server.Invoke(999, QStringLiteral("open"));
    Server.Invoke(Done.Id, QStringLiteral("open"));
    Server.Invoke(Failed.Id, QStringLiteral("open-folder"));
    ASSERT_TRUE(test::WaitFor([&] { return Opened.size() >= 2; }, 10000));
    TNotifier::SetOpenHandler(Old);
    EXPECT_EQ(Opened, (std::vector<std::string> {"/dl/sub/a<b>.zip", "/dl/sub"}));

    // Switched off in the preferences: nothing.
    Notifier.SetEnabled(false);
    Notifier.Ended(Ended("d.bin", TTransferState::tsComplete));
    Notifier.SetEnabled(true);
    Notifier.Ended(Ended("e.bin", TTransferState::tsComplete));
    ASSERT_TRUE(test::WaitFor([&] { return Server.Notes.size() == 3; }, 10000));
    EXPECT_EQ(Server.Notes[2].Body.toStdString(), "e.bin (2.0 KiB)\nin /dl/sub");
}

TEST(Notifications, WithoutActionsPlainAndWithoutAServerNothingAtAll)
{
    std::vector<std::string> Warnings;
    static std::vector<std::string>* Sink = nullptr;
    Sink = &Warnings;
    const QtMessageHandler Before = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& M) { Sink->push_back(M.toStdString()); });
    {
        // No server on the bus: nothing shown, nothing said, and a server that comes
        // later is found.
        TNotifier Notifier(QDBusConnection::sessionBus());
        Notifier.Ended(Ended("lost.bin", TTransferState::tsComplete));
        ASSERT_TRUE(test::WaitFor([&] { return Notifier.Absent(); }, 10000));
        TNotificationServer Plain({QStringLiteral("body")});
        ASSERT_TRUE(test::WaitFor([&] { return !Notifier.Absent(); }, 10000)) << "the new service is seen";
        Notifier.Ended(Ended("seen.bin", TTransferState::tsComplete));
        ASSERT_TRUE(test::WaitFor([&] { return !Plain.Notes.empty(); }, 10000));
        EXPECT_EQ(Plain.Notes.size(), 1u) << "the first went nowhere, even now that a server is there";
        EXPECT_EQ(Plain.Notes[0].Body.toStdString(), "seen.bin (2.0 KiB)\nin /dl/sub");
        EXPECT_TRUE(Plain.Notes[0].Actions.isEmpty()) << "the server takes no actions";
    }
    qInstallMessageHandler(Before);
    EXPECT_EQ(Warnings, std::vector<std::string> {});
}

// The manager itself, headless, tells the server; an action runs the desktop's
// opener (a stand-in on PATH that notes what it was asked to open).
TEST(Notifications, TheManagerTellsTheDesktopAndItsActionsOpen)
{
    test::TTempDir Dir;
    test::TWebServer Web;
    ASSERT_TRUE(Web.Running());
    Web.Put("told.bin", 4096);
    const std::string Bin = Dir.File("bin");
    std::filesystem::create_directories(Bin);
    const std::string Opened = Dir.File("opened.txt");
    test::WriteFile(Bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + Opened + "'\n");
    std::filesystem::permissions(Bin + "/xdg-open", std::filesystem::perms::owner_all);
    TNotificationServer Server({QStringLiteral("actions"), QStringLiteral("body")});
    test::TDownloadManager Manager({Dir.File("home"), Dir.File("dl"), {},
        Bin + ":" + qEnvironmentVariable("PATH").toStdString(), false});
    ASSERT_TRUE(Manager.Offered());
    const auto Answer = test::RawRequest(QByteArray::fromStdString("\"" + Web.URL("told.bin") + "\""));
    EXPECT_TRUE(Answer.arguments().value(0).toByteArray().isEmpty());
    test::RawRequest(QByteArray::fromStdString("\"" + Web.URL("gone.bin") + "\""));
    ASSERT_TRUE(test::WaitFor([&] { return Server.Notes.size() == 2; }, 30000));
    auto Find = [&](const char* Summary) {
        for (const auto& N : Server.Notes)
            if (N.Summary == QLatin1String(Summary))
                return N;
        ADD_FAILURE() << "no notification " << Summary;
        return TNotificationServer::TNote {};
    };
    const auto Done = Find("Download complete");
    EXPECT_EQ(Done.Body.toStdString(), "told.bin (4.0 KiB)\nin " + Dir.File("dl"));
    EXPECT_EQ(Done.Actions.size(), 4);
    const auto Failed = Find("Download failed");
    EXPECT_EQ(Failed.Body.toStdString(), "gone.bin: Resource not found");
    Server.Invoke(Done.Id, QStringLiteral("open"));
    EXPECT_TRUE(test::WaitFor(
        [&] {
            return std::filesystem::exists(Opened)
                && test::ReadFile(Opened) == Dir.File("dl/told.bin") + "\n";
        },
        10000))
        << (std::filesystem::exists(Opened) ? test::ReadFile(Opened) : std::string("nothing opened"));
    EXPECT_EQ(Manager.Errors().find("Notifications"), std::string::npos) << Manager.Errors();
}

} // namespace
} // namespace lf
