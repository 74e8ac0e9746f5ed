// The URL parser on the forms that pages use and the reader relies on: relative
// references against a page's address, blanks and fragments, hosts that are not ASCII.
#include "extract/WebURL.h"

#include <gtest/gtest.h>

#include <string>

namespace lf {
namespace {

struct TResolveCase {
    const char* Input;
    const char* Base; // "" for none
    const char* Href; // nullptr when the input does not parse
};

const TResolveCase ResolveCases[] = {
    // Relative forms against a folder and against a page.
    {"/x/y.txt", "http://h.example/dir/", "http://h.example/x/y.txt"},
    {"//cdn.example.com/lib.js", "http://h.example/dir/", "http://cdn.example.com/lib.js"},
    {"//cdn.example.com/lib.js", "https://h.example/dir/page.html", "https://cdn.example.com/lib.js"},
    {"?page=2", "http://h.example/dir/list.php?page=1#top", "http://h.example/dir/list.php?page=2"},
    {"../", "http://h.example/dir/sub/page.html", "http://h.example/dir/"},
    {"../../../../a.png", "http://h.example/dir/sub/page.html", "http://h.example/a.png"},
    {"img/a.png", "http://h.example/dir/page.html", "http://h.example/dir/img/a.png"},
    {"./img/./b.png", "http://h.example/dir/page.html", "http://h.example/dir/img/b.png"},
    {"%2e%2E/up.png", "http://h.example/dir/sub/", "http://h.example/dir/up.png"},
    {"", "http://h.example/dir/page.html?q#f", "http://h.example/dir/page.html?q"},
    {"#top", "http://h.example/dir/page.html", "http://h.example/dir/page.html#top"},
    {"Manual.PDF", "http://h.example/Docs/", "http://h.example/Docs/Manual.PDF"},
    {"\\windows\\style.css", "http://h.example/dir/", "http://h.example/windows/style.css"},
    {"page.html", "file:///home/user/saved/index.html", "file:///home/user/saved/page.html"},
    // Blanks, quotes and text that is not ASCII are percent-encoded where they stand.
    {"files/report 2024.pdf", "http://h.example/dir/", "http://h.example/dir/files/report%202024.pdf"},
    {"a.php?q=a b&x='y'", "http://h.example/", "http://h.example/a.php?q=a%20b&x=%27y%27"},
    {"caf\xC3\xA9.html#s\xC3\xA9 1", "http://h.example/", "http://h.example/caf%C3%A9.html#s%C3%A9%201"},
    {"  http://h.example/a\tb\n  ", "", "http://h.example/ab"},
    // Absolute URLs stand on their own; case goes from scheme and host only.
    {"HTTP://H.Example:80/A/B.TXT", "http://other.example/", "http://h.example/A/B.TXT"},
    {"https://h.example:443/", "", "https://h.example/"},
    {"ftp://h.example:2121/pub/", "", "ftp://h.example:2121/pub/"},
    {"https://b\xC3\xBC"
     "cher.example/",
        "", "https://xn--bcher-kva.example/"},
    {"http://0x7f.1/", "", "http://127.0.0.1/"}, {"http://[0:0::1]:8080/", "", "http://[::1]:8080/"},
    {"file:///C|/dir/../x", "", "file:///C:/x"},
    {"javascript:void(0)", "http://h.example/", "javascript:void(0)"},
    {"mailto:a@b.example", "", "mailto:a@b.example"},
    // What does not parse.
    {"img/a.png", "", nullptr}, {"http://exa mple.com/", "", nullptr},
    {"http://h.example:99999/", "", nullptr}, {"http://1.2.3.256/", "", nullptr},
    {"https://xn--a\xC3\xA9.example/", "", nullptr}, // a Punycode label holding non-ASCII
    {"//cdn.example.com/x", "not a url", nullptr}, // a base that does not parse means none
};

TEST(WebURL, ResolvesThePageForms)
{
    for (const TResolveCase& Case : ResolveCases) {
        SCOPED_TRACE(std::string("input <") + Case.Input + "> base <" + Case.Base + ">");
        const std::optional<TWebURL> URL = ParseWebURL(Case.Input, std::string_view(Case.Base));
        if (!Case.Href) {
            EXPECT_FALSE(URL) << "parsed as <" << URL->Href() << ">";
            continue;
        }
        ASSERT_TRUE(URL);
        EXPECT_EQ(URL->Href(), Case.Href);
    }
}

// Hosts that are not ASCII: UTS #46 mapping, nontransitional, with the bidi and joiner
// checks on and the hyphen and length checks off.
const TResolveCase IDNACases[] = {
    {"https://B\xC3\x9C"
     "CHER.example/",
        "", "https://xn--bcher-kva.example/"},
    {"https://\xEF\xBC\xA5\xEF\xBC\xB8.com/", "", "https://ex.com/"}, // fullwidth letters
    {"https://fa\xC3\x9F.de/", "", "https://xn--fa-hia.de/"}, // sharp s kept
    {"https://-\xC3\xBC.example/", "", "https://xn----eha.example/"}, // leading hyphen
    {"https://\xC3\xBC"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.example/",
        "",
        "https://xn--aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa-tgh.example/"},
    {"https://a..\xC3\xBC/", "", "https://a..xn--tda/"}, // empty label
    {"https://%C3%BC.example/", "", "https://xn--tda.example/"}, // percent-encoded UTF-8
    {"https://a\xE2\x80\x8D"
     "b.example/",
        "", nullptr}, // a joiner out of context
    {"https://\xD7\x90"
     "a.example/",
        "", nullptr}, // right-to-left followed by Latin
    {"https://\xEF\xBC\x85"
     "41.com/",
        "", nullptr}, // fullwidth % maps to a forbidden %
    {"https://%FF.example/", "", nullptr}, // not UTF-8
    {"https://\xC3\xBC.0x7f/", "", nullptr}, // ends in a number that is no IPv4 address
};

TEST(WebURL, HostsThroughIDNA)
{
    for (const TResolveCase& Case : IDNACases) {
        SCOPED_TRACE(std::string("input <") + Case.Input + ">");
        const std::optional<TWebURL> URL = ParseWebURL(Case.Input, std::string_view(Case.Base));
        if (!Case.Href) {
            EXPECT_FALSE(URL) << "parsed as <" << URL->Href() << ">";
            continue;
        }
        ASSERT_TRUE(URL);
        EXPECT_EQ(URL->Href(), Case.Href);
    }
}

TEST(WebURL, PartsOfAFullURL)
{
    const auto URL = ParseWebURL("HTTPS://us%65r:p@ss@[2001:DB8::1]:8443/p/a%2Fb?q=1&r#frag#more", "");
    ASSERT_TRUE(URL);
    EXPECT_EQ(URL->Href(), "https://us%65r:p%40ss@[2001:db8::1]:8443/p/a%2Fb?q=1&r#frag#more");
    EXPECT_EQ(URL->HrefWithoutFragment(), "https://us%65r:p%40ss@[2001:db8::1]:8443/p/a%2Fb?q=1&r");
    EXPECT_EQ(URL->Scheme(), "https");
    EXPECT_EQ(URL->Username(), "us%65r");
    EXPECT_EQ(URL->Password(), "p%40ss");
    EXPECT_TRUE(URL->HasHost());
    EXPECT_EQ(URL->Host(), "[2001:db8::1]");
    EXPECT_EQ(URL->Port(), "8443");
    EXPECT_EQ(URL->Path(), "/p/a%2Fb");
    EXPECT_FALSE(URL->HasOpaquePath());
    EXPECT_TRUE(URL->HasQuery());
    EXPECT_EQ(URL->Query(), "q=1&r");
    EXPECT_TRUE(URL->HasFragment());
    EXPECT_EQ(URL->Fragment(), "frag#more");
    EXPECT_TRUE(URL->IsSpecial());
    EXPECT_EQ(URL->DefaultPort(), 443);
}

TEST(WebURL, NullAndEmptyPartsDiffer)
{
    const auto Empty = ParseWebURL("http://h.example/?#", "");
    ASSERT_TRUE(Empty);
    EXPECT_TRUE(Empty->HasQuery());
    EXPECT_TRUE(Empty->HasFragment());
    EXPECT_EQ(Empty->Query(), "");
    EXPECT_EQ(Empty->HrefWithoutFragment(), "http://h.example/?");

    const auto Opaque = ParseWebURL("data:text/plain,a b ?x", "");
    ASSERT_TRUE(Opaque);
    EXPECT_FALSE(Opaque->HasHost());
    EXPECT_TRUE(Opaque->HasOpaquePath());
    EXPECT_FALSE(Opaque->HasFragment());
    EXPECT_EQ(Opaque->Path(), "text/plain,a b%20");
    EXPECT_EQ(Opaque->Host(), "");
    EXPECT_FALSE(Opaque->IsSpecial());
    EXPECT_EQ(Opaque->DefaultPort(), -1);

    // A path that starts with an empty segment keeps a "/." so that it does not read as a host.
    const auto NoHost = ParseWebURL("web+demo:/.//not-a-host/", "");
    ASSERT_TRUE(NoHost);
    EXPECT_EQ(NoHost->Href(), "web+demo:/.//not-a-host/");
    EXPECT_EQ(NoHost->Path(), "//not-a-host/");
}

TEST(WebURL, ABaseRecordIsReused)
{
    const auto Base = ParseWebURL("http://h.example/a/b/c.html?x", "");
    ASSERT_TRUE(Base);
    const char* Inputs[] = {"d.png", "../e.png", "/f.png", "?y"};
    const char* Hrefs[] = {"http://h.example/a/b/d.png", "http://h.example/a/e.png", "http://h.example/f.png",
        "http://h.example/a/b/c.html?y"};
    for (int I = 0; I < 4; ++I) {
        const auto URL = ParseWebURL(Inputs[I], &*Base);
        ASSERT_TRUE(URL) << Inputs[I];
        EXPECT_EQ(URL->Href(), Hrefs[I]);
    }
    EXPECT_EQ(Base->Href(), "http://h.example/a/b/c.html?x");
}

TEST(WebURL, AppendsToOneBuffer)
{
    const auto Base = ParseWebURL("http://h.example/a/b/c.html?x", "");
    ASSERT_TRUE(Base);
    std::string Out = "rows:";
    EXPECT_TRUE(AppendWebURL("d e.png#f", &*Base, Out));
    EXPECT_TRUE(AppendWebURL("#only", &*Base, Out, false));
    EXPECT_TRUE(AppendWebURL("//x.example/?q#f", &*Base, Out, false));
    EXPECT_FALSE(AppendWebURL("http://[::1/", &*Base, Out));
    EXPECT_FALSE(AppendWebURL("rel", nullptr, Out));
    EXPECT_EQ(Out, "rows:http://h.example/a/b/d%20e.png#fhttp://h.example/a/b/c.html?xhttp://x.example/?q");
}

// The forms that AppendWebURL takes without the state machine, and their near misses that
// it must leave to it: each gives the full parser's result, fragment kept and dropped.
TEST(WebURL, AppendShortcutAgreesWithFullParser)
{
    const auto Folder = ParseWebURL("http://h.example/dir/page.html?q=1#top", "");
    const auto Port = ParseWebURL("https://h.example:8443/", "");
    const auto File = ParseWebURL("file:///C:/dir/", "");
    ASSERT_TRUE(Folder && Port && File);
    const struct {
        const char* Input;
        const TWebURL* Base;
        const char* Href; // with the fragment; nullptr for a failure
    } Cases[] = {
        {"a/b.png?x=1&amp;y#f", &*Folder, "http://h.example/dir/a/b.png?x=1&amp;y#f"},
        {"../../x/./y/..", &*Folder, "http://h.example/x/"},
        {"..", &*Port, "https://h.example:8443/"},
        {"%2E%2e/a/%2e", &*Folder, "http://h.example/a/"},
        {"/", &*Folder, "http://h.example/"},
        {"/a//b", &*Port, "https://h.example:8443/a//b"},
        {"?", &*Folder, "http://h.example/dir/page.html?"},
        {"#", &*Folder, "http://h.example/dir/page.html?q=1#"},
        {"a:b", &*Folder, "a:b"},
        {"Abcdefghijklmnopqrstuvwxyz+-.09:x", &*Folder, "abcdefghijklmnopqrstuvwxyz+-.09:x"},
        {"abcdefghijklmnopqrst/u:v", &*Folder, "http://h.example/dir/abcdefghijklmnopqrst/u:v"},
        {"abcdefghijklmno,p:q", &*Folder, "http://h.example/dir/abcdefghijklmno,p:q"},
        {"/a:b", &*Folder, "http://h.example/a:b"},
        {"x:1/a", &*Folder, "x:1/a"},
        {"a/b:c", &*Folder, "http://h.example/dir/a/b:c"},
        {"a\\b", &*Folder, "http://h.example/dir/a/b"},
        {"a b#c d", &*Folder, "http://h.example/dir/a%20b#c%20d"},
        {"a'b?c'd", &*Folder, "http://h.example/dir/a'b?c%27d"},
        {"a{b}^", &*Folder, "http://h.example/dir/a%7Bb%7D%5E"},
        {"/..", &*File, "file:///C:/"},
        {"d/../e", &*File, "file:///C:/dir/e"},
        {"http://[::1/", &*Folder, nullptr},
        {"http://h.example", nullptr, "http://h.example/"},
        {"http://h.example?q#f", nullptr, "http://h.example/?q#f"},
        {"http://h.example:80/a", nullptr, "http://h.example/a"},
        {"ftp://h.example:021/a", nullptr, "ftp://h.example/a"},
        {"https://h.example:8080/a/../b", nullptr, "https://h.example:8080/b"},
        {"http://h.example:65536/", nullptr, nullptr},
        {"http://H.Example/", nullptr, "http://h.example/"},
        {"HTTP://h.example/", nullptr, "http://h.example/"},
        {"http://1.2.3.4./", nullptr, "http://1.2.3.4/"},
        {"http://a.0x10/", nullptr, nullptr},
        {"http://a.b./", nullptr, "http://a.b./"},
        {"http:///h.example/", nullptr, "http://h.example/"},
        {"http:h.example/", &*Folder, "http://h.example/dir/h.example/"},
        {"http://u@h.example/", nullptr, "http://u@h.example/"},
    };
    for (const auto& C : Cases) {
        for (const bool WithFragment : {true, false}) {
            std::string Fast = "rows:", Full = "rows:";
            const bool FastOk = AppendWebURL(C.Input, C.Base, Fast, WithFragment);
            const bool FullOk = detail::AppendWebURLFull(C.Input, C.Base, Full, WithFragment);
            EXPECT_EQ(FastOk, C.Href != nullptr) << C.Input;
            EXPECT_EQ(FullOk, FastOk) << C.Input;
            EXPECT_EQ(Fast, Full) << C.Input;
            if (C.Href) {
                std::string Expected = C.Href;
                if (!WithFragment)
                    Expected = Expected.substr(0, Expected.find('#'));
                EXPECT_EQ(Fast, "rows:" + Expected) << C.Input;
            }
        }
    }
}

TEST(WebURL, SchemeLength)
{
    const std::pair<const char*, std::size_t> Cases[] = {
        {"http://h.example/", 4},
        {"Web+Demo-1.x:y", 12},
        {"a:", 1},
        {"a:b:c", 1},
        {"", 0},
        {"http", 0}, // no ':'
        {":x", 0},
        {"1a:x", 0}, // a digit first
        {"+a:x", 0},
        {"a b:x", 0},
        {"a/b:x", 0},
        {"caf\xC3\xA9:x", 0},
    };
    for (const auto& [Input, Length] : Cases)
        EXPECT_EQ(SchemeLength(Input), Length) << Input;
}

TEST(WebURL, PercentDecode)
{
    const std::pair<const char*, std::string> Cases[] = {
        {"%41%62c", "Abc"},
        {"report%202024.pdf", "report 2024.pdf"},
        {"%c3%A9", "\xC3\xA9"},
        {"%", "%"},
        {"%4", "%4"},
        {"%zz%4g", "%zz%4g"},
        {"%%41", "%A"},
        {"%2541", "%41"},
        {"a%00b", std::string("a\0b", 3)},
    };
    for (const auto& [Text, Decoded] : Cases)
        EXPECT_EQ(PercentDecode(Text), Decoded) << Text;
}

} // namespace
} // namespace lf
