// linkfold-extract run as a child process: its output formats, its errors and its
// exit status.
#include "../support/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lf {
namespace {

using namespace std::string_literals;

struct TRun {
    std::string Out;
    std::string Err;
    bool Exited = false;
    int Status = -1; // exit status when Exited, else the signal
};

class Extract : public ::testing::Test {
protected:
    test::TTempDir Dir;

    std::string Fixture(const std::string& Name, const std::string& Data)
    {
        const std::string Path = Dir.File(Name);
        test::WriteFile(Path, Data);
        return Path;
    }

    // Runs the tool with Args; its standard input is the bytes of Input.
    TRun Run(const std::vector<std::string>& Args, const std::string& Input = "")
    {
        const std::string InPath = Fixture("stdin.bin", Input);
        const std::string OutPath = Dir.File("stdout.txt");
        const std::string ErrPath = Dir.File("stderr.txt");

        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addopen(&Actions, 0, InPath.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&Actions, 1, OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&Actions, 2, ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

        std::vector<std::string> Strings {LINKFOLD_EXTRACT_BIN};
        Strings.insert(Strings.end(), Args.begin(), Args.end());
        std::vector<char*> Argv;
        for (std::string& S : Strings)
            Argv.push_back(S.data());
        Argv.push_back(nullptr);

        TRun R;
        pid_t Pid = 0;
        const int Rc = posix_spawn(&Pid, LINKFOLD_EXTRACT_BIN, &Actions, nullptr, Argv.data(), environ);
        posix_spawn_file_actions_destroy(&Actions);
        if (Rc != 0) {
            ADD_FAILURE() << "cannot start " << LINKFOLD_EXTRACT_BIN << ": " << std::strerror(Rc);
            return R;
        }
        int WStatus = 0;
        while (::waitpid(Pid, &WStatus, 0) < 0) {
            if (errno != EINTR) {
                ADD_FAILURE() << "waitpid: " << std::strerror(errno);
                return R;
            }
        }
        R.Exited = WIFEXITED(WStatus);
        R.Status = R.Exited ? WEXITSTATUS(WStatus) : WTERMSIG(WStatus);
        R.Out = test::ReadFile(OutPath);
        R.Err = test::ReadFile(ErrPath);
        return R;
    }

    void ExpectSuccess(const TRun& R, const std::string& Out)
    {
        EXPECT_TRUE(R.Exited) << "killed by signal " << R.Status;
        EXPECT_EQ(R.Status, 0) << R.Err;
        EXPECT_EQ(R.Out, Out);
        EXPECT_EQ(R.Err, "");
    }

    // A usage error is the problem on one line and a pointer to the help, nothing more.
    void ExpectUsageError(const std::vector<std::string>& Args, const std::string& Problem)
    {
        const TRun R = Run(Args);
        std::string Shown;
        for (const std::string& A : Args)
            Shown += " [" + A + "]";
        EXPECT_TRUE(R.Exited) << Shown;
        EXPECT_EQ(R.Status, 2) << Shown;
        EXPECT_EQ(R.Out, "") << Shown;
        EXPECT_EQ(R.Err, "linkfold-extract: " + Problem + "\nTry 'linkfold-extract --help'.\n") << Shown;
    }
};

const std::string Page = "<IMG SRC=pic.gif>\r\n"
                         "<A HREF=\"Page.html\">Text</A>\n"
                         "<A HREF=http://other.example/x.html>\n";

TEST_F(Extract, DefaultOutputIsLabelTabURL)
{
    const std::string File = Fixture("page.html", Page);
    ExpectSuccess(Run({"--classic", File}),
        "A HREF\tPage.html\n"
        "A HREF\thttp://other.example/x.html\n"
        "IMG SRC\tpic.gif\n");
}

TEST_F(Extract, BaseCompletesRelativeURLs)
{
    const std::string File = Fixture("page.html", Page);
    const std::string Expected = "A HREF\thttp://h/d/Page.html\n"
                                 "A HREF\thttp://other.example/x.html\n"
                                 "IMG SRC\thttp://h/d/pic.gif\n";
    ExpectSuccess(Run({"--classic", "--base", "http://h/d/", File}), Expected);
    ExpectSuccess(Run({File, "--base=http://h/d", "--classic"}), Expected);
}

TEST_F(Extract, LabelsInTheOrderGiven)
{
    const std::string File = Fixture("page.html", Page + "<LINK HREF=s.css>\n");
    ExpectSuccess(Run({"--classic", "--label", "img src", "--label=A HREF", File}),
        "img src\tpic.gif\n"
        "A HREF\tPage.html\n"
        "A HREF\thttp://other.example/x.html\n");
    ExpectSuccess(Run({"--classic", "--label", "HREF", File}),
        "HREF\tPage.html\n"
        "HREF\thttp://other.example/x.html\n"
        "HREF\ts.css\n");
}

TEST_F(Extract, RowsSortedByHostKeepingTheOrderFound)
{
    const std::string File = Fixture("rows.html",
        "<IMG SRC=http://b.example/Z.GIF>\n"
        "<A HREF=http://b.example/2.html>\n"
        "<A HREF=rel/page.html>\n"
        "<A HREF=http://a.example>\n"
        "<A HREF=mailto:me@example.com>\n"
        "<A HREF=\"#top\">\n"
        "<A HREF=http://b.example/1.html>\n");
    ExpectSuccess(Run({"--classic", "--rows", File}),
        "\trel/\tpage.html\n"
        "http://a.example\t/\t\n"
        "http://b.example\t/\t2.html\n"
        "http://b.example\t/\t1.html\n"
        "http://b.example\t/\tz.gif\n");
}

// Links that repeat line after line, a few others among them (one of another host), against
// a long base: each repeat is printed in its place, the classic rows keep them all, sorted
// by host, the web rows one each.
TEST_F(Extract, DenseRepeatsKeepTheirPlacesAndCounts)
{
    const std::string Base = "http://h.example/" + std::string(200, 'd') + "/";
    std::string Page, Classic, Web, ClassicRows, OtherRows;
    const std::string Lines[] = {"x.html", "y.html", "X.HTML", "HTTP://A.example/Z.html"};
    std::size_t Count[4] = {};
    auto Which = [](int I) { return I % 997 == 500 ? 1 : I % 1499 == 700 ? 2 : I % 613 == 300 ? 3 : 0; };
    for (int I = 0; I < 30000; ++I) {
        const int W = Which(I);
        ++Count[W];
        Page += "<li><a href=" + Lines[W] + ">\n";
        const std::string URL = W == 3 ? Lines[W] : Base + Lines[W];
        Classic += "A HREF\t" + URL + "\n";
        Web += "A HREF\t" + (W == 3 ? "http://a.example/Z.html" : URL) + "\n"; // as the URL parser writes it
    }
    const std::string File = Fixture("dense.html", Page);
    ExpectSuccess(Run({"--classic", "--base", Base, File}), Classic);
    ExpectSuccess(Run({"--base", Base, File}), Web);
    // Sorted by host, each host's rows in the order found; folded to lower case.
    for (int I = 0; I < 30000; ++I) {
        const int W = Which(I);
        if (W == 3)
            OtherRows += "http://a.example\t/\tz.html\n";
        else // "X.HTML" folds to "x.html"
            ClassicRows
                += "http://h.example\t/" + std::string(200, 'd') + "/\t" + Lines[W == 1 ? 1 : 0] + "\n";
    }
    ExpectSuccess(Run({"--classic", "--rows", "--base", Base, File}), OtherRows + ClassicRows);
    const std::string Dir = "http://h.example\t/" + std::string(200, 'd') + "/\t";
    ExpectSuccess(Run({"--rows", "--base", Base, File}),
        "http://a.example\t/\tZ.html\n" + Dir + "x.html\n" + Dir + "y.html\n" + Dir + "X.HTML\n");
    EXPECT_GT(Count[1], 10u);
    EXPECT_GT(Count[2], 10u);
    EXPECT_GT(Count[3], 10u);
}

TEST_F(Extract, SplitPrintsThePartsOfEachURL)
{
    ExpectSuccess(Run({"--split", "http://host/a/b/c.html", "page", "", "go?u=http://x/y", "HTTP://H"}),
        "http://host\t/a/b/\tc.html\n"
        "\tpage\t\n"
        "\t\t\n"
        "go?u=http://x\t/y\t\n"
        "HTTP://H\t\t\n");
}

TEST_F(Extract, ReadsStandardInputWithoutFileOrDash)
{
    const std::string Expected = "A HREF\tPage.html\n"
                                 "A HREF\thttp://other.example/x.html\n"
                                 "IMG SRC\tpic.gif\n";
    ExpectSuccess(Run({"--classic"}, Page), Expected);
    ExpectSuccess(Run({"--classic", "-"}, Page), Expected);
    // Large enough that a pipe or file hands it out in several reads.
    std::string Big, BigOut;
    for (int I = 0; I < 20000; ++I) {
        Big += "<A HREF=p" + std::to_string(I) + ".html>\n";
        BigOut += "A HREF\tp" + std::to_string(I) + ".html\n";
    }
    ExpectSuccess(Run({"--classic", "--label", "A HREF"}, Big), BigOut);
}

class ExtractLongLine : public Extract {
protected:
    std::string File = Fixture("long.html",
        "<A HREF=http://z.example/1.html><IMG SRC=i.gif>\n"
        "<A HREF=http://a.example/2.html>\n"
            + std::string(5000, 'x') + "\n<A HREF=after.html>\n");
};

TEST_F(ExtractLongLine, LinesBeforeItThenTheMessage)
{
    const TRun R = Run({"--classic", File});
    EXPECT_TRUE(R.Exited);
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Out,
        "A HREF\thttp://z.example/1.html\n"
        "A HREF\thttp://a.example/2.html\n");
    EXPECT_EQ(R.Err, "Line too long on line 3\n");
}

TEST_F(ExtractLongLine, RowsAddedBeforeItUnsorted)
{
    const TRun R = Run({"--classic", "--rows", File});
    EXPECT_TRUE(R.Exited);
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Out,
        "http://z.example\t/\t1.html\n"
        "http://a.example\t/\t2.html\n");
    EXPECT_EQ(R.Err, "Line too long on line 3\n");
}

