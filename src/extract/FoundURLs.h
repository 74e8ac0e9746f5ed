// The URLs a reader found, in the order found, without their labels: added one by one or
// by the web reader's threads in batches, their texts kept in large blocks, so that
// hundreds of thousands of them cost no allocation each and never move; and beside them
// the link texts of those that have one.
#pragma once

#include "RecentURLs.h"
#include "extract/LinkText.h"
#include "platform/FileBlock.h"
#include "platform/UnwrittenAllocator.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lf {

class TFoundURLs {
public:
    void Reserve(std::size_t URLs) { FSpans.reserve(URLs); }
    void Add(std::string_view URL);
    // The same with the URL's link text (empty for none).
    void Add(std::string_view URL, std::string_view LinkText)
    {
        Add(URL);
        FLinkTexts.Add(Count() - 1, LinkText);
    }
    // Add, unless URL equals one added by AddDistinct a little before: for the web rules'
    // rows, which keep each URL once, so that links that repeat cost no memory each. (Not
    // after the rows are made: they shorten URLs in place.) With a link text, a repeat is
    // kept when the URL had no text yet, since the row takes its URL's first text.
    void AddDistinct(std::string_view URL, std::string_view LinkText = {});

    // Many URLs at once, from several threads: Batches(Count) first, then TakeBatch for
    // each of batches 0 to Count - 1 (at once for different batches), whose URLs end at
    // Ends in Text and follow those of the batch before; then EndBatches, which adds them
    // all after the URLs added so far.
    void Batches(std::size_t Count)
    {
        FBatches = std::vector<TBatch>(Count);
        FBatchTexts = std::vector<TLinkTexts>(Count);
    }
    // The texts are Text, or Shared when Text is empty: memory given to Keep.
    void TakeBatch(
        std::size_t Index, std::string&& Text, std::string_view Shared, std::vector<std::uint32_t>&& Ends)
    {
        FBatches[Index] = {std::move(Text), Shared, std::move(Ends)};
    }
    // The link texts of batch Index's URLs, by their numbers in the batch.
    void TakeBatchTexts(std::size_t Index, TLinkTexts&& Texts) { FBatchTexts[Index] = std::move(Texts); }
    void Keep(TPageBlock&& Memory) { FMemory.push_back(std::move(Memory)); }
    // Works out where each URL lies, on up to Threads threads (a few thousand URLs on the
    // calling thread alone).
    void EndBatches(unsigned Threads);

    std::size_t Count() const noexcept { return FSpans.size(); }
    std::string_view URL(std::size_t Index) const noexcept
    {
        return {FSpans[Index].Data, FSpans[Index].Length};
    }
    // Where URL(Index) stands, for a reader that rewrites it in place, no longer (Shorten).
    char* Text(std::size_t Index) noexcept { return FSpans[Index].Data; }
    void Shorten(std::size_t Index, std::size_t Length) noexcept { FSpans[Index].Length = Length; }
    // The link texts of the URLs that have one, by the URLs' numbers.
    const TLinkTexts& LinkTexts() const noexcept { return FLinkTexts; }

private:
    static constexpr std::size_t BlockSize = std::size_t(1) << 22;
    struct TSpan {
        char* Data;
        std::size_t Length;
    };
    struct TBatch {
        std::string Text;
        std::string_view Shared;
        std::vector<std::uint32_t> Ends;
    };
    std::vector<std::unique_ptr<char[]>> FBlocks; // the texts of the URLs added one by one
    char* FFree = nullptr;
    std::size_t FLeft = 0;
    detail::TRecentURLs FRecent; // of the URLs added by AddDistinct, by their spans
    std::vector<TPageBlock> FMemory; // that batches' shared texts lie in
    std::vector<TBatch> FBatches; // never resized while batches are taken
    std::vector<std::vector<TBatch>> FTaken; // batches whose texts the spans point into
    std::vector<TSpan, TUnwrittenAllocator<TSpan>> FSpans; // the batches' are filled on all threads
    TLinkTexts FLinkTexts;
    std::vector<TLinkTexts> FBatchTexts; // of the batches being taken

    // Fills the spans of URLs Begin to End - 1 from FBatches, whose first URLs are Start
    // (with the end of the last after them); from any thread, for ranges that do not overlap.
    void Locate(const std::vector<std::size_t>& Start, std::size_t Begin, std::size_t End) noexcept;
};

} // namespace lf
