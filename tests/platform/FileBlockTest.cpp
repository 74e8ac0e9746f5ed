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