TEST_F(Extract, FilesThatCannotBeOpened)
{
    const std::string Missing = Dir.File("missing.html");
    const std::string Folder = Dir.Path().string();
    for (const std::string& Name : {Missing, Folder}) {
        const TRun R = Run({Name});
        EXPECT_TRUE(R.Exited) << Name;
        EXPECT_EQ(R.Status, 1) << Name;
        EXPECT_EQ(R.Out, "") << Name;
        EXPECT_EQ(R.Err, "Cannot open file " + Name + "\n");
    }
}

TEST_F(Extract, WrongArgumentsSayWhatIsWrong)
{
    const std::string File = Fixture("page.html", Page);
    const struct {
        std::vector<std::string> Args;
        std::string Problem;
    } Cases[] = {
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{File, "-x"}, "unknown option -x"},
        {{"--base"}, "--base needs a URL"},
        {{"--label"}, "--label needs a label"},
        {{"--label", "IMG", File}, "no such label under the web rules: IMG"},
        {{File, File}, "only one FILE may be given"},
        {{"--", File, File}, "only one FILE may be given"},
        {{"--split"}, "--split needs at least one URL"},
        {{"--rows", "--split", "http://x/"}, "--split goes with no other option"},
        {{"--resolve", "http://h/"}, "--resolve needs a base (empty for none) and at least one URL"},
        {{"--resolve", "not a base", "x"}, "the base does not parse: not a base"},
    };
    for (const auto& C : Cases)
        ExpectUsageError(C.Args, C.Problem);
}

