// The DDE client conversation on the private session bus: against the reference
// download manager, against a stand-in inside the test, and with programs that the
// conversation starts itself.
#include "HostFixture.h"

#include "host/Global.h"
#include "hostcontract/HostContract.h"
#include "qtplatform/DdeMan.h"

#include <QDBusError>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lf {
namespace {

using namespace std::string_literals;
using test::TFakeHost;
using test::TFetchwell;
using test::THostSetup;

// A conversation with the manager's service and topic, opened only when asked.
struct TManualConv : TDdeClientConv {
    explicit TManualConv(std::string Application = "/nonexistent/fetchwell")
    {
        SetConnectMode(TDataMode::ddeManual);
        SetServiceApplication(std::move(Application));
        EXPECT_TRUE(SetLink(HostService, HostTopic));
        EXPECT_FALSE(Connected());
    }
};

TEST(DdeClientConv, AcceptedRequestIsRecorded)
{
    TFetchwell Manager;
    ASSERT_TRUE(Manager.Offered());
    TManualConv Conv;
    ASSERT_TRUE(Conv.OpenLink());
    EXPECT_EQ(Conv.RequestData(HostItemName("http://www.example.com/a b.zip", "/dl/a b.zip")), "");
    EXPECT_EQ(Conv.RequestData(HostItemName("ftp://ftp.example.com/x", "")), "");
    EXPECT_EQ(Manager.Recorded(), "http://www.example.com/a b.zip\t/dl/a b.zip\nftp://ftp.example.com/x\t\n");
    Conv.CloseLink();
    EXPECT_FALSE(Conv.Connected());
    EXPECT_EQ(Conv.RequestData(HostItemName("http://h/late", "")), std::nullopt);
    EXPECT_EQ(Manager.Recorded().find("late"), std::string::npos);
}

TEST(DdeClientConv, ErrorTextOfTheManager)
{
    TFetchwell Manager({QStringLiteral("--error"), QStringLiteral("Disk full")});
    ASSERT_TRUE(Manager.Offered());
    TDdeClientConv Conv; // automatic mode: SetLink opens it
    ASSERT_TRUE(Conv.SetLink(HostService, HostTopic));
    EXPECT_EQ(Conv.RequestData(HostItemName("http://h/a", "a")), "Disk full");
    EXPECT_EQ(
        Conv.RequestData("\"gopher://h/\""), "Unsupported URL scheme \"gopher\" (only http, https and ftp)");
    EXPECT_EQ(Manager.Recorded(), "");
}

TEST(DdeClientConv, NoReplyWithinTheTimeOutIsNoData)
{
    TFetchwell Manager({QStringLiteral("--no-reply")});
    ASSERT_TRUE(Manager.Offered());
    test::TScopedDdeTimeouts Short({300, 5000, 30000});
    TManualConv Conv;
    ASSERT_TRUE(Conv.OpenLink());
    EXPECT_EQ(Conv.RequestData(HostItemName("http://h/a", "a")), std::nullopt);
    EXPECT_TRUE(Manager.Running());
}

TEST(DdeClientConv, ReplyTextEndsAtItsFirstNul)
{
    struct TCase {
        const char* Name;
        std::function<QDBusMessage(const QDBusMessage&)> Answer;
        std::optional<std::string> Data;
    };
    const TCase Cases[] = {
        {"text", [](const QDBusMessage& C) { return test::BytesReply(C, QByteArray("Busy")); }, "Busy"s},
        {"text and NUL",
            [](const QDBusMessage& C) { return test::BytesReply(C, QByteArray("Busy\0junk", 9)); }, "Busy"s},
        {"NUL first", [](const QDBusMessage& C) { return test::BytesReply(C, QByteArray("\0junk", 5)); },
            ""s},
        {"empty", [](const QDBusMessage& C) { return test::BytesReply(C, QByteArray()); }, ""s},
        {"error reply",
            [](const QDBusMessage& C) {
                return C.createErrorReply(QDBusError::Failed, QStringLiteral("no"));
            },
            std::nullopt},
        {"text of another type", [](const QDBusMessage& C) { return C.createReply(QStringLiteral("Busy")); },
            std::nullopt},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeHost Host(C.Answer);
        TManualConv Conv;
        ASSERT_TRUE(Conv.OpenLink());
        EXPECT_EQ(Conv.RequestData("\"http://h/\""), C.Data);
        ASSERT_EQ(Host.Items.size(), 1u);
        EXPECT_EQ(Host.Items[0], QByteArray("\"http://h/\""));
    }
}

TEST(DdeClientConv, ItemsThatCannotBeCarriedAreNeverSent)
{
    TFakeHost Host([](const QDBusMessage& C) { return test::BytesReply(C, QByteArray()); });
    TManualConv Conv;
    ASSERT_TRUE(Conv.OpenLink());
    EXPECT_EQ(Conv.RequestData("\"http://h/a\0b\""s), std::nullopt);
    const std::string Longest = "\"http://h/" + std::string(DdeMaxItemLength - 11, 'x') + "\"";
    ASSERT_EQ(Longest.size(), DdeMaxItemLength);
    EXPECT_EQ(Conv.RequestData(Longest + "x"), std::nullopt);
    EXPECT_TRUE(Host.Items.empty());
    EXPECT_EQ(Conv.RequestData(Longest), "");
    ASSERT_EQ(Host.Items.size(), 1u);
    EXPECT_EQ(Host.Items[0].size(), static_cast<qsizetype>(DdeMaxItemLength));
}

TEST(DdeClientConv, ServiceWithoutTheTopicDoesNotOpen)
{
    TFakeHost Host([](const QDBusMessage& C) { return test::BytesReply(C, QByteArray()); }, {"WWW_Other"});
    TManualConv Conv; // its program to start is missing
    EXPECT_FALSE(Conv.OpenLink());
    EXPECT_FALSE(Conv.Connected());
    EXPECT_EQ(Conv.RequestData("\"http://h/\""), std::nullopt);
}

TEST(DdeClientConv, StartsTheManagerWhenNoneRuns)
{
    THostSetup Setup;
    const std::string Record = Setup.Path("requests.txt");
    // Blanks in the path: it is taken whole. The manager takes its time to come up.
    const std::string Manager = Setup.InstallManager("Program Files/Fetch well/fetchwell",
        "Mode=record\r\nRecord=" + Record + "\r\nDelay=300", Setup.Path("downloads"));
    Setup.RegisterHost(Manager);
    test::TMessageBoxRecorder Boxes;
    DiscoverHost();
    EXPECT_TRUE(Boxes.Boxes.empty());
    EXPECT_EQ(DownloadDir, Setup.Path("downloads") + "/");
    ASSERT_FALSE(test::ServiceOffered());

    TManualConv Conv(AppToStart(HostExePath));
    const bool Opened = Conv.OpenLink();
    EXPECT_TRUE(Opened);
    if (Opened) {
        EXPECT_EQ(Conv.RequestData(HostItemName("https://h/f", DownloadDir + "f")), "");
    }
    test::StopServiceOwner();
    EXPECT_EQ(test::ReadFile(Record), "https://h/f\t" + DownloadDir + "f\n");
}

TEST(DdeClientConv, StartedProgramThatEndsEndsTheWait)
{
    THostSetup Setup;
    const std::string Args = Setup.Path("args.txt");
    const std::string Program
        = Setup.WriteProgram("a b/not a manager", "#!/bin/sh\necho \"$#:$*\" > '" + Args + "'\n");
    TManualConv Conv(Program);
    QElapsedTimer Clock;
    Clock.start();
    EXPECT_FALSE(Conv.OpenLink());
    // The start waits up to 30 s; the program's end cuts that short.
    EXPECT_LT(Clock.elapsed(), 15000);
    EXPECT_EQ(test::ReadFile(Args), "0:\n");
}

TEST(DdeClientConv, WithoutAnApplicationStartsTheServiceNameWithTheTopic)
{
    THostSetup Setup;
    const std::string Args = Setup.Path("args.txt");
    Setup.WriteProgram("bin/FETCHWELL", "#!/bin/sh\necho \"$#:$*\" > '" + Args + "'\n");
    test::TScopedEnv Path("PATH", Setup.Dir().File("bin") + ":/usr/bin:/bin");
    TManualConv Conv("");
    EXPECT_FALSE(Conv.OpenLink());
    EXPECT_EQ(test::ReadFile(Args), "1:WWW_OpenURL\n");
}

TEST(DdeClientConv, StartGivesUpAfterItsTimeOut)
{
    THostSetup Setup;
    const std::string Program = Setup.WriteProgram("slow", "#!/bin/sh\nexec sleep 3 >/dev/null 2>&1\n");
    test::TScopedDdeTimeouts Short({10000, 5000, 300});
    TManualConv Conv(Program);
    EXPECT_FALSE(Conv.OpenLink());
}

TEST(DdeClientConv, MissingProgramDoesNotOpen)
{
    THostSetup Setup;
    TManualConv Conv(Setup.Dir().File("Fetch well/fetchwell"));
    EXPECT_FALSE(Conv.OpenLink());
}

} // namespace
} // namespace lf
