// A whole file or standard input in one block.
#include "platform/FileBlock.h"
#include "platform/Classes.h"

#include "../support/TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lf {
namespace {

// Bytes that differ from one position to the next, so a misplaced chunk shows.
std::string Pattern(std::size_t Size)
{
    std::string S(Size, '\0');
    for (std::size_t I = 0; I < Size; ++I)
        S[I] = static_cast<char>((I * 131 + I / 4096) & 0xFF);
    return S;
}

TEST(FileBlock, HoldsTheWholeFile)
{
    test::TTempDir Dir;
    // Sizes around the block's own boundaries (huge pages of 2 MiB) and a small one.
    for (const std::size_t Size :
        {std::size_t(1), std::size_t(4097), std::size_t(2) << 20, (std::size_t(5) << 20) + 123}) {
        const std::string Name = Dir.File("f" + std::to_string(Size));
        const std::string Data = Pattern(Size);
        test::WriteFile(Name, Data);
        const TFileBlock Block = TFileBlock::Read(Name);
        EXPECT_EQ(Block.View().size(), Size);
        EXPECT_TRUE(Block.View() == Data) << "size " << Size;
    }
}

TEST(FileBlock, AnEmptyFileIsAnEmptyBlock)
{
    test::TTempDir Dir;
    test::WriteFile(Dir.File("empty"), "");
    EXPECT_TRUE(TFileBlock::Read(Dir.File("empty")).View().empty());
}

TEST(FileBlock, WhatCannotBeReadIsAnOpenError)
{
    test::TTempDir Dir;
    const std::string Names[]
        = {Dir.File("missing.html"), Dir.Path().string(), Dir.File("no/such/dir/x.html")};
    for (const std::string& Name : Names) {
        try {
            TFileBlock::Read(Name);
            ADD_FAILURE() << "no error for " << Name;
        } catch (const EFOpenError& E) {
            EXPECT_EQ(E.Message(), "Cannot open file " + Name);
        }
    }
}

TEST(FileBlock, MovingHandsTheBlockOn)
{
    test::TTempDir Dir;
    test::WriteFile(Dir.File("f"), "contents");
    TFileBlock A = TFileBlock::Read(Dir.File("f"));
    TFileBlock B(std::move(A));
    EXPECT_TRUE(A.View().empty());
    EXPECT_EQ(B.View(), "contents");
    TFileBlock C;
    C = std::move(B);
    EXPECT_EQ(C.View(), "contents");
}

// Discarded bytes are given back; those after them stay as they were.
TEST(FileBlock, DiscardKeepsWhatFollows)
{
    test::TTempDir Dir;
    const std::string Data = Pattern((std::size_t(5) << 20) + 123);
    test::WriteFile(Dir.File("f"), Data);
    TFileBlock Block = TFileBlock::Read(Dir.File("f"));
    for (const std::size_t At :
        {std::size_t(1000), (std::size_t(3) << 20) + 5, std::size_t(100), Data.size() - 1}) {
        Block.Discard(At);
        EXPECT_TRUE(Block.View().substr(At) == std::string_view(Data).substr(At)) << At;
    }
    Block.Discard(Data.size());
    EXPECT_EQ(Block.View().size(), Data.size());
}

// Standard input as a pipe, fed by a thread, read as "-" and as "".
TEST(FileBlock, ReadsStandardInputFromAPipeToItsEnd)
{
    const std::string Data = Pattern((std::size_t(21) << 20) + 7); // more than the first block holds
    for (const std::string Name : {"-", ""}) {
        int Pipe[2];
        ASSERT_EQ(::pipe(Pipe), 0);
        const int SavedStdin = ::dup(0);
        ASSERT_GE(SavedStdin, 0);
        ASSERT_EQ(::dup2(Pipe[0], 0), 0);
        ::close(Pipe[0]);
        std::thread Writer([&Data, Fd = Pipe[1]] {
            std::size_t Done = 0;
            while (Done < Data.size()) {
                const ssize_t N
                    = ::write(Fd, Data.data() + Done, std::min<std::size_t>(Data.size() - Done, 100000));
                if (N <= 0)
                    break;
                Done += static_cast<std::size_t>(N);
            }
            ::close(Fd);
        });
        std::string Got;
        try {
            // The first half given back: the second stays.
            TFileBlock Block = TFileBlock::Read(Name);
            Block.Discard(Data.size() / 2);
            Got = std::string(Data, 0, Data.size() / 2) + std::string(Block.View().substr(Data.size() / 2));
        } catch (...) {
            ADD_FAILURE() << "error reading \"" << Name << '"';
        }
        ::dup2(SavedStdin, 0); // before the join: a writer left blocked then fails with EPIPE
        ::close(SavedStdin);
        Writer.join();
        EXPECT_EQ(Got.size(), Data.size()) << '"' << Name << '"';
        EXPECT_TRUE(Got == Data) << '"' << Name << '"';
    }
}

// Standard input redirected from a file is the file from where its reader stands.
TEST(FileBlock, ReadsStandardInputFromARedirectedFile)
{
    test::TTempDir Dir;
    const std::string Data = Pattern(10000);
    test::WriteFile(Dir.File("in"), Data);
    const int Fd = ::open(Dir.File("in").c_str(), O_RDONLY);
    ASSERT_GE(Fd, 0);
    char Skipped[100];
    ASSERT_EQ(::read(Fd, Skipped, sizeof Skipped), 100);
    const int SavedStdin = ::dup(0);
    ASSERT_EQ(::dup2(Fd, 0), 0);
    ::close(Fd);
    std::string Got;
    try {
        Got = std::string(TFileBlock::Read("-").View());
    } catch (...) {
        ADD_FAILURE() << "error reading standard input";
    }
    ::dup2(SavedStdin, 0);
    ::close(SavedStdin);
    EXPECT_TRUE(Got == Data.substr(100));
}

// Claimed pages: small blocks and large ones, which start on a huge page and fill whole
// ones; every byte asked for is writable, and a move hands the block on.
// A page saved again under the same name while it is read: the block reads zeros where the
// file has no bytes any more, and says the file changed, where the process used to die of
// SIGBUS. Each way the file can change, on a block whose pages are read in as touched and
// on one read in at once.
TEST(FileBlock, AFileChangedWhileMappedIsReportedNotFatal)
{
    const std::string Page(std::size_t(1) << 20, 'x');
    struct TCase {
        const char* What;
        void (*Change)(const std::string& Name);
        bool Populate;
    };
    const TCase Cases[] = {
        {"shortened", [](const std::string& Name) { ASSERT_EQ(::truncate(Name.c_str(), 4096), 0); }, false},
        {"shortened, read in at once",
            [](const std::string& Name) { ASSERT_EQ(::truncate(Name.c_str(), 4096), 0); }, true},
        {"emptied", [](const std::string& Name) { ASSERT_EQ(::truncate(Name.c_str(), 0), 0); }, false},
        {"written in place",
            [](const std::string& Name) {
                const int Fd = ::open(Name.c_str(), O_WRONLY);
                ASSERT_GE(Fd, 0);
                const struct timespec Later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
                ASSERT_EQ(::pwrite(Fd, "y", 1, 100), 1);
                ASSERT_EQ(::futimens(Fd, Later), 0);
                ::close(Fd);
            },
            false},
    };
    for (const TCase& C : Cases) {
        test::TTempDir Dir;
        const std::string Name = Dir.File("page.html");
        test::WriteFile(Name, Page);
        const TFileBlock Block = TFileBlock::Read(Name, C.Populate);
        ASSERT_TRUE(Block.MapsFile()) << C.What;
        EXPECT_NO_THROW(Block.CheckUnchanged()) << C.What;
        C.Change(Name);
        std::size_t Xs = 0;
        for (const char B : Block.View())
            Xs += B == 'x';
        EXPECT_LE(Xs, Page.size()) << C.What;
        try {
            Block.CheckUnchanged();
            ADD_FAILURE() << C.What << ": no error";
        } catch (const EReadError& E) {
            EXPECT_EQ(E.Message(), Name + " changed while it was read") << C.What;
        }
    }
}

// The watch covers the blocks' mappings only: a bus error anywhere else ends the process
// as before.
TEST(FileBlockDeathTest, ABusErrorOutsideTheBlocksStillEndsTheProcess)
{
    test::TTempDir Dir;
    const std::string Name = Dir.File("other.bin");
    test::WriteFile(Name, std::string(std::size_t(1) << 16, 'x'));
    const TFileBlock Watched = TFileBlock::Read(Name, false); // the handler is installed
    EXPECT_EXIT(
        {
            const int Fd = ::open(Name.c_str(), O_RDONLY);
            auto* Map = static_cast<volatile char*>(::mmap(nullptr, 1 << 16, PROT_READ, MAP_PRIVATE, Fd, 0));
            if (::ftruncate(::open(Name.c_str(), O_WRONLY), 0) != 0)
                std::_Exit(0);
            (void)Map[1 << 15];
            std::_Exit(0); // still alive: the test fails
        },
        // Killed by SIGBUS, or under AddressSanitizer, whose handler reports the signal and
        // exits with an error.
        [](int Status) { return !(WIFEXITED(Status) && WEXITSTATUS(Status) == 0); }, "");
}

TEST(PageBlock, ClaimsWritableBlocksOfAtLeastTheSizeAsked)
{
    constexpr std::size_t HugePage = std::size_t(2) << 20;
    for (const std::size_t Size : {std::size_t(1), std::size_t(5000), HugePage, 5 * HugePage + 1}) {
        TPageBlock Block = TPageBlock::Claim(Size);
        ASSERT_NE(Block.Data(), nullptr) << Size;
        EXPECT_GE(Block.Size(), Size);
        if (Size >= HugePage) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(Block.Data()) % HugePage, 0u) << Size;
            EXPECT_EQ(Block.Size() % HugePage, 0u) << Size;
        }
        Block.Data()[Size - 1] = 'z';
        Block.Data()[0] = 'a';
        const TPageBlock Moved = std::move(Block);
        EXPECT_EQ(Block.Data(), nullptr);
        EXPECT_EQ(Moved.Data()[0], 'a');
        EXPECT_EQ(Moved.Data()[Size - 1], Size > 1 ? 'z' : 'a');
    }
}

} // namespace
} // namespace lf
