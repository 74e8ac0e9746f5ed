// The URL list model: which URLs become rows and how, and sorting by a column.
#include "rows/URLList.h"
#include "rows/SortState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace lf {
namespace {

struct TAddCase {
    std::string URL;
    std::string Host, Dir, FileName;
    int Image;
};

TEST(AddURL, RowsOfAcceptedURLs)
{
    const std::vector<TAddCase> Cases = {
        {"HTTP://HOST/Docs/Index.HTML", "http://host", "/docs/", "index.html", 1},
        {"http://host", "http://host", "/", "", 1},
        {"images/logo.gif", "", "images/", "logo.gif", 0},
        {"", "", "/", "", 0},
        {"http://", "http://", "/", "", 1},
        {"http://host/", "http://host", "/", "", 1},
        {"Page", "", "page", "", 0},
        {"A.GIF", "", "", "a.gif", 0},
        {"http://news.host/a.html", "http://news.host", "/", "a.html", 1},
        {"http://h/news/mailto", "http://h", "/news/mailto", "", 1},
        // Only A to Z fold; bytes from 128 up stay as they are.
        {"HTTP://H\xC4ST/\xD6L.GIF", "http://h\xC4st", "/", "\xD6l.gif", 1},
        {"FTP://X/@[]^_`{}", "ftp://x", "/@[]^_`{}", "", 1},
    };
    for (const TAddCase& C : Cases) {
        TURLList List;
        List.AddURL("first");
        const TURLRow* Row = List.AddURL(C.URL);
        ASSERT_NE(Row, nullptr) << C.URL;
        ASSERT_EQ(List.Count(), 2u);
        EXPECT_EQ(Row, &List.Row(1)) << "the new row is the last one";
        EXPECT_EQ(Row->Host(), C.Host) << C.URL;
        EXPECT_EQ(Row->Dir(), C.Dir) << C.URL;
        EXPECT_EQ(Row->FileName(), C.FileName) << C.URL;
        EXPECT_EQ(Row->Cell(TURLList::colHost), C.Host);
        EXPECT_EQ(Row->Cell(TURLList::colDir), C.Dir);
        EXPECT_EQ(Row->Cell(TURLList::colFileName), C.FileName);
        EXPECT_EQ(Row->ImageIndex(), C.Image) << C.URL;
        EXPECT_EQ(Row->FullURL(), C.Host + C.Dir + C.FileName);
    }
}

TEST(AddURL, RejectsMailNewsAndFragmentsAnywhere)
{
    const char* Rejected[] = {
        "http://host/page.html#top",
        "#",
        "MAILTO:X",
        "mailto:",
        "http://host/news:1",
        "NEWS:comp.lang",
        "http://h/cgi?to=MailTo:x",
        "a#b",
        "x/Mailto:/y",
    };
    TURLList List;
    List.AddURL("http://kept/");
    for (const char* URL : Rejected) {
        EXPECT_EQ(List.AddURL(URL), nullptr) << URL;
        EXPECT_EQ(List.Count(), 1u) << URL;
    }
    EXPECT_EQ(List.Row(0).FullURL(), "http://kept/");
}

TEST(AddURL, DuplicatesMakeTwoRows)
{
    TURLList List;
    List.AddURL("http://h/a.gif");
    List.AddURL("HTTP://H/A.GIF");
    ASSERT_EQ(List.Count(), 2u);
    EXPECT_EQ(List.Row(0).FullURL(), "http://h/a.gif");
    EXPECT_EQ(List.Row(1).FullURL(), "http://h/a.gif");
}

TEST(Compare, KeysOfTheColumnInUnsignedByteOrder)
{
    TURLList List;
    List.Reserve(8); // keeps the row pointers valid while adding
    const TURLRow* R1 = List.AddURL("http://a/x/file-2.gif");
    const TURLRow* R2 = List.AddURL("http://a/x/file.gif");
    const TURLRow* R3 = List.AddURL("http://b/x/file1.gif");
    const TURLRow* R4 = List.AddURL("http://b/x\xe9/z.gif");
    const TURLRow* R5 = List.AddURL("http://b/x/Z.gif"); // folded to z.gif
    ASSERT_TRUE(R1 && R2 && R3 && R4 && R5);

    EXPECT_EQ(TURLList::Compare(*R1, *R2, TURLList::colFileName), -1); // "-" before "."
    EXPECT_EQ(TURLList::Compare(*R2, *R3, TURLList::colFileName), -1); // "." before digits
    EXPECT_EQ(TURLList::Compare(*R3, *R1, TURLList::colFileName), 1);
    EXPECT_EQ(TURLList::Compare(*R4, *R5, TURLList::colFileName), 0);
    EXPECT_EQ(TURLList::Compare(*R1, *R2, TURLList::colHost), 0);
    EXPECT_EQ(TURLList::Compare(*R1, *R3, TURLList::colHost), -1);
    EXPECT_EQ(TURLList::Compare(*R3, *R1, TURLList::colHost), 1);
    EXPECT_EQ(TURLList::Compare(*R1, *R3, TURLList::colDir), 0);
    EXPECT_EQ(TURLList::Compare(*R4, *R3, TURLList::colDir), 1); // 0xE9 after "/"
    EXPECT_EQ(TURLList::Compare(*R3, *R4, TURLList::colDir), -1);
}

std::vector<std::string> Column(const TURLList& List, int Col)
{
    std::vector<std::string> R;
    for (const TURLRow& Row : List.Rows())
        R.emplace_back(Row.Cell(Col));
    return R;
}

std::vector<std::string> SortedFullURLs(const TURLList& List)
{
    std::vector<std::string> R;
    for (const TURLRow& Row : List.Rows())
        R.push_back(std::string(Row.Host()) + std::string(Row.Dir()) + std::string(Row.FileName()));
    std::sort(R.begin(), R.end());
    return R;
}

TEST(Sort, EachColumnBothDirections)
{
    struct TCase {
        int Col;
        std::vector<std::string> URLs;
        std::vector<std::string> Ascending;
    };
    const std::vector<TCase> Cases = {
        {TURLList::colHost, {"http://b/", "x.gif", "ftp://z/", "http://a/", "http://a:80/", "http://\xe9/"},
            {"", "ftp://z", "http://a", "http://a:80", "http://b", "http://\xe9"}},
        {TURLList::colDir, {"/b/", "/a/b/", "", "/a/"}, {"/", "/a/", "/a/b/", "/b/"}},
        {TURLList::colFileName, {"file1.gif", "file.gif", "file-2.gif", "FILEA.gif", "file_.gif"},
            {"file-2.gif", "file.gif", "file1.gif", "file_.gif", "filea.gif"}},
    };
    for (const TCase& C : Cases) {
        TURLList List;
        for (const std::string& U : C.URLs)
            ASSERT_NE(List.AddURL(U), nullptr) << U;
        const std::vector<std::string> Before = SortedFullURLs(List);
        List.Sort(C.Col, true);
        EXPECT_EQ(Column(List, C.Col), C.Ascending) << "column " << C.Col << " ascending";
        List.Sort(C.Col, false);
        EXPECT_EQ(Column(List, C.Col), std::vector<std::string>(C.Ascending.rbegin(), C.Ascending.rend()))
            << "column " << C.Col << " descending";
        // The rows move whole: the same URLs are there, none lost, none torn apart.
        EXPECT_EQ(SortedFullURLs(List), Before);
    }
}

TEST(Sort, EqualKeysKeepTheirOrderInBothDirections)
{
    // Hosts repeat; the directory part numbers the rows in the order they were added.
    const char* Hosts[] = {"http://b", "http://a", "http://c", "http://a", "http://b"};
    TURLList List;
    for (int I = 0; I < 500; ++I)
        List.AddURL(std::string(Hosts[I % 5]) + "/" + std::to_string(I) + "/");

    auto ExpectGroupsInAddedOrder = [&](bool Ascending) {
        for (std::size_t K = 1; K < List.Count(); ++K) {
            const TURLRow& P = List.Row(K - 1);
            const TURLRow& Q = List.Row(K);
            const int Order = TURLList::Compare(P, Q, TURLList::colHost);
            ASSERT_NE(Order, Ascending ? 1 : -1) << "rows " << K - 1 << " and " << K << " out of order";
            if (Order == 0) {
                ASSERT_LT(
                    std::stoi(std::string(P.Dir().substr(1))), std::stoi(std::string(Q.Dir().substr(1))))
                    << "equal hosts " << P.Host() << " swapped at row " << K;
            }
        }
    };
    List.Sort(TURLList::colHost, true);
    ASSERT_EQ(List.Row(0).Host(), "http://a");
    ExpectGroupsInAddedOrder(true);

    TURLList Again;
    for (int I = 0; I < 500; ++I)
        Again.AddURL(std::string(Hosts[I % 5]) + "/" + std::to_string(I) + "/");
    List = Again;
    List.Sort(TURLList::colHost, false);
    ASSERT_EQ(List.Row(0).Host(), "http://c");
    ExpectGroupsInAddedOrder(false);
}

TEST(Sort, ASecondSortKeepsTheOrderOfTheFirstWithinEqualKeys)
{
    TURLList List;
    for (const char* U :
        {"http://b/c.gif", "http://a/b.gif", "http://b/a.gif", "http://a/c.gif", "http://a/a.gif"})
        List.AddURL(U);
    List.Sort(TURLList::colFileName, true);
    List.Sort(TURLList::colHost, true);
    std::vector<std::string> Full;
    for (const TURLRow& Row : List.Rows())
        Full.push_back(Row.FullURL());
    EXPECT_EQ(Full,
        (std::vector<std::string> {
            "http://a/a.gif", "http://a/b.gif", "http://a/c.gif", "http://b/a.gif", "http://b/c.gif"}));
}

TEST(Sort, EmptyListAndSingleRow)
{
    TURLList List;
    List.Sort(TURLList::colDir, false);
    EXPECT_EQ(List.Count(), 0u);
    List.AddURL("http://only/one.html");
    List.Sort(TURLList::colDir, false);
    ASSERT_EQ(List.Count(), 1u);
    EXPECT_EQ(List.Row(0).FullURL(), "http://only/one.html");
}

std::vector<std::string> FullURLs(const TURLList& List)
{
    std::vector<std::string> Full;
    for (const TURLRow& Row : List.Rows())
        Full.push_back(Row.FullURL());
    return Full;
}

TURLList Numbered(int N)
{
    TURLList List;
    for (int I = 0; I < N; ++I)
        List.AddURL("http://h/" + std::to_string(I));
    return List;
}

TEST(Selection, DeleteSelectedMatchesTheWalkFromLastToFirst)
{
    // Selections of a few shapes against deleting one row at a time from the end.
    const std::vector<std::vector<int>> Selections = {{}, {1, 3}, {0}, {4}, {0, 1, 2, 3, 4}, {0, 4}, {2, 3}};
    for (const auto& Selected : Selections) {
        TURLList List = Numbered(5);
        TURLList Walked = Numbered(5);
        for (int I : Selected) {
            List.SetSelected(static_cast<std::size_t>(I), true);
            Walked.SetSelected(static_cast<std::size_t>(I), true);
        }
        EXPECT_EQ(List.SelCount(), Selected.size());
        for (std::size_t I = Walked.Count(); I-- > 0;)
            if (Walked.Selected(I))
                Walked.Delete(I);
        EXPECT_EQ(List.DeleteSelected(), Selected.size());
        EXPECT_EQ(FullURLs(List), FullURLs(Walked));
        EXPECT_EQ(List.SelCount(), 0u);
        EXPECT_EQ(List.FirstSelected(), TURLList::npos);
    }
    TURLList Five = Numbered(5);
    Five.SetSelected(1, true);
    Five.SetSelected(3, true);
    Five.DeleteSelected();
    EXPECT_EQ(FullURLs(Five), (std::vector<std::string> {"http://h/0", "http://h/2", "http://h/4"}));
}

TEST(Selection, SelectOnlyFirstSelectedAndClear)
{
    TURLList List = Numbered(6);
    List.SelectOnly(4, 2);
    EXPECT_EQ(List.SelCount(), 3u);
    EXPECT_EQ(List.FirstSelected(), 2u);
    EXPECT_TRUE(List.Selected(3));
    EXPECT_FALSE(List.Selected(5));
    List.SetSelected(5, true);
    List.SetSelected(5, true);
    EXPECT_EQ(List.SelCount(), 4u);
    List.SelectOnly(TURLList::npos, TURLList::npos);
    EXPECT_EQ(List.SelCount(), 0u);
    List.SelectOnly(0, 99); // clamped to the rows there are
    EXPECT_EQ(List.SelCount(), 6u);
    List.SetItemFocused(3);
    List.Clear();
    EXPECT_EQ(List.Count(), 0u);
    EXPECT_EQ(List.SelCount(), 0u);
    EXPECT_EQ(List.ItemFocused(), TURLList::npos);
    EXPECT_EQ(List.DeleteSelected(), 0u);
}

TEST(Selection, SelectionAndFocusStayWithTheirRowsThroughSortAndDelete)
{
    TURLList List;
    for (const char* U : {"http://c/", "http://a/", "http://b/", "http://d/"})
        List.AddURL(U);
    List.SetSelected(0, true); // c
    List.SetItemFocused(2); // b
    List.Sort(TURLList::colHost, true); // a b c d
    EXPECT_EQ(List.FirstSelected(), 2u);
    EXPECT_EQ(List.Row(2).Host(), "http://c");
    EXPECT_EQ(List.Row(2).FullURL(), "http://c/") << "the mark is not part of the text";
    EXPECT_EQ(List.ItemFocused(), 1u);
    List.SetSelected(1, true); // b, focused
    List.DeleteSelected(); // a d
    EXPECT_EQ(FullURLs(List), (std::vector<std::string> {"http://a/", "http://d/"}));
    EXPECT_EQ(List.ItemFocused(), 1u) << "the focus goes to the row that took the focused row's place";
}

TEST(SortState, HeaderClicks)
{
    struct TStep {
        int Click;
        int Column;
        bool Ascending;
        std::array<std::string, 3> Captions;
    };
    const std::vector<TStep> Steps = {
        {0, 0, false, {"Host-", "Dir", "File name"}}, {0, 0, true, {"Host+", "Dir", "File name"}},
        {0, 0, false, {"Host-", "Dir", "File name"}}, {1, 1, false, {"Host", "Dir-", "File name"}},
        {2, 2, false, {"Host", "Dir", "File name-"}}, {2, 2, true, {"Host", "Dir", "File name+"}},
        {1, 1, true, {"Host", "Dir+", "File name"}},
        {7, 1, true, {"Host", "Dir+", "File name"}}, // no such column: nothing changes
    };
    TSortState State;
    EXPECT_EQ(State.Caption(0), "Host");
    for (const TStep& S : Steps) {
        State.ColumnClick(S.Click);
        EXPECT_EQ(State.SortColumn(), S.Column) << S.Click;
        EXPECT_EQ(State.SortAscending(), S.Ascending) << S.Click;
        for (int C = 0; C < 3; ++C)
            EXPECT_EQ(State.Caption(C), S.Captions[static_cast<std::size_t>(C)]) << S.Click;
    }
    TSortState First;
    First.ColumnClick(1);
    EXPECT_EQ(First.Caption(1), "Dir+") << "a first click on another column keeps ascending";
    State.Reset();
    EXPECT_EQ(State.SortColumn(), 0);
    EXPECT_TRUE(State.SortAscending());
    EXPECT_EQ(State.Caption(0), "Host+");
    EXPECT_EQ(State.Caption(1), "Dir");
}

} // namespace
} // namespace lf
