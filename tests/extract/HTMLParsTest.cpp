// The token scanner: token kinds, line counting, the buffer's line-length limit and
// where it leaves its stream.
#include "extract/HTMLPars.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lf {
namespace {

using namespace std::string_literals;

struct TTok {
    int Kind;
    std::string Text;
    int Line;
    bool operator==(const TTok& O) const { return Kind == O.Kind && Text == O.Text && Line == O.Line; }
};

std::ostream& operator<<(std::ostream& Os, const TTok& T)
{
    return Os << "{" << T.Kind << ", \"" << T.Text << "\", line " << T.Line << "}";
}

TTok Current(const THTMLParser& P)
{
    return {P.Token(), P.TokenString(), P.SourceLine()};
}

// Every token up to and including the end token.
std::vector<TTok> Tokens(const std::string& Text)
{
    TStringStream S(Text);
    THTMLParser P(S);
    std::vector<TTok> R {Current(P)};
    while (P.Token() != toEOF) {
        P.NextToken();
        R.push_back(Current(P));
    }
    return R;
}

TTok W(const std::string& S, int Line = 1)
{
    return {toWord, S, Line};
}
TTok C(char Ch, int Line = 1)
{
    return {static_cast<unsigned char>(Ch), std::string(1, Ch), Line};
}
TTok End(int Line = 1)
{
    return {toEOF, "", Line};
}

// Runs Body and expects it to fail with the given parse-error message.
template <class F> void ExpectParserError(F Body, const std::string& Message)
{
    try {
        Body();
        ADD_FAILURE() << "no EParserError, expected \"" << Message << "\"";
    } catch (const EParserError& E) {
        EXPECT_EQ(E.Message(), Message);
    }
}

TEST(Scanner, EmptyStreamIsAtTheEnd)
{
    TStringStream S("");
    THTMLParser P(S);
    EXPECT_EQ(P.Token(), toEOF);
    EXPECT_EQ(P.TokenString(), "");
    EXPECT_EQ(P.SourceLine(), 1);
}

TEST(Scanner, TokenSequences)
{
    struct TCase {
        std::string Text;
        std::vector<TTok> Expected;
    };
    const std::vector<TCase> Cases = {
        {"A HREF", {W("A"), W("HREF"), End()}},
        {"<IMG SRC=\"pic 1.gif\">",
            {C('<'), W("IMG"), W("SRC"), C('='), C('"'), W("pic"), W("1.gif"), C('"'), C('>'), End()}},
        {"OBJECT CLASSID,CODEBASE", {W("OBJECT"), W("CLASSID"), C(','), W("CODEBASE"), End()}},
        {"http://host/cgi?a=1&b=2",
            {W("http://host/cgi?a"), C('='), W("1"), C('&'), W("b"), C('='), W("2"), End()}},
        // Every word character in one run; the run ends at the first other byte.
        {"-./0123456789:?@AZ_az|x", {W("-./0123456789:?@AZ_az"), C('|'), W("x"), End()}},
        // Single-character tokens stand alone even without blanks between them.
        {"<=>,;&#%+~\"'!$()*[\\]^`{|}",
            {C('<'), C('='), C('>'), C(','), C(';'), C('&'), C('#'), C('%'), C('+'), C('~'), C('"'), C('\''),
                C('!'), C('$'), C('('), C(')'), C('*'), C('['), C('\\'), C(']'), C('^'), C('`'), C('{'),
                C('|'), C('}'), End()}},
        // Bytes 1 to 32 other than LF are blanks and are skipped.
        {"\x01"
         "a\x09\x0b\x0c\r\x1f b\x7f",
            {W("a"), W("b"), C('\x7f'), End()}},
        // A byte of 128 or more splits a word and is a token of its own.
        {"ab\x80"
         "cd\xff",
            {W("ab"), C('\x80'), W("cd"), C('\xff'), End()}},
        {"  \r\n\t ", {End(2)}},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(Tokens(Case.Text), Case.Expected) << "text: " << Case.Text;
}

TEST(Scanner, HighBytesHaveTheirOwnCodeAsKind)
{
    for (int B = 128; B < 256; ++B) {
        TStringStream S("x"s + static_cast<char>(B) + "y");
        THTMLParser P(S);
        EXPECT_EQ(P.NextToken(), B);
        EXPECT_EQ(P.TokenString(), std::string(1, static_cast<char>(B)));
        EXPECT_EQ(P.NextTokenString(), "y");
    }
}

TEST(Scanner, CountsLinesAtLineFeedsOnly)
{
    EXPECT_EQ(Tokens("a\r\nb"), (std::vector<TTok> {W("a", 1), W("b", 2), End(2)}));
    EXPECT_EQ(Tokens("a\rb"), (std::vector<TTok> {W("a", 1), W("b", 1), End(1)}));
    EXPECT_EQ(Tokens("\n\na\n\n\nb\n"), (std::vector<TTok> {W("a", 3), W("b", 6), End(7)}));
}

TEST(Scanner, LinesAreCountedAcrossManyFills)
{
    // About 30 fills of the buffer; no token may be split or lost at a fill boundary.
    std::string Text;
    const int N = 20000;
    for (int I = 0; I < N; ++I)
        Text += "w" + std::to_string(I) + " <\r\n";
    Text += "last";
    const std::vector<TTok> T = Tokens(Text);
    ASSERT_EQ(T.size(), static_cast<std::size_t>(2 * N + 2));
    for (int I = 0; I < N; ++I) {
        ASSERT_EQ(T[2 * I], W("w" + std::to_string(I), I + 1));
        ASSERT_EQ(T[2 * I + 1], C('<', I + 1));
    }
    EXPECT_EQ(T[2 * N], W("last", N + 1));
}

TEST(Scanner, NulEndsTheText)
{
    EXPECT_EQ(Tokens("ab\0cd"s), (std::vector<TTok> {W("ab"), End()}));
    EXPECT_EQ(Tokens("a\nb \0\nc"s), (std::vector<TTok> {W("a"), W("b", 2), End(2)}));
    EXPECT_EQ(Tokens("\0abc"s), (std::vector<TTok> {End()}));
}

TEST(Scanner, KeepsReturningTheEndAtTheEnd)
{
    TStringStream S("x");
    THTMLParser P(S);
    EXPECT_EQ(P.NextToken(), toEOF);
    for (int I = 0; I < 5; ++I) {
        EXPECT_EQ(P.NextToken(), toEOF);
        EXPECT_EQ(P.Token(), toEOF);
        EXPECT_EQ(P.TokenString(), "");
        EXPECT_EQ(P.NextTokenString(), "");
    }
}

TEST(Scanner, LineLengthLimit)
{
    const std::string A4093(4093, 'a'), A4094(4094, 'a'), A4095(4095, 'a'), A4096(4096, 'a');
    // Lines that fit: the word comes out whole.
    EXPECT_EQ(Tokens(A4095), (std::vector<TTok> {W(A4095), End()}));
    EXPECT_EQ(Tokens(A4094 + "\nb"), (std::vector<TTok> {W(A4094), W("b", 2), End(2)}));
    EXPECT_EQ(Tokens(A4093 + "\r\nb"), (std::vector<TTok> {W(A4093), W("b", 2), End(2)}));

    // Lines that do not: the first line fails in the constructor already.
    struct TCase {
        std::string Text;
        std::string Message;
    };
    const std::vector<TCase> Failing = {
        {A4096, "Line too long on line 1"}, {A4095 + "\nb", "Line too long on line 1"},
        {A4094 + "\r\nb", "Line too long on line 1"}, // the CR counts
        {std::string(5000, 'a') + "\n", "Line too long on line 1"},
        {"\n\n" + std::string(5000, ' ') + "x\n", "Line too long on line 3"}, // blanks count too
    };
    for (const TCase& Case : Failing)
        ExpectParserError(
            [&] {
                TStringStream S(Case.Text);
                THTMLParser P(S);
            },
            Case.Message);
}

TEST(Scanner, LaterLongLineFailsInNextToken)
{
    TStringStream S("x\n" + std::string(4095, 'a') + "\nb");
    THTMLParser P(S);
    EXPECT_EQ(Current(P), W("x"));
    ExpectParserError([&] { P.NextToken(); }, "Line too long on line 2");
}

TEST(Scanner, LongLineAfterManyFillsReportsItsLineNumber)
{
    std::string Text;
    for (int I = 0; I < 3000; ++I)
        Text += "<a>\n";
    Text += std::string(4200, 'z') + "\n";
    TStringStream S(Text);
    THTMLParser P(S);
    int Words = 0;
    ExpectParserError(
        [&] {
            while (P.NextToken() != toEOF)
                Words += P.Token() == toWord;
        },
        "Line too long on line 3001");
    EXPECT_EQ(Words, 3000);
}

TEST(Scanner, ErrorAddsTheLineNumber)
{
    TStringStream S("a\n\nb");
    THTMLParser P(S);
    P.NextToken();
    ExpectParserError([&] { P.Error("Unexpected"); }, "Unexpected on line 3");
}

TEST(Scanner, DestructorLeavesStreamAtTheCurrentToken)
{
    {
        TStringStream S("A HREF");
        {
            THTMLParser P(S);
            EXPECT_EQ(P.NextTokenString(), "HREF");
        }
        EXPECT_EQ(S.Position(), 2);
    }
    {
        TStringStream S("   first second");
        {
            THTMLParser P(S);
        }
        EXPECT_EQ(S.Position(), 3);
    }
    {
        // The current token stands in the third fill of the buffer.
        std::string Text;
        for (int I = 0; I < 1000; ++I)
            Text += "word" + std::to_string(I) + "\n";
        const std::string Target = "word777";
        TStringStream S(Text);
        {
            THTMLParser P(S);
            while (P.TokenString() != Target)
                ASSERT_NE(P.NextToken(), toEOF);
        }
        EXPECT_EQ(S.Position(), static_cast<std::int64_t>(Text.find(Target + "\n")));
    }
    {
        TStringStream S("ab ");
        {
            THTMLParser P(S);
            P.NextToken();
            ASSERT_EQ(P.Token(), toEOF);
        }
        EXPECT_EQ(S.Position(), 3);
    }
}

} // namespace
} // namespace lf
