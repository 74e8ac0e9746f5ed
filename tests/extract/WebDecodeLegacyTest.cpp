// The legacy encodings' decoders against the Encoding Standard's own indexes (every byte of the
// single-byte ones, every pair of the multi-byte ones), their error handling, and pages in each
// of them as the reader reports their links.
#include "../support/TestFiles.h"
#include "extract/WebDecode.h"
#include "extract/WebLinkfold.h"
#include "platform/FileBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace lf {
namespace {

using TByte = unsigned char;
using TIndex = std::map<std::uint32_t, std::uint32_t>; // pointer to code point

const std::string R = "\xEF\xBF\xBD";

// An index of the Encoding Standard, as its file gives it.
TIndex ReadIndex(const std::string& Name)
{
    const std::string Path
        = std::string(LINKFOLD_TEST_DATA) + "/../../scripts/encoding-index/index-" + Name + ".txt";
    std::ifstream In(Path);
    if (!In)
        throw std::runtime_error("cannot read " + Path);
    TIndex Index;
    for (std::string Line; std::getline(In, Line);) {
        if (Line.empty() || Line[0] == '#')
            continue;
        std::istringstream Fields(Line);
        std::uint32_t Pointer = 0;
        std::string Code;
        if (Fields >> Pointer >> Code)
            Index[Pointer] = static_cast<std::uint32_t>(std::stoul(Code, nullptr, 16));
    }
    return Index;
}

std::uint32_t At(const TIndex& Index, std::uint32_t Pointer)
{
    const auto It = Index.find(Pointer);
    return It == Index.end() ? 0 : It->second;
}

std::string UTF8(std::uint32_t C)
{
    std::string S;
    if (C < 0x80) {
        S += static_cast<char>(C);
    } else if (C < 0x800) {
        S += static_cast<char>(0xC0 | (C >> 6));
        S += static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        S += static_cast<char>(0xE0 | (C >> 12));
        S += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        S += static_cast<char>(0x80 | (C & 0x3F));
    } else {
        S += static_cast<char>(0xF0 | (C >> 18));
        S += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
        S += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        S += static_cast<char>(0x80 | (C & 0x3F));
    }
    return S;
}

std::string Escaped(std::string_view S)
{
    std::string Out;
    for (const unsigned char C : S) {
        char Buf[8];
        std::snprintf(Buf, sizeof Buf, C >= 0x20 && C < 0x7F && C != '\\' ? "%c" : "\\x%02X", C);
        Out += Buf;
    }
    return Out;
}

// What a two-byte sequence decodes to when its pointer's code point is Code (0 for none): the
// code point, else U+FFFD and then the second byte on its own when it is ASCII (a CR of it
// becoming LF).
std::string PairText(std::uint32_t Code, TByte Trail)
{
    if (Code != 0)
        return UTF8(Code);
    if (Trail >= 0x80)
        return R;
    return R + (Trail == '\r' ? '\n' : static_cast<char>(Trail));
}

// Checks the decoding of Prefix + each of Sequences against its text; a leading "a" keeps a
// sequence from reading as a byte-order mark.
class TChecker {
public:
    TChecker(std::string Label, std::string Prefix = {})
        : FLabel(std::move(Label))
        , FPrefix(std::move(Prefix))
    {
    }
    void Check(const std::string& Bytes, const std::string& Text)
    {
        ++FChecked;
        const std::string Got(DecodeHTML("a" + FPrefix + Bytes, FLabel).Text);
        if (Got != "a" + Text && ++FFailed <= 5)
            ADD_FAILURE() << FLabel << ": \"" << Escaped(Bytes) << "\" gives \"" << Escaped(Got.substr(1))
                          << "\", not \"" << Escaped(Text) << '"';
    }
    ~TChecker()
    {
        EXPECT_EQ(FFailed, 0) << FLabel << ": of " << FChecked << " sequences";
        EXPECT_GT(FChecked, 0);
    }

private:
    std::string FLabel, FPrefix;
    int FChecked = 0, FFailed = 0;
};

std::string Bytes(std::initializer_list<int> List)
{
    std::string S;
    for (const int B : List)
        S += static_cast<char>(B);
    return S;
}

TEST(LegacyDecoders, EverySingleByteEncodingDecodesEachByteByItsIndex)
{
    const std::pair<const char*, const char*> Encodings[] = {
        {"ibm866", "ibm866"},
        {"iso-8859-2", "iso-8859-2"},
        {"iso-8859-3", "iso-8859-3"},
        {"iso-8859-4", "iso-8859-4"},
        {"iso-8859-5", "iso-8859-5"},
        {"iso-8859-6", "iso-8859-6"},
        {"iso-8859-7", "iso-8859-7"},
        {"iso-8859-8", "iso-8859-8"},
        {"iso-8859-8-i", "iso-8859-8"},
        {"iso-8859-10", "iso-8859-10"},
        {"iso-8859-13", "iso-8859-13"},
        {"iso-8859-14", "iso-8859-14"},
        {"iso-8859-15", "iso-8859-15"},
        {"iso-8859-16", "iso-8859-16"},
        {"koi8-r", "koi8-r"},
        {"koi8-u", "koi8-u"},
        {"macintosh", "macintosh"},
        {"windows-874", "windows-874"},
        {"windows-1250", "windows-1250"},
        {"windows-1251", "windows-1251"},
        {"windows-1252", "windows-1252"},
        {"windows-1253", "windows-1253"},
        {"windows-1254", "windows-1254"},
        {"windows-1255", "windows-1255"},
        {"windows-1256", "windows-1256"},
        {"windows-1257", "windows-1257"},
        {"windows-1258", "windows-1258"},
        {"x-mac-cyrillic", "x-mac-cyrillic"},
    };
    for (const auto& [Label, IndexName] : Encodings) {
        const TIndex Index = ReadIndex(IndexName);
        std::string In, Expected;
        for (int B = 0; B < 256; ++B) {
            if (B == '\r')
                continue;
            In += static_cast<char>(B);
            const std::uint32_t Code = B < 0x80 ? static_cast<std::uint32_t>(B) : At(Index, B - 0x80u);
            Expected += Code != 0 || B == 0 ? UTF8(Code) : R;
        }
        EXPECT_EQ(Escaped(DecodeHTML(In, Label).Text), Escaped(Expected)) << Label;
    }
}

TEST(LegacyDecoders, Gb18030AndGbkDecodeEveryPairByTheIndex)
{
    const TIndex Index = ReadIndex("gb18030");
    for (const char* Label : {"gb18030", "gbk"}) {
        TChecker Check(Label);
        for (int Lead = 0x81; Lead <= 0xFE; ++Lead) {
            for (int Trail = 0; Trail < 256; ++Trail) {
                std::uint32_t Code = 0;
                if ((Trail >= 0x40 && Trail <= 0x7E) || (Trail >= 0x80 && Trail <= 0xFE))
                    Code = At(Index, (Lead - 0x81u) * 190 + Trail - (Trail < 0x7F ? 0x40u : 0x41u));
                // a digit starts a four-byte sequence, which the end cuts short
                Check.Check(Bytes({Lead, Trail}), Trail >= 0x30 && Trail <= 0x39 ? R : PairText(Code, Trail));
            }
        }
    }
}

TEST(LegacyDecoders, Gb18030DecodesFourByteSequencesByTheRanges)
{
    const TIndex Ranges = ReadIndex("gb18030-ranges");
    const auto CodeOf = [&Ranges](std::uint32_t Pointer) -> std::uint32_t {
        if ((Pointer > 39419 && Pointer < 189000) || Pointer > 1237575)
            return 0;
        if (Pointer == 7457)
            return 0xE7C7;
        const auto Range = std::prev(Ranges.upper_bound(Pointer));
        return Range->second + Pointer - Range->first;
    };
    TChecker Check("gb18030");
    const auto CheckPointer = [&](std::uint32_t P) {
        const std::string In
            = Bytes({static_cast<int>(P / 12600 + 0x81), static_cast<int>(P / 1260 % 10 + 0x30),
                static_cast<int>(P / 10 % 126 + 0x81), static_cast<int>(P % 10 + 0x30)});
        const std::uint32_t Code = CodeOf(P);
        Check.Check(In, Code != 0 ? UTF8(Code) : R);
    };
    for (std::uint32_t P = 0; P <= 39420; ++P)
        CheckPointer(P);
    for (std::uint32_t P = 188990; P <= 1237585; P += P < 189010 || P > 1237560 ? 1 : 97)
        CheckPointer(P);
}

TEST(LegacyDecoders, Big5DecodesEveryPairByTheIndex)
{
    const TIndex Index = ReadIndex("big5");
    TChecker Check("big5");
    for (int Lead = 0x81; Lead <= 0xFE; ++Lead) {
        for (int Trail = 0; Trail < 256; ++Trail) {
            std::uint32_t Pointer = 0, Code = 0;
            if ((Trail >= 0x40 && Trail <= 0x7E) || (Trail >= 0xA1 && Trail <= 0xFE)) {
                Pointer = (Lead - 0x81u) * 157 + Trail - (Trail < 0x7F ? 0x40u : 0x62u);
                Code = At(Index, Pointer);
            }
            const std::string In = Bytes({Lead, Trail});
            // four pointers stand for a letter and a combining mark
            if (Pointer == 1133 || Pointer == 1135 || Pointer == 1164 || Pointer == 1166)
                Check.Check(In,
                    UTF8(Pointer < 1164 ? 0xCA : 0xEA)
                        + UTF8(Pointer == 1133 || Pointer == 1164 ? 0x304 : 0x30C));
            else
                Check.Check(In, PairText(Code, static_cast<TByte>(Trail)));
        }
    }
}

TEST(LegacyDecoders, EucKrDecodesEveryPairByTheIndex)
{
    const TIndex Index = ReadIndex("euc-kr");
    TChecker Check("euc-kr");
    for (int Lead = 0x81; Lead <= 0xFE; ++Lead)
        for (int Trail = 0; Trail < 256; ++Trail)
            Check.Check(Bytes({Lead, Trail}),
                PairText(Trail >= 0x41 && Trail <= 0xFE ? At(Index, (Lead - 0x81u) * 190 + Trail - 0x41u) : 0,
                    static_cast<TByte>(Trail)));
}

TEST(LegacyDecoders, ShiftJisDecodesEveryPairByTheIndex)
{
    const TIndex Index = ReadIndex("jis0208");
    TChecker Check("shift_jis");
    for (int Lead = 0x81; Lead <= 0xFC; ++Lead) {
        if (Lead >= 0xA0 && Lead <= 0xDF)
            continue; // not a lead byte
        for (int Trail = 0; Trail < 256; ++Trail) {
            std::uint32_t Code = 0;
            if ((Trail >= 0x40 && Trail <= 0x7E) || (Trail >= 0x80 && Trail <= 0xFC)) {
                const std::uint32_t Pointer
                    = (Lead - (Lead < 0xA0 ? 0x81u : 0xC1u)) * 188 + Trail - (Trail < 0x7F ? 0x40u : 0x41u);
                Code = Pointer >= 8836 && Pointer <= 10715 ? 0xE000 - 8836 + Pointer : At(Index, Pointer);
            }
            Check.Check(Bytes({Lead, Trail}), PairText(Code, static_cast<TByte>(Trail)));
        }
    }
}

TEST(LegacyDecoders, EucJpDecodesEveryPairAndTripleByTheIndexes)
{
    const TIndex Jis0208 = ReadIndex("jis0208"), Jis0212 = ReadIndex("jis0212");
    TChecker Check("euc-jp");
    for (int Lead = 0x8E; Lead <= 0xFE; ++Lead) {
        if (Lead >= 0x90 && Lead <= 0xA0)
            continue; // not a lead byte
        for (int Trail = 0; Trail < 256; ++Trail) {
            std::uint32_t Code = 0;
            if (Lead == 0x8E && Trail >= 0xA1 && Trail <= 0xDF)
                Code = 0xFF61 - 0xA1 + Trail; // halfwidth katakana
            else if (Lead >= 0xA1 && Trail >= 0xA1 && Trail <= 0xFE)
                Code = At(Jis0208, (Lead - 0xA1u) * 94 + Trail - 0xA1u);
            // after 0x8F, a byte of A1 to FE leads a triple that the end cuts short
            const bool Triple = Lead == 0x8F && Trail >= 0xA1 && Trail <= 0xFE;
            Check.Check(Bytes({Lead, Trail}), Triple ? R : PairText(Code, static_cast<TByte>(Trail)));
        }
    }
    for (int Lead = 0xA1; Lead <= 0xFE; ++Lead)
        for (int Trail = 0xA1; Trail <= 0xFE; ++Trail)
            Check.Check(
                Bytes({0x8F, Lead, Trail}), PairText(At(Jis0212, (Lead - 0xA1u) * 94 + Trail - 0xA1u), 0xFF));
}

TEST(LegacyDecoders, Iso2022JpDecodesEveryPairByTheIndex)
{
    const TIndex Index = ReadIndex("jis0208");
    TChecker Check("iso-2022-jp", "\x1B$B");
    for (int Lead = 0x21; Lead <= 0x7E; ++Lead)
        for (int Trail = 0x21; Trail <= 0x7E; ++Trail)
            Check.Check(Bytes({Lead, Trail}), PairText(At(Index, (Lead - 0x21u) * 94 + Trail - 0x21u), 0xFF));
}

// Sequences that do not decode, and what the decoders make of them: one U+FFFD, and the
// bytes that the Encoding Standard puts back into the stream read again.
TEST(LegacyDecoders, BadSequencesAsTheStandardHandlesThem)
{
    struct TCase {
        const char* Label;
        std::string Bytes, Text;
    };
    const TCase Cases[] = {
        {"gb18030", "\x80", "\xE2\x82\xAC"}, // the euro sign of windows-936
        {"gbk", "\x80", "\xE2\x82\xAC"},
        {"gbk", "\xFF", R},
        {"gbk", "\x81", R}, // cut short by the end
        {"gb18030", "\x81\x30\x20", R + "0 "}, // the digit and the space are read again
        {"gb18030", "\x81\x30\x81\x20", R + "0" + R + " "}, // the three bytes after the lead
        {"gb18030", "\x81\x30\x81", R},
        {"gb18030", "\x81\x35\xF4\x37", "\xEE\x9F\x87"}, // pointer 7457 is U+E7C7
        {"gb18030", "\x84\x31\xA4\x39", "\xEF\xBF\xBF"}, // the last of the BMP ranges
        {"gb18030", "\x84\x31\xA5\x30", R}, // above them, no code point
        {"gb18030", "\x90\x30\x81\x30", "\xF0\x90\x80\x80"}, // U+10000
        {"gbk", "\x90\x30\x81\x30", "\xF0\x90\x80\x80"}, // GBK decodes as gb18030 does
        {"gb18030", "\xE3\x32\x9A\x35", "\xF4\x8F\xBF\xBF"}, // U+10FFFF
        {"gb18030", "\xE3\x32\x9A\x36", R},
        {"big5", "\x82\xA0x", R + "x"}, // no pair, and the x stays
        {"big5", "\x81\x40\"", R + "@\""}, // pointer 0 has no code point; the ASCII byte stays
        {"big5", "\x80", R},
        {"big5", "\xFF", R},
        {"big5", "\xA4", R},
        {"big5", "\x88\x62\x88\xA5", "\xC3\x8A\xCC\x84\xC3\xAA\xCC\x8C"},
        {"euc-jp", "\x8E\xE0", R}, // not halfwidth katakana, and not ASCII: gone with it
        {"euc-jp",
            "\x8E"
            "a",
            R + "a"},
        {"euc-jp", "\x8F\xA2\xAF", "\xCB\x98"}, // JIS X 0212
        {"euc-jp",
            "\x8F\xA2"
            "a",
            R + "a"},
        {"euc-jp", "\x8F\xA1\xA1", R}, // a JIS X 0212 pointer without a code point
        {"euc-jp", "\xA1\xA1\xFF", "\xE3\x80\x80" + R},
        {"shift_jis", "\x80\xA0\xA1\xDF", "\xC2\x80" + R + "\xEF\xBD\xA1\xEF\xBE\x9F"},
        {"shift_jis", "\x81\x7F", R + "\x7F"},
        {"shift_jis", "\xF0\x40\xF9\xFC", "\xEE\x80\x80\xEE\x9D\x97"}, // the user-defined area
        {"shift_jis", "\xFD\x41", R + "A"},
        {"shift_jis", "\x81", R},
        {"euc-kr", "\x81\x41", "\xEA\xB0\x82"},
        {"euc-kr", "\xB0 x", R + " x"},
        {"euc-kr", "\x80\xFF", R + R},
        {"euc-kr", "\xC9\xA1", R}, // user-defined rows have no code points
        {"iso-2022-jp", "\x1B$B\x30\x21\x1B(Ba",
            "\xE4\xBA\x9C"
            "a"},
        {"iso-2022-jp", "\x1B$@\x30\x21", "\xE4\xBA\x9C"},
        {"iso-2022-jp", "\x1B(J\x5C\x7E", "\xC2\xA5\xE2\x80\xBE"},
        {"iso-2022-jp", "\x1B(I\x21\x5F\x60", "\xEF\xBD\xA1\xEF\xBE\x9F" + R},
        {"iso-2022-jp", "\x1B(B\x1B(Ba", R + "a"}, // two escapes with nothing between them
        {"iso-2022-jp", "a\x1B(Bb\x1B$Bc", "ab" + R}, // c leads a pair that the end cuts short
        {"iso-2022-jp", "\x1B", R},
        {"iso-2022-jp", "\x1B(", R + "("},
        {"iso-2022-jp", "\x1B(Z", R + "(Z"},
        {"iso-2022-jp",
            "\x1B"
            "a",
            R + "a"},
        {"iso-2022-jp", "\x1B$B\x30\x1B(Ba", R + "a"}, // an escape within a pair
        {"iso-2022-jp", "\x1B$B\x30\nx", R + R}, // no line ends in a pair, and x leads the next
        {"iso-2022-jp", "\x0E\x0F\x80", R + R + R},
    };
    for (const TCase& C : Cases) {
        const TDecodedText Decoded = DecodeHTML("a" + C.Bytes, C.Label);
        EXPECT_EQ(Escaped(Decoded.Text), Escaped("a" + C.Text))
            << C.Label << " \"" << Escaped(C.Bytes) << '"';
    }
}

// A large page in a multi-byte encoding, decoded on several threads in small parts and from a
// file block that gives its pages back: every sequence decodes whole, wherever a part ends.
TEST(LegacyDecoders, SequencesDecodeWholeWhereverAPartEnds)
{
    struct TUnit {
        std::string Bytes, Text;
    };
    struct TCase {
        const char* Label;
        TUnit Units[3];
    };
    const TCase Cases[] = {
        {"shift_jis",
            {{"\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"}, {"a\r\n", "a\n"},
                {"\xB1\x80", "\xEF\xBD\xB1\xC2\x80"}}},
        {"gb18030",
            {{"\x94\x39\xFC\x36", "\xF0\x9F\x98\x80"}, {"\xB2\xE9\r", "\xE6\x9F\xA5\n"},
                {"\x80", "\xE2\x82\xAC"}}},
        {"euc-jp",
            {{"\x8F\xA2\xAF", "\xCB\x98"}, {"\x8E\xB1 ", "\xEF\xBD\xB1 "}, {"\xA4\xA2", "\xE3\x81\x82"}}},
        {"iso-2022-jp",
            {{"\x1B$B\x30\x21\x1B(Bx", "\xE4\xBA\x9Cx"}, {"\x1B(J\x5C\x1B(B\r\n", "\xC2\xA5\n"}, {"y", "y"}}},
    };
    const test::TTempDir Dir;
    for (const TCase& C : Cases) {
        std::string Doc = std::string("<meta charset=") + C.Label + ">", Text = Doc;
        for (unsigned Seed = 7; Doc.size() < 300000;) {
            Seed = Seed * 1103515245u + 12345u;
            const TUnit& U = C.Units[(Seed >> 16) % 3];
            Doc += U.Bytes;
            Text += U.Text;
        }
        for (const std::size_t PartSize : {std::size_t(1), std::size_t(5), std::size_t(64)}) {
            const TDecodedText Parts = DecodeHTML(Doc, {}, TDecodeSplit {3, PartSize});
            EXPECT_TRUE(Parts.Text == Text) << C.Label << ", parts of " << PartSize;
        }
        const std::string Name = Dir.File("page.html");
        test::WriteFile(Name, Doc);
        TFileBlock Block = TFileBlock::Read(Name);
        const TDecodedText FromBlock = DecodeHTML(Block, {}, TDecodeSplit {4, 100000});
        EXPECT_TRUE(FromBlock.Text == Text) << C.Label << " from a file block";
        EXPECT_TRUE(Block.View().empty()) << C.Label << ": the block goes once the text is a copy";
    }
}

// The reports of a page as "LABEL URL" lines.
std::vector<std::string> Links(const std::string& HTML)
{
    TWebLinkfold Reader(nullptr);
    Reader.SetDocument(HTML);
    Reader.SetBaseURL("http://h.example/dir/page.html");
    std::vector<std::string> Found;
    Reader.OnImportURL
        = [&](TObject*, std::string Lab, std::string URL) { Found.push_back(Lab + " " + URL); };
    Reader.ImportAll();
    return Found;
}

// A page in each legacy encoding: its links' paths and queries come out as UTF-8, percent-encoded,
// and a bad sequence before a quote leaves the quote to end the value.
TEST(LegacyDecoders, PagesInEachEncodingReportTheirLinks)
{
    struct TCase {
        const char* Label;
        std::string Href, URL;
    };
    const TCase Cases[] = {
        {"gbk", "/\xD6\xD0\xCE\xC4/\xC2\xB7\xBE\xB6.html?q=\xB2\xE9\xD1\xAF",
            "/%E4%B8%AD%E6%96%87/%E8%B7%AF%E5%BE%84.html?q=%E6%9F%A5%E8%AF%A2"},
        {"gbk", "/\x80\x81", "/%E2%82%AC%EF%BF%BD"},
        {"gb18030", "/\x81\x30\x86\x38/\x94\x39\xFC\x36.html?q=\xB2\xE9\xD1\xAF",
            "/%C3%80/%F0%9F%98%80.html?q=%E6%9F%A5%E8%AF%A2"},
        {"big5", "/\xA4\xA4\xA4\xE5/\xB8\xF4\xAE|.html?q=\xAC\x64\xB8\xDF",
            "/%E4%B8%AD%E6%96%87/%E8%B7%AF%E5%BE%91.html?q=%E6%9F%A5%E8%A9%A2"},
        {"big5", "/\x82\xA0x\x81", "/%EF%BF%BDx%EF%BF%BD"},
        {"euc-jp", "/\xC6\xFC\xCB\xDC\xB8\xEC/\x8E\xB1.html?q=\xB8\xA1\xBA\xF7\xA4",
            "/%E6%97%A5%E6%9C%AC%E8%AA%9E/%EF%BD%B1.html?q=%E6%A4%9C%E7%B4%A2%EF%BF%BD"},
        {"iso-2022-jp", "/\x1B$BF|K\x5C\x38l\x1B(B/\x1B$BJ8;z\x1B(B.html?q=\x1B$B8!:w\x1B(B",
            "/%E6%97%A5%E6%9C%AC%E8%AA%9E/%E6%96%87%E5%AD%97.html?q=%E6%A4%9C%E7%B4%A2"},
        {"shift_jis", "/\x93\xFA\x96{\x8C\xEA/\xB1.html?q=\x8C\x9F\x8D\xF5\x81",
            "/%E6%97%A5%E6%9C%AC%E8%AA%9E/%EF%BD%B1.html?q=%E6%A4%9C%E7%B4%A2%EF%BF%BD"},
        {"euc-kr", "/\xC7\xD1\xB1\xB9\xBE\xEE/\xC6\xC4\xC0\xCF.html?q=\xB0\xCB\xBB\xF6\xB0",
            "/%ED%95%9C%EA%B5%AD%EC%96%B4/%ED%8C%8C%EC%9D%BC.html?q=%EA%B2%80%EC%83%89%EF%BF%BD"},
        {"koi8-r", "/\xD0\xD5\xD4\xD8/\xC6\xC1\xCA\xCC.html?q=\xD0\xCF\xC9\xD3\xCB",
            "/%D0%BF%D1%83%D1%82%D1%8C/%D1%84%D0%B0%D0%B9%D0%BB.html?q=%D0%BF%D0%BE%D0%B8%D1%81%D0%BA"},
        {"windows-1251", "/\xEF\xF3\xF2\xFC/\xF4\xE0\xE9\xEB.html?q=\xEF\xEE\xE8\xF1\xEA",
            "/%D0%BF%D1%83%D1%82%D1%8C/%D1%84%D0%B0%D0%B9%D0%BB.html?q=%D0%BF%D0%BE%D0%B8%D1%81%D0%BA"},
        {"iso-8859-7", "/\xE4\xF1\xFC\xEC\xEF\xF2.html?q=\xE1\xAE",
            "/%CE%B4%CF%81%CF%8C%CE%BC%CE%BF%CF%82.html?q=%CE%B1%EF%BF%BD"},
    };
    for (const TCase& C : Cases) {
        const std::string Page
            = std::string("<meta charset=") + C.Label + "><a href=\"" + C.Href + "\">x</a><img src='y.png'>";
        const std::vector<std::string> Expected
            = {"A HREF http://h.example" + C.URL, "IMG SRC http://h.example/dir/y.png"};
        EXPECT_EQ(Links(Page), Expected) << C.Label << ": " << Escaped(C.Href);
    }
}

} // namespace
} // namespace lf
