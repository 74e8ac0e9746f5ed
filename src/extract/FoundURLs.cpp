#include "FoundURLs.h"

#include "platform/Threads.h"

#include <algorithm>
#include <cstring>

namespace lf {

void TFoundURLs::AddDistinct(std::string_view URL, std::string_view LinkText)
{
    const std::uint64_t Earlier
        = FRecent.Find(URL, FSpans.size(), [this](std::uint64_t At) { return FSpans[At].Data; });
    if (Earlier == detail::TRecentURLs::None) {
        Add(URL, LinkText);
        return;
    }
    const std::size_t K = FLinkTexts.Find(Earlier);
    if (LinkText.empty() || (K < FLinkTexts.Count() && FLinkTexts.Of[K] == Earlier))
        return;
    // The first text of the URL: kept with it again, and the repeats after it go by this one.
    FRecent.Note(URL, FSpans.size());
    Add(URL, LinkText);
}

void TFoundURLs::Add(std::string_view URL)
{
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
    const std::size_t N = FBatches.size();
    std::vector<std::size_t> Start(N + 1, FSpans.size());
    for (std::size_t K = 0; K < N; ++K)
        Start[K + 1] = Start[K] + FBatches[K].Ends.size();
    FSpans.resize(Start[N]);
    // On huge pages where it can: the threads take the spans' pages in few faults.
    AdviseHugePages(FSpans.data(), FSpans.size() * sizeof(TSpan));
    // Groups small enough that every thread takes some: the spans take fresh pages.
    const std::size_t Begin = Start.front(), Count = Start.back() - Begin;
    Threads = ThreadsFor(Count, Threads);
    const std::size_t Groups = std::min<std::size_t>(Count, std::size_t(std::max(1u, Threads)) * 4);
    if (Groups)
        RunParallel(Groups, Threads, [&](std::size_t G) {
            Locate(Start, Begin + Count * G / Groups, Begin + Count * (G + 1) / Groups);
        });
    for (TBatch& B : FBatches)
        B.Ends = std::vector<std::uint32_t>();
    for (std::size_t K = 0; K < N; ++K)
        FLinkTexts.Append(FBatchTexts[K], Start[K]);
    FBatchTexts = std::vector<TLinkTexts>();
    FTaken.push_back(std::move(FBatches)); // the texts stay where they are
    FBatches = std::vector<TBatch>();
}

void TFoundURLs::Locate(const std::vector<std::size_t>& Start, std::size_t Begin, std::size_t End) noexcept
{
    // The batch that holds URL Begin, then the URLs in turn.
    std::size_t K
        = static_cast<std::size_t>(std::upper_bound(Start.begin(), Start.end(), Begin) - Start.begin());
    K = K ? K - 1 : 0;
    for (std::size_t I = Begin; I < End; ++K) {
        const TBatch& B = FBatches[K];
        // The shared texts lie in writable memory of ours (the rows drop tabs in place).
        char* const Text
            = B.Text.empty() ? const_cast<char*>(B.Shared.data()) : const_cast<char*>(B.Text.data());
        const std::size_t Last = std::min(End, Start[K + 1]);
        std::size_t J = I - Start[K];
        std::uint32_t From = J ? B.Ends[J - 1] : 0;
        for (; I < Last; ++I, ++J) {
            FSpans[I] = {Text + From, B.Ends[J] - From};
            From = B.Ends[J];
        }
    }
}

} // namespace lf
