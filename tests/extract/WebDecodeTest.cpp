// Bytes of a page to text as a browser decodes them: which encoding wins, how each decodes,
// and the newline rule.
#include "extract/WebDecode.h"
#include "../support/TestFiles.h"
#include "platform/FileBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace lf {
namespace {

using namespace std::string_literals;

// Bytes shown as C escapes, so that a failure says which bytes differ.
std::string Escaped(std::string_view S)
{
    std::string R;
    for (const unsigned char C : S) {
        if (C >= 0x20 && C < 0x7F && C != '\\') {
            R += static_cast<char>(C);
        } else {
            char Buf[8];
            std::snprintf(Buf, sizeof Buf, "\\x%02X", C);
            R += Buf;
        }
    }
    return R;
}

TEST(WebDecode, LabelsAreLookedUpWithoutCaseOrSurroundingWhiteSpace)
{
    const std::pair<std::string, std::string> Cases[] = {
        {"utf-8", "UTF-8"},
        {"UTF8", "UTF-8"},
        {" \t\n\f\rUnicode-1-1-UTF-8 \r", "UTF-8"},
        {"latin1", "windows-1252"},
        {"ISO-8859-1", "windows-1252"},
        {"us-ascii", "windows-1252"},
        {"ascii", "windows-1252"},
        {"iso88592", "ISO-8859-2"},
        {"x-sjis", "Shift_JIS"},
        {"Windows-31J", "Shift_JIS"},
        {"koi8", "KOI8-R"},
        {"gb2312", "GBK"},
        {"utf-16", "UTF-16LE"},
        {"UnicodeFFFE", "UTF-16BE"},
        {"x-user-defined", "x-user-defined"},
        {"iso-2022-kr", "replacement"},
        {"", ""},
        {"utf 8", ""},
        {"utf-8;", ""},
        {"\xC2\xA0utf-8", ""}, // only ASCII white space is stripped
        {"bogus", ""},
        {"replacement", "replacement"},
    };
    for (const auto& [Label, Expected] : Cases)
        EXPECT_EQ(EncodingForLabel(Label), Expected) << "label \"" << Escaped(Label) << '"';
}

TEST(WebDecode, PrescanFindsTheDeclarationAsBrowsersDo)
{
    const std::string Pad(1100, ' ');
    const std::pair<std::string, std::string> Cases[] = {
        {"<meta charset=koi8-r>", "KOI8-R"},
        {"<META CHARSET=\"KOI8-R\">", "KOI8-R"},
        {"<meta charset = ' koi8-r '>", "KOI8-R"},
        {"<meta/charset=koi8-r>", "KOI8-R"},
        {"<meta\ncharset=koi8-r />", "KOI8-R"},
        {"<meta charset=koi8-r/>", ""}, // an unquoted value takes the slash
        {"<html><head><title>t</title><meta charset=windows-1251></head>", "windows-1251"},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-2\">", "ISO-8859-2"},
        {"<meta content='text/html;charset=\"iso-8859-2\"' http-equiv=content-type>", "ISO-8859-2"},
        {"<meta http-equiv=content-type content=\"text/html; charset = 'koi8-r'; x\">", "KOI8-R"},
        {"<meta http-equiv=content-type content=\"charsetx; xcharset=koi8-r\">", "KOI8-R"},
        // a content charset needs the pragma; the charset attribute does not, and wins
        {"<meta content=\"text/html; charset=koi8-r\">", ""},
        {"<meta http-equiv=refresh content=\"text/html; charset=koi8-r\">", ""},
        {"<meta http-equiv=content-type content=\"text/html; charset=koi8-r\" charset=iso-8859-2>",
            "ISO-8859-2"},
        {"<meta charset=iso-8859-2 http-equiv=content-type content=\"text/html; charset=koi8-r\">",
            "ISO-8859-2"},
        // the first of repeated attributes counts
        {"<meta charset=koi8-r charset=iso-8859-2>", "KOI8-R"},
        {"<meta charset=bogus charset=koi8-r><meta charset=iso-8859-2>", "ISO-8859-2"},
        // comments, other markup and attribute values hide declarations
        {"<!-- <meta charset=koi8-r> --><meta charset=iso-8859-2>", "ISO-8859-2"},
        {"<!--><meta charset=koi8-r>", "KOI8-R"},
        {"<!---><meta charset=koi8-r>", "KOI8-R"},
        {"<!-- a -- b <meta charset=iso-8859-2> --><meta charset=koi8-r>", "KOI8-R"},
        {"<a title=\"<meta charset=koi8-r>\"><meta charset=iso-8859-2>", "ISO-8859-2"},
        {"<a title=<meta charset=koi8-r>", ""}, // "<meta" is a value, "charset" another attribute of a
        {"<!DOCTYPE html <meta charset=koi8-r>><meta charset=iso-8859-2>", "ISO-8859-2"},
        {"<?php echo 1 ?><meta charset=koi8-r>", "KOI8-R"},
        {"</p title=x><meta charset=koi8-r>", "KOI8-R"},
        {"<metadata charset=koi8-r>", ""},
        {"<meta>charset=koi8-r", ""},
        // what a declaration may name
        {"<meta charset=utf-16le>", "UTF-8"},
        {"<meta charset=utf-16>", "UTF-8"},
        {"<meta charset=x-user-defined>", "windows-1252"},
        {"<meta charset=iso-2022-kr>", "replacement"},
        {"<meta charset=latin1>", "windows-1252"},
        // only the first 1024 bytes, and a tag cut off there, count
        {Pad + "<meta charset=koi8-r>", ""},
        {std::string(1010, ' ') + "<meta charset=koi8-r>" + std::string(100, ' '), ""},
        {std::string(990, ' ') + "<meta charset=koi8-r>", "KOI8-R"},
        {"<!-- never closed <meta charset=koi8-r>", ""},
        // an XML declaration
        {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><p>", "windows-1251"},
        {"<?xml version='1.0' encoding = 'utf-16'?>", "UTF-8"},
        {"<?xml version=\"1.0\"?><meta charset=koi8-r>", "KOI8-R"},
        {"<?xml encoding=\"koi8 r\"?>", ""},
        {"<\0?\0x\0m\0l\0"s, "UTF-16LE"},
        {"\0<\0?\0x\0m\0l"s, "UTF-16BE"},
        {"", ""},
        {"<p>plain", ""},
    };
    for (const auto& [Bytes, Expected] : Cases)
        EXPECT_EQ(PrescanEncoding(Bytes), Expected) << "document \"" << Escaped(Bytes.substr(0, 120)) << '"';
}

struct TDecodeCase {
    std::string Bytes;
    std::string Transport;
    std::string Encoding;
    std::string Text;
};

void ExpectDecodes(const TDecodeCase& C)
{
    const TDecodedText R = DecodeHTML(C.Bytes, C.Transport);
    EXPECT_EQ(R.Encoding, C.Encoding)
        << "document \"" << Escaped(C.Bytes) << "\", transport \"" << C.Transport << '"';
    EXPECT_EQ(Escaped(R.Text), Escaped(C.Text))
        << "document \"" << Escaped(C.Bytes) << "\", transport \"" << C.Transport << '"';
}

TEST(WebDecode, TheMarkBeatsTheTransportWhichBeatsTheDocument)
{
    const TDecodeCase Cases[] = {
        {"\xEF\xBB\xBFx\xC3\xA9", "", "UTF-8", "x\xC3\xA9"},
        {"\xEF\xBB\xBF<meta charset=koi8-r>\xF0", "koi8-r", "UTF-8", "<meta charset=koi8-r>\xEF\xBF\xBD"},
        {"\xFF\xFEx\0\xE9\0"s, "utf-8", "UTF-16LE", "x\xC3\xA9"},
        {"\xFE\xFF\0x\0\xE9"s, "", "UTF-16BE", "x\xC3\xA9"},
        {"\xEF\xBB\xBF", "", "UTF-8", ""},
        {"<meta charset=iso-8859-2>\xF0", "KOI8-R", "KOI8-R", "<meta charset=iso-8859-2>\xD0\x9F"},
        {"<meta charset=iso-8859-2>\xA3", " Latin1 ", "windows-1252", "<meta charset=iso-8859-2>\xC2\xA3"},
        // a transport label that names nothing is passed over
        {"<meta charset=iso-8859-2>\xA3", "bogus", "ISO-8859-2", "<meta charset=iso-8859-2>\xC5\x81"},
        // from the transport, UTF-16 and x-user-defined are what they say
        {"x\0"s, "utf-16le", "UTF-16LE", "x"},
        {"a\x80\xFF", "x-user-defined", "x-user-defined", "a\xEF\x9E\x80\xEF\x9F\xBF"},
        // from the document, they are not
        {"<meta charset=utf-16be>\xC3\xA9", "", "UTF-8", "<meta charset=utf-16be>\xC3\xA9"},
        {"<meta charset=x-user-defined>\x80", "", "windows-1252",
            "<meta charset=x-user-defined>\xE2\x82\xAC"},
        // with nothing declared: UTF-8 when all of it is, else windows-1252
        {"caf\xC3\xA9", "", "UTF-8", "caf\xC3\xA9"},
        {"caf\xE9", "", "windows-1252", "caf\xC3\xA9"},
        {"\xC3\xA9 and then caf\xE9", "", "windows-1252", "\xC3\x83\xC2\xA9 and then caf\xC3\xA9"},
        {"plain", "", "UTF-8", "plain"},
        {"", "", "UTF-8", ""},
        // a declared UTF-8 with bad bytes stays UTF-8
        {"<meta charset=utf-8>caf\xE9", "", "UTF-8", "<meta charset=utf-8>caf\xEF\xBF\xBD"},
        {"<meta charset=iso-2022-kr><a href=x>", "", "replacement", "\xEF\xBF\xBD"},
    };
    for (const TDecodeCase& C : Cases)
        ExpectDecodes(C);
}

TEST(WebDecode, Windows1252MapsItsUpperHalfByItsOwnTable)
{
    const TDecodeCase Cases[] = {
        {"\x80", "windows-1252", "windows-1252", "\xE2\x82\xAC"}, // euro sign
        {"\x81\x8D\x8F\x90\x9D", "windows-1252", "windows-1252", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"\x82\x85\x8A\x8C", "windows-1252", "windows-1252", "\xE2\x80\x9A\xE2\x80\xA6\xC5\xA0\xC5\x92"},
        {"\x91\x92\x93\x94\x96\x97", "windows-1252", "windows-1252",
            "\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\x93\xE2\x80\x94"},
        {"\x99\x9C\x9E\x9F", "windows-1252", "windows-1252", "\xE2\x84\xA2\xC5\x93\xC5\xBE\xC5\xB8"},
        {"\xA0\xE9\xFF", "windows-1252", "windows-1252", "\xC2\xA0\xC3\xA9\xC3\xBF"},
        {"\x80", "iso-8859-1", "windows-1252", "\xE2\x82\xAC"},
        {"\x80", "us-ascii", "windows-1252", "\xE2\x82\xAC"},
    };
    for (const TDecodeCase& C : Cases)
        ExpectDecodes(C);
}

TEST(WebDecode, OtherEncodingsDecodeByTheirOwnDecoders)
{
    const TDecodeCase Cases[] = {
        {"<meta charset=\"koi8-r\">\xF0\xD2\xC9\xD7\xC5\xD4", "", "KOI8-R",
            "<meta charset=\"koi8-r\">\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"<meta http-equiv=Content-Type content=\"text/html; charset=Shift_JIS\">\x93\xFA\x96\x7B", "",
            "Shift_JIS",
            "<meta http-equiv=Content-Type content=\"text/html; "
            "charset=Shift_JIS\">\xE6\x97\xA5\xE6\x9C\xAC"},
        {"\xA3\xB1 a", "iso-8859-2", "ISO-8859-2", "\xC5\x81\xC4\x85 a"},
        {"\xA4\xAA", "iso-8859-16", "ISO-8859-16", "\xE2\x82\xAC\xC8\x98"},
        {"\xC8\xE2", "windows-1251", "windows-1251", "\xD0\x98\xD0\xB2"},
        {"\xB0\xA1", "euc-kr", "EUC-KR", "\xEA\xB0\x80"}, {"\xA4\xA2", "gb2312", "GBK", "\xE3\x81\x82"},
        // a byte that does not decode becomes U+FFFD, and decoding goes on
        {"\xFD\x41", "shift_jis", "Shift_JIS", "\xEF\xBF\xBD\x41"},
        {"\xB0 x", "euc-kr", "EUC-KR", "\xEF\xBF\xBD x"}, // an ASCII byte after a lead byte is kept
    };
    for (const TDecodeCase& C : Cases)
        ExpectDecodes(C);
}

TEST(WebDecode, IllFormedUTF8BecomesOneReplacementPerMaximalSubpart)
{
    const std::string R = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> Cases[] = {
        {"\x80", R},
        {"a\xBF"
         "b",
            "a" + R + "b"},
        {"\xC3", R},
        {"\xC3"
         "a",
            R + "a"},
        {"\xE2\x82", R},
        {"\xE2\x82"
         "a",
            R + "a"},
        {"\xF0\x9F\x98"
         "a",
            R + "a"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xC0\xAF", R + R}, // overlong lead bytes never start a sequence
        {"\xE0\x80\xAF", R + R + R}, // E0 needs A0..BF next
        {"\xED\xA0\x80", R + R + R}, // a surrogate
        {"\xED\x9F\xBF", "\xED\x9F\xBF"}, // the last code point before them
        {"\xF4\x90\x80\x80", R + R + R + R}, // above U+10FFFF
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"}, {"\xF0\x80", R + R}, {"\xF5\xFF\xFE", R + R + R},
        {"\xE2\x82\xC3\xA9", R + "\xC3\xA9"}, // the byte that breaks a sequence starts the next
    };
    for (const auto& [Body, Expected] : Cases)
        ExpectDecodes({"\xEF\xBB\xBF" + Body, "", "UTF-8", Expected});
}

TEST(WebDecode, UTF16PairsSurrogatesAndReplacesWhatIsLeftOver)
{
    const std::string R = "\xEF\xBF\xBD";
    const TDecodeCase Cases[] = {
        {"\x3D\xD8\x00\xDE"s, "utf-16le", "UTF-16LE", "\xF0\x9F\x98\x80"},
        {"\xD8\x3D\xDE\x00"s, "utf-16be", "UTF-16BE", "\xF0\x9F\x98\x80"},
        {"\x3D\xD8"
         "a\0"s,
            "utf-16le", "UTF-16LE", R + "a"},
        {"\x00\xDC"
         "a\0"s,
            "utf-16le", "UTF-16LE", R + "a"},
        {"\x3D\xD8\x3D\xD8\x00\xDE"s, "utf-16le", "UTF-16LE", R + "\xF0\x9F\x98\x80"},
        {"a\0b"s, "utf-16le", "UTF-16LE", "a" + R},
        {"a\0\x3D\xD8"s, "utf-16le", "UTF-16LE", "a" + R},
        {"a\0\x3D\xD8\x00"s, "utf-16le", "UTF-16LE", "a" + R}, // one U+FFFD for what is cut off
        {"\x00\x00\xAC\x20"s, "utf-16le", "UTF-16LE", "\0\xE2\x82\xAC"s},
    };
    for (const TDecodeCase& C : Cases)
        ExpectDecodes(C);
}

TEST(WebDecode, CarriageReturnsBecomeLineFeedsInEveryEncoding)
{
    const TDecodeCase Cases[] = {
        {"a\r\nb\rc\n\r\nd", "", "UTF-8", "a\nb\nc\n\nd"}, {"\r\r\n\r", "", "UTF-8", "\n\n\n"},
        {"\r\n\r\n", "", "UTF-8", "\n\n"}, {"caf\xE9\r\n", "", "windows-1252", "caf\xC3\xA9\n"},
        {"a\r\nb", "windows-1252", "windows-1252", "a\nb"},
        {"\xF0\r\n\xF0\r", "koi8-r", "KOI8-R", "\xD0\x9F\n\xD0\x9F\n"},
        {"a\0\r\0\n\0\r\0"s, "utf-16le", "UTF-16LE", "a\n\n"},
        {"\xEF\xBB\xBF\xE9\r\n", "", "UTF-8", "\xEF\xBF\xBD\n"},
        {"a\0b\r\0"s, "", "UTF-8", "a\0b\n\0"s}, // a NUL is text like any other
    };
    for (const TDecodeCase& C : Cases)
        ExpectDecodes(C);
}

// Where the scanner runs several bytes a step, a byte that matters must be seen wherever it
// stands in a longer document.
TEST(WebDecode, EveryPositionOfALongDocumentIsLookedAt)
{
    const std::string Base(300, 'a');
    for (std::size_t At = 0; At + 2 <= Base.size(); ++At) {
        std::string Valid = Base;
        Valid.replace(At, 2, "\xC3\xA9");
        const TDecodedText V = DecodeHTML(Valid);
        EXPECT_EQ(V.Encoding, "UTF-8") << At;
        EXPECT_EQ(V.Text.data(), Valid.data()) << "valid UTF-8 without CR is not copied; at " << At;

        std::string Invalid = Base;
        Invalid[At] = '\xE9';
        const TDecodedText I = DecodeHTML(Invalid);
        EXPECT_EQ(I.Encoding, "windows-1252") << At;
        EXPECT_EQ(I.Text, Base.substr(0, At) + "\xC3\xA9" + Base.substr(At + 1)) << At;

        std::string WithCR = Base;
        WithCR[At] = '\r';
        const TDecodedText C = DecodeHTML(WithCR);
        EXPECT_EQ(C.Text, Base.substr(0, At) + "\n" + Base.substr(At + 1)) << At;

        // CR LF in windows-1252, and a byte of its upper half right after it
        std::string Latin = Base;
        Latin.replace(At, 2, "\r\n");
        Latin[Base.size() - 1] = '\xE9';
        if (At + 2 < Base.size() - 1)
            Latin[At + 2] = '\x80';
        std::string Expected = Base.substr(0, At) + "\n";
        if (At + 2 < Base.size() - 1)
            Expected += "\xE2\x82\xAC" + Base.substr(At + 3, Base.size() - At - 4);
        Expected += "\xC3\xA9";
        EXPECT_EQ(DecodeHTML(Latin).Text, Expected) << At;
    }
}

TEST(WebDecode, TextThatNeedsNoChangeIsAViewOfTheInput)
{
    const std::string Cases[]
        = {"<p>plain", "\xEF\xBB\xBFwith a mark", "<meta charset=windows-1252><p>ascii"};
    for (const std::string& Bytes : Cases) {
        const TDecodedText R = DecodeHTML(Bytes);
        EXPECT_TRUE(R.Storage.empty()) << Bytes;
        EXPECT_GE(R.Text.data(), Bytes.data()) << Bytes;
        EXPECT_LE(R.Text.data() + R.Text.size(), Bytes.data() + Bytes.size()) << Bytes;
    }
}

TEST(WebDecode, CopiesAndMovesKeepTheirOwnText)
{
    const std::pair<std::string, std::string> Cases[] = {
        {"a\r\nb", "a\nb"}, // fits in the object itself
        {std::string(100, 'x') + "\r", std::string(100, 'x') + "\n"}, // on the heap
    };
    for (const auto& [Bytes, Expected] : Cases) {
        auto Original = std::make_unique<TDecodedText>(DecodeHTML(Bytes));
        TDecodedText Copy(*Original);
        TDecodedText Assigned;
        Assigned = *Original;
        TDecodedText Moved(std::move(*Original));
        Original.reset();
        TDecodedText MoveAssigned;
        MoveAssigned = std::move(Copy);
        EXPECT_EQ(Assigned.Text, Expected);
        EXPECT_EQ(Moved.Text, Expected);
        EXPECT_EQ(MoveAssigned.Text, Expected);
        EXPECT_EQ(MoveAssigned.Text.data(), MoveAssigned.Storage.data());
    }
    // A view of the input stays a view of the input.
    const std::string Plain = "plain";
    TDecodedText View = DecodeHTML(Plain);
    TDecodedText Moved(std::move(View));
    EXPECT_EQ(Moved.Text.data(), Plain.data());
    // An empty text assigned over a decoded copy lets the copy's memory go.
    TDecodedText Large = DecodeHTML(std::string(1 << 20, 'x') + "\r");
    ASSERT_GE(Large.Storage.capacity(), std::size_t(1) << 20);
    Large = TDecodedText();
    EXPECT_LT(Large.Storage.capacity(), std::size_t(1024));
    EXPECT_TRUE(Large.Text.empty());
}

// A file block gives its pages back as the decoder releases them: what comes out must not
// depend on the released bytes, which are overwritten here as soon as they are released.
TEST(WebDecode, ReleasedBytesAreNeverReadAgain)
{
    struct TCase {
        std::string Unit, Transport, Expected; // the document is Unit repeated
    };
    const TCase Cases[] = {
        {"abc\r\n", "", "abc\n"}, // a step ends between CR and LF
        {"ab\r\r\n", "", "ab\n\n"},
        {"\xE9t\xE9\r\n", "windows-1252", "\xC3\xA9t\xC3\xA9\n"},
        {"d\xE9j\xE0\r", "", "d\xC3\xA9j\xC3\xA0\n"}, // not UTF-8: windows-1252
        {"\xC3\xA9\xFF\r\n", "utf-8", "\xC3\xA9\xEF\xBF\xBD\n"},
        // a step of bad UTF-8 that would end inside a sequence, or before a stray byte
        {"\xE2\x82\xAC\xFF\xE2\x82\xAC", "utf-8", "\xE2\x82\xAC\xEF\xBF\xBD\xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80\x80", "utf-8", "\xF0\x9F\x98\x80\xEF\xBF\xBD"},
        {"a\0\r\0\n\0"s, "utf-16le", "a\n"},
    };
    constexpr std::size_t Units = (std::size_t(9) << 20) / 5; // several release steps
    for (const TCase& C : Cases) {
        std::string Doc, Expected;
        Doc.reserve(C.Unit.size() * Units);
        for (std::size_t I = 0; I < Units; ++I) {
            Doc += C.Unit;
            Expected += C.Expected;
        }
        std::size_t Released = 0, Calls = 0;
        const TDecodedText R = DecodeHTML(Doc, C.Transport, [&](std::size_t N) {
            EXPECT_GE(N, Released);
            EXPECT_LE(N, Doc.size());
            std::fill(Doc.begin() + static_cast<std::ptrdiff_t>(Released),
                Doc.begin() + static_cast<std::ptrdiff_t>(N), '<');
            Released = N;
            ++Calls;
        });
        EXPECT_TRUE(R.Text == Expected) << "unit \"" << Escaped(C.Unit) << '"';
        EXPECT_EQ(Released, Doc.size()) << "unit \"" << Escaped(C.Unit) << '"';
        EXPECT_GE(Calls, 1u);
    }
    // Text that is a view of the input releases nothing.
    const std::string Plain(std::size_t(9) << 20, 'a');
    bool Called = false;
    const TDecodedText View = DecodeHTML(Plain, {}, [&](std::size_t) { Called = true; });
    EXPECT_FALSE(Called);
    EXPECT_EQ(View.Text.data(), Plain.data());
}

// Decoded in parts on several threads, a document reads exactly as in one pass, wherever the
// parts are cut: between CR and LF, inside a UTF-8 sequence or a maximal subpart, before
// bytes of the upper half. Each document is cut at several part sizes.
TEST(WebDecode, PartsOnThreadsDecodeAsOnePass)
{
    struct TCase {
        const char* What;
        std::string Head, Units[4]; // the document: Head, then the units in a fixed random order
    };
    const TCase Cases[] = {
        {"valid UTF-8 with CR LF and lone CR", "", {"ab\r\n", "\xC3\xA9\r", "\xF0\x9F\x98\x80", "\r\r\n"}},
        {"valid UTF-8 without CR, a view", "", {"abc", "\xE2\x82\xAC", "\n", "\xC3\xA9"}},
        {"bad UTF-8, none declared: windows-1252", "", {"a\r\n", "\xE9", "\x80\x81\x8D", "\xC3\xA9"}},
        {"declared UTF-8 with bad bytes", "<meta charset=utf-8>",
            {"\xE2\x82", "\xF0\x9F\x98", "\xFF\r", "\xC3\xA9\r\n"}},
        {"declared windows-1252", "<meta charset=windows-1252>", {"\x93q\x94", "\r\n", "\x80\xFF", "plain "}},
        {"declared ISO-8859-16", "<meta charset=iso-8859-16>", {"\xA4\xA5", "\r\n\r", "\xBD", "x"}},
        {"declared windows-1252, ASCII without CR, a view", "<meta charset=windows-1252>",
            {"a", "bc", "\n", "<p>"}},
    };
    for (const TCase& C : Cases) {
        std::string Doc = C.Head;
        unsigned Seed = 7;
        while (Doc.size() < 5000) {
            Seed = Seed * 1103515245u + 12345u;
            Doc += C.Units[(Seed >> 16) % 4];
        }
        const TDecodedText One = DecodeHTML(Doc);
        for (const std::size_t PartSize :
            {std::size_t(1), std::size_t(5), std::size_t(64), std::size_t(333)}) {
            const TDecodedText Parts = DecodeHTML(Doc, {}, TDecodeSplit {3, PartSize});
            EXPECT_TRUE(Parts.Text == One.Text) << C.What << ", parts of " << PartSize;
            EXPECT_EQ(Parts.Encoding, One.Encoding) << C.What << ", parts of " << PartSize;
            EXPECT_EQ(Parts.OwnsText(), One.OwnsText())
                << C.What << ": a view only when one pass gives one, parts of " << PartSize;
            // Copies made of a text in pages have their own.
            const TDecodedText Copy(Parts);
            EXPECT_TRUE(Copy.Text == One.Text) << C.What;
        }
    }
}

// A file block decoded in parts gives back what each part has done with; the text is the
// same as in one pass.
TEST(WebDecode, AFileBlockDecodedInParts)
{
    const lf::test::TTempDir NameDir;
    const std::string Name = NameDir.File("webdecode-parts.html");
    std::string Doc;
    for (int I = 0; I < 200000; ++I)
        Doc += I % 7 ? "<a href=x>\r\n" : "\xE9t\xE9\r";
    {
        std::FILE* F = std::fopen(Name.c_str(), "wb");
        ASSERT_NE(F, nullptr);
        ASSERT_EQ(std::fwrite(Doc.data(), 1, Doc.size(), F), Doc.size());
        std::fclose(F);
    }
    const TDecodedText One = DecodeHTML(Doc);
    TFileBlock Block = TFileBlock::Read(Name);
    TDecodedText Parts = DecodeHTML(Block, {}, TDecodeSplit {4, 100000});
    EXPECT_TRUE(Parts.Text == One.Text);
    EXPECT_EQ(Parts.Encoding, "windows-1252");
    EXPECT_TRUE(Parts.OwnsText());
    EXPECT_TRUE(Block.View().empty()) << "the block goes once the text is a copy";
    const TDecodedText Moved(std::move(Parts));
    EXPECT_TRUE(Moved.Text == One.Text);
    std::remove(Name.c_str());
}

// A document that the tokenizer reads without decoding it first: only UTF-8, windows-1252 and
// ISO-8859-16 qualify, and its parts, cut before any ASCII byte but the LF of a CR LF, decode
// together to the text that DecodeHTML gives.
TEST(WebDecode, ADocumentReadAsBytesDecodesPartByPartAsAWhole)
{
    struct TCase {
        std::string Bytes, Transport;
        bool Readable;
        std::string Encoding;
        bool HighBytesNeedDecoding, DecodesOneToOne;
    };
    const std::string Bad = "<a href=\"caf\xE9\">\r\n\xE2\x82 \xF0\x9F\x98\x80\r\r\xC3\xA9\xFF</a>";
    const TCase Cases[] = {
        {"<a href=\"caf\xC3\xA9\">\r\n\xE2\x82\xAC\r", "", true, "UTF-8", false, true},
        {"\xEF\xBB\xBF<p>\xC3\xA9\r\n", "windows-1252", true, "UTF-8", false, true},
        {Bad, "", true, "windows-1252", true, true},
        {"<meta charset=utf-8>" + Bad, "", true, "UTF-8", true, false},
        {Bad, "iso-8859-16", true, "ISO-8859-16", true, true},
        {"<meta charset=windows-1251>" + Bad, "", false, "", false, false},
        {"\xFF\xFEx\0"s, "", false, "", false, false},
        {Bad, "shift_jis", false, "", false, false},
    };
    for (const TCase& C : Cases) {
        const std::string What = "\"" + Escaped(C.Bytes) + "\", transport \"" + C.Transport + '"';
        for (const unsigned Threads : {1u, 4u}) {
            TByteDocument Doc;
            ASSERT_EQ(ReadableAsBytes(C.Bytes, C.Transport, Doc, Threads), C.Readable) << What;
            if (!C.Readable)
                continue;
            const TDecodedText Whole = DecodeHTML(C.Bytes, C.Transport);
            EXPECT_EQ(Doc.Encoding, Whole.Encoding) << What;
            EXPECT_EQ(Doc.Encoding, C.Encoding) << What;
            EXPECT_EQ(Doc.HighBytesNeedDecoding, C.HighBytesNeedDecoding) << What;
            EXPECT_EQ(Doc.DecodesOneToOne, C.DecodesOneToOne) << What;
            EXPECT_EQ(Doc.Bytes.size(), C.Bytes.size() - (C.Bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0))
                << What;
            for (const std::size_t Step : {1, 3, 1000}) {
                std::string Text;
                for (std::size_t From = 0, To = 0; From < Doc.Bytes.size(); From = To) {
                    To = std::min(From + Step, Doc.Bytes.size());
                    while (To < Doc.Bytes.size()
                        && (static_cast<unsigned char>(Doc.Bytes[To]) >= 0x80
                            || (Doc.Bytes[To] == '\n' && Doc.Bytes[To - 1] == '\r')))
                        ++To;
                    Doc.AppendText(Doc.Bytes.substr(From, To - From), Text);
                }
                EXPECT_EQ(Escaped(Text), Escaped(Whole.Text)) << What << ", parts of " << Step;
            }
        }
    }
    // A large document's UTF-8 is checked in parts on threads: one bad byte near its end
    // makes it windows-1252 all the same.
    std::string Large(std::size_t(3) << 20, 'x');
    Large[Large.size() - 10] = '\xC3';
    for (const unsigned Threads : {1u, 4u}) {
        TByteDocument Doc;
        ASSERT_TRUE(ReadableAsBytes(Large, {}, Doc, Threads));
        EXPECT_EQ(Doc.Encoding, "windows-1252") << Threads << " threads";
    }
}

} // namespace
} // namespace lf