TEST_F(Extract, HelpIsTheWholeUsageOnStandardOutput)
{
    for (const std::vector<std::string>& Args : {std::vector<std::string> {"--help"}, {"--rows", "--help"}}) {
        const TRun R = Run(Args);
        EXPECT_TRUE(R.Exited);
        EXPECT_EQ(R.Status, 0);
        EXPECT_EQ(R.Err, "");
        EXPECT_EQ(R.Out.rfind("Usage: linkfold-extract [--classic] [--base URL]", 0), 0u) << R.Out;
        EXPECT_NE(R.Out.find("  --resolve BASE URL...\n"), std::string::npos) << R.Out;
        EXPECT_NE(R.Out.find("\n  --text  "), std::string::npos) << R.Out;
        const std::string End = "a URL does not resolve, 2 for wrong arguments.\n";
        EXPECT_TRUE(
            R.Out.size() > End.size() && R.Out.compare(R.Out.size() - End.size(), End.size(), End) == 0)
            << R.Out;
    }
}

TEST_F(Extract, EmptyFileAndDocumentWithoutLinks)
{
    ExpectSuccess(Run({Fixture("empty.html", "")}), "");
    ExpectSuccess(Run({"--rows", Fixture("empty.html", "")}), "");
    ExpectSuccess(Run({Fixture("plain.html", "<P>IMG SRC=x.gif</P>\n")}), "");
}

