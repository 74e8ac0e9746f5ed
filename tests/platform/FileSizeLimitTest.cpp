// A save under a file-size limit (as `prlimit --fsize=...` sets one): with the signal
// ignored, as the program does at start-up, the write fails with the usual error and
// leaves neither the temporary file nor a changed target; without it the process dies.
#include "platform/Classes.h"
#include "platform/FileUtils.h"
#include "platform/SysUtils.h"

#include "../support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lf {
namespace {

using test::ReadFile;
using test::TTempDir;
using test::WriteFile;

constexpr rlim_t Limit = 16384;

// What the child reports through its exit status.
enum : int { SavedWhole = 10, RaisedCreateError = 11, RaisedOther = 12 };

// Runs one save of Bytes bytes in a child process under the limit; returns its wait status.
int SaveInChild(const std::string& FileName, std::size_t Bytes, bool IgnoreSignal)
{
    const pid_t Child = fork();
    if (Child == 0) {
        const rlimit L {Limit, Limit};
        if (setrlimit(RLIMIT_FSIZE, &L) != 0)
            _exit(1);
        if (IgnoreSignal)
            IgnoreFileSizeSignal();
        try {
            WriteFileAtomic(FileName, std::string(Bytes, 'x'));
            _exit(SavedWhole);
        } catch (const EFCreateError&) {
            _exit(RaisedCreateError);
        } catch (...) {
            _exit(RaisedOther);
        }
    }
    int Status = 0;
    waitpid(Child, &Status, 0);
    return Status;
}

std::vector<std::string> Names(const TTempDir& Dir)
{
    std::vector<std::string> N;
    for (const auto& E : std::filesystem::directory_iterator(Dir.Path()))
        N.push_back(E.path().filename().string());
    std::sort(N.begin(), N.end());
    return N;
}

TEST(FileSizeLimit, AWritePastTheLimitFailsWithTheErrorAndLeavesNothing)
{
    TTempDir Dir;
    const std::string List = Dir.File("more.lkf");
    WriteFile(List, "http://old/\r\n");

    // The limit is real: without the signal ignored the process is killed by it.
    int Status = SaveInChild(List, 4 * Limit, false);
    ASSERT_TRUE(WIFSIGNALED(Status));
    EXPECT_EQ(WTERMSIG(Status), SIGXFSZ);
    // The killed write leaves its hidden temporary file behind: the fault itself.
    EXPECT_EQ(Names(Dir).size(), 2u);
    for (const std::string& N : Names(Dir))
        if (N != "more.lkf")
            std::filesystem::remove(Dir.Path() / N);

    // Ignored: the error that the error box shows, the old file as it was, no
    // temporary file.
    Status = SaveInChild(List, 4 * Limit, true);
    ASSERT_TRUE(WIFEXITED(Status)) << "killed by signal " << (WIFSIGNALED(Status) ? WTERMSIG(Status) : 0);
    EXPECT_EQ(WEXITSTATUS(Status), RaisedCreateError);
    EXPECT_EQ(Names(Dir), std::vector<std::string> {"more.lkf"});
    EXPECT_EQ(ReadFile(List), "http://old/\r\n");

    // Below the limit the save goes through as ever.
    Status = SaveInChild(List, Limit / 2, true);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), SavedWhole);
    EXPECT_EQ(ReadFile(List).size(), Limit / 2);
}

} // namespace
} // namespace lf
