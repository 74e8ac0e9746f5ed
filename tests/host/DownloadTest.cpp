// The downloading mode, spoken to as any client would, against a real web server on
// the loopback interface: where files go, that nothing is overwritten, the failures
// the user sees, aria2 missing, and a download that survives the manager's death.
#include "DownloadFixture.h"
#include "HostFixture.h"
#include "Requests.h"

#include <QDBusMessage>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <linux/capability.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lf {
namespace {

using fetchwell::FreeName;
using fetchwell::MakeFolderWithin;
using fetchwell::ResolveLocalName;
using test::FileHash;
using test::TDownloadManager;
using test::TTempDir;
using test::TWebServer;

std::string Answer(const QDBusMessage& Reply)
{
    if (Reply.type() != QDBusMessage::ReplyMessage || Reply.signature() != QLatin1String("ay"))
        return "(no reply of bytes)";
    return Reply.arguments().value(0).toByteArray().toStdString();
}

std::string Send(const std::string& URL, const std::string& LocalName = "")
{
    return Answer(test::RawRequest(QByteArray::fromStdString(
        LocalName.empty() ? "\"" + URL + "\"" : "\"" + URL + "\",\"" + LocalName + "\"")));
}

TEST(LocalNames, StayWhereTheUserPutThem)
{
    struct TCase {
        const char* Name;
        const char* Folder;
        const char* File;
    };
    const TCase Cases[] = {
        {"", "/dl", ""},
        {"a.zip", "/dl", "a.zip"},
        {"sub/deeper/a.zip", "/dl/sub/deeper", "a.zip"},
        {"./a.zip", "/dl", "a.zip"},
        {"/dl/x/a.zip", "/dl/x", "a.zip"},
        {"//dl//a.zip", "/dl", "a.zip"},
        {"/dl/x/", "/dl/x", ""},
        {"/dl", "/dl", ""},
        {"sub/.", "/dl/sub", ""},
        {"na\"me .zip", "/dl", "na\"me .zip"},
        {"...", "/dl", "..."},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const auto R = ResolveLocalName(C.Name, "/dl/");
        ASSERT_TRUE(R.Target) << R.Error;
        EXPECT_EQ(R.Target->Folder, C.Folder);
        EXPECT_EQ(R.Target->Name, C.File);
    }
    for (const char* Climbing : {"../a.zip", "sub/../../a.zip", "/dl/..", "..", "a/.."}) {
        const auto R = ResolveLocalName(Climbing, "/dl");
        EXPECT_FALSE(R.Target) << Climbing;
        EXPECT_EQ(R.Error, "The local file name must not hold a \"..\" part");
    }
    // An absolute name elsewhere is a place the user chose with the dialog's browse
    // button: kept as named, outside the download folder's checks.
    const std::vector<TCase> Elsewhere = {
        {"/tmp/x/a.zip", "/tmp/x", "a.zip"},
        {"/a.zip", "/", "a.zip"},
        {"//tmp//a.zip", "/tmp", "a.zip"},
        {"/tmp/x/", "/tmp/x", ""},
        {"/dlx/a.zip", "/dlx", "a.zip"},
    };
    for (const TCase& C : Elsewhere) {
        const auto R = ResolveLocalName(C.Name, "/dl/");
        ASSERT_TRUE(R.Target) << C.Name;
        EXPECT_FALSE(R.Target->InDownloadFolder) << C.Name;
        EXPECT_EQ(R.Target->Folder, C.Folder);
        EXPECT_EQ(R.Target->Name, C.File);
    }
    EXPECT_TRUE(ResolveLocalName("/dl/x/a.zip", "/dl/").Target->InDownloadFolder);
    const auto TakenUpTo = [](int N) {
        return [N](const std::string& Name) {
            return Name == "a.tar.gz" || Name == "README" || Name == ".profile"
                || (N > 0 && (Name == "a.tar.1.gz" || Name == "README.1"));
        };
    };
    EXPECT_EQ(FreeName("b.zip", TakenUpTo(1)), "b.zip");
    EXPECT_EQ(FreeName("a.tar.gz", TakenUpTo(0)), "a.tar.1.gz");
    EXPECT_EQ(FreeName("a.tar.gz", TakenUpTo(1)), "a.tar.2.gz");
    EXPECT_EQ(FreeName("README", TakenUpTo(1)), "README.2");
    EXPECT_EQ(FreeName(".profile", TakenUpTo(0)), ".profile.1");
    EXPECT_EQ(FreeName("x", [](const std::string&) { return true; }), std::nullopt);
}

// Where the folders really are: a link inside the download folder may lead elsewhere
// in it, never out of it, and nothing is made outside.
TEST(LocalNames, FoldersAreMadeOnlyWhereTheyReallyStayInside)
{
    namespace fs = std::filesystem;
    TTempDir Dir;
    const std::string LocalDir = Dir.File("dl"), Outside = Dir.File("outside");
    fs::create_directories(LocalDir + "/inner");
    fs::create_directories(Outside);
    fs::create_directory_symlink(Outside, LocalDir + "/out");
    fs::create_directory_symlink("inner", LocalDir + "/in");
    fs::create_directory_symlink("..", LocalDir + "/up");
    test::WriteFile(LocalDir + "/a-file", "");
    const auto Make = [&](const std::string& Name) {
        const auto R = ResolveLocalName(Name, LocalDir);
        return R.Target ? MakeFolderWithin(*R.Target, LocalDir) : R.Error;
    };
    EXPECT_EQ(Make("in/new/deeper/a.bin"), "");
    EXPECT_TRUE(fs::is_directory(LocalDir + "/inner/new/deeper"));
    EXPECT_EQ(Make("new/a.bin"), "");
    EXPECT_TRUE(fs::is_directory(LocalDir + "/new"));
    for (const std::string& Name :
        std::vector<std::string> {"out/x/a.bin", "out/a.bin", LocalDir + "/out/x/", "in/../out/a.bin"})
        EXPECT_NE(Make(Name), "") << Name;
    EXPECT_EQ(Make("out/x/a.bin"),
        "The local file name leads out of the download folder through the link " + LocalDir + "/out");
    EXPECT_EQ(Make("up/dl/x/a.bin"),
        "The local file name leads out of the download folder through the link " + LocalDir + "/up");
    EXPECT_EQ(Make("a-file/x/a.bin"), "Cannot create the folder " + LocalDir + "/a-file/x: Not a directory");
    EXPECT_TRUE(fs::is_empty(Outside)) << "nothing made outside";
    EXPECT_FALSE(fs::exists(Dir.File("dl/x"))) << "nor through the link to the parent";
    // A download folder that is not there yet is made.
    EXPECT_EQ(
        MakeFolderWithin(*ResolveLocalName("a/b.bin", Dir.File("later")).Target, Dir.File("later")), "");
    EXPECT_TRUE(fs::is_directory(Dir.File("later/a")));
}

class Downloading : public testing::Test {
protected:
    TDownloadManager::TSetup Setup(QStringList Args = {})
    {
        return {Dir.File("home"), Dir.File("downloads"), std::move(Args), "", false};
    }
    TTempDir Dir;
    TWebServer Server;
};

TEST_F(Downloading, FilesArriveWhereAskedAndNothingIsOverwritten)
{
    ASSERT_TRUE(Server.Running());
    const std::string A = Server.Put("a.bin", 70000);
    const std::string B = Server.Put("dir/b.txt", 1234);
    const std::string Downloads = Dir.File("downloads");
    std::filesystem::create_directories(Downloads);
    test::WriteFile(Downloads + "/keep.bin", "the user's own file");
    // What lies outside the download folder, and a link to each from inside it.
    const std::string Elsewhere = Dir.File("elsewhere");
    std::filesystem::create_directories(Elsewhere);
    test::WriteFile(Elsewhere + "/theirs.bin", "not the manager's");
    std::filesystem::create_directory_symlink(Elsewhere, Downloads + "/link-out");
    std::filesystem::create_symlink(Elsewhere + "/theirs.bin", Downloads + "/theirs.bin");
    TDownloadManager Manager(Setup());
    ASSERT_TRUE(Manager.Offered());

    EXPECT_EQ(Send(Server.URL("a.bin"), "a.bin"), "");
    EXPECT_EQ(Send(Server.URL("a.bin"), "new/a.bin"), "") << "a missing folder is made";
    EXPECT_EQ(Send(Server.URL("dir/b.txt"), Downloads + "/abs/b.txt"), "");
    // A place the user chose with the browse button, outside the download folder.
    const std::string Chosen = Dir.File("chosen/deep");
    EXPECT_EQ(Send(Server.URL("dir/b.txt"), Chosen + "/b.txt"), "");
    EXPECT_EQ(Send(Server.URL("dir/b.txt")), "") << "no local name: the server's name";
    EXPECT_EQ(Send(Server.URL("a.bin"), "keep.bin"), "");
    // Asked twice before aria2 has made the first file: the second gets a name too.
    EXPECT_EQ(Send(Server.URL("a.bin"), "twice.bin"), "");
    EXPECT_EQ(Send(Server.URL("a.bin"), "twice.bin"), "");
    // Refused, with nothing written outside the download folder.
    EXPECT_EQ(Send(Server.URL("a.bin"), "../a.bin"), "The local file name must not hold a \"..\" part");
    EXPECT_EQ(Send(Server.URL("a.bin"), "link-out/deep/a.bin"),
        "The local file name leads out of the download folder through the link " + Downloads + "/link-out");
    EXPECT_EQ(Send(Server.URL("a.bin"), "theirs.bin"), "")
        << "a link in the file's place is not written through";

    for (const char* Name : {"a.bin", "dir/b.txt"})
        EXPECT_FALSE(Manager.WaitForState("complete", Server.URL(Name)).empty()) << Name;
    EXPECT_TRUE(test::WaitFor(
        [&] {
            return std::count_if(Manager.Lines().begin(), Manager.Lines().end(), [](const std::string& L) {
                return L.rfind("complete\t", 0) == 0;
            }) == 9;
        },
        20000));
    const std::string HashA = FileHash(A), HashB = FileHash(B);
    for (const std::string& F : {Downloads + "/a.bin", Downloads + "/new/a.bin", Downloads + "/keep.1.bin",
             Downloads + "/twice.bin", Downloads + "/twice.1.bin", Downloads + "/theirs.1.bin"})
        EXPECT_EQ(FileHash(F), HashA) << F;
    EXPECT_EQ(FileHash(Downloads + "/abs/b.txt"), HashB);
    EXPECT_EQ(FileHash(Chosen + "/b.txt"), HashB);
    EXPECT_EQ(FileHash(Downloads + "/b.txt"), HashB);
    EXPECT_EQ(test::ReadFile(Downloads + "/keep.bin"), "the user's own file");
    EXPECT_EQ(test::ReadFile(Elsewhere + "/theirs.bin"), "not the manager's");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Elsewhere), {}), 1)
        << "nothing new elsewhere";
    EXPECT_FALSE(std::filesystem::exists(Dir.File("a.bin"))) << "nothing next to the manager's folder";
    EXPECT_EQ(Manager.Recorded(),
        Server.URL("a.bin") + "\ta.bin\n" + Server.URL("a.bin") + "\tnew/a.bin\n" + Server.URL("dir/b.txt")
            + "\t" + Downloads + "/abs/b.txt\n" + Server.URL("dir/b.txt") + "\t" + Chosen + "/b.txt\n"
            + Server.URL("dir/b.txt") + "\t\n" + Server.URL("a.bin") + "\tkeep.bin\t" + Downloads
            + "/keep.1.bin\n" + Server.URL("a.bin") + "\ttwice.bin\n" + Server.URL("a.bin") + "\ttwice.bin\t"
            + Downloads + "/twice.1.bin\n" + Server.URL("a.bin") + "\ttheirs.bin\t" + Downloads
            + "/theirs.1.bin\n");
}

