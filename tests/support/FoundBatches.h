// Found URLs handed over one by one and as the web reader hands them, in batches, for
// tests that compare the two.
#pragma once

#include "extract/FoundURLs.h"
#include "platform/FileBlock.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace lf::test {

// Repeats, bare hosts with and without their "/", line breaks, refused schemes, an
// empty URL, hosts in two cases, relative rows.
inline std::vector<std::string> MixedURLs(std::size_t Count, unsigned Seed)
{
    std::mt19937 Random(Seed);
    const char* Forms[]
        = {"http://h/", "HTTP://H/", "https://x.example/d/", "mailto:", "rel/", "", "ftp://F", "http://h"};
    const std::size_t NForms = sizeof Forms / sizeof Forms[0];
    std::vector<std::string> URLs;
    for (std::size_t I = 0; I < Count; ++I) {
        std::string U = Forms[Random() % NForms];
        switch (Random() % 5) {
        case 0:
            break;
        case 1:
            U += std::to_string(Random() % 5000) + ".gif";
            break;
        case 2:
            U += "a\n" + std::to_string(Random() % 50) + "\t/";
            break;
        default:
            U += "p" + std::to_string(Random() % 20000);
        }
        URLs.push_back(U);
    }
    return URLs;
}

// Texts: the link text of each URL, or none.
inline TFoundURLs FoundOneByOne(
    const std::vector<std::string>& URLs, const std::vector<std::string>& Texts = {})
{
    TFoundURLs F;
    for (std::size_t I = 0; I < URLs.size(); ++I)
        F.Add(URLs[I], Texts.empty() ? std::string() : Texts[I]);
    return F;
}

// The same handed over in batches, taken out of order, after one URL added alone.
inline TFoundURLs FoundInBatches(
    const std::vector<std::string>& URLs, const std::vector<std::string>& Texts = {})
{
    TFoundURLs F;
    F.Add(URLs[0], Texts.empty() ? std::string() : Texts[0]);
    const std::size_t Per = 1000;
    const std::size_t N = (URLs.size() - 1 + Per - 1) / Per;
    F.Batches(N);
    for (std::size_t K = N; K-- > 0;) {
        std::string Text;
        std::vector<std::uint32_t> Ends;
        TLinkTexts LinkTexts;
        for (std::size_t I = 1 + K * Per; I < std::min(URLs.size(), 1 + (K + 1) * Per); ++I) {
            Text += URLs[I];
            Ends.push_back(static_cast<std::uint32_t>(Text.size()));
            if (!Texts.empty())
                LinkTexts.Add(Ends.size() - 1, Texts[I]);
        }
        F.TakeBatchTexts(K, std::move(LinkTexts));
        if (K % 2) {
            // in memory handed over, as the reader does with its own
            TPageBlock Block = TPageBlock::Claim(Text.size());
            std::copy(Text.begin(), Text.end(), Block.Data());
            F.TakeBatch(K, {}, std::string_view(Block.Data(), Text.size()), std::move(Ends));
            F.Keep(std::move(Block));
        } else {
            F.TakeBatch(K, std::move(Text), {}, std::move(Ends));
        }
    }
    F.EndBatches(4);
    return F;
}

} // namespace lf::test
