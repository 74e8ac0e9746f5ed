// The URL list under the web rules: case kept, the schemes a download takes, each URL
// once whatever the list went through, and the case-insensitive sort.
#include "../support/FoundBatches.h"
#include "extract/FoundURLs.h"
#include "rows/URLList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace lf {
namespace {

std::vector<std::string> FullURLs(const TURLList& List)
{
    std::vector<std::string> Full;
    for (const TURLRow& Row : List.Rows())
        Full.push_back(Row.FullURL());
    return Full;
}

TEST(WebRows, CaseKeptAndSchemesFiltered)
{
    struct TCase {
        std::string URL;
        bool Kept;
        std::string Host, Dir, FileName;
    };
    const std::vector<TCase> Cases = {
        {"HTTP://Host.Example/Docs/Manual.PDF", true, "HTTP://Host.Example", "/Docs/", "Manual.PDF"},
        {"https://h/a%20b/c.html?q=A&amp;B", true, "https://h", "/a%20b/", "c.html?q=A&amp;B"},
        {"ftp://files.example/pub/", true, "ftp://files.example", "/pub/", ""},
        {"FILE:///home/u/x.txt", true, "FILE://", "/home/u/", "x.txt"},
        {"http://host", true, "http://host", "/", ""},
        // No scheme: a relative row, kept as it stands, "#" and all.
        {"images/Logo.GIF", true, "", "images/", "Logo.GIF"},
        {"page.html#Top", true, "", "", "page.html#Top"},
        {"1abc:x", true, "", "1abc:x", ""}, // a scheme starts with a letter
        {"a b:c", true, "", "a b:c", ""}, // a blank is no scheme character
        {"/x/News:1.txt", true, "", "/x/", "News:1.txt"},
        {"http://host/news:1", true, "http://host", "/news:1", ""},
        {"mailto:someone@example.org", false, "", "", ""},
        {"MAILTO:X", false, "", "", ""},
        {"javascript:void(0)", false, "", "", ""},
        {"data:image/png;base64,AAAA", false, "", "", ""},
        {"news:comp.lang", false, "", "", ""},
        {"tel:+123", false, "", "", ""},
        {"httpx://h/", false, "", "", ""},
        {"web+app:x", false, "", "", ""},
        {"c:/dir/a.gif", false, "", "", ""},
        {"", false, "", "", ""},
        // Tabs and line breaks go, as the URL parser drops them.
        {"rel/a\n b\t.gif\r", true, "", "rel/", "a b.gif"},
        {"\r\n", false, "", "", ""},
    };
    for (const TCase& C : Cases) {
        TURLList List(TLinkRules::Web);
        List.AddURL("first");
        const TURLRow* Row = List.AddURL(C.URL);
        EXPECT_EQ(Row != nullptr, C.Kept) << C.URL;
        EXPECT_EQ(List.Count(), C.Kept ? 2u : 1u) << C.URL;
        EXPECT_EQ(WebSchemeAccepted(C.URL), C.Kept || C.URL.find(':') == std::string::npos) << C.URL;
        if (!Row)
            continue;
        EXPECT_EQ(Row, &List.Row(1));
        EXPECT_EQ(Row->Host(), C.Host) << C.URL;
        EXPECT_EQ(Row->Dir(), C.Dir) << C.URL;
        EXPECT_EQ(Row->FileName(), C.FileName) << C.URL;
        EXPECT_EQ(Row->ImageIndex(), C.Host.empty() ? 0 : 1) << C.URL;
    }
}

TEST(WebRows, EachURLOnceByteForByte)
{
    TURLList List(TLinkRules::Web);
    EXPECT_NE(List.AddURL("http://h/a.gif"), nullptr);
    EXPECT_EQ(List.AddURL("http://h/a.gif"), nullptr);
    EXPECT_NE(List.AddURL("http://h/A.gif"), nullptr) << "another case is another URL";
    EXPECT_NE(List.AddURL("http://h/a.gif "), nullptr);
    // The "/" a bare host gets makes the two texts the same row.
    EXPECT_NE(List.AddURL("http://h"), nullptr);
    EXPECT_EQ(List.AddURL("http://h/"), nullptr);
    EXPECT_EQ(List.AddURL("http://h"), nullptr);
    EXPECT_EQ(FullURLs(List),
        (std::vector<std::string> {"http://h/a.gif", "http://h/A.gif", "http://h/a.gif ", "http://h/"}));
}

TEST(WebRows, RulesChosenPerAddAndRowsStayAsMade)
{
    TURLList List; // the classic rules unless told otherwise
    EXPECT_EQ(List.Rules(), TLinkRules::Classic);
    List.AddURL("HTTP://H/Classic.GIF");
    List.AddURL("http://h/classic.gif");
    List.SetRules(TLinkRules::Web);
    EXPECT_EQ(List.AddURL("http://h/classic.gif"), nullptr) << "classic rows count as already there";
    EXPECT_NE(List.AddURL("HTTP://H/Web.GIF"), nullptr);
    List.SetRules(TLinkRules::Classic);
    EXPECT_NE(List.AddURL("HTTP://H/Web.GIF"), nullptr) << "the classic rules keep repeats";
    EXPECT_EQ(List.AddURL("mailto:x"), nullptr);
    List.SetRules(TLinkRules::Web);
    EXPECT_EQ(List.AddURL("http://h/web.gif"), nullptr);
    EXPECT_EQ(FullURLs(List),
        (std::vector<std::string> {
            "http://h/classic.gif", "http://h/classic.gif", "HTTP://H/Web.GIF", "http://h/web.gif"}));
}

// Every operation that moves or removes rows, at random, against the plain rule: a web
// add makes a row exactly when no row of the list has that text.
TEST(WebRows, RepeatsFoundAfterEveryKindOfChange)
{
    std::mt19937 Random(7);
    auto SomeURL = [&] {
        const char* Hosts[] = {"http://a", "HTTP://A", "https://b", "ftp://c", ""};
        return std::string(Hosts[Random() % 5]) + "/d" + std::to_string(Random() % 6) + "/f"
            + std::to_string(Random() % 8) + (Random() % 2 ? ".gif" : "");
    };
    TURLList List(TLinkRules::Web);
    for (int Step = 0; Step < 6000; ++Step) {
        const unsigned Op = Random() % 100;
        if (Op < 55) {
            const std::string URL = SomeURL();
            const std::vector<std::string> Before = FullURLs(List);
            const bool There = std::find(Before.begin(), Before.end(), URL) != Before.end();
            const TURLRow* Row = List.AddURL(URL);
            ASSERT_EQ(Row == nullptr, There) << "step " << Step << ": " << URL;
        } else if (Op < 62) {
            List.SetRules(TLinkRules::Classic);
            List.AddURL(SomeURL());
            List.SetRules(TLinkRules::Web);
        } else if (Op < 75) {
            List.Sort(static_cast<int>(Random() % 3), Random() % 2 == 0);
        } else if (Op < 85) {
            if (List.Count() > 0)
                List.Delete(Random() % List.Count());
        } else if (Op < 97) {
            for (std::size_t I = 0; I < List.Count(); ++I)
                List.SetSelected(I, Random() % 4 == 0);
            List.DeleteSelected();
        } else if (Op < 98) {
            List.Clear();
        } else {
            std::vector<std::string> Batch;
            for (int I = 0; I < 20; ++I)
                Batch.push_back(SomeURL());
            std::vector<std::string> Expected = FullURLs(List);
            for (const std::string& U : Batch)
                if (std::find(Expected.begin(), Expected.end(), U) == Expected.end())
                    Expected.push_back(U);
            // One by one or in batches.
            List.AddURLs(Random() % 2 ? test::FoundOneByOne(Batch) : test::FoundInBatches(Batch), 3);
            ASSERT_EQ(FullURLs(List), Expected) << "step " << Step;
        }
    }
    // Rows added under the web rules only are distinct.
    TURLList Web(TLinkRules::Web);
    for (int I = 0; I < 3000; ++I)
        Web.AddURL(SomeURL());
    const std::vector<std::string> Rows = FullURLs(Web);
    EXPECT_EQ(std::set<std::string>(Rows.begin(), Rows.end()).size(), Rows.size());
}

TEST(WebRows, BatchAddEqualsOneByOne)
{
    const std::vector<std::string> URLs = test::MixedURLs(60000, 11);
    for (const bool Empty : {true, false}) {
        TURLList One(TLinkRules::Web);
        if (!Empty)
            One.AddURL("http://h/5.gif");
        for (const std::string& U : URLs)
            One.AddURL(U);
        TURLList Found1(TLinkRules::Web);
        if (!Empty)
            Found1.AddURL("http://h/5.gif");
        Found1.AddURLs(test::FoundOneByOne(URLs), 4);
        EXPECT_EQ(FullURLs(Found1), FullURLs(One));
        TURLList Distinct(TLinkRules::Web);
        if (!Empty)
            Distinct.AddURL("http://h/5.gif");
        TFoundURLs Each;
        for (const std::string& U : URLs)
            Each.AddDistinct(U);
        Distinct.AddURLs(std::move(Each), 4);
        EXPECT_EQ(FullURLs(Distinct), FullURLs(One)) << "added by AddDistinct";
        TURLList Batches(TLinkRules::Web);
        if (!Empty)
            Batches.AddURL("http://h/5.gif");
        Batches.AddURLs(test::FoundInBatches(URLs), 4);
        EXPECT_EQ(FullURLs(Batches), FullURLs(One));
        // Rows added at once are found as repeats by the next add.
        EXPECT_EQ(Found1.AddURL(URLs[0]), nullptr);
        EXPECT_EQ(Found1.AddURL("http://h/"), nullptr);
    }
    TURLList One(TLinkRules::Web);
    for (const std::string& U : URLs)
        One.AddURL(U);
    const std::vector<std::string> Rows = FullURLs(One);
    const std::set<std::string> Distinct(Rows.begin(), Rows.end());
    EXPECT_EQ(Distinct.size(), One.Count());

    // Under the classic rules, batches added at once are as the URLs added one by one.
    TURLList ClassicBatches, ClassicOne;
    ClassicBatches.AddURLs(test::FoundInBatches(URLs), 3);
    for (const std::string& U : URLs)
        ClassicOne.AddURL(U);
    EXPECT_EQ(FullURLs(ClassicBatches), FullURLs(ClassicOne));

    // Classic rules through the same door: folded, repeats kept.
    TURLList Classic;
    TFoundURLs Few;
    for (const char* U : {"HTTP://A/X.GIF", "http://a/x.gif", "mailto:m"})
        Few.Add(U);
    Classic.AddURLs(std::move(Few), 2);
    EXPECT_EQ(FullURLs(Classic), (std::vector<std::string> {"http://a/x.gif", "http://a/x.gif"}));
}

TEST(WebSort, WithoutCaseThenByteForByteAndStable)
{
    struct TCase {
        int Col;
        std::vector<std::string> URLs;
        std::vector<std::string> Ascending; // the column's keys
    };
    const std::vector<TCase> Cases = {
        {TURLList::colHost,
            {"http://b.example/", "HTTP://A.example/", "http://a.example/", "x.gif", "Http://A.example/",
                "http://\xC3\xA9/", "http://_/"},
            // Letters compare as small letters, so "_" comes before them.
            {"", "http://_", "HTTP://A.example", "Http://A.example", "http://a.example", "http://b.example",
                "http://\xC3\xA9"}},
        {TURLList::colDir, {"/b/", "/A/", "/a/", "/B/x", "/a_/", "/a-/"},
            {"/a-/", "/A/", "/a/", "/a_/", "/b/", "/B/x"}},
        {TURLList::colFileName, {"b.gif", "A.gif", "a.GIF", "a.gif", "_.gif", "Z.gif"},
            {"_.gif", "A.gif", "a.GIF", "a.gif", "b.gif", "Z.gif"}},
    };
    for (const TCase& C : Cases) {
        TURLList List(TLinkRules::Web);
        for (const std::string& U : C.URLs)
            ASSERT_NE(List.AddURL(U), nullptr) << U;
        List.Sort(C.Col, true);
        std::vector<std::string> Keys;
        for (const TURLRow& Row : List.Rows())
            Keys.emplace_back(Row.Cell(C.Col));
        EXPECT_EQ(Keys, C.Ascending) << "column " << C.Col;
        List.Sort(C.Col, false);
        Keys.clear();
        for (const TURLRow& Row : List.Rows())
            Keys.emplace_back(Row.Cell(C.Col));
        EXPECT_EQ(Keys, std::vector<std::string>(C.Ascending.rbegin(), C.Ascending.rend()))
            << "column " << C.Col;
        // The comparison the window's handler uses agrees with the sort.
        for (std::size_t K = 1; K < List.Count(); ++K)
            EXPECT_EQ(TURLList::Compare(List.Row(K - 1), List.Row(K), C.Col, TLinkRules::Web), 1);
    }

    // Equal hosts keep the order in which they were added, in both directions.
    TURLList List(TLinkRules::Web);
    for (int I = 0; I < 300; ++I)
        List.AddURL(std::string(I % 2 ? "http://Host" : "http://host") + "/" + std::to_string(I) + "/");
    for (const bool Ascending : {true, false}) {
        List.Sort(TURLList::colDir, true);
        List.Sort(TURLList::colHost, Ascending);
        for (std::size_t K = 1; K < List.Count(); ++K) {
            const TURLRow& P = List.Row(K - 1);
            const TURLRow& Q = List.Row(K);
            if (P.Host() == Q.Host()) {
                ASSERT_EQ(TURLList::Compare(P, Q, TURLList::colDir, TLinkRules::Web), -1)
                    << "equal hosts " << P.Host() << " swapped at row " << K;
            }
        }
    }
}

// The rows take the first text of a URL through AddDistinct too, when a repeat of a URL
// that had none brings one: a link's image first, its text in a later link.
TEST(AddDistinct, ARowTakesTheFirstTextOfItsURL)
{
    TFoundURLs Found;
    Found.AddDistinct("http://h/a.zip", "");
    Found.AddDistinct("http://h/b.zip", "B");
    Found.AddDistinct("http://h/a.zip", "A, the first text");
    Found.AddDistinct("http://h/a.zip", "A again");
    Found.AddDistinct("http://h/b.zip", "B again");
    EXPECT_EQ(Found.Count(), 3u) << "the repeats after a text go";
    TURLList List(TLinkRules::Web);
    List.AddURLs(std::move(Found), 1);
    ASSERT_EQ(List.Count(), 2u);
    EXPECT_EQ(List.Row(0).LinkText(), "A, the first text");
    EXPECT_EQ(List.Row(1).LinkText(), "B");
}

TEST(CheckResult, FollowsTheRowThroughSortAndLastsUntilClear)
{
    TURLList List(TLinkRules::Web);
    List.AddURL("http://h/b.zip");
    List.AddURL("http://h/a.zip");
    TLinkCheckResult Found;
    Found.Outcome = TLinkCheckResult::TOutcome::NotFound;
    Found.Status = "404 Not Found";
    List.SetCheckResult("http://h/b.zip", Found);
    List.SetCheckResult("http://elsewhere/", Found); // no such row: kept, shown by none
    EXPECT_EQ(List.CheckResult(1), nullptr);
    List.Sort(TURLList::colFileName, true);
    ASSERT_EQ(List.Row(1).FullURL(), "http://h/b.zip");
    ASSERT_NE(List.CheckResult(1), nullptr);
    EXPECT_EQ(List.CheckResult(1)->Status, "404 Not Found");
    EXPECT_EQ(List.CheckResult(0), nullptr);
    List.Delete(1);
    List.AddURL("http://h/b.zip");
    ASSERT_NE(List.CheckResult(1), nullptr);
    List.Clear();
    List.AddURL("http://h/b.zip");
    EXPECT_EQ(List.CheckResult(0), nullptr);
}

// The columns of the check: sizes as numbers (9 before 10), texts as the list's rules
// order them, equal keys in their order, and the rows the check has not reached last
// in both directions, with selection and focus kept by their rows.
TEST(CheckColumns, SortAndCells)
{
    struct TRow {
        const char* URL;
        bool Checked;
        const char* Type;
        std::int64_t Size;
        const char* Status;
    };
    const TRow Rows[] = {
        {"http://h/ten.bin", true, "text/html", 10, "200 OK"},
        {"http://h/nine.bin", true, "Image/png", 9, "200 OK"},
        {"http://h/unchecked.bin", false, "", -1, ""},
        {"http://h/big.bin", true, "application/zip", 1468006, "206 Partial Content"},
        {"http://h/nosize.bin", true, "", -1, "404 Not Found"},
        {"http://h/nine-too.bin", true, "image/gif", 9, "200 ok"},
    };
    struct TCase {
        int Column;
        bool Ascending;
        std::vector<std::string> Order; // the file names
    };
    const std::vector<TCase> Cases = {
        {TURLList::colSize, true, {"nine", "nine-too", "ten", "big", "nosize", "unchecked"}},
        {TURLList::colSize, false, {"big", "ten", "nine", "nine-too", "nosize", "unchecked"}},
        {TURLList::colType, true, {"nosize", "big", "nine-too", "nine", "ten", "unchecked"}},
        {TURLList::colType, false, {"ten", "nine", "nine-too", "big", "nosize", "unchecked"}},
        {TURLList::colStatus, true, {"ten", "nine", "nine-too", "big", "nosize", "unchecked"}},
        {TURLList::colStatus, false, {"nosize", "big", "nine-too", "ten", "nine", "unchecked"}},
    };
    for (const TCase& C : Cases) {
        TURLList List(TLinkRules::Web);
        for (const TRow& R : Rows) {
            List.AddURL(R.URL);
            if (!R.Checked)
                continue;
            TLinkCheckResult Result;
            Result.Type = R.Type;
            Result.Size = R.Size;
            Result.Status = R.Status;
            List.SetCheckResult(R.URL, Result);
        }
        List.SetSelected(3, true); // big
        List.SetItemFocused(1); // nine
        List.Sort(C.Column, C.Ascending);
        std::vector<std::string> Names;
        for (const TURLRow& Row : List.Rows())
            Names.emplace_back(Row.FileName().substr(0, Row.FileName().find('.')));
        EXPECT_EQ(Names, C.Order) << "column " << C.Column << (C.Ascending ? " up" : " down");
        const auto At = [&](const char* Name) {
            return static_cast<std::size_t>(std::find(Names.begin(), Names.end(), Name) - Names.begin());
        };
        EXPECT_TRUE(List.Selected(At("big")));
        EXPECT_EQ(List.SelCount(), 1u);
        EXPECT_EQ(List.ItemFocused(), At("nine"));
        // The window's comparison agrees with the sort.
        for (std::size_t K = 1; K < List.Count(); ++K)
            EXPECT_LE(List.CompareItems(K - 1, K, C.Column, C.Ascending), 0) << C.Column << " at " << K;
        EXPECT_EQ(List.CompareItems(At("unchecked"), At("big"), C.Column, C.Ascending), 1);
        if (C.Column != TURLList::colSize)
            continue;
        EXPECT_EQ(List.Cell(At("big"), TURLList::colSize), "1.4 MiB");
        EXPECT_EQ(List.Cell(At("nine"), TURLList::colSize), "9 B");
        EXPECT_EQ(List.Cell(At("nosize"), TURLList::colSize), "");
        EXPECT_EQ(List.Cell(At("nosize"), TURLList::colStatus), "404 Not Found");
        EXPECT_EQ(List.Cell(At("big"), TURLList::colType), "application/zip");
        for (int Column : {TURLList::colType, TURLList::colSize, TURLList::colStatus})
            EXPECT_EQ(List.Cell(At("unchecked"), Column), "");
        EXPECT_EQ(List.Cell(At("big"), TURLList::colHost), "http://h");
    }
}

} // namespace
} // namespace lf
