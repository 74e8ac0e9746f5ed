// A saved page's own address, from the comment a browser writes into its first line,
// and the reader that takes it as the default URL when none is given.
#include "extract/SavedPageURL.h"
#include "extract/WebLinkfold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lf {
namespace {

const std::string Comment = "<!-- saved from url=(0033)https://example.com/dir/page.html -->";

TEST(SavedPageURL, TheCommentAtTheStartWithItsCount)
{
    struct TCase {
        const char* What;
        std::string Page;
        std::string URL;
    };
    const std::string URL = "https://example.com/dir/page.html";
    const TCase Cases[] = {
        {"the comment first", Comment + "\r\n<html>", URL},
        {"after a BOM and white space", "\xEF\xBB\xBF \r\n\t" + Comment, URL},
        {"in capitals, blanks around", "<!--   SAVED FROM URL=(0033)" + URL + "   -->", URL},
        {"no blank before -->", "<!-- saved from url=(0033)" + URL + "-->", URL},
        {"mark of the web for a file", "<!-- saved from url=(0022)http://internet.e-mail -->",
            "http://internet.e-mail"},
        {"no comment", "<html>" + Comment, ""},
        {"another comment first", "<!-- x -->" + Comment, ""},
        {"text before it", "x" + Comment, ""},
        {"count one short", "<!-- saved from url=(0032)" + URL + " -->", ""},
        {"count one long", "<!-- saved from url=(0034)" + URL + " -->", ""},
        {"count past the end", "<!-- saved from url=(9999)" + URL, ""},
        {"count of three digits", "<!-- saved from url=(037)" + URL + " -->", ""},
        {"count zero", "<!-- saved from url=(0000) -->", ""},
        {"comment not closed", "<!-- saved from url=(0033)" + URL + " <html>", ""},
        {"a relative URL", "<!-- saved from url=(0009)/dir/page -->", ""},
        {"not a URL", "<!-- saved from url=(0009)http://:x -->", ""},
        {"about:internet completes nothing", "<!-- saved from url=(0014)about:internet -->", ""},
        {"a blank inside, counted", "<!-- saved from url=(0011)http://a b/ -->", ""},
        {"empty page", "", ""},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(SavedPageURL(C.Page), C.URL) << C.What;
}

struct TReport {
    std::vector<std::string> URLs;
    std::string PageBase;
};

TReport Read(const std::string& Page, const std::string& Base, unsigned Threads = 1)
{
    TWebLinkfold Reader(nullptr);
    Reader.SetDocument(Page);
    Reader.SetBaseURL(Base);
    Reader.SetThreads(Threads);
    Reader.SetPartSize(16);
    TReport R;
    Reader.OnImportURL = [&](TObject*, std::string, std::string URL) { R.URLs.push_back(URL); };
    Reader.ImportAll();
    R.PageBase = Reader.PageBaseURL();
    return R;
}

TEST(SavedPageURL, TheReaderTakesItOnlyWithoutDefaultURLAndBase)
{
    const std::string Links = "<img src=a.png><p>" + std::string(100, 'x') + "</p><a href='../b.html'>";
    for (const unsigned Threads : {1u, 4u}) {
        const TReport Saved = Read(Comment + "\n" + Links, "", Threads);
        EXPECT_EQ(Saved.URLs,
            (std::vector<std::string> {"https://example.com/dir/a.png", "https://example.com/b.html"}))
            << Threads;
        EXPECT_EQ(Saved.PageBase, "https://example.com/dir/page.html");

        // A BASE of the page wins, as it does over a default URL.
        const TReport Based = Read(Comment + "<base href='http://b.example/x/'>" + Links, "", Threads);
        EXPECT_EQ(
            Based.URLs, (std::vector<std::string> {"http://b.example/x/a.png", "http://b.example/b.html"}));

        // A default URL given: the comment is not looked at.
        const TReport Given = Read(Comment + Links, "http://given.example/d/", Threads);
        EXPECT_EQ(Given.URLs,
            (std::vector<std::string> {"http://given.example/d/a.png", "http://given.example/b.html"}));
        EXPECT_EQ(Given.PageBase, "");
    }
    // A wrong count leaves the page without a default URL.
    const TReport Wrong = Read("<!-- saved from url=(0032)https://example.com/dir/page.html -->" + Links, "");
    EXPECT_EQ(Wrong.URLs, (std::vector<std::string> {"a.png", "../b.html"}));
    EXPECT_EQ(Wrong.PageBase, "");
}

TEST(SavedPageURL, InAPageOfAnotherEncoding)
{
    // UTF-16 LE with its BOM: the comment is found in the decoded text.
    const std::string Text = Comment + "<a href=c.html>";
    std::string Page = "\xFF\xFE";
    for (const char C : Text)
        Page += {C, '\0'};
    EXPECT_EQ(Read(Page, "").URLs, std::vector<std::string> {"https://example.com/dir/c.html"});
}

} // namespace
} // namespace lf
