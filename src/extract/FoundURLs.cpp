#include "FoundURLs.h"

#include "platform/Threads.h"

#include <algorithm>
#include <cstring>

namespace lf {

void TFoundURLs::Add(std::string_view URL)
{
    LocateAll(1);
    if (URL.size() > FLeft) {
        const std::size_t Size = std::max(BlockSize, URL.size());
        FBlocks.push_back(std::make_unique<char[]>(Size));
        FFree = FBlocks.back().get();
        FLeft = Size;
    }
    if (!URL.empty())
        std::memcpy(FFree, URL.data(), URL.size());
    FSpans.push_back({FFree, URL.size()});
    FFree += URL.size();
    FLeft -= URL.size();
}

void TFoundURLs::EndBatches(unsigned Threads)
{
    EndBatchesUnlocated();
    LocateAll(Threads);
}

void TFoundURLs::EndBatchesUnlocated()
{
    LocateAll(1); // those of batches taken before
    const std::size_t N = FBatches.size();
    FBatchStart.assign(N + 1, FSpans.size());
    for (std::size_t K = 0; K < N; ++K)
        FBatchStart[K + 1] = FBatchStart[K] + FBatches[K].Ends.size();
    FSpans.resize(FBatchStart[N]);
    // On huge pages where it can: the threads take the spans' pages in few faults.
    AdviseHugePages(FSpans.data(), FSpans.size() * sizeof(TSpan));
    FTaken.push_back(std::move(FBatches)); // the texts stay where they are
    FBatches = std::vector<TBatch>();
    FUnlocated = true;
}

void TFoundURLs::Locate(std::size_t Begin, std::size_t End) noexcept
{
    if (!FUnlocated || End <= FBatchStart.front())
        return;
    Begin = std::max(Begin, FBatchStart.front());
    std::vector<TBatch>& Batches = FTaken.back();
    // The batch that holds URL Begin, then the URLs in turn.
    std::size_t K = static_cast<std::size_t>(
        std::upper_bound(FBatchStart.begin(), FBatchStart.end(), Begin) - FBatchStart.begin());
    K = K ? K - 1 : 0;
    for (std::size_t I = Begin; I < End; ++K) {
        const TBatch& B = Batches[K];
        // The shared texts lie in writable memory of ours (the rows drop tabs in place).
        char* const Text
            = B.Text.empty() ? const_cast<char*>(B.Shared.data()) : const_cast<char*>(B.Text.data());
        const std::size_t Last = std::min(End, FBatchStart[K + 1]);
        std::size_t J = I - FBatchStart[K];
        std::uint32_t Start = J ? B.Ends[J - 1] : 0;
        for (; I < Last; ++I, ++J) {
            FSpans[I] = {Text + Start, B.Ends[J] - Start};
            Start = B.Ends[J];
        }
    }
}

void TFoundURLs::LocateAll(unsigned Threads)
{
    if (!FUnlocated)
        return;
    // Groups small enough that every thread takes some: the spans take fresh pages.
    const std::size_t Begin = FBatchStart.front(), Count = FBatchStart.back() - Begin;
    const std::size_t Groups = std::min<std::size_t>(Count, std::size_t(std::max(1u, Threads)) * 4);
    if (Groups)
        RunParallel(Groups, Threads,
            [&](std::size_t G) { Locate(Begin + Count * G / Groups, Begin + Count * (G + 1) / Groups); });
    EndLocating();
}

void TFoundURLs::EndLocating() noexcept
{
    if (!FUnlocated)
        return;
    for (TBatch& B : FTaken.back())
        B.Ends = std::vector<std::uint32_t>();
    FBatchStart = std::vector<std::size_t>();
    FUnlocated = false;
}

} // namespace lf
