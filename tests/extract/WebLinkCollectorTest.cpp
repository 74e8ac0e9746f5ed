// A report keeps a value's place in 40 bits split over two fields: every bit of the offset
// must come back, and an offset beyond them must be refused rather than wrapped.
#include "extract/WebLinkCollector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

namespace lf::detail {
namespace {

using TReport = TLinkCollector::TReport;

TEST(WebLinkCollector, ReportKeepsEveryBitOfItsPlace)
{
    const std::uint64_t Places[]
        = {0, 1, 0xFFFFFFFF, 0x100000000, 0x8000000000 - 1, 0xA5A5A5A5A5, TReport::MaxWhere};
    for (const std::uint64_t Where : Places)
        for (const bool InArena : {false, true}) {
            const TReport R(Where, 0xFFFFFFFF, lFeImageHref, InArena);
            EXPECT_EQ(R.Where(), Where);
            EXPECT_EQ(R.Length(), 0xFFFFFFFFu);
            EXPECT_EQ(R.Label(), lFeImageHref);
            EXPECT_EQ(R.InArena(), InArena);
        }
}

TEST(WebLinkCollector, ReportRefusesAPlaceBeyondItsBits)
{
    EXPECT_THROW(TReport(TReport::MaxWhere + 1, 1, lAHref, false), std::length_error);
    EXPECT_THROW(TReport(UINT64_MAX, 1, lAHref, true), std::length_error);
}

} // namespace
} // namespace lf::detail
