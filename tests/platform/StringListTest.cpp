// The string list's text-file rules: how bytes become lines and lines become bytes.
#include "platform/Classes.h"

#include "../support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lf {
namespace {

using Lines = std::vector<std::string>;

Lines LinesOf(const TStringList& L)
{
    Lines R;
    for (std::size_t I = 0; I < L.Count(); ++I)
        R.emplace_back(L[I]);
    return R;
}

Lines LoadedFromStream(const std::string& Bytes)
{
    TStringStream S(Bytes);
    TStringList L;
    L.LoadFromStream(S);
    return LinesOf(L);
}

Lines FromSetText(const std::string& Bytes)
{
    TStringList L;
    L.SetText(Bytes);
    return LinesOf(L);
}

std::string Printable(const std::string& S)
{
    std::string R;
    for (unsigned char C : S) {
        if (C == '\r')
            R += "\\r";
        else if (C == '\n')
            R += "\\n";
        else if (C < 32 || C >= 127)
            R += "\\x" + std::to_string(C);
        else
            R += static_cast<char>(C);
    }
    return R;
}

struct TReadCase {
    std::string Bytes;
    Lines Expected;
};

const std::vector<TReadCase>& ReadCases()
{
    using namespace std::string_literals;
    static const std::vector<TReadCase> Cases = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"last", {"last"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"\n\r", {"", ""}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\r\n\r\n", {"a", ""}},
        {"a\0b\nc"s, {"a"}},
        {"\0abc"s, {}},
        {"a\nb\0\nc"s, {"a", "b"}},
        {"a\r\0\nb"s, {"a"}},
        {"\xe9t\xe9\r\n\x80\xff"s, {"\xe9t\xe9", "\x80\xff"}},
        {" a \t\r\n", {" a \t"}},
    };
    return Cases;
}

TEST(StringListRead, SplitsAtEveryKindOfBreakAndStopsAtNul)
{
    for (const TReadCase& C : ReadCases()) {
        EXPECT_EQ(LoadedFromStream(C.Bytes), C.Expected)
            << "LoadFromStream of \"" << Printable(C.Bytes) << "\"";
        EXPECT_EQ(FromSetText(C.Bytes), C.Expected) << "SetText of \"" << Printable(C.Bytes) << "\"";
    }
}

TEST(StringListRead, FileFollowsTheSameRules)
{
    test::TTempDir Dir;
    for (const TReadCase& C : ReadCases()) {
        const std::string Name = Dir.File("in.txt");
        test::WriteFile(Name, C.Bytes);
        TStringList L;
        L.LoadFromFile(Name);
        EXPECT_EQ(LinesOf(L), C.Expected) << "LoadFromFile of \"" << Printable(C.Bytes) << "\"";
    }
}

TEST(StringListRead, LoadingReplacesThePreviousLines)
{
    TStringList L {"old 1", "old 2", "old 3"};
    TStringStream S("new\n");
    L.LoadFromStream(S);
    EXPECT_EQ(LinesOf(L), Lines {"new"});
}

// The stream is read in large blocks; a CR LF cut in two by a block boundary is still
// one break, and the block edges themselves add no breaks and lose no bytes.
class StringListBlocks : public ::testing::Test {
protected:
    static constexpr std::size_t Block = std::size_t {1} << 20;