// Puts back what a test changed on the machine, however the test ends.
class TCleanup {
public:
    explicit TCleanup(std::function<void()> Undo)
        : FUndo(std::move(Undo))
    {
    }
    ~TCleanup() { FUndo(); }

private:
    std::function<void()> FUndo;
};

// Whether a process like the manager (root without the capabilities that override
// file permissions) is kept out of Folder. A container may not let root drop them.
bool KeptOut(const std::string& Folder)
{
    const pid_t Child = ::fork();
    if (Child == 0) {
        if (::geteuid() == 0) {
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
            ::prctl(PR_CAPBSET_DROP, CAP_FOWNER, 0, 0, 0);
            // The bounding set shapes only what a program started from here gets.
            ::execl("/bin/sh", "sh", "-c", ("exec 2>/dev/null; : > '" + Folder + "/probe'").c_str(), nullptr);
            ::_exit(3);
        }
        ::execl("/bin/sh", "sh", "-c", ("exec 2>/dev/null; : > '" + Folder + "/probe'").c_str(), nullptr);
        ::_exit(3);
    }
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    ::unlink((Folder + "/probe").c_str());
    return WIFEXITED(Status) && WEXITSTATUS(Status) != 0;
}

TEST_F(Downloading, FailuresAreShownWithAria2sReasonAndTheManagerKeepsServing)
{
    ASSERT_TRUE(Server.Running());
    const std::string Big = Server.Put("big.bin", 3 << 20);
    const std::string Good = Server.URL("big.bin");
    const std::string Downloads = Dir.File("downloads");
    const std::string ReadOnly = Downloads + "/read-only";
    std::filesystem::create_directories(ReadOnly);
    ::chmod(ReadOnly.c_str(), 0555);
    test::WriteFile(Downloads + "/a-file", "");
    // A full disk: a filesystem of 1 MB, which only root can mount.
    const std::string Small = Downloads + "/small";
    std::filesystem::create_directories(Small);
    const bool Mounted = ::geteuid() == 0 && ::mount("tmpfs", Small.c_str(), "tmpfs", 0, "size=1m") == 0;
    const TCleanup Undo([&] {
        if (Mounted)
            ::umount2(Small.c_str(), MNT_DETACH);
        ::chmod(ReadOnly.c_str(), 0755);
    });
    TDownloadManager Manager({Dir.File("home"), Downloads, {}, "", /*WithoutOverride*/ ::geteuid() == 0});
    ASSERT_TRUE(Manager.Offered());

    quint16 Closed;
    {
        QTcpServer Probe;
        Probe.listen(QHostAddress::LocalHost, 0);
        Closed = Probe.serverPort();
    }
    const std::string Refused = "http://127.0.0.1:" + std::to_string(Closed) + "/x.bin";
    // The resolver refuses a .onion name itself (RFC 7686): no DNS server is asked.
    const std::string Unknown = "http://no-such-host.onion/x.bin";
    struct TFailure {
        std::string URL, LocalName, Reason;
    };
    std::vector<TFailure> Failures {
        {Server.URL("missing.bin"), "missing.bin", "Resource not found"},
        {Refused, "refused.bin", "Connection refused"},
        {Unknown, "unknown.bin", "no-such-host.onion"},
    };
    const bool ReadOnlyHolds = KeptOut(ReadOnly);
    if (ReadOnlyHolds)
        Failures.push_back({Good, "read-only/big.bin", "Permission denied"});
    else
        std::cerr
            << "[ SKIPPED  ] the folder without write permission: this root cannot give up its override\n";
    if (Mounted)
        Failures.push_back({Server.URL("big.bin?full"), "small/big.bin", "not enough disk space"});
    for (const TFailure& F : Failures)
        EXPECT_EQ(Send(F.URL, F.LocalName), "") << "taken at first: " << F.URL;
    for (const TFailure& F : Failures) {
        const std::string Line = Manager.WaitForState("failed", F.URL);
        EXPECT_NE(Line.find(F.Reason), std::string::npos) << F.URL << ": " << Line;
    }
    if (!Mounted)
        std::cerr << "[ SKIPPED  ] the full disk: mounting a small filesystem needs root\n";

    // Refused at once, with a reason.
    EXPECT_EQ(Send("file:///etc/passwd"), "Unsupported URL scheme \"file\" (only http, https and ftp)");
    EXPECT_EQ(
        Send("javascript:alert(1)"), "Unsupported URL scheme \"javascript\" (only http, https and ftp)");
    EXPECT_EQ(
        Send(Good, "a-file/big.bin").rfind("Cannot create the folder " + Downloads + "/a-file: ", 0), 0u);
    if (ReadOnlyHolds) {
        EXPECT_EQ(
            Send(Good, "read-only/sub/big.bin").rfind("Cannot create the folder " + ReadOnly + "/sub: ", 0),
            0u);
    }

    // Still serving, and still downloading.
    EXPECT_TRUE(Manager.Running());
    EXPECT_EQ(Send(Good, "after.bin"), "");
    EXPECT_FALSE(Manager.WaitForState("complete", Good).empty());
    EXPECT_EQ(FileHash(Downloads + "/after.bin"), FileHash(Big));
}

