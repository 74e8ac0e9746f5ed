// The found URLs: handed over in batches, out of order, in memory of their own or handed
// over, they read back as the URLs in the order found, and so do those added after them.
#include "../support/FoundBatches.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace lf {
namespace {

TEST(FoundURLs, BatchesReadBackInTheOrderFound)
{
    // Enough URLs for the batches to be located on several threads.
    std::vector<std::string> URLs = test::MixedURLs(9500, 3);
    TFoundURLs Found = test::FoundInBatches(URLs);
    ASSERT_EQ(Found.Count(), URLs.size());
    for (std::size_t I = 0; I < URLs.size(); ++I)
        ASSERT_EQ(Found.URL(I), URLs[I]) << "URL " << I;
    // One added alone after the batches comes after them and leaves them as they were.
    Found.Add("http://h/last");
    URLs.push_back("http://h/last");
    ASSERT_EQ(Found.Count(), URLs.size());
    for (std::size_t I = 0; I < URLs.size(); ++I)
        ASSERT_EQ(Found.URL(I), URLs[I]) << "after one more, URL " << I;
}

// AddDistinct leaves out URLs that repeat one a little before, and only those.
TEST(FoundURLs, AddDistinctKeepsTheOrderAndEachURLOnce)
{
    std::vector<std::string> URLs = test::MixedURLs(20000, 7);
    for (int I = 0; I < 5000; ++I)
        URLs.push_back(I % 100 == 99 ? "http://h/y" : "http://h/x");
    TFoundURLs Found;
    for (const std::string& U : URLs)
        Found.AddDistinct(U);
    std::vector<std::string> Kept, FirstOnes;
    std::set<std::string> Seen;
    for (std::size_t I = 0; I < Found.Count(); ++I)
        if (Seen.insert(std::string(Found.URL(I))).second)
            Kept.push_back(std::string(Found.URL(I)));
    Seen.clear();
    for (const std::string& U : URLs)
        if (Seen.insert(U).second)
            FirstOnes.push_back(U);
    EXPECT_EQ(Kept, FirstOnes);
    // In the order added: each kept URL is the next of its text in URLs.
    std::size_t At = 0;
    for (std::size_t I = 0; I < Found.Count(); ++I, ++At) {
        while (At < URLs.size() && URLs[At] != Found.URL(I))
            ++At;
        ASSERT_LT(At, URLs.size()) << "URL " << I << " out of order";
    }
    EXPECT_LT(Found.Count(), URLs.size() - 4000);
}

} // namespace
} // namespace lf