    void ExpectBothWays(const std::string& Bytes, const Lines& Expected)
    {
        EXPECT_EQ(LoadedFromStream(Bytes), Expected) << "from a stream";
        test::TTempDir Dir;
        const std::string Name = Dir.File("big.txt");
        test::WriteFile(Name, Bytes);
        TStringList L;
        L.LoadFromFile(Name);
        EXPECT_EQ(LinesOf(L), Expected) << "from a file";
    }
};

TEST_F(StringListBlocks, CrLfAcrossABoundaryIsOneBreak)
{
    const std::string First(Block - 1, 'x');
    ExpectBothWays(First + "\r\nnext", {First, "next"});
}

TEST_F(StringListBlocks, LoneCrAtTheEndOfABlockIsABreak)
{
    const std::string First(Block - 1, 'x');
    ExpectBothWays(First + "\rnext", {First, "next"});
}

TEST_F(StringListBlocks, ExactlyOneBlockWithoutABreak)
{
    const std::string All(Block, 'y');
    ExpectBothWays(All, {All});
}

TEST_F(StringListBlocks, ExactlyOneBlockEndingInCr)
{
    const std::string First(Block - 1, 'y');
    ExpectBothWays(First + "\r", {First});
}

TEST_F(StringListBlocks, LineSpanningABoundaryStaysWhole)
{
    const std::string Head = "head";
    const std::string Long(Block, 'z'); // starts in the first block, ends in the second
    ExpectBothWays(Head + "\n" + Long + "\ntail\n", {Head, Long, "tail"});
}

TEST_F(StringListBlocks, NulInALaterBlockEndsTheText)
{
    using namespace std::string_literals;
    const std::string First(Block + 10, 'q');
    ExpectBothWays(First + "\nkept\0lost\nlost too"s, {First, "kept"});
}

TEST(StringListWrite, EveryLineEndsWithCrLf)
{
    TStringList L {"a", "", "\xe9\x80", "last"};
    const std::string Expected = "a\r\n\r\n\xe9\x80\r\nlast\r\n";
    EXPECT_EQ(L.Text(), Expected);
    TStringStream S;
    L.SaveToStream(S);
    EXPECT_EQ(S.DataString(), Expected);

    EXPECT_EQ(TStringList().Text(), "");
}

TEST(StringListWrite, WrittenTextReadsBackAsTheSameLines)
{
    TStringList L {"one", "", "three\twith tab", std::string(5000, 'w')};
    TStringStream S;
    L.SaveToStream(S);
    S.Seek(0, TSeekOrigin::soBeginning);
    TStringList Back;
    Back.LoadFromStream(S);
    EXPECT_EQ(LinesOf(Back), LinesOf(L));
}

TEST(StringListFile, MissingFileAndDirectoryCannotBeOpened)
{
    test::TTempDir Dir;
    const std::string Missing = Dir.File("no-such-file.html");
    const std::string Folder = Dir.Path().string();
    for (const std::string& Name : {Missing, Folder}) {
        TStringList L {"kept"};
        try {
            L.LoadFromFile(Name);
            ADD_FAILURE() << "no error for " << Name;
        } catch (const EFOpenError& E) {
            EXPECT_EQ(E.Message(), "Cannot open file " + Name);
            EXPECT_STREQ(E.what(), ("Cannot open file " + Name).c_str());
        }
        EXPECT_EQ(LinesOf(L), Lines {"kept"}) << "a failed load leaves the lines";
    }
}

TEST(StringListIndex, OutOfBoundsRaisesWithTheIndex)
{
    TStringList L {"a", "b"};
    EXPECT_EQ(std::string(L.Strings(1)), "b");
    for (std::int64_t Bad : {std::int64_t {2}, std::int64_t {-1}, std::int64_t {100}}) {
        try {
            (void)L.Strings(Bad);
            ADD_FAILURE() << "no error for index " << Bad;
        } catch (const EStringListError& E) {
            EXPECT_EQ(E.Message(), "List index out of bounds (" + std::to_string(Bad) + ")");
        }
    }
    EXPECT_THROW(L.Delete(2), EStringListError);
    EXPECT_THROW(L.Put(-1, "x"), EStringListError);
    EXPECT_THROW(L.Insert(3, "x"), EStringListError);
    L.Insert(2, "c"); // one past the end appends
    EXPECT_EQ(LinesOf(L), (Lines {"a", "b", "c"}));
}

// Copies share their lines until one changes; a change must never show in the other,
// whichever of the two is changed, and however the lines are stored meanwhile.
TEST(StringListCopies, AChangeShowsOnlyInTheListChanged)
{
    TStringList A {"one", "two", "three"};
    const TStringList Snapshot = A;
    TStringList B = A;
    A.Put(0, "ONE");
    A.Delete(1);
    A.Insert(0, "zero");
    A.Add(A[0]); // a line of the list itself
    B.Add("four");
    EXPECT_EQ(LinesOf(A), (Lines {"zero", "ONE", "three", "zero"}));
    EXPECT_EQ(LinesOf(B), (Lines {"one", "two", "three", "four"}));
    EXPECT_EQ(LinesOf(Snapshot), (Lines {"one", "two", "three"}));
    A.Clear();
    EXPECT_EQ(A.Count(), 0u);
    EXPECT_EQ(LinesOf(Snapshot), (Lines {"one", "two", "three"}));
}

TEST(StringListCopies, ManyReplacementsKeepEveryLine)
{
    // Replaced lines leave their bytes behind until the list packs itself again.
    TStringList L;
    for (int I = 0; I < 100; ++I)
        L.Add("line " + std::to_string(I));
    const TStringList Before = L;
    for (int Round = 0; Round < 20; ++Round)
        for (int I = 0; I < 100; ++I) {
            L.Put(I, "line " + std::to_string(I) + std::string(1000, 'x'));
            const std::string_view Long = L[static_cast<std::size_t>(I)];
            L.Put(I, Long.substr(0, Long.find('x'))); // a part of its own line
        }
    EXPECT_EQ(LinesOf(L), LinesOf(Before));
    for (std::size_t I = 0; I < L.Count(); ++I)
        EXPECT_EQ(L[I].data()[L[I].size()], '\0'); // every line is followed by its NUL
}

} // namespace
} // namespace lf