TEST(DownloadingWithoutAria2, SaysSoAtStartAndAnswersEveryRequestNamingIt)
{
    TTempDir Dir;
    // A PATH without aria2c: an empty folder.
    std::filesystem::create_directories(Dir.File("bin"));
    TDownloadManager Manager({Dir.File("home"), Dir.File("downloads"), {}, Dir.File("bin"), false});
    ASSERT_TRUE(Manager.Offered());
    const std::string Fault = "aria2 is not installed: aria2c was not found on PATH (Debian package aria2)";
    EXPECT_EQ(Manager.WaitForLine("engine\t"), "engine\tfailed\t" + Fault);
    EXPECT_NE(Manager.Errors().find("fetchwell: " + Fault), std::string::npos) << Manager.Errors();
    for (int I = 0; I < 2; ++I)
        EXPECT_EQ(Send("http://127.0.0.1:9/a.bin", "a.bin"), Fault);
    EXPECT_EQ(Send("ftp://127.0.0.1:9/a.bin"), Fault);
    EXPECT_EQ(Manager.Recorded(), "");
    EXPECT_TRUE(Manager.Running());
}

// Where the resumed download began: the offset of the access log's Range request
// for Name, or -1 when there is none.
long long RangeStart(const TWebServer& Server, const std::string& Name)
{
    const std::string Log = Server.Log();
    for (std::size_t At = Log.find("GET /" + Name); At != std::string::npos;
         At = Log.find("GET /" + Name, At + 1)) {
        const std::size_t End = Log.find('\n', At);
        const std::string Line = Log.substr(At, End == std::string::npos ? std::string::npos : End - At);
        const std::size_t Range = Line.find("range=bytes=");
        if (Range != std::string::npos)
            return std::stoll(Line.substr(Range + 12));
    }
    return -1;
}

