// The rows linkfold-extract prints are the rows of the list, in the order added or
// sorted by host, whatever form the URLs came in and on any number of threads.
#include "RowPrinter.h"
#include "../support/FoundBatches.h"
#include "../support/RowLines.h"
#include "rows/URLList.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lf {
namespace {

TEST(RowPrinter, WebRowsAreTheListsSortedByHost)
{
    const std::vector<std::string> URLs = test::MixedURLs(60000, 11);
    TURLList List(TLinkRules::Web);
    for (const std::string& U : URLs)
        List.AddURL(U);
    List.Sort(TURLList::colHost, true);
    const std::string Listed = test::RowLines(List);
    struct TCase {
        const char* Name;
        std::function<TFoundURLs()> Found;
        unsigned Threads;
    };
    const std::vector<TCase> Cases = {
        {"one by one", [&] { return test::FoundOneByOne(URLs); }, 4},
        {"in batches", [&] { return test::FoundInBatches(URLs); }, 1},
        {"in batches", [&] { return test::FoundInBatches(URLs); }, 3},
    };
    for (const TCase& C : Cases) {
        std::string Printed;
        WriteSortedWebRows(C.Found(), C.Threads, [&](std::string_view Lines) { Printed += Lines; });
        EXPECT_EQ(Printed, Listed) << C.Name << ", on " << C.Threads << " threads";
    }
}

TEST(RowPrinter, WebRowsWithTheirTexts)
{
    const std::vector<std::string> URLs = test::MixedURLs(30000, 13);
    std::vector<std::string> Texts;
    for (std::size_t I = 0; I < URLs.size(); ++I)
        Texts.push_back(I % 4 ? "text " + std::to_string(I % 1000) : "");
    TURLList List(TLinkRules::Web);
    List.AddURLs(test::FoundOneByOne(URLs, Texts), 2);
    List.Sort(TURLList::colHost, true);
    std::string Listed;
    for (const TURLRow& Row : List.Rows())
        Listed.append(Row.Host())
            .append("\t")
            .append(Row.Dir())
            .append("\t")
            .append(Row.FileName())
            .append("\t")
            .append(Row.LinkText())
            .append("\n");
    for (const unsigned Threads : {1u, 3u}) {
        std::string Printed;
        WriteSortedWebRows(
            test::FoundInBatches(URLs, Texts), Threads, [&](std::string_view Lines) { Printed += Lines; },
            true);
        EXPECT_EQ(Printed, Listed) << "on " << Threads << " threads";
    }
}

TEST(RowPrinter, ClassicRowsInTheOrderAddedOrSortedByHost)
{
    // More than a chunk of rows for the hosts of each, hosts in two cases, repeats.
    const std::vector<std::string> URLs = test::MixedURLs(40000, 5);
    TURLList List;
    for (const std::string& U : URLs)
        List.AddURL(U);
    const std::string Added = test::RowLines(List);
    List.Sort(TURLList::colHost, true);
    const std::string Sorted = test::RowLines(List);
    // Repeats may share the text of the first, in other chunks too.
    std::map<std::string, std::size_t> FirstOf;
    std::vector<std::size_t> Owner(URLs.size());
    for (std::size_t I = 0; I < URLs.size(); ++I)
        Owner[I] = FirstOf.emplace(URLs[I], I).first->second;
    ASSERT_LT(FirstOf.size(), URLs.size() * 9 / 10);
    for (const bool Sort : {false, true})
        for (const bool InPlace : {false, true})
            for (const bool Shared : {false, true}) {
                // Folded in place: in the URLs' own memory, with a byte to spare after each.
                std::vector<std::string> Own = URLs;
                for (std::string& U : Own)
                    U.push_back('\0');
                auto At = [&](std::size_t I) { return Shared ? Owner[I] : I; };
                std::string Printed;
                WriteClassicRows(
                    URLs.size(),
                    [&](std::size_t I) { return std::string_view(Own[At(I)].data(), URLs[I].size()); }, Sort,
                    3, [&](std::string_view Lines) { Printed += Lines; },
                    InPlace ? [&](std::size_t I) { return Own[At(I)].data(); }
                            : std::function<char*(std::size_t)>(),
                    Shared ? [&](std::size_t I) { return Owner[I]; }
                           : std::function<std::size_t(std::size_t)>());
                EXPECT_EQ(Printed, Sort ? Sorted : Added)
                    << (Sort ? "sorted" : "in the order added") << (InPlace ? ", folded in place" : "")
                    << (Shared ? ", repeats sharing a text" : "");
            }
}

} // namespace
} // namespace lf