TEST_F(Extract, NulByteEndsTheDocument)
{
    const std::string File
        = Fixture("nul.html", "<A HREF=a.html>\n<A HREF=b\0c.html>\n<A HREF=lost.html>\n"s);
    ExpectSuccess(Run({"--classic", File}),
        "A HREF\ta.html\n"
        "A HREF\tb\n");
}

TEST_F(Extract, BinaryInputDoesNotCrash)
{
    std::mt19937 Rng(7);
    std::uniform_int_distribution<int> Byte(0, 255);
    for (int Round = 0; Round < 4; ++Round) {
        std::string Data(200000, '\0');
        for (char& C : Data) {
            // Few NULs, so that most of the data is read; many tag characters.
            const int B = Byte(Rng);
            C = static_cast<char>(B == 0 ? '<' : B);
        }
        if (Round == 3)
            Data.insert(1000, std::string(10000, 'y')); // also a line too long
        const TRun R = Run({"--classic", "--base", "http://h/", Fixture("binary.bin", Data)});
        ASSERT_TRUE(R.Exited) << "round " << Round << ": killed by signal " << R.Status;
        if (R.Status == 0) {
            EXPECT_EQ(R.Err, "") << "round " << Round;
        } else {
            EXPECT_EQ(R.Status, 1) << "round " << Round;
            EXPECT_EQ(R.Err.rfind("Line too long on line ", 0), 0u) << "round " << Round << ": " << R.Err;
        }
        if (Round == 3) {
            EXPECT_EQ(R.Status, 1);
        }
        const TRun Rows = Run({"--classic", "--rows", Fixture("binary.bin", Data)});
        ASSERT_TRUE(Rows.Exited) << "round " << Round << " --rows: killed by signal " << Rows.Status;
        EXPECT_EQ(Rows.Status, R.Status);
    }
}

TEST_F(Extract, SamplePageRows)
{
    const std::string Data = LINKFOLD_TEST_DATA;
    ExpectSuccess(Run({"--classic", "--rows", "--base", "http://www.example.com/linkfold/",
                      Data + "/sample-page.html"}),
        test::ReadFile(Data + "/sample-page.rows"));
}

// The web rules, the default: the page as a browser reads it.
const std::string WebPage
    = "<!doctype html><title>a <b> in the title</title>\n"
      "<a href=\"/Docs/Manual.PDF\">m</a>\n"
      "<a href='//cdn.example.com/lib.js'>q</a><A HREF=?page=2>p</A>\n"
      "<a href=\"files/report 2024.pdf\">r</a><a href=\"c.cgi?a=1&amp;b=2#frag\">c</a>\n"
      "<a href=\"javascript:void(0)\">j</a>\n"
      "<img src=\"i.png\" srcset=\"a.png 1x, B.png 2x\">\n"
      "<!-- <img src=\"commented.png\"> -->\n";

TEST_F(Extract, WebRulesByDefaultClassicOnRequest)
{
    const std::string File = Fixture("web.html", WebPage);
    ExpectSuccess(Run({"--base", "http://h.example/dir/", File}),
        "A HREF\thttp://h.example/Docs/Manual.PDF\n"
        "A HREF\thttp://cdn.example.com/lib.js\n"
        "A HREF\thttp://h.example/dir/?page=2\n"
        "A HREF\thttp://h.example/dir/files/report%202024.pdf\n"
        "A HREF\thttp://h.example/dir/c.cgi?a=1&b=2\n"
        "A HREF\tjavascript:void(0)\n"
        "IMG SRC\thttp://h.example/dir/i.png\n"
        "IMG SRCSET\thttp://h.example/dir/a.png\n"
        "IMG SRCSET\thttp://h.example/dir/B.png\n");
    // The classic rules on the same page: text joined to the base, one pass per label.
    const TRun Classic = Run({"--classic", "--base", "http://h.example/dir/", File});
    EXPECT_EQ(Classic.Status, 0);
    EXPECT_EQ(Classic.Out.rfind("A HREF\thttp://h.example/dir/Docs/Manual.PDF\n", 0), 0u) << Classic.Out;
    EXPECT_NE(Classic.Out.find("IMG SRC\thttp://h.example/dir/commented.png\n"), std::string::npos);
    EXPECT_EQ(Classic.Out.find("SRCSET"), std::string::npos);
}