long long FileSize(const std::string& File)
{
    std::error_code Error;
    const auto Size = std::filesystem::file_size(File, Error);
    return Error ? -1 : static_cast<long long>(Size);
}

// A crash part-way through a transfer, of aria2, of the manager or of both at once,
// costs at most about a second of it: the download goes on with a Range request near
// where it was and ends byte for byte like the original. aria2 alone is started again
// by the manager; otherwise a new manager finds the transfer in the session.
enum class TKill { kEngine, kManager, kBoth };

class Crashing : public Downloading, public testing::WithParamInterface<TKill> { };

TEST_P(Crashing, LosesAtMostAboutASecondOfATransfer)
{
    ASSERT_TRUE(Server.Running());
    constexpr long long Rate = 512 * 1024;
    // Under aria2's limit for preallocation, so the file grows as the data lands.
    constexpr long long Size = 4 << 20;
    const TKill What = GetParam();
    const std::string Name = "crash.bin";
    const std::string Original = Server.Put(Name, Size);
    const std::string URL = Server.URL(Name);
    const std::string File = Dir.File("downloads") + "/" + Name;
    long long AtKill = 0;
    {
        TDownloadManager Manager(Setup({QStringLiteral("--speed-limit"), QStringLiteral("512K")}));
        ASSERT_TRUE(Manager.Offered());
        EXPECT_EQ(Send(URL, Name), "");
        ASSERT_FALSE(Manager.WaitForState("active", URL).empty());
        // Half of it, however long that takes on a busy machine.
        ASSERT_TRUE(test::WaitFor([&] { return FileSize(File) >= Size / 2; }, 60000));
        const long Engine = Manager.EnginePid();
        ASSERT_GT(Engine, 0);
        if (What != TKill::kManager)
            ::kill(static_cast<pid_t>(Engine), SIGKILL);
        if (What != TKill::kEngine)
            ::kill(static_cast<pid_t>(Manager.Pid()), SIGKILL);
        if (What == TKill::kEngine) {
            AtKill = FileSize(File);
            // The manager starts aria2 again; the session brings the transfer back.
            EXPECT_FALSE(Manager.WaitForLine("engine\trestarting\taria2 was stopped by a signal").empty());
            const long Again = Manager.EnginePid(2);
            EXPECT_GT(Again, 0);
            EXPECT_NE(Again, Engine);
            EXPECT_FALSE(Manager.WaitForState("complete", URL, 60000).empty());
            EXPECT_TRUE(Manager.WaitForState("failed", URL, 0).empty());
        } else {
            // The manager's death ends aria2 (with SIGTERM, when it was not killed too,
            // so it may go on for a moment).
            Manager.Kill();
            AtKill = FileSize(File);
        }
    }
    if (What != TKill::kEngine) {
        ASSERT_TRUE(std::filesystem::exists(File + ".aria2")) << "aria2 kept what it had";
        TDownloadManager Again(Setup());
        ASSERT_TRUE(Again.Offered());
        EXPECT_FALSE(Again.WaitForState("complete", URL, 60000).empty()) << "the session brought it back";
    }
    EXPECT_EQ(FileHash(File), FileHash(Original));
    EXPECT_FALSE(std::filesystem::exists(File + ".aria2"));
    // lighttpd writes its log about once a second.
    EXPECT_TRUE(test::WaitFor([&] { return RangeStart(Server, Name) >= 0; }, 10000)) << Server.Log();
    const long long From = RangeStart(Server, Name);
    EXPECT_GE(From, AtKill - 2 * Rate) << "had " << AtKill << " bytes at the kill";
    EXPECT_LE(From, AtKill);
}

