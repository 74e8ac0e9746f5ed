// The link texts of the web reader: what a link's text is made of, where a link ends, how
// white space, character references and long texts come out, and the fallbacks to alt and
// title.

#include "extract/LinkText.h"
#include "extract/WebLinkfold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lf;

namespace {

using TLines = std::vector<std::string>;

// The reports of one import as "LABEL URL | TEXT" lines, in one pass.
struct TTextSink final : TWebLinkSink {
    TLines Reports;
    // This sink asks for texts, so a report through the overload without one fails the test.
    void Found(std::string_view, std::string_view) override { ADD_FAILURE() << "a report without its text"; }
    bool WantsLinkTexts() const noexcept override { return true; }
    void FoundWithText(std::string_view L, std::string_view U, std::string_view T) override
    {
        // The views are copied into a string of the sink's own. An empty text still leaves the " |
        // ", which is why some expected lines end in a blank.
        Reports.push_back(std::string(L) + " " + std::string(U) + " | " + std::string(T));
    }
};

// Imports a whole page with a fresh reader. No base URL is set, and the expected lines hold the
// URLs as the page writes them.
TLines Read(const std::string& HTML)
{
    TWebLinkfold Reader(nullptr);
    Reader.SetDocument(HTML);
    TTextSink Sink;
    Reader.ImportAll(Sink);
    return Sink.Reports;
}

// Feeds the pieces one by one into the same text, so white space has to collapse across their
// borders as well as within them. The result is copied because T ends with the function.
std::string Text(const std::vector<std::string>& Pieces)
{
    TLinkText T;
    for (const std::string& P : Pieces)
        T.Append(P);
    return std::string(T.Text());
}

TEST(LinkText, WhiteSpaceCollapsedAndTextsCutBeforeACharacter)
{
    // The limit counts characters, not bytes: after 199 x, one é is still kept whole as the 200th
    // character, which makes 201 bytes, and a second é is dropped.
    const std::string E = "\xC3\xA9"; // é, two bytes
    const struct {
        const char* What;
        std::vector<std::string> Pieces;
        std::string Expected;
    } Cases[] = {
        {"trimmed, runs to one space", {"  \t Windows\n\n installer,\r\n\f64-bit  "},
            "Windows installer, 64-bit"},
        {"pieces joined as they stand", {"Re", "lease", " ", " notes"}, "Release notes"},
        {"space only between words", {" ", "a", " ", " ", "b", " "}, "a b"},
        {"no-break space is no ASCII white space", {"a\xC2\xA0 b\xC2\xA0"}, "a\xC2\xA0 b\xC2\xA0"},
        {"nothing but white space", {" \n\t"}, ""},
        {"200 characters kept", {std::string(200, 'x')}, std::string(200, 'x')},
        {"cut at 200 characters", {std::string(150, 'x'), std::string(100, 'y')},
            std::string(150, 'x') + std::string(50, 'y')},
        {"a character of two bytes at the cut", {std::string(199, 'x') + E + E}, std::string(199, 'x') + E},
        {"characters of four bytes", {[] {
             std::string S;
             // 201 characters of four bytes are 804 bytes; the expected text keeps 200 of them,
             // 800 bytes.
             for (int I = 0; I < 201; ++I)
                 S += "\xF0\x9F\x98\x80";
             return S;
         }()},
            [] {
                std::string S;
                for (int I = 0; I < 200; ++I)
                    S += "\xF0\x9F\x98\x80";
                return S;
            }()},
        {"no space left at the cut", {std::string(199, 'x') + " y"}, std::string(199, 'x')},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(Text(C.Pieces), C.Expected) << C.What;
    // Full() has to report that the limit is reached, and even then the text stays within
    // MaxBytes.
    TLinkText Full;
    Full.Append(std::string(300, 'x'));
    EXPECT_TRUE(Full.Full());
    EXPECT_LE(Full.Text().size(), TLinkText::MaxBytes);
}

// A text made of two halves made apart, as the parts of a page are, equals the one made in
// one go, wherever the cut falls.
TEST(LinkText, TwoHalvesJoinedAsOne)
{
    // The samples put white space at the ends, at the cut and at the limit. In the long one, 120
    // x, one space and 79 y make up the 200 characters; in the last, the space would be the 200th
    // and é the 201st, so only the x remain.
    const std::string Samples[] = {"  Release\t notes \n", "a  b", " x ", "   ", "ab",
        std::string(120, 'x') + "  " + std::string(100, 'y') + " z", std::string(199, 'x') + " \xC3\xA9"};
    // Cut runs from 0 up to the full size, so each half is also tried empty.
    for (const std::string& S : Samples)
        for (std::size_t Cut = 0; Cut <= S.size(); ++Cut) {
            // UTF-8 continuation bytes have the top bits 10: é is C3 A9, and A9 & C0 = 80, so the
            // cut between its two bytes is skipped.
            if (Cut < S.size() && (static_cast<unsigned char>(S[Cut]) & 0xC0) == 0x80)
                continue; // pages are cut before a "<", never within a character
            // After is filled without knowing what Before holds. With "a  b" cut between the
            // blanks, the halves "a " and " b" must still join with one space, so white space at
            // the edge of a half has to count in the join.
            TLinkText Before, After;
            Before.Append(S.substr(0, Cut));
            After.Append(S.substr(Cut));
            Before.Append(After);
            EXPECT_EQ(Before.Text(), Text({S})) << "[" << S << "] cut at " << Cut;
        }
}

TEST(LinkText, WhatEachElementReports)
{
    // Reports come in the order of the elements' start tags: a link is listed before the images
    // inside it, although its text is complete only at its end. The NUL case gives its length, 17,
    // because a string built from the bare literal would stop at the NUL.
    const struct {
        const char* What;
        std::string HTML;
        TLines Expected;
    } Cases[] = {
        {"nested markup", "<a href=a><b>Release</b> <i>notes</i></a>", {"A HREF a | Release notes"}},
        {"an image's alt where it stands, and its own",
            "<a href=a>Get<img src=i alt=' the '>app<img src=j></a>",
            {"A HREF a | Get the app", "IMG SRC i | the", "IMG SRC j | "}},
        {"character references", "<a href=a>&amp; &eacute; &#x41;&#66; &copy &notit; &#0;\xEF\xBF\xBD</a>",
            {"A HREF a | & \xC3\xA9 AB \xC2\xA9 \xC2\xACit; \xEF\xBF\xBD\xEF\xBF\xBD"}},
        {"NUL left out", std::string("<a href=a>x\0y</a>", 17), {"A HREF a | xy"}},
        {"what a page does not show as text", "<a href=a>x<!-- y --><script>s</script><style>t</style>z</a>",
            {"A HREF a | xz"}},
        {"a \"<\" that opens no tag", "<a href=a>a < b <3</a>", {"A HREF a | a < b <3"}},
        {"ended by another a", "<a href=a>one <a href=b>two</a> after", {"A HREF a | one", "A HREF b | two"}},
        {"ended by the end of the page", "<a href=a>to the <b>end", {"A HREF a | to the end"}},
        {"end tag in any case", "<a href=a>in</A >out", {"A HREF a | in"}},
        {"an a without href ends the one before", "<a href=a>in<a name=n>out</a>", {"A HREF a | in"}},
        {"every value of the a", "<a href=a style='background:url(b)'>T</a>",
            {"A HREF a | T", "STYLE URL b | T"}},
        {"a link's title when its text is empty", "<a href=a title=' The  title '> <img src=i></a>",
            {"A HREF a | The title", "IMG SRC i | "}},
        {"img, area and input give their alt",
            "<img src=i alt=I title=no><area href=r alt=R><input src=n alt=N>",
            {"IMG SRC i | I", "AREA HREF r | R", "INPUT SRC n | N"}},
        {"else their title", "<img src=i title=T><img src=j alt='' title=U>",
            {"IMG SRC i | T", "IMG SRC j | U"}},
        {"other elements their title only",
            "<link href=l title=Feed alt=no><iframe src=f title=Frame></iframe><script src=s></script>",
            {"LINK HREF l | Feed", "IFRAME SRC f | Frame", "SCRIPT SRC s | "}},
        {"srcset candidates share the alt", "<img srcset='a 1x, b 2x' alt=A>",
            {"IMG SRCSET a | A", "IMG SRCSET b | A"}},
        {"text after a link is no one's", "<a href=a>in</a>out<img src=i>",
            {"A HREF a | in", "IMG SRC i | "}},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the page is
    // printed with the case's name.
    for (const auto& C : Cases)
        EXPECT_EQ(Read(C.HTML), C.Expected) << C.What << "\n  " << C.HTML;
}

TEST(LinkText, LongTextsAndEncodings)
{
    std::string Long = "<a href=a>";
    std::string Cut;
    // Each reference is eight bytes in the page but one character in the text, so the cut falls
    // after 200 references. The image after the link shows that reading goes on once a text is
    // full.
    for (int I = 0; I < 250; ++I) {
        Long += "&eacute;";
        if (I < 200)
            Cut += "\xC3\xA9";
    }
    EXPECT_EQ(Read(Long + "</a><img src=i alt=after>"), (TLines {"A HREF a | " + Cut, "IMG SRC i | after"}));
    // windows-1252 is tokenized without decoding first: the text's bytes are decoded on the way.
    EXPECT_EQ(Read("<meta charset=windows-1252><a href=a>caf\xE9\r\n\x80</a>"),
        (TLines {"A HREF a | caf\xC3\xA9 \xE2\x82\xAC"}));
    // The mark FF FE stands for UTF-16, low byte first: 2 bytes for it and 15 units of 2 bytes
    // make the 32. The length has to be given because every second byte after the mark is NUL. The
    // unit E9 00 is é, which comes out as C3 A9.
    EXPECT_EQ(Read(std::string("\xFF\xFE<\0a\0 \0h\0r\0e\0f\0=\0a\0>\0\xE9\0<\0/\0a\0>\0", 32)),
        (TLines {"A HREF a | \xC3\xA9"}));
}

} // namespace