TEST_F(Extract, ASavedPageNamesItsAddressWhenNoBaseIsGiven)
{
    const std::string File = Fixture("saved.html",
        "\xEF\xBB\xBF<!-- saved from url=(0026)https://s.example/d/p.html -->\r\n<a href=x.html><img "
        "src=/i.png>");
    ExpectSuccess(Run({File}), "A HREF\thttps://s.example/d/x.html\nIMG SRC\thttps://s.example/i.png\n");
    ExpectSuccess(Run({"--rows", File}), "https://s.example\t/d/\tx.html\nhttps://s.example\t/\ti.png\n");
    // A base given wins; the classic rules do not look at the comment.
    ExpectSuccess(
        Run({"--base", "http://b.example/", "--label", "A HREF", File}), "A HREF\thttp://b.example/x.html\n");
    ExpectSuccess(Run({"--classic", "--label", "A HREF", File}), "A HREF\tx.html\n");
}

TEST_F(Extract, TextAddsTheLinkTextAsALastField)
{
    const std::string File = Fixture("texts.html",
        "<a href=\"b.zip\">\n  Windows\tinstaller,\n  64-bit </a>\n"
        "<a href=\"a.html\"><img src=\"logo.png\" alt=\"Logo\"> Release &amp; notes</a>\n"
        "<a href=\"b.zip\">Again</a><a href=\"c.html\"></a><a href=\"c.html\">Later</a>\n");
    ExpectSuccess(Run({"--text", "--base", "http://h.example/", File}),
        "A HREF\thttp://h.example/b.zip\tWindows installer, 64-bit\n"
        "A HREF\thttp://h.example/a.html\tLogo Release & notes\n"
        "IMG SRC\thttp://h.example/logo.png\tLogo\n"
        "A HREF\thttp://h.example/b.zip\tAgain\n"
        "A HREF\thttp://h.example/c.html\t\n"
        "A HREF\thttp://h.example/c.html\tLater\n");
    ExpectSuccess(Run({"--rows", "--text", "--base", "http://h.example/", File}),
        "http://h.example\t/\tb.zip\tWindows installer, 64-bit\n"
        "http://h.example\t/\ta.html\tLogo Release & notes\n"
        "http://h.example\t/\tlogo.png\tLogo\n"
        "http://h.example\t/\tc.html\tLater\n");
    // The classic rules give no text: the field is there, empty.
    ExpectSuccess(Run({"--classic", "--text", "--label", "A HREF", File}),
        "A HREF\tb.zip\t\nA HREF\ta.html\t\nA HREF\tb.zip\t\nA HREF\tc.html\t\nA HREF\tc.html\t\n");
    ExpectSuccess(Run({"--classic", "--rows", "--text", "--label", "IMG SRC", File}), "\t\tlogo.png\t\n");
}

TEST_F(Extract, WebRowsKeepCaseTakeDownloadSchemesOnceSortedWithoutCase)
{
    const std::string File = Fixture("rows.html",
        "<img src=\"http://b.example/Z.GIF\">\n"
        "<a href=\"HTTP://B.example/2.html\">\n"
        "<a href=\"rel/Page.html\">\n"
        "<a href=\"mailto:me@example.com\">\n"
        "<a href=\"javascript:go()\">\n"
        "<a href=\"data:text/plain,x\">\n"
        "<a href=\"ftp://a.example/F.txt\">\n"
        "<a href=\"http://b.example/Z.GIF#again\">\n"
        "<a href=\"http://b.example/1.html\">\n");
    // Without a base the relative value stays as it stands; with one it is completed.
    ExpectSuccess(Run({"--rows", File}),
        "\trel/\tPage.html\n"
        "ftp://a.example\t/\tF.txt\n"
        "http://b.example\t/\tZ.GIF\n"
        "http://b.example\t/\t2.html\n"
        "http://b.example\t/\t1.html\n");
    ExpectSuccess(Run({"--rows", "--base", "HTTP://A.example/x/", File}),
        "ftp://a.example\t/\tF.txt\n"
        "http://a.example\t/x/rel/\tPage.html\n"
        "http://b.example\t/\tZ.GIF\n"
        "http://b.example\t/\t2.html\n"
        "http://b.example\t/\t1.html\n");
}

