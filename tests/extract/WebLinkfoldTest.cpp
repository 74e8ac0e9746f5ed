// The web reader on small pages: the link table, the tokenizer's states as a browser's
// tree builder sets them, values, srcset, refresh, CSS, the base, decoding and the events.

#include "extract/WebLinkfold.h"
#include "../support/TestFiles.h"
#include "extract/WebDecode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace lf;

namespace {

// The reports of one import as "LABEL URL" lines.
std::vector<std::string> Read(const std::string& HTML,
    const std::string& Base = "http://h.example/dir/page.html", const std::vector<std::string>& Labels = {})
{
    // A new reader for each call, so labels, base and document of one case cannot reach the next.
    TWebLinkfold Reader(nullptr);
    Reader.SetDocument(HTML);
    Reader.SetBaseURL(Base);
    // An empty list adds nothing, and a reader without labels reports whatever the table knows;
    // naming labels narrows the reports to them.
    for (const std::string& L : Labels)
        Reader.Labels().Add(L);
    std::vector<std::string> Found;
    // The handler captures Found by reference and must be set before ImportAll. Found is read as
    // soon as ImportAll returns, so the tests count on the events being raised during that call. A
    // label holds a blank itself, as in "IMG SRC", so a line has two blanks before any in the URL.
    Reader.OnImportURL
        = [&](TObject*, std::string Lab, std::string URL) { Found.push_back(Lab + " " + URL); };
    Reader.ImportAll();
    return Found;
}

using TLines = std::vector<std::string>;

// Takes reports through the sink interface in the same "LABEL URL" form as Read, so both ways can
// be compared with one list. Each view is copied into a string of its own, which keeps the records
// valid after Found returns, even where the reader gives its text back while reporting.
struct TRecordingSink final : TWebLinkSink {
    std::vector<std::string> Reports;
    void Found(std::string_view L, std::string_view U) override
    {
        Reports.push_back(std::string(L) + " " + std::string(U));
    }
};

// One page and what it must report. HTML is a std::string rather than a literal pointer so that a
// page may hold NUL bytes. Expected is compared in order and in full: an empty list demands that
// the page reports nothing.
struct TCase {
    const char* What;
    std::string HTML;
    TLines Expected;
};

// Reads each page without a label filter, so an unexpected report of any label fails the case. An
// empty Base stands for a reader without a default URL. EXPECT_EQ lets the remaining cases run
// after a failure, which is why What and the page are added to the message.
void Check(const std::vector<TCase>& Cases, const std::string& Base = "http://h.example/dir/page.html")
{
    for (const TCase& C : Cases)
        EXPECT_EQ(Read(C.HTML, Base), C.Expected) << C.What << "\n  " << C.HTML;
}

// Checks the table from both sides: the page must give exactly the expected reports, and each
// label the reader lists must occur among them. A label new to the table therefore fails here
// until the page and Expected have a line for it.
TEST(WebLinkfold, EveryRowOfTheLinkTable)
{
    // Nearly every value is a short name of its own, so a report can be traced to one attribute.
    // The svg stands last because its element names mean something else there: image gives IMAGE
    // HREF instead of an IMG, and script is read for href where the HTML script is read for src.
    const std::string Page = "<a href=a><area href=area><link href=link>"
                             "<img src=i srcset='s1 1x, s2 2x' data-src=ds data-srcset='dss 100w'>"
                             "<source src=so srcset=sos data-srcset=sod><video src=v poster=vp></video>"
                             "<audio src=au></audio><track src=tr><iframe src=if></iframe><frame src=fr>"
                             "<embed src=em><script src=sc></script><object data=ob></object>"
                             "<form action=fo><button formaction=bu><input src=in formaction=inf>"
                             "<body background=bo><table background=ta><td background=td><th background=th>"
                             "<meta http-equiv=refresh content='1; url=me'><p style='background:url(st)'>"
                             "<style>b{background:url(se)}</style>"
                             "<svg><image href=si /><use xlink:href=su /><script href=ss></script>"
                             "<feImage href=sf /></svg>";
    const std::string D = "http://h.example/dir/";
    // The order is that of the page, tag by tag and attribute by attribute. There are 35 reports
    // for 33 labels, since IMG SRCSET comes twice, once per candidate, and STYLE URL twice, from
    // the attribute and from the element.
    const TLines Expected {"A HREF " + D + "a", "AREA HREF " + D + "area", "LINK HREF " + D + "link",
        "IMG SRC " + D + "i", "IMG SRCSET " + D + "s1", "IMG SRCSET " + D + "s2", "IMG DATA-SRC " + D + "ds",
        "IMG DATA-SRCSET " + D + "dss", "SOURCE SRC " + D + "so", "SOURCE SRCSET " + D + "sos",
        "SOURCE DATA-SRCSET " + D + "sod", "VIDEO SRC " + D + "v", "VIDEO POSTER " + D + "vp",
        "AUDIO SRC " + D + "au", "TRACK SRC " + D + "tr", "IFRAME SRC " + D + "if", "FRAME SRC " + D + "fr",
        "EMBED SRC " + D + "em", "SCRIPT SRC " + D + "sc", "OBJECT DATA " + D + "ob",
        "FORM ACTION " + D + "fo", "BUTTON FORMACTION " + D + "bu", "INPUT SRC " + D + "in",
        "INPUT FORMACTION " + D + "inf", "BODY BACKGROUND " + D + "bo", "TABLE BACKGROUND " + D + "ta",
        "TD BACKGROUND " + D + "td", "TH BACKGROUND " + D + "th", "META REFRESH " + D + "me",
        "STYLE URL " + D + "st", "STYLE URL " + D + "se", "IMAGE HREF " + D + "si", "USE HREF " + D + "su",
        "SCRIPT HREF " + D + "ss", "FEIMAGE HREF " + D + "sf"};
    EXPECT_EQ(Read(Page), Expected);
    // Every label of the table is found by the page, each under its own name.
    for (const std::string& L : TWebLinkfold::TableLabels())
        EXPECT_TRUE(std::any_of(Expected.begin(), Expected.end(), [&](const std::string& E) {
            // rfind with position 0 tests for a prefix. The added blank ends the label: without it
            // "IMG SRC" would also be satisfied by a line starting with "IMG SRCSET".
            return E.rfind(L + " ", 0) == 0;
        })) << L;
}

TEST(WebLinkfold, AttributesAndNames)
{
    // The NUL case passes the length 14 because a string built from the bare literal would stop at
    // the NUL; the reader makes that byte U+FFFD, escaped as %EF%BF%BD. A tag that the text ends
    // before its ">" is dropped with its attributes. For the long runs, 40 bytes are two steps of
    // sixteen and eight more, 20 are one and four more, 300 are eighteen and twelve more, so both
    // whole steps and a remainder get used.
    Check({
        {"attributes in the order of the tag", "<img data-src=a style='x:url(b)' src=c srcset='d 1x, e 2x'>",
            {"IMG DATA-SRC http://h.example/dir/a", "STYLE URL http://h.example/dir/b",
                "IMG SRC http://h.example/dir/c", "IMG SRCSET http://h.example/dir/d",
                "IMG SRCSET http://h.example/dir/e"}},
        {"names folded to lower case", "<IMG SRC=a.png><A hReF=\"b\">",
            {"IMG SRC http://h.example/dir/a.png", "A HREF http://h.example/dir/b"}},
        {"a repeated attribute: the first stands", "<a HREF=one href=two>",
            {"A HREF http://h.example/dir/one"}},
        {"a repeated attribute among very many",
            [] {
                std::string Tag = "<a";
                // Writes x0 to x69 and then x0 to x29 again, so 30 of the 100 attributes are
                // repeats before the one that matters appears.
                for (int I = 0; I < 100; ++I)
                    Tag += " x" + std::to_string(I % 70) + "=" + std::to_string(I);
                // HREF and href are one name after folding, and so are X1 and x1. The tag ends
                // with 103 attributes of 71 different names, and the first href must still win, so
                // finding repeats has to work for long lists as well as short ones.
                return Tag + " HREF=first X1=2 href=second>";
            }(),
            {"A HREF http://h.example/dir/first"}},
        {"attributes of other elements and other attributes", "<div href=x src=y><img href=z><a src=w>", {}},
        {"quotes of both kinds and none", "<a href='s q'><a href=\"d'q\"><a href=u\"q>",
            {"A HREF http://h.example/dir/s%20q", "A HREF http://h.example/dir/d'q",
                "A HREF http://h.example/dir/u%22q"}},
        {"a \">\" inside a quoted value", "<a title='a>b' href=x>", {"A HREF http://h.example/dir/x"}},
        {"a slash between attributes", "<a/href=x>", {"A HREF http://h.example/dir/x"}},
        {"a tag cut by the end of the text", "<a href=x", {}},
        {"the image start tag is an img", "<image src=i.png>", {"IMG SRC http://h.example/dir/i.png"}},
        {"a NUL in a value", std::string("<a href=\"a\0b\">", 14),
            {"A HREF http://h.example/dir/a%EF%BF%BDb"}},
        // Names, values and blank runs longer than the tokenizer's sixteen-byte steps.
        {"a reference deep in a long quoted value", "<a href='" + std::string(40, 'x') + "&amp;y'>",
            {"A HREF http://h.example/dir/" + std::string(40, 'x') + "&y"}},
        {"a reference deep in a long unquoted value", "<a href=" + std::string(20, 'x') + "&amp;y>",
            {"A HREF http://h.example/dir/" + std::string(20, 'x') + "&y"}},
        {"a very long value after a long blank run",
            "<a" + std::string(40, ' ') + "href=\"" + std::string(300, 'x') + "&amp;\">",
            {"A HREF http://h.example/dir/" + std::string(300, 'x') + "&"}},
        {"long names", "<" + std::string(40, 'Q') + " " + std::string(20, 'H') + "=x><A\n\n\t\t    HREF=z>",
            {"A HREF http://h.example/dir/z"}},
    });
}

// A name without its semicolon is decoded in a value unless "=" or an alphanumeric follows. In the
// first case "&ampc" and "&amp=" therefore stay, while "&amp" at the end of the value becomes "&".
// "&notin" matches the legacy name "not" followed by "i" and stays; with the semicolon the longer
// name matches and gives U+2209.
TEST(WebLinkfold, CharacterReferencesInValues)
{
    // References are decoded before the URL is resolved: "&#x2F;" and "&#47;" both give a slash,
    // so that value is root-relative and loses /dir/. Number 0 gives U+FFFD and 0x80 gives the
    // euro sign, as in windows-1252. "&#;" stays as text, and its "#" then starts a fragment,
    // which is cut and leaves "?&".
    Check({
        {"named with and without semicolon", "<a href='?a=1&amp;b=2&ampc=3&amp=4&amp'>",
            {"A HREF http://h.example/dir/page.html?a=1&b=2&ampc=3&amp=4&"}},
        {"a legacy name before an alphanumeric stays", "<a href='?x&notin'>",
            {"A HREF http://h.example/dir/page.html?x&notin"}},
        {"a legacy name before other text is decoded", "<a href='?x&not-'>",
            {"A HREF http://h.example/dir/page.html?x%C2%AC-"}},
        {"the longest name wins", "<a href='?&notin;'>", {"A HREF http://h.example/dir/page.html?%E2%88%89"}},
        {"unknown names stay", "<a href='?&bogus;&'>", {"A HREF http://h.example/dir/page.html?&bogus;&"}},
        {"numeric references", "<a href='&#x2F;x&#47;y&#0;&#x80;'>",
            {"A HREF http://h.example/x/y%EF%BF%BD%E2%82%AC"}},
        {"numbers without digits stay", "<a href='?&#;&#x;'>", {"A HREF http://h.example/dir/page.html?&"}},
        {"two code points", "<a href='?&NotEqualTilde;'>",
            {"A HREF http://h.example/dir/page.html?%E2%89%82%CC%B8"}},
    });
}

// Links named n stand where a browser sees text, a comment or part of another tag, and must not be
// reported. Most cases close with a link named y, which shows that the reader has come back to
// ordinary markup and has not swallowed the rest of the page.
TEST(WebLinkfold, TokenizerStatesOfTheTreeBuilder)
{
    // In the double escaped script, the inner "<script>" after "<!--" makes the first "</script>"
    // close that inner one, so the link after it is still script text; "-->" leaves the escape and
    // the next "</script>" ends the element. In "</title x='>'<a href=n>" the quoted ">" does not
    // end the tag, so "href=n" is an attribute of the end tag. "<!-->" and "<!--->" are complete
    // comments, hence y1 and y2 are seen. In "<a href=a/>" the slash belongs to the unquoted
    // value.
    Check({
        {"RCDATA of title and textarea",
            "<title><a href=n></title ><textarea><a href=n2></TEXTAREA><a href=y>",
            {"A HREF http://h.example/dir/y"}},
        {"RAWTEXT elements",
            "<xmp><a href=n></xmp><noembed><a href=n></noembed><noframes><a href=n></noframes>"
            "<iframe src=i><a href=n></iframe><a href=y>",
            {"IFRAME SRC http://h.example/dir/i", "A HREF http://h.example/dir/y"}},
        {"an end tag of another element does not end RAWTEXT", "<xmp></xmpx><a href=n></xmp><a href=y>",
            {"A HREF http://h.example/dir/y"}},
        {"the end tag's attributes are read", "<title></title x='>'<a href=n>'><a href=y>",
            {"A HREF http://h.example/dir/y"}},
        {"script data", "<script><a href=n></script><a href=y>", {"A HREF http://h.example/dir/y"}},
        {"script data escaped and double escaped",
            "<script><!--<script></script><a href=n>--></script><a href=y>",
            {"A HREF http://h.example/dir/y"}},
        {"an escaped script ends at its end tag", "<script><!--</script><a href=y>",
            {"A HREF http://h.example/dir/y"}},
        {"PLAINTEXT to the end", "<a href=y><plaintext></plaintext><a href=n>",
            {"A HREF http://h.example/dir/y"}},
        {"noscript is markup", "<noscript><img src=fallback.png></noscript>",
            {"IMG SRC http://h.example/dir/fallback.png"}},
        {"template contents count", "<template><img src=t.png></template>",
            {"IMG SRC http://h.example/dir/t.png"}},
        {"comments, DOCTYPEs, bogus comments, end tags report nothing",
            "<!DOCTYPE html><!-- <a href=n> --><!--><a href=y1><!--->x--!><a href=y2><?x <a href=n>"
            "</a href=n><![CDATA[<a href=n>]]><!x <a href=n>",
            {"A HREF http://h.example/dir/y1", "A HREF http://h.example/dir/y2"}},
        {"svg style and script are markup, not text",
            "<svg><a href=a/><style><a href=b></style><script><a href=c></script></svg><a href=y>",
            {"A HREF http://h.example/dir/a/", "A HREF http://h.example/dir/b",
                "A HREF http://h.example/dir/c", "A HREF http://h.example/dir/y"}},
        {"CDATA sections inside svg", "<svg><![CDATA[</svg><a href=n>]]><a href=s></svg><a href=y>",
            {"A HREF http://h.example/dir/s", "A HREF http://h.example/dir/y"}},
        {"a MathML text integration point holds HTML", "<math><mi><a href=mi></a></mi></math><a href=y>",
            {"A HREF http://h.example/dir/mi", "A HREF http://h.example/dir/y"}},
        {"a break-out start tag ends svg", "<svg><g><img src=out.png><a href=y>",
            {"IMG SRC http://h.example/dir/out.png", "A HREF http://h.example/dir/y"}},
        {"font breaks out with color, face or size only",
            "<svg><font><iframe src=n></font><font size=2><iframe src=y>",
            {"IFRAME SRC http://h.example/dir/y"}},
        {"no break-out inside foreignObject",
            "<svg><foreignObject><p><a href=fo></p></foreignObject></svg><a href=y>",
            {"A HREF http://h.example/dir/fo", "A HREF http://h.example/dir/y"}},
        {"nested svg elements of the same name", "<svg><svg></svg><iframe src=n></svg><iframe src=y>",
            {"IFRAME SRC http://h.example/dir/y"}},
        {"a self-closing svg holds nothing", "<svg/><a href=y>", {"A HREF http://h.example/dir/y"}},
    });
}

// Inside svg and math the same tag name can mean another element, so the reader has to know at
// each tag whether it is in foreign content. Many cases put a tag after the spot in question that
// is reported on one side of the border and ignored on the other: use counts in svg only, iframe
// in HTML only.
TEST(WebLinkfold, InlineSvgAndMathML)
{
    const std::string D = "http://h.example/dir/";
    // " #i" is stripped first and then found to be a fragment only, so an svg reference gives no
    // report, unlike a link's "#top" in HTML. In the title case, had the first "</svg>" ended the
    // svg, "<use href=u>" would be an HTML element and go unreported; "<use href=html>" after the
    // real end shows just that. After "</my-icon>" the report IMG SRC proves the svg closed, since
    // image within svg is read for href.
    Check({
        {"svg references: use, image, a, script, feImage",
            "<svg><use href='/icons.svg#menu'/><image href=chart.png /><a href=a.html><script "
            "href=s.js></script>"
            "<FEIMAGE HREF=f.png /></svg>",
            {"USE HREF http://h.example/icons.svg", "IMAGE HREF " + D + "chart.png", "A HREF " + D + "a.html",
                "SCRIPT HREF " + D + "s.js", "FEIMAGE HREF " + D + "f.png"}},
        {"xlink:href without href; href first whatever the order",
            "<svg><a xlink:href=old.html></a><image xlink:href=x.png href=y.png /></svg>",
            {"A HREF " + D + "old.html", "IMAGE HREF " + D + "y.png"}},
        {"references inside the page fetch nothing", "<svg><use href='#icon'/><use xlink:href=' #i'/></svg>",
            {}},
        {"other svg and math elements and attributes",
            "<svg><g href=g.png><iframe src=i></iframe><use src=u></svg><math><a href=m></a></math>", {}},
        {"the CSS of svg style attributes and style elements, where each stands",
            "<svg><path style='fill: url(paint.svg#g)'/><style>a{b:url(s1)}<![CDATA[c{d:url(s2)}]]></style>"
            "<style>e{f:url(s3)}<p style='g:url(p)'>",
            {"STYLE URL " + D + "paint.svg", "STYLE URL " + D + "s1", "STYLE URL " + D + "s2",
                "STYLE URL " + D + "s3", "STYLE URL " + D + "p"}},
        {"HTML in the integration points",
            "<svg><foreignObject><a href=fo.html></a></foreignObject><desc><img src=d.png></desc>"
            "<title><a href=t></a></title></svg><math><mi><a href=mi.html></a></mi>"
            "<annotation-xml encoding='text/html'><a href=ax></a></annotation-xml>"
            "<annotation-xml><a href=no></a></annotation-xml></math>",
            {"A HREF " + D + "fo.html", "IMG SRC " + D + "d.png", "A HREF " + D + "t",
                "A HREF " + D + "mi.html", "A HREF " + D + "ax"}},
        {"</svg> does not end an svg while an HTML element of its title is open",
            "<svg><title><span></svg><a href=a1></span></title><use href=u></svg><use href=html>",
            {"A HREF " + D + "a1", "USE HREF " + D + "u"}},
        {"an HTML block inside foreignObject closes a p",
            "<svg><foreignObject><p>x<table></table></foreignObject><use href=u>", {"USE HREF " + D + "u"}},
        {"the end tag of an element holding the svg ends it",
            "<select><svg><a href=s></select><a href=h><div><svg><path/></path><use href=u></div><use href=n>"
            "<my-icon><svg></my-icon><image src=i.png>",
            {"A HREF " + D + "s", "A HREF " + D + "h", "USE HREF " + D + "u", "IMG SRC " + D + "i.png"}},
    });
    // The label filter applies to svg references too: the image has an href but its label was not
    // asked for. With no base the value stands as written.
    EXPECT_EQ(Read("<svg><use href=u /><image href=i /></svg>", "", {"USE HREF"}), (TLines {"USE HREF u"}));
}

// A URL runs up to the next blank, so a comma inside it belongs to it, as in the data: URL; commas
// at its end are taken off and close the candidate. After a descriptor a comma separates at once,
// which is why "100w,d.png" starts a new candidate.
TEST(WebLinkfold, Srcset)
{
    // The dropped candidates have an unknown unit (2y), two densities (1x 2x), a zero width, a
    // height without a width (50h) and a negative density; each loses only itself, and v.png after
    // them is kept. In "(x, y)" the comma does not separate, otherwise "y)" would be reported as a
    // URL. The unknown descriptor then drops a.png.
    Check({
        {"candidates in order", "<img srcset=' a.png 1x,b.png   2.5x , c.png 100w,d.png'>",
            {"IMG SRCSET http://h.example/dir/a.png", "IMG SRCSET http://h.example/dir/b.png",
                "IMG SRCSET http://h.example/dir/c.png", "IMG SRCSET http://h.example/dir/d.png"}},
        {"invalid descriptors drop their candidate",
            "<img srcset='q.png 2y, r.png 1x 2x, s.png 0w, t.png 50h, u.png -1x, v.png 1x'>",
            {"IMG SRCSET http://h.example/dir/v.png"}},
        {"width and height", "<img srcset='w.png 100w 50h, x.png 1e1x, y.png .5x'>",
            {"IMG SRCSET http://h.example/dir/w.png", "IMG SRCSET http://h.example/dir/x.png",
                "IMG SRCSET http://h.example/dir/y.png"}},
        {"trailing commas of a URL", "<img srcset='a.png,, b.png,'>",
            {"IMG SRCSET http://h.example/dir/a.png", "IMG SRCSET http://h.example/dir/b.png"}},
        {"a comma inside a URL", "<img srcset='data:image/gif;base64,R0lG 1x'>",
            {"IMG SRCSET data:image/gif;base64,R0lG"}},
        {"parentheses in descriptors", "<img srcset='a.png (x, y) 1x, b.png'>",
            {"IMG SRCSET http://h.example/dir/b.png"}},
    });
}

// The value counts only together with http-equiv=refresh, and the second case has content first,
// so the decision cannot be made before the whole tag has been read.
TEST(WebLinkfold, MetaRefresh)
{
    // In "0.5;URL = "a b.html" x" the fraction is skipped, blanks around "=" are allowed, and the
    // closing quote ends the URL, so the x is dropped. Without a leading time nothing is reported,
    // nor when the time runs straight into other text as in "5x". A time alone or an empty url=
    // names no other page and gives no report.
    Check({
        {"url= with quotes", "<meta http-equiv=\"Refresh\" content=\"5; url='next.html'\">",
            {"META REFRESH http://h.example/dir/next.html"}},
        {"URL in upper case, no time fraction",
            "<meta content='0.5;URL = \"a b.html\" x' http-equiv=REFRESH>",
            {"META REFRESH http://h.example/dir/a%20b.html"}},
        {"a URL without url=", "<meta http-equiv=refresh content='3, other.html'>",
            {"META REFRESH http://h.example/dir/other.html"}},
        {"a time only, an empty url=, no time, an empty content",
            "<meta http-equiv=refresh content=5><meta http-equiv=refresh content='5; url='>"
            "<meta http-equiv=refresh content='x; url=a'><meta http-equiv=refresh content=''><meta "
            "http-equiv=refresh content='5x'>",
            {}},
        {"other http-equiv values", "<meta http-equiv=refreshx content='1; url=a'><meta content='1; url=b'>",
            {}},
    });
}

// Style text is split into CSS tokens rather than searched for "url(": the same letters inside a
// comment, a string, a dimension such as 1url or a longer name such as xurl must not count.
TEST(WebLinkfold, CSS)
{
    const std::string D = "STYLE URL http://h.example/dir/";
    // "\72" is the letter r, so "u\72l(" is url(. In "f\28 1\29.png" the blank ends the first
    // escape; without it the digit 1 would be read as part of the number. After "\41" one line end
    // is swallowed in the same way, so CR LF must count as one: a second would be a blank inside
    // the URL and spoil it. A backslash before a line end in a string joins the lines, giving xy.
    Check({
        {"url-tokens in any case and with escapes",
            "<p style='a:url(a.png);b:URL( b.png );c:u\\72l(c.png);d:url(f\\28 1\\29.png)'>",
            {D + "a.png", D + "b.png", D + "c.png", D + "f(1).png"}},
        {"url( with a string", "<p style='a:url(\"d.png\");b:url( &apos;e.png&apos; )'>",
            {D + "d.png", D + "e.png"}},
        {"comments, strings, dimensions and bad URLs are no URLs",
            "<p style='/* url(n) */ content:\"url(n)\"; a:1url(n); b:url(a b); c:url(a\"b); d:xurl(n); "
            "e:url(y.png)'>",
            {D + "y.png"}},
        {"@import in a style element",
            "<style>@import \"i.css\"; @IMPORT/**/'j.css'; @import url(k.css); @imports 'n'; "
            ".x{background:url(l.png)}</style>",
            {D + "i.css", D + "j.css", D + "k.css", D + "l.png"}},
        {"an escape in a string", "<style>@import 'a\\'b.css';</style>", {D + "a'b.css"}},
        {"CR LF from references counts as one line end in CSS",
            "<p style='a:url(\\41&#13;&#10;B); b:url(\"x\\&#13;&#10;y\")'>", {D + "AB", D + "xy"}},
        {"the style element's text is not decoded", "<style>a{b:url(&amp;x)}</style>", {D + "&amp;x"}},
        {"an unclosed url at the end", "<style>a{b:url(z.png", {D + "z.png"}},
        {"an svg style element's text, references decoded", "<svg><style>a{b:url(&amp;x)}</style></svg>",
            {D + "&x"}},
    });
}

// A base found later in the page also applies to links before it, so a relative URL cannot be
// settled until the base is known. The first base with an href decides even if it does not parse;
// target alone does not make one.
TEST(WebLinkfold, BaseValuesAndResolution)
{
    // "#top" resolves to the page itself and is reported without its fragment, while a value of
    // blanks only is empty after stripping and gives nothing. "//cdn.example.com/lib.js" takes
    // just the scheme from the base, "/x/y.txt" the host as well, and "?page=2" keeps the path.
    Check({
        {"the first base with an href applies to URLs before it",
            "<a href=a.html><base target=x><base href='http://b.example/x/'><base "
            "href='http://c.example/'><a href=/b>",
            {"A HREF http://b.example/x/a.html", "A HREF http://b.example/b"}},
        {"a relative base against the default URL", "<base href='sub/'><img src=i.png>",
            {"IMG SRC http://h.example/dir/sub/i.png"}},
        {"a base that does not parse leaves the default", "<base href='http://[x/'><img src=i.png>",
            {"IMG SRC http://h.example/dir/i.png"}},
        {"base in svg is no base", "<svg><base href='http://b.example/'></svg><img src=i.png>",
            {"IMG SRC http://h.example/dir/i.png"}},
        {"values are stripped; empty ones report nothing",
            "<a href='  x.html\n'><a href=''><a href=' \t '><a>", {"A HREF http://h.example/dir/x.html"}},
        {"the fragment is dropped", "<a href='#top'><a href='http://o.example/p?q#f'>",
            {"A HREF http://h.example/dir/page.html", "A HREF http://o.example/p?q"}},
        {"scheme-relative, root-relative, query, parent",
            "<a href=//cdn.example.com/lib.js><a href=/x/y.txt><a href=?page=2><a href=../up>",
            {"A HREF http://cdn.example.com/lib.js", "A HREF http://h.example/x/y.txt",
                "A HREF http://h.example/dir/page.html?page=2", "A HREF http://h.example/up"}},
        {"case is kept", "<a href=Manual.PDF>", {"A HREF http://h.example/dir/Manual.PDF"}},
        {"other schemes parse as they are", "<a href='javascript:void(0)'><a href='mailto:x@y'>",
            {"A HREF javascript:void(0)", "A HREF mailto:x@y"}},
    });
    // Without a base, "#only" is empty once cut before "#", so it is not reported. A page's own
    // absolute base is enough to resolve against when no default URL is set.
    Check(
        {
            {"no base: relative values stand as they are, cut before #",
                "<a href='rel/x.html#frag'><a href='#only'><a href='http://a.example/#f'>",
                {"A HREF rel/x.html", "A HREF http://a.example/"}},
            {"an invalid URL stands as it is", "<a href='http://[::1'>", {"A HREF http://[::1"}},
            {"a base of the page without a default URL", "<base href='http://b.example/d/'><a href=x>",
                {"A HREF http://b.example/d/x"}},
        },
        "");
}

TEST(WebLinkfold, DecodingAndText)
{
    // URLs are escaped from the decoded text, not from the page's bytes: E9 is U+00E9 in
    // windows-1252, which in UTF-8 is C3 A9, hence %C3%A9. The UTF-16 page needs its length given
    // because half its bytes are NUL: two bytes of mark and ten characters of two bytes each make
    // 22.
    Check({
        {"windows-1252 declared", "<meta charset=windows-1252><a href='caf\xE9.html'>",
            {"A HREF http://h.example/dir/caf%C3%A9.html"}},
        {"not UTF-8 without a declaration", "<a href='\xE9'>", {"A HREF http://h.example/dir/%C3%A9"}},
        {"UTF-8 by its mark", "\xEF\xBB\xBF<a href='\xC3\xA9'>", {"A HREF http://h.example/dir/%C3%A9"}},
        {"UTF-16LE by its mark", std::string("\xFF\xFE<\0a\0 \0h\0r\0e\0f\0=\0x\0>\0", 22),
            {"A HREF http://h.example/dir/x"}},
        {"CR is a line end between tag name and attribute", "<a\rhref=x><img\r\nsrc=y>",
            {"A HREF http://h.example/dir/x", "IMG SRC http://h.example/dir/y"}},
        {"no line-length limit", "<p>" + std::string(100000, 'x') + "<a href=" + std::string(5000, 'y') + ">",
            {"A HREF http://h.example/dir/" + std::string(5000, 'y')}},
    });
}

// The reports of the same page decoded first, as a reader on several threads takes it.
std::vector<std::string> ReadDecoded(
    const std::string& Bytes, const std::string& Base = "http://h.example/dir/page.html")
{
    TWebLinkfold Reader(nullptr);
    // Same page and base as Read, but the decoding is done beforehand, so the reader gets text and
    // not bytes. Comparing both results holds the two ways of reading to each other.
    Reader.SetDecodedText(DecodeHTML(Bytes));
    Reader.SetBaseURL(Base);
    std::vector<std::string> Found;
    Reader.OnImportURL
        = [&](TObject*, std::string Lab, std::string URL) { Found.push_back(Lab + " " + URL); };
    Reader.ImportAll();
    return Found;
}

// On one thread a page in UTF-8, windows-1252 or ISO-8859-16 is read as its bytes stand: CR
// counts as LF, and a value or style text holding CR or (but in well-formed UTF-8) a byte
// above 0x7F is made text on the way. What it reports is what its decoded text reports.
TEST(WebLinkfold, BytesReadAsTheyStandReportWhatTheirTextReports)
{
    // The prefix fixes the encoding and also puts a CR LF before the first tag of each page that
    // uses it.
    const std::string Latin = "<meta charset=windows-1252>\r\n";
    // Line ends within a value become LF and are removed when the URL is parsed, so "x\r\ny" gives
    // xy. The literal "hr\xE9" is split before "f" because f is a hex digit and would be taken
    // into the escape. In the last case the ill-formed bytes E9 and FF both turn into U+FFFD, so
    // the end tag has the same name as the start tag; if it did not, the b would stay open and
    // "</foreignObject>" and "</svg>" would not be matched as written.
    const std::vector<TCase> Cases {
        {"a byte of the upper half, quoted and unquoted",
            Latin + "<a href='caf\xE9.html'>\r\n<img src=\xE9t\xE9.png>",
            {"A HREF http://h.example/dir/caf%C3%A9.html", "IMG SRC http://h.example/dir/%C3%A9t%C3%A9.png"}},
        {"a reference and a byte of the upper half in one value",
            Latin + "<a href='?a=\xE9&amp;b=&eacute\xE9'>",
            {"A HREF http://h.example/dir/page.html?a=%C3%A9&b=%C3%A9%C3%A9"}},
        {"CR LF and a lone CR inside values", Latin + "<a href='x\r\ny'><a href=\"p\rq\">",
            {"A HREF http://h.example/dir/xy", "A HREF http://h.example/dir/pq"}},
        {"CR around names and values", Latin + "<img\rsrc\r=\r\nx\r\ralt=y><a\r\nhref=z\r>",
            {"IMG SRC http://h.example/dir/x", "A HREF http://h.example/dir/z"}},
        {"srcset candidates on lines of their own", Latin + "<img srcset=\"a.png 1x,\r\nb\xE9.png 2x\">",
            {"IMG SRCSET http://h.example/dir/a.png", "IMG SRCSET http://h.example/dir/b%C3%A9.png"}},
        {"refresh", Latin + "<meta http-equiv=refresh content=\"5;\r\nurl=\xE9.html\">",
            {"META REFRESH http://h.example/dir/%C3%A9.html"}},
        {"style attribute and element",
            Latin
                + "<p style='background:url(\xE9.gif)'><style>\r\nb { background: url(\"s\xE9.png\") "
                  "}\r\n</style><style>i{background:url(t.png)}</style>",
            {"STYLE URL http://h.example/dir/%C3%A9.gif", "STYLE URL http://h.example/dir/s%C3%A9.png",
                "STYLE URL http://h.example/dir/t.png"}},
        {"a name with a byte of the upper half is no name of the table",
            Latin
                + "<a hr\xE9"
                  "f=x href=y>",
            {"A HREF http://h.example/dir/y"}},
        {"an end tag ended by CR", Latin + "<script>var s = '<a href=no>';</script\r\n><a href=yes>",
            {"A HREF http://h.example/dir/yes"}},
        {"a long value, CR and the upper half at its end",
            Latin + "<a href='" + std::string(300, 'a') + "\xE9\r\n'>",
            {"A HREF http://h.example/dir/" + std::string(300, 'a') + "%C3%A9"}},
        {"an unquoted value at the end of the page", Latin + "<a href=\xE9>",
            {"A HREF http://h.example/dir/%C3%A9"}},
        {"ISO-8859-16", "<meta charset=iso-8859-16>\r\n<a href='\xAA\xBA'>",
            {"A HREF http://h.example/dir/%C8%98%C8%99"}},
        {"not UTF-8 without a declaration", "<a href='\xE9\r\n'>\r<img src=\xFF>",
            {"A HREF http://h.example/dir/%C3%A9", "IMG SRC http://h.example/dir/%C3%BF"}},
        {"UTF-8 with CR LF", "<a href='\xC3\xA9\r\nx'>\r\n<img\r\nsrc=\xC3\xA9>",
            {"A HREF http://h.example/dir/%C3%A9x", "IMG SRC http://h.example/dir/%C3%A9"}},
        {"UTF-8 by its mark, with CR", "\xEF\xBB\xBF<a\rhref='\xC3\xA9'>",
            {"A HREF http://h.example/dir/%C3%A9"}},
        {"declared UTF-8 that is not well formed: each bad sequence a U+FFFD",
            "<meta charset=utf-8>\r\n<a href='\xE9\r'><img src=\xC3>",
            {"A HREF http://h.example/dir/%EF%BF%BD", "IMG SRC http://h.example/dir/%EF%BF%BD"}},
        {"two bad sequences, one name",
            "<meta charset=utf-8><svg><foreignObject><b\xE9></b\xFF></foreignObject></svg><a href=y>",
            {"A HREF http://h.example/dir/y"}},
    };
    for (const TCase& C : Cases) {
        // Both readings are checked against the written list and not merely against each other,
        // since a mistake common to both would then go unnoticed.
        EXPECT_EQ(Read(C.HTML), C.Expected) << C.What;
        EXPECT_EQ(ReadDecoded(C.HTML), C.Expected) << C.What;
    }

    // Read once from a file, the file's pages given back as the reports are made.
    std::string Page = Latin;
    // Two links a turn make 80000 reports and a page of about 1.7 million bytes, with an
    // upper-half byte in every second link and CR LF throughout.
    for (int I = 0; I < 40000; ++I)
        Page += "<a href='d\xE9/" + std::to_string(I) + "'>\r\n<img src=p" + std::to_string(I) + ".png>\r\n";
    const lf::test::TTempDir NameDir;
    const std::string Name = NameDir.File("web-reader-bytes.html");
    {
        // The block closes the stream, so its buffer is written out before the reader opens the
        // file. Binary mode keeps the CR LF pairs as they are on platforms that translate line
        // ends.
        std::ofstream Out(Name, std::ios::binary);
        Out << Page;
    }
    TWebLinkfold Reader(nullptr);
    Reader.SetBaseURL("http://h.example/dir/page.html");
    Reader.LoadFromFile(Name);
    TRecordingSink Sink;
    // The sink has its own copies of the reports, so they remain usable after the reader has given
    // up the text they came from.
    Reader.ImportAndDiscard(Sink);
    std::remove(Name.c_str());
    // The count is compared first: if reports are missing, this gives a plain number beside the
    // long list comparison that follows.
    EXPECT_EQ(Sink.Reports.size(), 80000u);
    // Page is still in memory, so the decoded reading serves as the reference without a written
    // list of 80000 lines.
    EXPECT_EQ(Sink.Reports, ReadDecoded(Page));
}

TEST(WebLinkfold, TransportEncodingRanksBeforeTheDeclaration)
{
    TWebLinkfold Reader(nullptr);
    // No base is set, so the decoded value is reported as it stands and the test sees the text
    // itself, not percent escapes.
    Reader.SetDocument("<meta charset=utf-8><a href='\xE9'>");
    std::vector<std::string> Found;
    Reader.OnImportURL = [&](TObject*, std::string L, std::string U) { Found.push_back(L + " " + U); };
    // Set after the document and before the import, and it still counts: the choice of encoding
    // must not be final when SetDocument returns. Read as iso-8859-1, E9 becomes U+00E9, which is
    // C3 A9 in the report.
    Reader.SetTransportEncoding("iso-8859-1");
    Reader.ImportAll();
    EXPECT_EQ(Found, (TLines {"A HREF \xC3\xA9"})); // not U+FFFD, as UTF-8 would give
}

TEST(WebLinkfold, LabelsChooseWhatIsReported)
{
    // One tag carries three labels and a second tag a fourth, so a filter has to work on single
    // attributes and not on whole elements. The style value is chosen by STYLE URL and not by a
    // name starting with IMG.
    const std::string Page = "<img src=a srcset=b style='x:url(c)'><a href=d>";
    EXPECT_EQ(Read(Page, "", {"IMG SRCSET", "A HREF"}), (TLines {"IMG SRCSET b", "A HREF d"}));
    EXPECT_EQ(Read(Page, "", {"STYLE URL"}), (TLines {"STYLE URL c"}));
    // An empty label list means no filter: IMG SRC, IMG SRCSET, STYLE URL and A HREF are all
    // reported.
    EXPECT_EQ(Read(Page, "", {}).size(), 4u);
    EXPECT_TRUE(TWebLinkfold::IsTableLabel("SOURCE DATA-SRCSET"));
    // A label has to be a row of the table, not just an element and a word joined: the refresh
    // address goes by META REFRESH. Labels are compared with case, so the lower-case form of an
    // existing one is refused.
    EXPECT_FALSE(TWebLinkfold::IsTableLabel("META URL"));
    EXPECT_FALSE(TWebLinkfold::IsTableLabel("a href"));
}

TEST(WebLinkfold, EventsAndSink)
{
    TWebLinkfold Reader(nullptr);
    // Kept as a named string because both imports below read it; it has to outlive the second one.
    const std::string Page = "<a href=x><img src=y>";
    Reader.SetDocumentView(Page);
    std::vector<std::string> Events;
    // The sender must be the reader itself; "start?" would show up in the list if another object
    // were passed.
    Reader.OnStartImport = [&](TObject* S) { Events.push_back(S == &Reader ? "start" : "start?"); };
    Reader.OnImportURL = [&](TObject*, std::string L, std::string U) { Events.push_back(L + " " + U); };
    Reader.OnEndImport = [&](TObject*) { Events.push_back("end"); };
    Reader.ImportAll();
    EXPECT_EQ(Events, (TLines {"start", "A HREF x", "IMG SRC y", "end"}));

    // The handlers stay set, so after clearing the list any entry must come from the second
    // import. It must leave them silent and hand its reports to the sink alone, and it also shows
    // that one reader can import the same document twice.
    Events.clear();
    TRecordingSink Sink;
    Reader.ImportAll(Sink);
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ(Sink.Reports, (TLines {"A HREF x", "IMG SRC y"}));
}

TEST(WebLinkfold, Files)
{
    const lf::test::TTempDir NameDir;
    const std::string Name = NameDir.File("web-reader-page.html");
    {
        std::ofstream Out(Name, std::ios::binary);
        Out << "<a href=f.html>";
    }
    TWebLinkfold Reader(nullptr);
    // The base may be set before the document is loaded, the reverse of the order in Read; loading
    // must not reset it.
    Reader.SetBaseURL("http://h.example/");
    Reader.LoadFromFile(Name);
    std::vector<std::string> Found;
    Reader.OnImportURL = [&](TObject*, std::string L, std::string U) { Found.push_back(L + " " + U); };
    Reader.ImportAll();
    EXPECT_EQ(Found, (TLines {"A HREF http://h.example/f.html"}));
    std::remove(Name.c_str());

    const lf::test::TTempDir MissingDir;
    const std::string Missing = MissingDir.File("no-such-page.html");
    // FAIL is reached if the load returns normally. An exception of another type passes the
    // handler and is reported as a failure by the test framework, so both the type and the text
    // are checked.
    try {
        Reader.LoadFromFile(Missing);
        FAIL() << "no error";
    } catch (const EFOpenError& E) {
        // The message carries the path as it was passed in, so a change to its wording or to the
        // path's form fails here.
        EXPECT_EQ(std::string(E.what()), "Cannot open file " + Missing);
    }
}

} // namespace
