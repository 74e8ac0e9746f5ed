// The found URLs: handed over in batches, out of order, in memory of their own or handed
// over, they read back as the URLs in the order found, and so do those added after them.
#include "../support/FoundBatches.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace lf