TEST_F(Extract, LabelsOfTheRulesInUse)
{
    const std::string File
        = Fixture("labels.html", "<img src=i.png srcset=\"s.png 2x\"><a href=a.html><bgsound src=b.wav>\n");
    ExpectSuccess(Run({"--label", "IMG SRCSET", "--label=a href", File}),
        "IMG SRCSET\ts.png\n"
        "A HREF\ta.html\n");
    // The classic table has labels that the web table lacks, and the other way round.
    ExpectSuccess(Run({"--classic", "--label", "BGSOUND SRC", File}), "BGSOUND SRC\tb.wav\n");
    for (const char* Foreign : {"BGSOUND SRC", "HREF", "IMG", "IMG  SRC", ""})
        ExpectUsageError({"--label", Foreign, File}, "no such label under the web rules: "s + Foreign);
    // Any label goes under the classic rules, which join a quoted value's words.
    ExpectSuccess(Run({"--classic", "--label", "IMG SRCSET", File}), "IMG SRCSET\ts.png2x\n");
}

TEST_F(Extract, WebRulesHaveNoLineLimitAndReadPastNul)
{
    const std::string File = Fixture("long.html",
        "<a href=http://z.example/1.html>" + std::string(100000, 'x')
            + "<a href=\"b\0c.html\">\n<img src=after.gif>"s);
    ExpectSuccess(Run({File}),
        "A HREF\thttp://z.example/1.html\n"
        "A HREF\tb\xEF\xBF\xBD"
        "c.html\n"
        "IMG SRC\tafter.gif\n");
    ExpectSuccess(Run({"-"}, "<a href=in.html>"), "A HREF\tin.html\n");
    // A value that stays as it stands loses its tabs and line breaks, so that each
    // report is one line, as in the rows.
    ExpectSuccess(Run({}, "<a href=\"a\nb\tc.html\r\">"), "A HREF\tabc.html\n");
    ExpectSuccess(Run({"--rows"}, "<a href=\"a\nb\tc.html\">"), "\t\tabc.html\n");
    ExpectSuccess(Run({}, "<a href=in.html>"), "A HREF\tin.html\n");
    const std::string Missing = Dir.File("missing.html");
    const TRun R = Run({Missing});
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(R.Err, "Cannot open file " + Missing + "\n");
}

TEST_F(Extract, ResolveAsABrowserParses)
{
    ExpectSuccess(
        Run({"--resolve", "http://h.example/dir/page.html?x#f", "/x/y.txt", "//cdn.example.com/lib.js",
            "?page=2", "../", "#top", "", "HTTP://Other.Example:80/A/./b/../C", "mailto:Me@X"}),
        "http://h.example/x/y.txt\n"
        "http://cdn.example.com/lib.js\n"
        "http://h.example/dir/page.html?page=2\n"
        "http://h.example/\n"
        "http://h.example/dir/page.html?x#top\n"
        "http://h.example/dir/page.html?x\n"
        "http://other.example/A/C\n"
        "mailto:Me@X\n");
    // No base: relative URLs do not parse; each gets an empty line and a message.
    const TRun R = Run({"--resolve", "", "http://x/#keep", "rel.html", "https://[::1]:8080/", "http://[::1"});
    EXPECT_TRUE(R.Exited);
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Out, "http://x/#keep\n\nhttps://[::1]:8080/\n\n");
    EXPECT_EQ(R.Err, "Invalid URL: rel.html\nInvalid URL: http://[::1\n");
    ExpectUsageError({"--resolve"}, "--resolve needs a base (empty for none) and at least one URL");
    ExpectUsageError({"--classic", "--resolve", "http://h/", "x"}, "--resolve goes with no other option");
}

} // namespace
} // namespace lf
