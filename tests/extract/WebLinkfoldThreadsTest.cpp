// The web reader's large-document paths: completing the URLs on several threads, and the
// imports that give the document's memory back as they go, against the plain one-thread
// import of the same bytes; with the link texts too.

#include "../support/TestFiles.h"
#include "extract/WebLinkfold.h"
#include "platform/FileBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace lf;

namespace {

using TLines = std::vector<std::string>;

// Texts: the reports with their link texts, as "LABEL URL | TEXT".
struct TRecorder final : TWebLinkSink {
    TLines Reports;
    bool Texts = false;
    void Found(std::string_view L, std::string_view U) override
    {
        Reports.push_back(std::string(L) + " " + std::string(U));
    }
    bool WantsLinkTexts() const noexcept override { return Texts; }
    void FoundWithText(std::string_view L, std::string_view U, std::string_view T) override
    {
        Reports.push_back(std::string(L) + " " + std::string(U) + " | " + std::string(T));
    }
};

// Batches taken at once on several threads, kept apart until they are read in order.
struct TBatchRecorder final : TWebLinkBatchSink {
    bool Drops = false; // what DropsRepeats says
    bool DropsRepeats() const noexcept override { return Drops; }
    std::vector<TWebReportBatch> Taken;
    std::vector<int> Times; // how often each batch came
    void Batches(std::size_t Count) override
    {
        Taken.assign(Count, TWebReportBatch());
        Times.assign(Count, 0);
    }
    void Found(std::size_t Index, TWebReportBatch&& Batch) override
    {
        Taken.at(Index) = std::move(Batch);
        ++Times.at(Index);
    }
    std::vector<TPageBlock> Kept;
    void Keep(TPageBlock&& Memory) override { Kept.push_back(std::move(Memory)); }
    bool Texts = false;
    bool WantsLinkTexts() const noexcept override { return Texts; }
    TLines Reports() const
    {
        TLines R;
        for (const int T : Times)
            EXPECT_EQ(T, 1) << "each batch comes once";
        for (const TWebReportBatch& B : Taken) {
            EXPECT_EQ(B.Ends.size(), B.Labels.size());
            TLinkTextCursor Text(B.LinkTexts);
            std::size_t Start = 0;
            for (std::size_t J = 0; J < B.Ends.size(); ++J) {
                R.push_back(TWebLinkfold::TableLabels().at(B.Labels[J]) + " "
                    + std::string(B.Texts().substr(Start, B.Ends[J] - Start))
                    + (Texts ? " | " + std::string(Text.Of(J)) : ""));
                Start = B.Ends[J];
            }
            EXPECT_EQ(Start, B.Texts().size());
        }
        return R;
    }
};

// A page of Links links of every kind the reader treats apart: plain and relative values,
// srcset and CSS, values with character references (which the tokenizer has to copy),
// values that do not parse, text in the page's own encoding, and a base half-way down.
std::string Page(std::size_t Links, const std::string& Head, const char* LineEnd)
{
    std::ostringstream P;
    P << Head << LineEnd;
    for (std::size_t I = 0; I < Links; ++I) {
        switch (I % 9) {
        case 0:
            P << "<a href=\"/p/" << I << ".html\">page</a>";
            break;
        case 1:
            P << "<IMG SRC=i" << I << ".gif srcset=\"a" << I << ".png 1x, b" << I << ".png 2x\">";
            break;
        case 2:
            P << "<a href='http://h" << I % 7 << ".example/q?a=1&amp;b=" << I << "#top'>";
            break;
        case 3:
            P << "<div style=\"background:url('bg" << I << ".png')\">\xE9t\xE9</div>";
            break;
        case 4:
            P << "<a href=\"http://[bad" << I << "]/#cut\">";
            break;
        case 5:
            P << "<script src=\"s" << I << ".js\"></script><!-- <a href=no> -->";
            break;
        case 6:
            P << "<style>b{background:url(\"st" << I << ".css\")}</style>";
            break;
        case 7:
            P << "<td background=\"  t" << I << "\tx.png \">";
            break;
        default:
            P << "<meta http-equiv=refresh content=\"0; url=r" << I << "\">";
            break;
        }
        P << LineEnd;
        if (I == Links / 2)
            P << "<base href=\"http://b.example/base/\">" << LineEnd;
    }
    return P.str();
}

// Links far apart, then so close together that their URLs, under a long base, take more
// room than the text they stand in, then far apart again; CR LF, so that the text is a copy.
std::string DensePage(std::size_t Links)
{
    std::string P = "<base href=\"http://a-rather-long-host-name.example/with/a/long/directory/path/\">\r\n";
    for (std::size_t I = 0; I < Links; ++I) {
        P += "<a href=" + std::to_string(I) + ">\r\n";
        if (I < Links / 3 || I >= 2 * Links / 3)
            P += "<p>" + std::string(80, 'x') + "</p>\r\n";
    }
    return P;
}

// Inline icons on every line, a sprite longer than the look back for svg, math, and an svg
// left open at the end: the cuts between parts land inside them.
std::string IconPage(int Lines)
{
    std::string P = "<svg style=display:none><symbol id=s><path d=M0/></symbol>" + std::string(6000, ' ')
        + "<image href=sprite.png></svg>\n";
    for (int I = 0; I < Lines; ++I) {
        const std::string N = std::to_string(I);
        P += "<li><a href=\"/p/" + N + ".html\"><svg class=icon><use href=\"/i.svg#" + std::to_string(I % 7)
            + "\"/><a href=in" + N + ".html><style>.c{fill:url(p" + N + ".svg)}</style></a></svg>" + N
            + "</a>\n";
        if (I % 50 == 0)
            P += "<math><mi><a href=m" + N + ".html>m</a></mi></math>\n";
    }
    return P + "<svg><a href=last.html>";
}

TLines ReadWith(const std::string& Bytes, unsigned Threads, bool Texts = false)
{
    TWebLinkfold Reader(nullptr);
    Reader.SetBaseURL("http://h.example/dir/page.html");
    Reader.SetThreads(Threads);
    Reader.SetDocument(Bytes);
    TRecorder Sink;
    Sink.Texts = Texts;
    Reader.ImportAll(Sink);
    return Sink.Reports;
}

// The same read once into a batch sink, in parts of PartSize (0: the reader's own).
TLines ReadInBatches(const std::string& Bytes, unsigned Threads, std::size_t PartSize, bool Texts = false,
    bool DropRepeats = false)
{
    TWebLinkfold Reader(nullptr);
    Reader.SetBaseURL("http://h.example/dir/page.html");
    Reader.SetThreads(Threads);
    Reader.SetPartSize(PartSize);
    Reader.SetDocument(Bytes);
    TBatchRecorder Sink;
    Sink.Texts = Texts;
    Sink.Drops = DropRepeats;
    Reader.ImportAndDiscard(Sink);
    return Sink.Reports();
}

// Bytes read as Latin-1 in UTF-16LE, with its byte-order mark: a page that is decoded first.
std::string UTF16(const std::string& Latin1)
{
    std::string Out = "\xFF\xFE";
    for (const char C : Latin1) {
        Out.push_back(C);
        Out.push_back('\0');
    }
    return Out;
}

std::string FileOf(const std::string& Name)
{
    std::ifstream In(Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

struct TDocument {
    const char* What;
    std::string Bytes;
};

std::vector<TDocument> Documents()
{
    const std::string Data = LINKFOLD_TEST_DATA;
    return {
        {"sample page", FileOf(Data + "/sample-page.html")},
        {"downloads page", FileOf(Data + "/downloads-page.html")},
        {"generated, UTF-8, LF", Page(30000, "<meta charset=utf-8>", "\n")},
        {"generated, windows-1252, CR LF", Page(30000, "<meta charset=windows-1252>", "\r\n")},
        {"dense links between sparse ones", DensePage(30000)},
        {"inline SVG icons", IconPage(20000)},
        {"generated, UTF-16LE, CR LF", UTF16(Page(10000, "", "\r\n"))},
        {"a few links", Page(5, "", "\n")},
        {"empty", ""},
    };
}

TEST(WebLinkfoldThreads, SameReportsInTheSameOrderOnAnyNumberOfThreads)
{
    for (const TDocument& D : Documents()) {
        const TLines One = ReadWith(D.Bytes, 1);
        EXPECT_EQ(One.empty(), D.Bytes.empty()) << D.What;
        for (const unsigned Threads : {2u, 3u, 8u})
            EXPECT_EQ(ReadWith(D.Bytes, Threads), One) << D.What << " on " << Threads << " threads";
        for (const unsigned Threads : {1u, 4u})
            EXPECT_EQ(ReadInBatches(D.Bytes, Threads, 0), One)
                << D.What << " in batches on " << Threads << " threads";
    }
    // The events see the same as a sink.
    const std::string Bytes = Page(20000, "", "\n");
    TWebLinkfold Reader(nullptr);
    Reader.SetBaseURL("http://h.example/dir/page.html");
    Reader.SetThreads(4);
    Reader.SetDocument(Bytes);
    TLines Events;
    Reader.OnImportURL = [&](TObject*, std::string L, std::string U) { Events.push_back(L + " " + U); };
    Reader.ImportAll();
    EXPECT_EQ(Events, ReadWith(Bytes, 1));
}

// Small parts, so that many cuts fall inside svg and math and move past them, or do not
// stand: the reports are those of one pass all the same.
TEST(WebLinkfoldThreads, InlineSvgCutInSmallPartsReportsAsOnePass)
{
    const std::string Bytes = IconPage(20000);
    const TLines One = ReadWith(Bytes, 1);
    for (const std::size_t PartSize : {std::size_t(3000), std::size_t(20000)})
        EXPECT_EQ(ReadInBatches(Bytes, 4, PartSize), One) << "parts of " << PartSize;
}

// The URLs of reports, each once, in the order they first come.
TLines DistinctURLs(const TLines& Reports)
{
    TLines URLs;
    std::set<std::string> Seen;
    for (const std::string& R : Reports) {
        const std::string URL = R.substr(R.rfind(' ') + 1);
        if (Seen.insert(URL).second)
            URLs.push_back(URL);
    }
    return URLs;
}

// A sink that keeps each URL once may be spared the repeats: what comes is the reports in
// order with some repeats left out, and each distinct URL still comes first where it did.
TEST(WebLinkfoldThreads, BatchesMayLeaveOutRepeats)
{
    std::vector<TDocument> Pages = Documents();
    std::string Repeats = "<base href=\"http://h.example/" + std::string(200, 'd') + "/\">\n";
    for (int I = 0; I < 40000; ++I)
        Repeats += I % 1000 == 999 ? "<li><a href=y.html>\n" : "<li><a href=x.html>\n";
    Pages.push_back({"the same links again and again", Repeats});
    for (const TDocument& D : Pages) {
        const TLines All = ReadWith(D.Bytes, 1);
        for (const unsigned Threads : {1u, 4u})
            for (const std::size_t PartSize : {std::size_t(0), std::size_t(5000)}) {
                const TLines Kept = ReadInBatches(D.Bytes, Threads, PartSize, false, true);
                const std::string Where = std::string(D.What) + " on " + std::to_string(Threads)
                    + " threads, parts of " + std::to_string(PartSize);
                EXPECT_EQ(DistinctURLs(Kept), DistinctURLs(All)) << Where;
                bool InOrder = true;
                auto At = All.begin();
                for (const std::string& R : Kept) {
                    At = std::find(At, All.end(), R);
                    if (At == All.end()) {
                        InOrder = false;
                        break;
                    }
                    ++At;
                }
                EXPECT_TRUE(InOrder) << "in the order reported, " << Where;
            }
    }
    // The repeats of a batch go: at most one of each URL a part.
    EXPECT_LT(ReadInBatches(Repeats, 4, 5000, false, true).size(), 2 * (Repeats.size() / 5000 + 2));
}

TLines ReadInPieces(const std::string& Bytes, unsigned Threads, std::size_t PartSize, bool Texts = false)
{
    TWebLinkfold Reader(nullptr);
    Reader.SetBaseURL("http://h.example/dir/page.html");
    Reader.SetThreads(Threads);
    Reader.SetPartSize(PartSize);
    Reader.SetDocument(Bytes);
    TRecorder Sink;
    Sink.Texts = Texts;
    Reader.ImportAll(Sink);
    return Sink.Reports;
}

// Pages whose "<" inside comments, raw text, svg and math, tags and character references
// make a piece cut there start in another state than the data state; read in pieces from
// one "<" to the next and wider, they report what one pass reports.
TEST(WebLinkfoldThreads, PiecesCutAnywhereReportWhatOnePassReports)
{
    const TDocument Pages[] = {
        {"comments",
            "<a href=a1><!-- <a href=no1> <img src=no2> --><a href=a2><!--> <a href=a3>"
            "<!-- <a href=no3> --!><a href=a4><!-- <a href=no4>"},
        {"script",
            "<script><a href=no1></script><a href=a1><script><!--<script><a href=no2></script>"
            "<a href=no3>--></script><a href=a2><script src=s.js>if (a<b) x='</scrip'</script>"
            "<img src=i1><script><!-- <a href=no4>"},
        {"style and other raw text",
            "<style>a{background:url(<st1.png)}<a href=no1></style><a href=a1>"
            "<xmp><a href=no2></xmp><iframe src=f1><a href=no3></iframe>"
            "<noembed><img src=no4></noembed><noframes><a href=no5></noframes>"
            "<a href=a2><style></sTyLe ><a href=a3>"},
        {"title and textarea",
            "<title><a href=no1>&lt;</title><a href=a1><textarea><img src=no2>"
            "</textareax><a href=no3></textarea><a href=a2><title><a href=no4>"},
        {"svg and math with CDATA",
            "<svg><a href=s1><![CDATA[<a href=no1>]]><style><a href=s2></style>"
            "<foreignObject><img src=i1><style><a href=no2></style></foreignObject>"
            "</svg><a href=a1><math><mi><img src=i2></mi><![CDATA[<img src=no3>]]>"
            "</math><svg><p><a href=a2><svg><desc><a href=a3></svg>"},
        {"unterminated tags",
            "<a href=a1><a href='no1 <a href=no2>' title=\"<img src=no3>\"><a href=a2>"
            "<img src=\"<a href=no4>\" <a href=no5>><a href=a3><a href=\"no6 <img src=no7>"},
        {"character references",
            "<a href=\"x&amp;<y\"><a href=\"&lt;&#60;&#x3c;<\"><img src=&notin<a>"
            "<a href='&amp<b=1'><a href=q&#x3C<a href=a1>"},
        {"a base after a cut",
            "<a href=a1><!-- <base href=http://no.example/> --><script>"
            "<base href=http://no2.example/></script><a href=a2>"
            "<base href=http://b.example/base/><base href=http://no3.example/><img src=i1>"},
        {"plaintext", "<a href=a1><plaintext><a href=no1><img src=no2></plaintext><a href=no3>"},
        {"markup declarations",
            "<!DOCTYPE html <a href=no1>><a href=a1><? <a href=no2> ><a href=a2>"
            "<! <img src=no3>><![CDATA[<a href=a3>]]><a href=a4></ <a href=no4>><a href=a5>"},
        {"generated page", Page(300, "<meta charset=utf-8>", "\r\n")},
        {"link texts",
            "<a href=a1>Release <b>notes</b></a>\n<a href=a2><img src=i1 alt=' Logo '> Home</a>"
            "<a href=a3 title=T1>  spaced\n\ttext  <a href=a4 title=T2></a><a href=a5>x&amp;y&eacute;"
            "<!-- <a href=no1> c -->z<script>no</script><style>no</style>w < v</a>"
            "<img src=i2 alt=Alt title=T3><a href=a6><span style='background:url(s1)'><img src=i3 title=T4>"
            "in</span> the link</A ><a href=a7>"
                + std::string(230, 'y') + "</a><a href=a8>\xC3\xA9" + std::string(199, 'z')
                + "\xC3\xA9\xC3\xA9</a><a href=a9>open up to the end <b>of</b> the page"},
    };
    for (const TDocument& D : Pages)
        for (const bool Texts : {false, true}) {
            const std::string What = D.What + std::string(Texts ? " with texts" : "");
            const TLines One = ReadWith(D.Bytes, 1, Texts);
            ASSERT_FALSE(One.empty()) << What;
            for (const std::size_t PartSize : {1u, 2u, 3u, 7u, 16u, 50u, 1000u})
                for (const unsigned Threads : {2u, 5u}) {
                    EXPECT_EQ(ReadInPieces(D.Bytes, Threads, PartSize, Texts), One)
                        << What << ", pieces of " << PartSize << " on " << Threads << " threads";
                    EXPECT_EQ(ReadInBatches(D.Bytes, Threads, PartSize, Texts), One)
                        << What << ", pieces of " << PartSize << " on " << Threads << " threads, in batches";
                }
        }
}

// A link's text read in parts comes out as in one pass however the parts cut it, also in
// pages large enough to be cut by the reader's own measure; and the texts change no report.
TEST(WebLinkfoldThreads, LinkTextsTheSameInPartsAsInOnePass)
{
    for (const TDocument& D : Documents()) {
        const TLines One = ReadWith(D.Bytes, 1, true);
        TLines WithoutTexts = One;
        for (std::string& Line : WithoutTexts)
            Line.erase(Line.rfind(" | "));
        EXPECT_EQ(WithoutTexts, ReadWith(D.Bytes, 1)) << D.What;
        for (const std::size_t PartSize : {0u, 4096u}) {
            EXPECT_EQ(ReadInPieces(D.Bytes, 4, PartSize, true), One) << D.What << ", parts of " << PartSize;
            EXPECT_EQ(ReadInBatches(D.Bytes, 4, PartSize, true), One)
                << D.What << ", parts of " << PartSize << ", in batches";
        }
    }
}

// The pieces take the first base of the page, even when a later piece holds another and
// an earlier one holds one that is no element.
TEST(WebLinkfoldThreads, PiecesTakeTheFirstBaseOfThePage)
{
    const std::string Bytes = "<a href=x1><textarea><base href=http://no.example/></textarea>"
                              "<a href=x2><base href=http://b.example/d/><img src=x3>"
                              "<base href=http://later.example/><a href=x4>";
    const TLines Expected {"A HREF http://b.example/d/x1", "A HREF http://b.example/d/x2",
        "IMG SRC http://b.example/d/x3", "A HREF http://b.example/d/x4"};
    EXPECT_EQ(ReadWith(Bytes, 1), Expected);
    for (const std::size_t PartSize : {1u, 10u, 40u, 1000u}) {
        EXPECT_EQ(ReadInPieces(Bytes, 3, PartSize), Expected) << "pieces of " << PartSize;
        // In batches the URLs are completed as they are found: with the base found before
        // the other pieces are read, and (in small pieces) found only after them.
        for (const unsigned Threads : {1u, 3u})
            EXPECT_EQ(ReadInBatches(Bytes, Threads, PartSize), Expected)
                << "in batches, pieces of " << PartSize << " on " << Threads << " threads";
    }
}

TEST(WebLinkfoldThreads, ImportsThatGiveTheMemoryBackReportTheSame)
{
    const lf::test::TTempDir NameDir;
    const std::string Name = NameDir.File("web-reader-large-page.html");
    for (const TDocument& D : Documents()) {
        const TLines Expected = ReadWith(D.Bytes, 1);
        {
            std::ofstream Out(Name, std::ios::binary);
            Out << D.Bytes;
        }
        for (const unsigned Threads : {1u, 4u}) {
            const std::string Where = std::string(D.What) + " on " + std::to_string(Threads) + " threads";
            TWebLinkfold Reader(nullptr);
            Reader.SetBaseURL("http://h.example/dir/page.html");
            Reader.SetThreads(Threads);

            // A file read by the reader, imported twice.
            Reader.LoadFromFile(Name);
            TRecorder First, Second;
            Reader.ImportAll(First);
            Reader.ImportAll(Second);
            EXPECT_EQ(First.Reports, Expected) << "LoadFromFile, " << Where;
            EXPECT_EQ(Second.Reports, Expected) << "LoadFromFile again, " << Where;

            // Decoded by the caller from a block that gives its memory back, then read once.
            TFileBlock Block = TFileBlock::Read(Name);
            Reader.SetDecodedText(DecodeHTML(Block));
            TRecorder Once, After;
            Reader.ImportAndDiscard(Once);
            EXPECT_EQ(Once.Reports, Expected) << "ImportAndDiscard, " << Where;
            Reader.ImportAll(After);
            EXPECT_TRUE(After.Reports.empty()) << "the document is gone after ImportAndDiscard, " << Where;

            // Decoded in parts from a block, then read once in batches.
            TFileBlock Parts = TFileBlock::Read(Name);
            Reader.SetDecodedText(DecodeHTML(Parts, {}, TDecodeSplit {Threads, 4096}));
            TBatchRecorder Batches;
            Reader.ImportAndDiscard(Batches);
            EXPECT_EQ(Batches.Reports(), Expected) << "ImportAndDiscard in batches, " << Where;
            // (UTF-16 is decoded on one thread, into a string.)
            const bool InParts = D.Bytes.compare(0, 2, "\xFF\xFE") != 0;
            if (Threads > 1 && InParts && D.Bytes.size() > 100000
                && D.Bytes.find('\r') != std::string::npos) {
                EXPECT_FALSE(Batches.Kept.empty()) << "the URLs written over the text read, " << Where;
            }

            // A block read by the caller without its pages read in, read once in batches: as
            // its bytes stand where they can be, the file's pages given back as it goes.
            Reader.SetFileBlock(TFileBlock::Read(Name, false));
            TBatchRecorder FromBlock;
            Reader.ImportAndDiscard(FromBlock);
            EXPECT_EQ(FromBlock.Reports(), Expected)
                << "SetFileBlock, ImportAndDiscard in batches, " << Where;

            // Decoded from bytes the caller keeps.
            Reader.SetDecodedText(DecodeHTML(D.Bytes));
            TRecorder FromBytes;
            Reader.ImportAndDiscard(FromBytes);
            EXPECT_EQ(FromBytes.Reports, Expected) << "ImportAndDiscard of kept bytes, " << Where;
        }
    }
    std::remove(Name.c_str());
}

} // namespace
