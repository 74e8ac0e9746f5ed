// The found URLs: handed over in batches, out of order, in memory of their own or handed
// over, they read back as the URLs in the order found, and so do those added after them.
#include "../support/FoundBatches.h"

#include <gtest/gtest.h>

#include <map>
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

// Repeats added one by one share a text, except those the rows rewrite in place.
TEST(FoundURLs, RepeatsAddedOneByOneReadBackInTheOrderFound)
{
    const std::vector<std::string> URLs = test::MixedURLs(20000, 7);
    TFoundURLs Found = test::FoundOneByOne(URLs);
    ASSERT_EQ(Found.Count(), URLs.size());
    std::map<const char*, std::size_t> Users; // of each text but the empty one
    for (std::size_t I = 0; I < URLs.size(); ++I) {
        ASSERT_EQ(Found.URL(I), URLs[I]) << "URL " << I;
        Users[Found.Text(I)] += !URLs[I].empty();
    }
    EXPECT_LT(Users.size(), URLs.size() * 9 / 10);
    for (std::size_t I = 0; I < URLs.size(); ++I) {
        if (URLs[I].find('\t') != std::string::npos) {
            EXPECT_EQ(Users[Found.Text(I)], 1u) << "URL " << I << " is rewritten in place";
        }
    }
}

} // namespace
} // namespace lf
