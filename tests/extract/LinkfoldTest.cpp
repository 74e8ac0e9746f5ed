// The link importer: which values each label finds, how they are completed, the order
// of events, and the line-too-long failure. Every document case runs through ImportAll
// (the one scan for all labels) and through ImportLabel and ScanLabel (the scanner).
#include "extract/Linkfold.h"
#include "rows/StoredLabels.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace lf {
namespace {

using Events = std::vector<std::string>;

const std::vector<std::string> CreateTable = {
    "A HREF",
    "AREA HREF",
    "BGSOUND SRC",
    "BODY BACKGROUND",
    "EMBED SRC",
    "FORM TARGET",
    "FRAME SRC",
    "IFRAME SRC",
    "IMG SRC",
    "INPUT SRC",
    "ISINDEX ACTION",
    "LINK HREF",
    "META URL",
    "OBJECT CLASSID CODEBASE DATA NAME USEMAP",
    "SCRIPT SRC",
    "TD BACKGROUND",
    "TH BACKGROUND",
};

std::vector<std::string> LinesOf(const TStringList& L)
{
    std::vector<std::string> R;
    for (std::size_t I = 0; I < L.Count(); ++I)
        R.emplace_back(L[I]);
    return R;
}

TStringList ListOf(const std::vector<std::string>& V)
{
    TStringList L;
    for (const std::string& S : V)
        L.Add(S);
    return L;
}

std::string Url(const std::string& Lab, const std::string& URL)
{
    return Lab + " | " + URL;
}

// An importer whose events are written down as "start", "end" and "label | URL".
class Importer : public ::testing::Test {
protected:
    TLinkfold L {nullptr};
    Events Got;

    void SetUp() override
    {
        L.SetBaseURL("http://host/dir/");
        L.OnStartImport = [this](TObject* Sender) {
            EXPECT_EQ(Sender, &L);
            Got.push_back("start");
        };
        L.OnEndImport = [this](TObject* Sender) {
            EXPECT_EQ(Sender, &L);
            Got.push_back("end");
        };
        L.OnImportURL = [this](TObject* Sender, std::string Lab, std::string URL) {
            EXPECT_EQ(Sender, &L);
            Got.push_back(Url(Lab, URL));
        };
    }

    void SetDocument(const std::vector<std::string>& Lines) { L.SetHTML(ListOf(Lines)); }

    // The events of one call; an error shows as a last event "error: MESSAGE".
    template <class F> Events Record(F Body)
    {
        Got.clear();
        try {
            Body();
        } catch (const EParserError& E) {
            Got.push_back("error: " + E.Message());
        }
        return Got;
    }

