// Splitting a URL into host part, directory part and file name.
#include "extract/Linkfold.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace lf {
namespace {

// Checks that splitting a URL cuts it into three adjoining pieces and loses nothing. A table pins
// the exact pieces for chosen inputs, then a recursive walk tests general rules on every short
// string over five characters. Both tests also compare the lengths-only function with the strings,
// so the two must agree.
struct TSplitCase {
    const char* URL;
    const char* Host;
    const char* Dir;
    const char* FileName;
};

const TSplitCase SplitCases[] = {
    {"http://host/a/b/c.html", "http://host", "/a/b/", "c.html"},
    {"http://host", "http://host", "", ""},
    {"http://host/", "http://host", "/", ""},
    {"http://host/a/b", "http://host", "/a/b", ""},
    {"http://host:8080/a/", "http://host:8080", "/a/", ""},
    {"http://", "http://", "", ""},
    {"images/a.gif", "", "images/", "a.gif"},
    {"a.gif", "", "", "a.gif"},
    {"page", "", "page", ""},
    {"server.example", "", "", "server.example"},
    {"/cgi-bin/run?x=a/b.c", "", "/cgi-bin/run?x=a/", "b.c"},
    {"x.cgi?q=1", "", "", "x.cgi?q=1"},
    {"dir/page?x", "", "dir/page?x", ""},
    {"go?u=http://x/y", "go?u=http://x", "/y", ""},
    {"", "", "", ""},
    // The rest keeps everything as it stands: case, dots, a user name, a second "://".
    {"HTTP://User@Host/./A/../B.HTM", "HTTP://User@Host", "/./A/../", "B.HTM"},
    {"ftp://h/x://y/z.txt", "ftp://h", "/x://y/", "z.txt"},
    {"http:/host/a.b", "", "http:/host/", "a.b"},
    {"://", "://", "", ""},
    {"a//b//", "", "a//b//", ""},
    {"/", "", "/", ""},
    {".", "", "", "."},
    {"dir/.hidden", "", "dir/", ".hidden"},
    {"http://h/\xe9t\xe9.\xff", "http://h", "/", "\xe9t\xe9.\xff"},
};

TEST(SplitURL, Table)
{
    for (const TSplitCase& C : SplitCases) {
        std::string Host = "junk", Dir = "junk", FileName = "junk"; // cleared first
        SplitURL(C.URL, Host, Dir, FileName);
        EXPECT_EQ(Host, C.Host) << C.URL;
        EXPECT_EQ(Dir, C.Dir) << C.URL;
        EXPECT_EQ(FileName, C.FileName) << C.URL;
        EXPECT_EQ(Host + Dir + FileName, C.URL);

        // Two lengths are enough, since the file name is whatever follows HostLen + DirLen.
        const TURLSplit L = SplitURLLengths(C.URL);
        EXPECT_EQ(L.HostLen, Host.size()) << C.URL;
        EXPECT_EQ(L.DirLen, Dir.size()) << C.URL;
    }
}

TEST(SplitURL, PartsJoinBackAndHostIsEmptyExactlyWithoutSchemeMark)
{
    // Every string of up to five bytes over a small alphabet that makes "://", dots
    // and slashes meet in every order.
    const std::string Alphabet = ":/.ax";
    std::string S;
    // A std::function lets the lambda call itself. It visits 1 + 5 + 25 + 125 + 625 + 3125 = 3906
    // strings, the empty one included. A failed ASSERT leaves only the current call, so the caller
    // still pops its character.
    std::function<void(std::size_t)> Visit = [&](std::size_t Depth) {
        std::string Host, Dir, FileName;
        SplitURL(S, Host, Dir, FileName);
        ASSERT_EQ(Host + Dir + FileName, S);
        // The mark itself belongs to the host, so even a bare "://" gives a host that is not
        // empty.
        ASSERT_EQ(Host.empty(), S.find("://") == std::string::npos) << S;
        ASSERT_EQ(FileName.find('/'), std::string::npos) << S;
        if (!FileName.empty()) {
            ASSERT_NE(FileName.find('.'), std::string::npos) << S;
        }
        const TURLSplit L = SplitURLLengths(S);
        ASSERT_EQ(L.HostLen, Host.size()) << S;
        ASSERT_EQ(L.DirLen, Dir.size()) << S;
        // Tested after the checks, so strings of five bytes are checked too.
        if (Depth == 5)
            return;
        for (char Ch : Alphabet) {
            S.push_back(Ch);
            Visit(Depth + 1);
            // Restores the shared S for the next character.
            S.pop_back();
        }
    };
    Visit(0);
}

} // namespace
} // namespace lf
