// The found URLs: handed over in batches, out of order, in memory of their own or handed
// over, they read back as the URLs in the order found, however their places are worked out.
#include "../support/FoundBatches.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace lf {
namespace {

TEST(FoundURLs, BatchesReadBackInTheOrderFound)
{
    const std::vector<std::string> URLs = test::MixedURLs(5500, 3);
    struct TCase {
        const char* Name;
        bool Unlocated;
        std::function<void(TFoundURLs&)> Then;
    };
    const std::vector<TCase> Cases = {
        {"located at once", false, [](TFoundURLs&) {}},
        {"located by the next Add", true, [](TFoundURLs& F) { F.Add("http://h/last"); }},
        {"located all at once later", true, [](TFoundURLs& F) { F.LocateAll(3); }},
        {"located in ranges, one overlapping the URL added alone", true,
            [](TFoundURLs& F) {
                F.Locate(4000, F.Count());
                F.Locate(0, 1500);
                F.Locate(1500, 4000);
                F.EndLocating();
                F.Add("http://h/last");
            }},
    };
    for (const TCase& C : Cases) {
        TFoundURLs Found = test::FoundInBatches(URLs, C.Unlocated);
        EXPECT_EQ(Found.Count(), URLs.size()) << C.Name;
        C.Then(Found);
        std::vector<std::string> Expected = URLs;
        if (Found.Count() > URLs.size())
            Expected.push_back("http://h/last");
        ASSERT_EQ(Found.Count(), Expected.size()) << C.Name;
        for (std::size_t I = 0; I < Expected.size(); ++I)
            ASSERT_EQ(Found.URL(I), Expected[I]) << C.Name << ", URL " << I;
    }
}

} // namespace
} // namespace lf
