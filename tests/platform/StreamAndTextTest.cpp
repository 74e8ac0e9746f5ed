// String streams and the byte-string helpers: ASCII-only case folding, byte order.
#include "platform/Classes.h"
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace lf {
namespace {

std::string ReadN(TStream& S, std::size_t N)
{
    std::string R(N, '\0');
    R.resize(S.Read(R.data(), N));
    return R;
}

TEST(StringStream, ReadsUpToTheEndAndThenNothing)
{
    TStringStream S("abcdef");
    EXPECT_EQ(ReadN(S, 4), "abcd");
    EXPECT_EQ(S.Position(), 4);
    EXPECT_EQ(ReadN(S, 10), "ef"); // short read: the data ends
    EXPECT_EQ(ReadN(S, 10), "");
    EXPECT_EQ(S.Position(), 6);
}

TEST(StringStream, RelativeSeekIsClampedToTheData)
{
    struct TCase {
        std::int64_t Start, Offset;
        TSeekOrigin Origin;
        std::int64_t Expected;
    };
    const TCase Cases[] = {
        {4, -2, TSeekOrigin::soCurrent, 2},
        {4, -10, TSeekOrigin::soCurrent, 0},
        {4, 1, TSeekOrigin::soCurrent, 5},
        {4, 100, TSeekOrigin::soCurrent, 6},
        {4, 0, TSeekOrigin::soCurrent, 4},
        {0, -1, TSeekOrigin::soEnd, 5},
        {0, 3, TSeekOrigin::soEnd, 6},
        {4, -3, TSeekOrigin::soBeginning, 0},
        {4, 9, TSeekOrigin::soBeginning, 6},
    };
    for (const TCase& C : Cases) {
        TStringStream S("abcdef");
        S.Seek(C.Start, TSeekOrigin::soBeginning);
        EXPECT_EQ(S.Seek(C.Offset, C.Origin), C.Expected) << "from " << C.Start << " by " << C.Offset;
        EXPECT_EQ(S.Position(), C.Expected);
        EXPECT_EQ(ReadN(S, 10), std::string("abcdef").substr(static_cast<std::size_t>(C.Expected)));
    }
}

TEST(StringStream, EmptyStreamReadsNothing)
{
    TStringStream S;
    EXPECT_EQ(ReadN(S, 5), "");
    EXPECT_EQ(S.Seek(-3, TSeekOrigin::soCurrent), 0);
    EXPECT_EQ(S.Seek(3, TSeekOrigin::soCurrent), 0);
}

TEST(CaseFolding, OnlyAsciiLettersChange)
{
    // Every byte value once: only A-Z and a-z may move.
    std::string All;
    for (int C = 1; C < 256; ++C)
        All += static_cast<char>(C);
    const std::string Lower = LowerCase(All);
    const std::string Upper = UpperCase(All);
    ASSERT_EQ(Lower.size(), All.size());
    ASSERT_EQ(Upper.size(), All.size());
    for (std::size_t I = 0; I < All.size(); ++I) {
        const unsigned char C = static_cast<unsigned char>(All[I]);
        const bool Capital = C >= 'A' && C <= 'Z';
        const bool Small = C >= 'a' && C <= 'z';
        EXPECT_EQ(static_cast<unsigned char>(Lower[I]), Capital ? C + 32 : C) << "byte " << int(C);
        EXPECT_EQ(static_cast<unsigned char>(Upper[I]), Small ? C - 32 : C) << "byte " << int(C);
    }
    std::string InPlace = "HTTP://H\xC4ST/\xD6.GIF";
    LowerCaseInPlace(InPlace);
    EXPECT_EQ(InPlace, "http://h\xC4st/\xD6.gif");
    EXPECT_EQ(LowerCase(std::string("A\0B", 3)), std::string("a\0b", 3));
}

TEST(CaseFolding, SameTextIgnoresAsciiCaseOnly)
{
    EXPECT_TRUE(SameText("HREF", "href"));
    EXPECT_TRUE(SameText("Img", "iMG"));
    EXPECT_TRUE(SameText("", ""));
    EXPECT_FALSE(SameText("HREF", "HREFS"));
    EXPECT_FALSE(SameText("A", "B"));
    // Latin-1 capital and small A with grave differ only above 127: not folded.
    EXPECT_FALSE(SameText("\xC0", "\xE0"));
    // '@' and '`' sit next to the letter ranges; they are not letters.
    EXPECT_FALSE(SameText("@", "`"));
    EXPECT_FALSE(SameText("[", "{"));
}

TEST(CompareStr, UnsignedByteOrderWithPrefixFirst)
{
    struct TCase {
        const char* A;
        const char* B;
        int Expected;
    };
    const TCase Cases[] = {
        {"", "", 0},
        {"abc", "abc", 0},
        {"", "a", -1},
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"A", "a", -1}, // no case folding
        {"z", "\x80", -1}, // bytes above 127 sort after ASCII
        {"\xff", "\x80", 1},
        {"file-2.gif", "file.gif", -1},
        {"file.gif", "file1.gif", -1},
        {"file1.gif", "fileA.gif", -1},
        {"/", "/a/", -1},
    };
    for (const TCase& C : Cases) {
        EXPECT_EQ(CompareStr(C.A, C.B), C.Expected) << C.A << " vs " << C.B;
        EXPECT_EQ(CompareStr(C.B, C.A), -C.Expected) << C.B << " vs " << C.A;
    }
    EXPECT_EQ(CompareStr(std::string("a\0b", 3), std::string("a\0c", 3)), -1);
    EXPECT_EQ(CompareStr(std::string("a", 1), std::string("a\0", 2)), -1);
}

TEST(GroupedDigits, ThousandsSeparatedByCommas)
{
    const struct {
        std::int64_t N;
        const char* Text;
    } Cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {16383781, "16,383,781"}, {-999, "-999"},
        {-1234, "-1,234"}, {INT64_MAX, "9,223,372,036,854,775,807"}};
    for (const auto& C : Cases)
        EXPECT_EQ(GroupedDigits(C.N), C.Text) << C.N;
}

TEST(Exceptions, CarryTheirMessage)
{
    EXPECT_EQ(EStringListError(7).Message(), "List index out of bounds (7)");
    EXPECT_EQ(EStringListError(-1).Message(), "List index out of bounds (-1)");
    EXPECT_EQ(EFOpenError("/x/y.html").Message(), "Cannot open file /x/y.html");
    const Exception& E = EParserError("Line too long on line 3");
    EXPECT_STREQ(E.what(), "Line too long on line 3");
}

} // namespace
} // namespace lf