INSTANTIATE_TEST_SUITE_P(Kill, Crashing, testing::Values(TKill::kEngine, TKill::kManager, TKill::kBoth),
    [](const testing::TestParamInfo<TKill>& Info) {
        return Info.param == TKill::kEngine ? "Aria2" : Info.param == TKill::kManager ? "Manager" : "Both";
    });

// aria2 is started again at most three times in a minute; when it ends a fourth time
// the engine is shown failed, every request is answered with an error text that
// says so, and what was under way is failed with the reason, never left active.
TEST_F(Downloading, AnEngineThatKeepsEndingIsGivenUp)
{
    ASSERT_TRUE(Server.Running());
    Server.Put("slow.bin", 1 << 20);
    const std::string URL = Server.URL("slow.bin");
    TDownloadManager Manager(Setup({QStringLiteral("--speed-limit"), QStringLiteral("20K")}));
    ASSERT_TRUE(Manager.Offered());
    EXPECT_EQ(Send(URL, "slow.bin"), "");
    ASSERT_FALSE(Manager.WaitForState("active", URL).empty());
    // In the session, so that each new aria2 brings it back.
    const std::string Session = Dir.File("home") + "/state/fetchwell/aria2.session";
    ASSERT_TRUE(test::WaitFor([&] { return test::ReadFile(Session).find(URL) != std::string::npos; }, 20000));
    for (std::size_t Death = 1; Death <= 4; ++Death) {
        SCOPED_TRACE(Death);
        const long Engine = Manager.EnginePid(Death);
        ASSERT_GT(Engine, 0);
        ::kill(static_cast<pid_t>(Engine), SIGKILL);
        if (Death < 4) {
            EXPECT_FALSE(Manager.WaitForNthLine("engine\trestarting\t", Death).empty());
        }
    }
    const std::string Failed = Manager.WaitForLine("engine\tfailed\t");
    EXPECT_NE(Failed.find("aria2 was stopped by a signal, the 4th time within a minute; it is not started "
                          "again until Fetchwell is restarted"),
        std::string::npos)
        << Failed;
    const std::string Fault = Failed.substr(std::string("engine\tfailed\t").size());
    const std::string Lost = Manager.WaitForState("failed", URL);
    EXPECT_NE(Lost.find(Fault), std::string::npos) << Lost;
    EXPECT_EQ(Send(Server.URL("slow.bin"), "again.bin"), "aria2 is not running: " + Fault);
    EXPECT_EQ(Manager.WaitForNthLine("engine\tready\t", 5, 2000), "") << "not started a fifth time";
    EXPECT_EQ(Manager.Recorded(), URL + "\tslow.bin\n");
    EXPECT_TRUE(Manager.Running());
}

} // namespace
} // namespace lf