    Events ImportAll()
    {
        return Record([&] { L.ImportAll(); });
    }
    Events ImportLabel(const std::string& Lab)
    {
        return Record([&] { L.ImportLabel(Lab); });
    }
    // What ImportAll should give, pass by pass through the scanner.
    Events ScanEachLabel()
    {
        const std::vector<std::string> Labels = LinesOf(L.Labels());
        return Record([&] {
            Got.push_back("start");
            for (const std::string& Lab : Labels)
                L.ScanLabel(Lab);
            Got.push_back("end");
        });
    }
    Events ImportEachLabel()
    {
        Events All {"start"};
        for (const std::string& Lab : LinesOf(L.Labels())) {
            Events One = ImportLabel(Lab);
            if (One.empty() || One.front() != "start")
                return {"ImportLabel did not start with the start event"};
            const bool Ended = One.back() == "end";
            All.insert(All.end(), One.begin() + 1, Ended ? One.end() - 1 : One.end());
            if (!Ended)
                return All;
        }
        All.push_back("end");
        return All;
    }
};

Events Bracketed(const Events& URLs)
{
    Events R {"start"};
    R.insert(R.end(), URLs.begin(), URLs.end());
    R.push_back("end");
    return R;
}

TEST_F(Importer, StartsWithTheCreateTable)
{
    EXPECT_EQ(LinesOf(L.Labels()), CreateTable);
    EXPECT_EQ(LinesOf(TLinkfold::DefaultLabels()), CreateTable);
    EXPECT_EQ(L.HTML().Count(), 0u);
    EXPECT_EQ(TLinkfold(nullptr).BaseURL(), "");
}

TEST(StoredLabels, SameTableButEntry14WithCommas)
{
    std::vector<std::string> Expected = CreateTable;
    Expected[13] = "OBJECT CLASSID,CODEBASE,DATA,NAME,USEMAP";
    EXPECT_EQ(LinesOf(MainFormLabels()), Expected);
}

struct TDocCase {
    const char* Name;
    std::vector<std::string> Document;
    Events Expected; // "label | URL" in order
    std::string Base = "http://host/dir/";
    std::vector<std::string> Labels = CreateTable;
};

// A label of more words than the one scan counts, so that the passes are the scanner's.
std::string LabelOf300Words()
{
    std::string Lab = "X";
    for (int I = 0; I < 300; ++I)
        Lab += " W" + std::to_string(I);
    return Lab + " Y";
}

const std::vector<TDocCase>& DocCases()
{
    static const std::vector<TDocCase> Cases = {
        {"plain anchor", {"<A HREF=page.html>"}, {Url("A HREF", "http://host/dir/page.html")}},
        {"lower case", {"<a href=page.html>"}, {Url("A HREF", "http://host/dir/page.html")}},
        {"blanks round =", {"<A HREF = page.html >"}, {Url("A HREF", "http://host/dir/page.html")}},
        {"quoted", {"<A HREF=\"page.html\">"}, {Url("A HREF", "http://host/dir/page.html")}},
        {"leading slash", {"<A HREF=/top.html>"}, {Url("A HREF", "http://host/dir/top.html")}},
        {"base without slash", {"<IMG SRC=a.gif>"}, {Url("IMG SRC", "http://host/dir/a.gif")},
            "http://host/dir"},
        {"absolute", {"<A HREF=http://other/x.html>"}, {Url("A HREF", "http://other/x.html")}},
        {"base tag", {"<IMG SRC=a.gif><BASE HREF=http://b/c/><IMG SRC=d.gif>"},
            {Url("IMG SRC", "http://host/dir/a.gif"), Url("IMG SRC", "http://b/c/d.gif")}},
        {"blank in quotes", {"<A HREF=\"my page.html\">"}, {Url("A HREF", "http://host/dir/mypage.html")}},
        {"unquoted value ends at &", {"<A HREF=a.cgi?x=1&y=2>"}, {Url("A HREF", "http://host/dir/a.cgi?x")}},
        {"single quotes", {"<A HREF='x.html'>"}, {Url("A HREF", "http://host/dir/'")}},
        {"object attributes in tag order", {"<OBJECT CLASSID=\"a\" CODEBASE=\"b.cab\" DATA=\"c.swf\">"},
            {Url("OBJECT CLASSID", "http://host/dir/a"), Url("OBJECT CODEBASE", "http://host/dir/b.cab"),
                Url("OBJECT DATA", "http://host/dir/c.swf")}},
        {"meta refresh", {"<META HTTP-EQUIV=\"Refresh\" CONTENT=\"5; URL=next.html\">"},
            {Url("META URL", "http://host/dir/next.html")}},
        {"comment", {"<!-- <IMG SRC=old.gif> -->"}, {Url("IMG SRC", "http://host/dir/old.gif")}},
        {"text between tags", {"<P>IMG SRC=x.gif</P>"}, {}},
        {"text after a matched tag", {"<A HREF=x.html>A HREF=y.html</A>"},
            {Url("A HREF", "http://host/dir/x.html"), Url("A HREF", "http://host/dir/y.html")}},
        {"grouped by label", {"<IMG SRC=i.gif>", "<A HREF=a.html>"},
            {Url("A HREF", "http://host/dir/a.html"), Url("IMG SRC", "http://host/dir/i.gif")}},
        {"no base", {"<IMG SRC=i.gif>"}, {Url("IMG SRC", "i.gif")}, ""},
        {"empty document", {}, {}},
        {"document of empty lines", {"", "", ""}, {}},
        // Further rules of the pass.
        {"base resets with every pass",
            {"<IMG SRC=i.gif><A HREF=a.html><BASE HREF=http://b/><IMG SRC=j.gif><A HREF=c.html>"},
            {Url("A HREF", "http://host/dir/a.html"), Url("A HREF", "http://b/c.html"),
                Url("IMG SRC", "http://host/dir/i.gif"), Url("IMG SRC", "http://b/j.gif")}},
        {"later base replaces earlier",
            {"<BASE HREF=http://b1/>", "<IMG SRC=x.gif>", "<base href=\"http://b2/\">", "<IMG SRC=y.gif>"},
            {Url("IMG SRC", "http://b1/x.gif"), Url("IMG SRC", "http://b2/y.gif")}},
        {"base ending in a file name", {"<BASE HREF=http://b/c/index.html><IMG SRC=a.gif>"},
            {Url("IMG SRC", "http://b/c/index.html/a.gif")}},
        {"base not looked for inside the attribute loop",
            {"<IMG SRC=a.gif BASE HREF=http://b/><IMG SRC=c.gif>"},
            {Url("IMG SRC", "http://host/dir/a.gif"), Url("IMG SRC", "http://host/dir/c.gif")}},
        {"dots and mailto stay relative",
            {"<A HREF=../up.html><A HREF=mailto:x@y.z><A HREF=\"go?u=http://x/y\">"},
            {Url("A HREF", "http://host/dir/../up.html"), Url("A HREF", "http://host/dir/mailto:x@y.z"),
                Url("A HREF", "go?u=http://x/y")}},
        {"tag word among the tokens of a quoted value", {"<P TITLE=\"see A\" HREF=x.html>"},
            {Url("A HREF", "http://host/dir/x.html")}},
        {"attribute not followed by =", {"<A HREF x.html><A NOHREF HREF=b.html>"},
            {Url("A HREF", "http://host/dir/b.html")}},
        {"quoted value cut at >", {"<A HREF=\"x.html><IMG SRC=y.gif>"},
            {Url("A HREF", "http://host/dir/x.html"), Url("IMG SRC", "http://host/dir/y.gif")}},
        {"unclosed quote at the end", {"<A HREF=\"abc", "def"}, {Url("A HREF", "http://host/dir/abcdef")}},
        {"tag without > at the end", {"<IMG SRC=z.gif"}, {Url("IMG SRC", "http://host/dir/z.gif")}},
        {"single-character value", {"<A HREF=&x>"}, {Url("A HREF", "http://host/dir/&")}},
        {"value on the next line", {"<A HREF=", "next.html>"}, {Url("A HREF", "http://host/dir/next.html")}},
        {"high bytes in a value", {"<A HREF=\"caf\xe9.html\">"},
            {Url("A HREF", "http://host/dir/caf\xe9.html")}},
        {"stored table: comma word", {"<OBJECT CLASSID=\"a\" CODEBASE=\"b.cab\" DATA=\"c.swf\" ,=\"z.bin\">"},
            {Url("OBJECT CLASSID", "http://host/dir/a"), Url("OBJECT CODEBASE", "http://host/dir/b.cab"),
                Url("OBJECT DATA", "http://host/dir/c.swf"), Url("OBJECT ,", "http://host/dir/z.bin")},
            "http://host/dir/", LinesOf(MainFormLabels())},
        {"create table: no comma word", {"<OBJECT CODEBASE=\"b.cab\" ,=\"z.bin\">"},
            {Url("OBJECT CODEBASE", "http://host/dir/b.cab")}},
        {"label words compared without case, reported as written", {"<IMG SRC=a.gif>"},
            {Url("img Src", "http://host/dir/a.gif")}, "http://host/dir/", {"img Src"}},
        {"label words joined by one blank", {"<IMG SRC=a.gif>"}, {Url("IMG SRC", "http://host/dir/a.gif")},
            "http://host/dir/", {"  IMG \t  SRC  "}},
        {"attribute word compared again after a failed =", {"<X A B=v>", "<X A=w>"},
            {Url("X B", "http://host/dir/v"), Url("X A", "http://host/dir/w")}, "http://host/dir/",
            {"X A B"}},
        {"one-word label: every occurrence in every tag",
            {"<A HREF=a.html HREF=b.html><LINK HREF=s.css>", "HREF=text.html"},
            {Url("HREF", "http://host/dir/a.html"), Url("HREF", "http://host/dir/b.html"),
                Url("HREF", "http://host/dir/s.css")},
            "http://host/dir/", {"HREF"}},
        {"label of 302 words", {"<X W299=a.html Y=b.html><A HREF=c.html>"},
            {Url("A HREF", "http://host/dir/c.html"), Url("X W299", "http://host/dir/a.html"),
                Url("X Y", "http://host/dir/b.html")},
            "http://host/dir/", {"A HREF", LabelOf300Words()}},
        {"labels without tokens match nothing", {"<A HREF=a.html>"},
            {Url("A HREF", "http://host/dir/a.html")}, "http://host/dir/", {"", "   ", "A HREF", "\t"}},
        // An empty value is reported only when there is nothing to complete it with.
        {"empty value with a base", {"<A HREF=\"\"><A HREF=\">", "<A HREF="}, {}},
        {"empty value with a base tag", {"<BASE HREF=http://b/><A HREF=\"\">"}, {}, ""},
        {"empty value without a base", {"<A HREF=\"\">", "<A HREF="}, {Url("A HREF", ""), Url("A HREF", "")},
            ""},
    };
    return Cases;
}

TEST_F(Importer, DocumentCasesThroughEveryPath)
{
    for (const TDocCase& C : DocCases()) {
        SCOPED_TRACE(C.Name);
        SetDocument(C.Document);
        L.SetLabels(ListOf(C.Labels));
        L.SetBaseURL(C.Base);
        const Events Expected = Bracketed(C.Expected);
        EXPECT_EQ(ImportAll(), Expected) << "ImportAll";
        EXPECT_EQ(ImportEachLabel(), Expected) << "ImportLabel";
        EXPECT_EQ(ScanEachLabel(), Expected) << "ScanLabel";
    }
}

TEST_F(Importer, ImportLabelWithOneWord)
{
    SetDocument({"<A HREF=a.html><LINK HREF=s.css>"});
    EXPECT_EQ(ImportLabel("HREF"),
        Bracketed({Url("HREF", "http://host/dir/a.html"), Url("HREF", "http://host/dir/s.css")}));
    // The label need not be in Labels, and Labels is not consulted.
    L.Labels().Clear();
    EXPECT_EQ(ImportLabel("LINK HREF"), Bracketed({Url("LINK HREF", "http://host/dir/s.css")}));
    EXPECT_EQ(ImportLabel(""), Bracketed({}));
}

TEST_F(Importer, ScanLabelRaisesNoStartOrEnd)
{
    SetDocument({"<A HREF=a.html>"});
    EXPECT_EQ(Record([&] { L.ScanLabel("A HREF"); }), (Events {Url("A HREF", "http://host/dir/a.html")}));
}

TEST_F(Importer, CompletingAValue)
{
    struct TCase {
        std::string BaseHref, BaseURL, Value;
        Events Expected;
    };
    const std::vector<TCase> Cases = {
        {"", "http://host/dir/", "page.html", {"L | http://host/dir/page.html"}},
        {"", "http://host/dir/", "/top.html", {"L | http://host/dir/top.html"}},
        {"", "http://host/dir", "a.gif", {"L | http://host/dir/a.gif"}},
        {"", "http://host/dir", "/a.gif", {"L | http://host/dir/a.gif"}},
        {"", "http://host/dir/", "//x", {"L | http://host/dir//x"}},
        {"", "http://host/dir/", "http://other/x", {"L | http://other/x"}},
        {"", "http://host/dir/", "x?r=ftp://y", {"L | x?r=ftp://y"}},
        {"http://b/c/", "http://host/dir/", "d.gif", {"L | http://b/c/d.gif"}},
        {"rel/", "http://host/dir/", "a.gif", {"L | rel/a.gif"}},
        {"", "", "i.gif", {"L | i.gif"}},
        {"", "", "/i.gif", {"L | /i.gif"}},
        {"", "x", "y", {"L | x/y"}},
        {"", "/", "/", {"L | /"}},
        {"", "http://host/dir/", "", {}},
        {"http://b/", "", "", {}},
        {"", "", "", {"L | "}},
    };
    for (const TCase& C : Cases) {
        L.SetBaseURL(C.BaseURL);
        EXPECT_EQ(Record([&] { L.DoImportURL(C.BaseHref, "L", C.Value); }), C.Expected)
            << "BaseHref \"" << C.BaseHref << "\", BaseURL \"" << C.BaseURL << "\", value \"" << C.Value
            << "\"";
    }
}

class LongLine : public Importer {
protected:
    void SetUp() override
    {
        Importer::SetUp();
        SetDocument({"<A HREF=one.html><IMG SRC=i.gif>", "<A HREF=two.html>", std::string(5000, 'x'),
            "<A HREF=after.html>"});
    }
    const Events BeforeTheLongLine = {"start", Url("A HREF", "http://host/dir/one.html"),
        Url("A HREF", "http://host/dir/two.html"), "error: Line too long on line 3"};
};

TEST_F(LongLine, FirstLabelReportedUpToTheLineThenNoEnd)
{
    EXPECT_EQ(ImportAll(), BeforeTheLongLine);
    EXPECT_EQ(ImportEachLabel(), BeforeTheLongLine);
    EXPECT_EQ(ScanEachLabel(), BeforeTheLongLine);
    EXPECT_EQ(ImportLabel("IMG SRC"),
        (Events {"start", Url("IMG SRC", "http://host/dir/i.gif"), "error: Line too long on line 3"}));
}

TEST_F(LongLine, LabelWithoutTokensStillReadsTheDocument)
{
    L.SetLabels(ListOf({"", "A HREF"}));
    EXPECT_EQ(ImportAll(), (Events {"start", "error: Line too long on line 3"}));
    EXPECT_EQ(ImportLabel(""), (Events {"start", "error: Line too long on line 3"}));
    EXPECT_EQ(ImportLabel("  "), (Events {"start", "error: Line too long on line 3"}));
}

TEST_F(LongLine, WithoutAHandlerThePassesStillRun)
{
    L.OnImportURL = nullptr;
    EXPECT_EQ(ImportAll(), (Events {"start", "error: Line too long on line 3"}));
}

TEST_F(LongLine, TheFailedImportLeavesNothingBehind)
{
    ImportAll();
    SetDocument({"<A HREF=ok.html>"});
    EXPECT_EQ(ImportAll(), Bracketed({Url("A HREF", "http://host/dir/ok.html")}));
}

TEST_F(Importer, EntryOf4093CharactersPasses4094Fails)
{
    // Each entry is followed by CR LF in the document text.
    const std::string Value4085(4093 - 8, 'p');
    SetDocument({"<A HREF=" + Value4085, "<IMG SRC=i.gif>"});
    ASSERT_EQ(L.HTML()[0].size(), 4093u);
    const Events Passing
        = Bracketed({Url("A HREF", "http://host/dir/" + Value4085), Url("IMG SRC", "http://host/dir/i.gif")});
    EXPECT_EQ(ImportAll(), Passing);
    EXPECT_EQ(ImportEachLabel(), Passing);

    SetDocument({"<A HREF=" + Value4085 + "p", "<IMG SRC=i.gif>"});
    ASSERT_EQ(L.HTML()[0].size(), 4094u);
    const Events Failing = {"start", "error: Line too long on line 1"};
    EXPECT_EQ(ImportAll(), Failing);
    EXPECT_EQ(ImportEachLabel(), Failing);

    SetDocument({"<A HREF=a.html>", "", std::string(4094, ' '), "<A HREF=b.html>"});
    EXPECT_EQ(ImportAll(),
        (Events {"start", Url("A HREF", "http://host/dir/a.html"), "error: Line too long on line 3"}));
}

TEST_F(Importer, WithoutAURLHandlerStartAndEndStillRun)
{
    L.OnImportURL = nullptr;
    SetDocument({"<A HREF=a.html><IMG SRC=b.gif>"});
    EXPECT_EQ(ImportAll(), (Events {"start", "end"}));
    EXPECT_EQ(ImportLabel("A HREF"), (Events {"start", "end"}));
    // And with no handler at all nothing is called.
    L.OnStartImport = nullptr;
    L.OnEndImport = nullptr;
    EXPECT_EQ(ImportAll(), Events {});
}

TEST_F(Importer, ChangesBetweenImportsTakeEffect)
{
    SetDocument({"<A HREF=a.html>"});
    EXPECT_EQ(ImportAll(), Bracketed({Url("A HREF", "http://host/dir/a.html")}));
    L.SetBaseURL("http://other/");
    EXPECT_EQ(ImportAll(), Bracketed({Url("A HREF", "http://other/a.html")}));
    L.SetBaseURL("");
    EXPECT_EQ(ImportAll(), Bracketed({Url("A HREF", "a.html")}));

    L.HTML().Add("<IMG SRC=i.gif>");
    EXPECT_EQ(ImportAll(), Bracketed({Url("A HREF", "a.html"), Url("IMG SRC", "i.gif")}));
    L.HTML().Put(0, "<A HREF=z.html>");
    EXPECT_EQ(ImportAll(), Bracketed({Url("A HREF", "z.html"), Url("IMG SRC", "i.gif")}));
    L.SetLabels(ListOf({"IMG SRC", "A HREF"}));
    EXPECT_EQ(ImportAll(), Bracketed({Url("IMG SRC", "i.gif"), Url("A HREF", "z.html")}));
}

TEST_F(Importer, LabelsAddedDuringAnImportWaitForTheNext)
{
    SetDocument({"<A HREF=a.html><IMG SRC=i.gif>"});
    L.SetLabels(ListOf({"A HREF"}));
    L.OnImportURL = [this](TObject*, std::string Lab, std::string URL) {
        Got.push_back(Url(Lab, URL));
        if (L.Labels().Count() == 1)
            L.Labels().Add("IMG SRC");
    };
    EXPECT_EQ(ImportAll(), Bracketed({Url("A HREF", "http://host/dir/a.html")}));
    EXPECT_EQ(ImportAll(),
        Bracketed({Url("A HREF", "http://host/dir/a.html"), Url("IMG SRC", "http://host/dir/i.gif")}));
}

// A pass reads its own copy of the document, built when the pass starts: a handler
// that changes HTML affects the later passes of the same import, not the current one.
TEST_F(Importer, DocumentChangedByAHandlerAffectsTheLaterPasses)
{
    // The change comes at the first value, in the middle of line 1 of the first pass.
    const std::vector<std::string> Document
        = {"<A HREF=a.html><A HREF=b.html><IMG SRC=a.gif>", "<A HREF=c.html><IMG SRC=d.gif>"};
    const Events FirstPass = {Url("A HREF", "http://host/dir/a.html"),
        Url("A HREF", "http://host/dir/b.html"), Url("A HREF", "http://host/dir/c.html")};
    auto Then = [&](const Events& SecondPass) {
        Events R = FirstPass;
        R.insert(R.end(), SecondPass.begin(), SecondPass.end());
        return R;
    };
    struct TCase {
        const char* Name;
        std::function<void(TStringList&)> Change;
        Events Expected;
    };
    const std::vector<TCase> Cases = {
        {"line replaced by a shorter one", [](TStringList& H) { H.Put(0, "<IMG SRC=n.gif>"); },
            Then({Url("IMG SRC", "http://host/dir/n.gif"), Url("IMG SRC", "http://host/dir/d.gif")})},
        {"line replaced by a longer one",
            [](TStringList& H) { H.Put(0, "<IMG SRC=" + std::string(60, 'n') + ">"); },
            Then({Url("IMG SRC", "http://host/dir/" + std::string(60, 'n')),
                Url("IMG SRC", "http://host/dir/d.gif")})},
        {"line deleted", [](TStringList& H) { H.Delete(0); },
            Then({Url("IMG SRC", "http://host/dir/d.gif")})},
        {"line added", [](TStringList& H) { H.Add("<IMG SRC=e.gif>"); },
            Then({Url("IMG SRC", "http://host/dir/a.gif"), Url("IMG SRC", "http://host/dir/d.gif"),
                Url("IMG SRC", "http://host/dir/e.gif")})},
        {"document cleared", [](TStringList& H) { H.Clear(); }, Then({})},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        L.SetLabels(ListOf({"A HREF", "IMG SRC"}));
        bool Changed = false;
        L.OnImportURL = [&](TObject*, std::string Lab, std::string URL) {
            Got.push_back(Url(Lab, URL));
            if (!Changed) {
                Changed = true;
                C.Change(L.HTML());
            }
        };
        SetDocument(Document);
        EXPECT_EQ(ImportAll(), Bracketed(C.Expected)) << "ImportAll";
        Changed = false;
        SetDocument(Document);
        EXPECT_EQ(ScanEachLabel(), Bracketed(C.Expected)) << "ScanLabel";
    }
}

TEST_F(Importer, LargeDocumentKeepsDocumentOrder)
{
    // Many lines, so the scanner refills its buffer many times.
    std::vector<std::string> Doc;
    Events Anchors, Images;
    for (int I = 0; I < 3000; ++I) {
        Doc.push_back(
            "<IMG SRC=\"i" + std::to_string(I) + ".gif\"> text <A HREF=p" + std::to_string(I) + ".html>");
        Anchors.push_back(Url("A HREF", "http://host/dir/p" + std::to_string(I) + ".html"));
        Images.push_back(Url("IMG SRC", "http://host/dir/i" + std::to_string(I) + ".gif"));
    }
    SetDocument(Doc);
    Events Expected = Anchors;
    Expected.insert(Expected.end(), Images.begin(), Images.end());
    EXPECT_EQ(ImportAll(), Bracketed(Expected));
    EXPECT_EQ(ScanEachLabel(), Bracketed(Expected));
}

// Random documents made of the tokens that matter to the importer: ImportAll must
// report exactly what the passes of the scanner report.
TEST_F(Importer, ImportAllAgreesWithTheScanner)
{
    const std::vector<std::string> Pieces = {
        "<",
        "<",
        ">",
        ">",
        "=",
        "=",
        "\"",
        "\"",
        "A",
        "a",
        "HREF",
        "href",
        "IMG",
        "SRC",
        "BASE",
        "base",
        "OBJECT",
        "DATA",
        "CLASSID",
        ",",
        "X",
        "x.gif",
        "/p.html",
        "http://o/q",
        "'",
        "&",
        "#",
        "!--",
        "\xe9",
        "\x80",
        "LINK",
        "META",
        "URL",
        "TD",
        "BACKGROUND",
        "http://b/",
        "rel/",
        // Fragments that make matches likely.
        "<A HREF=",
        "<a href=\"",
        "<IMG SRC=",
        "<IMG ALT=1 SRC=\"",
        "<BASE HREF=",
        "<base href=\"",
        "<OBJECT DATA=",
        "<OBJECT CLASSID=\"",
        " CODEBASE=",
        " ,=",
        "<LINK HREF=",
        " HREF=",
        " SRC=",
        "<META CONTENT=\"5; URL=",
        "<X A HREF=",
        "\">",
        "\"\"",
        "=\"",
    };
    const std::vector<std::string> Seps = {"", "", " ", " ", "\t", "\r", "\n"};
    std::vector<std::vector<std::string>> LabelSets
        = {CreateTable, LinesOf(MainFormLabels()), {"HREF", "X A HREF", ",", "=", "\"", "", "a href"}};
    const std::vector<std::string> Bases = {"http://host/dir/", "http://host/dir", ""};
    std::mt19937 Rng(20240611);
    auto Pick = [&](std::size_t N) { return std::uniform_int_distribution<std::size_t>(0, N - 1)(Rng); };

    std::size_t Reported = 0, Failed = 0; // so that the documents are known to exercise both
    for (int Round = 0; Round < 600; ++Round) {
        std::vector<std::string> Doc;
        const std::size_t NLines = Pick(6);
        for (std::size_t K = 0; K < NLines; ++K) {
            std::string Line;
            const std::size_t NTok = Pick(25);
            for (std::size_t T = 0; T < NTok; ++T)
                Line += Pieces[Pick(Pieces.size())] + Seps[Pick(Seps.size())];
            if (Pick(40) == 0)
                Line += std::string(4094 + Pick(3000), 'w');
            Doc.push_back(Line);
        }
        SetDocument(Doc);
        L.SetLabels(ListOf(LabelSets[Pick(LabelSets.size())]));
        L.SetBaseURL(Bases[Pick(Bases.size())]);

        const Events Imported = ImportAll();
        const Events Scanned = ScanEachLabel();
        Reported += Imported.size() - 2;
        Failed += Imported.back().rfind("error: ", 0) == 0;
        if (Imported != Scanned) {
            std::string Shown;
            for (const std::string& Line : Doc)
                Shown += "  [" + Line.substr(0, 200) + "]\n";
            ADD_FAILURE() << "round " << Round << ", base \"" << L.BaseURL() << "\", document:\n" << Shown;
            EXPECT_EQ(Imported, Scanned);
            return;
        }
    }
    EXPECT_GT(Reported, 500u);
    EXPECT_GT(Failed, 10u);
}

} // namespace
} // namespace lf
