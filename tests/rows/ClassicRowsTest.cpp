// The classic rows of many URLs at once against MakeRow, which they must equal: the one
// pass works several bytes at a time, so the URLs hold marks and letters on each side of
// those steps, bytes from 128 up whose low bits are letters, a "://" at the very end,
// long URLs and slashes at the edges; and the URLs of a generated page.
#include "rows/RowBatches.h"
#include "rows/URLList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <vector>

namespace lf {
namespace {

std::vector<std::string> EdgeURLs()
{
    std::vector<std::string> URLs = {"HTTP://HOST/Docs/Index.HTML", "http://host", "", "Page", "A.GIF",
        "HTTP://H\xC4ST/\xD6L.GIF\xC1\xDA\xE1\xFA", "FTP://X/@[]^_`{}", "abcdefg:", "abcdefgh://x",
        "abcdefghi://X.y", "abcdefghijklmno://", "ABCDEFGH", "http:/x:/y://Z/A.B", "ab:cd://EF/gh.ij",
        "123MAILTO:x", "1234567MAILTO:x", "12345678news:X", "abcdefgNEWS:", "12345678#", "1234567#",
        "HTTP://HOST:80/A/B/C/D/E/F/G/H/I/J/K/L/M/N/O.PHP", "://", "x://", "MaIlTo",
        "http://h/newsX:/mailtoY:", "X://Y/z://w/V.W", "h://a://b", "123456789012MAILTO:x",
        "0123456789abcdE#", "0123456789abcdeF#", "0123456789abcd://HOST/X", "0123456789abcde://H/Y",
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ@[", "0123456789abcdefghijklmnopqrstuNEWS:y",
        "0123456789abcdef\xC1\xDA\xE1\xFA\x9A\xBAZ", "HTTP://WWW.EXAMPLE.COM/A:B/C#D", "/", "//", ":///",
        "http:///", "HTTP:///X", "//Host/A", "HTTP://H//D//", "http://h/d/", "mailto", "news",
        "http://h/" + std::string(300, 'A') + ".GIF", "http://h/" + std::string(200, 'b') + "#",
        "HTTP://" + std::string(70, 'H') + "/MAILTO:" + std::string(90, 'x')};
    for (std::size_t I = 0; I < 20; ++I)
        URLs.push_back(
            std::string(I, 'Q') + "://Ab" + std::string(I, 'Z') + "/Cd" + std::string(20 - I, 'a') + ".E");
    return URLs;
}

// The URLs of a page completed against its address, in many forms, more than a chunk of
// them.
std::vector<std::string> PageURLs()
{
    std::mt19937 Random(5);
    const char* Hosts[] = {"http://www.Example.com", "HTTPS://cdn.example.NET", "ftp://ftp.mirror.example",
        "http://localhost:8080", "", "//static.example"};
    const char* Dirs[] = {"/", "/Images/", "/docs/en/", "/~User/2001/", "/cgi-bin/", "", "/a//b/"};
    const char* Files[]
        = {"index.html", "Logo.GIF", "photo_0123.JPG", "", "page.php?id=7&x=A:B", "about-us.htm", "#top",
            "x.html#Part2", "mailto:someone@example.com", "news:comp.lang", "setup-1.2.ZIP"};
    std::vector<std::string> URLs;
    for (int I = 0; I < 9000; ++I)
        URLs.push_back(std::string(Hosts[Random() % 6]) + Dirs[Random() % 7] + Files[Random() % 11]);
    return URLs;
}

TEST(ClassicRows, AsMakeRowMakesThem)
{
    for (const std::vector<std::string>& URLs : {EdgeURLs(), PageURLs()}) {
        std::vector<TURLRow> Expected;
        std::vector<bool> Made;
        for (const std::string& U : URLs)
            Made.push_back(MakeRow(U, TLinkRules::Classic, Expected));
        for (const bool InPlace : {false, true}) {
            // Folded in place: in the URLs' own memory, with a byte to spare after each.
            std::vector<std::string> Own = URLs;
            for (std::string& U : Own)
                U.push_back('\0');
            const TClassicRows Rows = ClassicRows(
                URLs.size(), [&](std::size_t I) { return std::string_view(Own[I].data(), URLs[I].size()); },
                3,
                InPlace ? [&](std::size_t I) { return Own[I].data(); } : std::function<char*(std::size_t)>());
            std::size_t Next = 0;
            std::vector<std::size_t> ChunkRows((URLs.size() + TClassicRows::Chunk - 1) / TClassicRows::Chunk);
            for (std::size_t I = 0; I < URLs.size(); ++I) {
                const TClassicRow& R = Rows.Rows[I];
                ASSERT_EQ(R.Data != nullptr, Made[I]) << URLs[I];
                if (!R.Data)
                    continue;
                const TURLRow& E = Expected[Next++];
                ++ChunkRows[I / TClassicRows::Chunk];
                ASSERT_EQ(std::string_view(R.Data, R.Length), E.FullURL()) << URLs[I];
                ASSERT_EQ(R.HostLen, E.Host().size()) << URLs[I];
                ASSERT_EQ(R.DirLen, E.Dir().size()) << URLs[I];
                ASSERT_EQ(R.HostHash, HashOf(E.Host())) << URLs[I];
            }
            EXPECT_EQ(Rows.ChunkRows, ChunkRows);
        }
    }
}

TEST(ClassicRows, AddedAfterTheRowsThereAsAddURLAddsThem)
{
    for (const std::vector<std::string>& URLs : {EdgeURLs(), PageURLs()}) {
        TURLList Each, Batch;
        for (TURLList* List : {&Each, &Batch})
            List->AddURL("http://first/");
        for (const std::string& U : URLs)
            Each.AddURL(U);
        Batch.AddClassicURLs(
            URLs.size(), [&](std::size_t I) { return std::string_view(URLs[I]); }, 3);
        ASSERT_EQ(Batch.Count(), Each.Count());
        for (std::size_t I = 0; I < Each.Count(); ++I) {
            EXPECT_EQ(Batch.Row(I).FullURL(), Each.Row(I).FullURL());
            EXPECT_EQ(Batch.Row(I).Host(), Each.Row(I).Host()) << Each.Row(I).FullURL();
            EXPECT_EQ(Batch.Row(I).Dir(), Each.Row(I).Dir()) << Each.Row(I).FullURL();
        }
    }
}

// Repeats of a URL, told by TextOwner as an import tells them, make rows that share one
// text: those rows are the rows AddURL makes, and stay so as the list is sorted, rows are
// deleted and the list is copied and cleared.
TEST(ClassicRows, RowsOfOneTextShareItAndActAsRowsOfTheirOwn)
{
    std::vector<std::string> URLs;
    std::vector<std::size_t> Owner;
    const std::vector<std::string> Page = PageURLs();
    std::vector<std::size_t> First; // where each URL of the page first stands in URLs
    for (std::size_t I = 0; I < Page.size(); ++I) {
        First.push_back(URLs.size());
        // Runs of one URL, and URLs that come back after others.
        const bool Again = I % 7 == 0 && I > 40;
        URLs.push_back(Page[Again ? I - 37 : I]);
        Owner.push_back(Again ? First[I - 37] : URLs.size() - 1);
        for (std::size_t K = 0; K < I % 3; ++K) {
            URLs.push_back(URLs.back());
            Owner.push_back(Owner.back());
        }
    }
    TURLList Each, Shared;
    for (const std::string& U : URLs)
        Each.AddURL(U);
    Shared.AddClassicURLs(
        URLs.size(), [&](std::size_t I) { return std::string_view(URLs[I]); }, 3,
        [&](std::size_t I) { return Owner[I]; });
    auto Rows = [](const TURLList& List) {
        std::vector<std::string> Texts;
        for (std::size_t I = 0; I < List.Count(); ++I)
            Texts.push_back(std::string(List.Row(I).Host()) + "|" + std::string(List.Row(I).Dir()) + "|"
                + std::string(List.Row(I).FileName()) + (List.Row(I).Selected() ? "|sel" : ""));
        return Texts;
    };
    ASSERT_EQ(Rows(Shared), Rows(Each));
    for (TURLList* List : {&Each, &Shared}) {
        List->Sort(TURLList::colFileName, false);
        for (std::size_t I = 0; I < List->Count(); I += 5)
            List->SetSelected(I, true);
        List->DeleteSelected();
        List->Delete(3);
        List->Sort(TURLList::colHost, true);
    }
    EXPECT_EQ(Rows(Shared), Rows(Each));
    TURLList Copy = Shared;
    Shared.Clear();
    EXPECT_EQ(Rows(Copy), Rows(Each));
}

// Made in groups that give back the URLs before them, the rows are those of one batch, and
// no URL given back is asked for again.
TEST(ClassicRows, RowsMadeInGroupsReadNoURLGivenBack)
{
    std::vector<std::string> URLs;
    std::vector<std::size_t> Owner;
    for (std::size_t I = 0; I < 40 * TClassicRows::Chunk + 77; ++I) {
        const bool Again = I % 5 != 0;
        URLs.push_back(Again  ? URLs.back()
                : I % 11 == 0 ? ""
                              : "http://h/d" + std::to_string(I % 97) + "/f.html");
        Owner.push_back(Again ? Owner.back() : I);
    }
    TURLList Whole, Groups;
    Whole.AddClassicURLs(
        URLs.size(), [&](std::size_t I) { return std::string_view(URLs[I]); }, 3,
        [&](std::size_t I) { return Owner[I]; });
    std::atomic<std::size_t> GivenBack {0}, Late {0};
    std::vector<std::size_t> Ends;
    Groups.AddClassicURLs(
        URLs.size(),
        [&](std::size_t I) {
            Late += I < GivenBack;
            return std::string_view(URLs[I]);
        },
        3,
        [&](std::size_t I) {
            Late += I < GivenBack;
            return Owner[I];
        },
        [&](std::size_t End) {
            Ends.push_back(End);
            GivenBack = End;
        });
    EXPECT_EQ(Late, 0u);
    ASSERT_GT(Ends.size(), 1u);
    EXPECT_TRUE(std::is_sorted(Ends.begin(), Ends.end()));
    EXPECT_EQ(Ends.back(), URLs.size());
    ASSERT_EQ(Groups.Count(), Whole.Count());
    for (std::size_t I = 0; I < Whole.Count(); ++I)
        ASSERT_EQ(Groups.Row(I).FullURL(), Whole.Row(I).FullURL()) << I;
}

} // namespace
} // namespace lf
