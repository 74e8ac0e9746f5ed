#include "ClassicParts.h"

#include "platform/FileBlock.h"
#include "platform/Threads.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace lf::detail {

TValueBlocks::TValueBlocks(std::size_t Values)
    : FCount(Values / kBlock)
{
    if (FCount == 0)
        return;
    try {
        FMap = TPageBlock::Claim(FCount * kBlock * sizeof(TPartValue));
        AdviseHugePages(FMap.Data(), FMap.Size());
    } catch (const std::bad_alloc&) {
        FCount = 0;
    }
}

TPartValue* TValueBlocks::Take()
{
    const std::size_t I = FNext.fetch_add(1, std::memory_order_relaxed);
    if (I < FCount)
        return reinterpret_cast<TPartValue*>(FMap.Data()) + I * kBlock;
    const std::lock_guard<std::mutex> Guard(FLock);
    FHeap.emplace_back(new TPartValue[kBlock]);
    return FHeap.back().get();
}

void TValueBlocks::Discard(TPartValue* Block) const noexcept
{
    const auto* Map = reinterpret_cast<const TPartValue*>(FMap.Data());
    if (Block >= Map && Block < Map + FCount * kBlock)
        DiscardPages(Block, kBlock * sizeof(TPartValue));
}

void Join(TPart& Again, TPart& First)
{
    const std::uint64_t Q = Again.JoinedAt;
    const auto Join = static_cast<std::size_t>(
        std::find(First.Joins.begin(), First.Joins.end(), Q) - First.Joins.begin());
    for (std::size_t I = 0; I < Again.Labels.size(); ++I) {
        TPartLabel& A = Again.Labels[I];
        TPartLabel& F = First.Labels[I];
        // The first reading's values and bases before Q.
        const std::size_t Before = First.ValuesBeforeJoin[Join * First.Labels.size() + I];
        std::size_t BasesBefore = 0;
        while (BasesBefore < F.Bases.size() && F.Bases[BasesBefore].At < Q)
            ++BasesBefore;
        // From Q on the values have the base of the reading again where the first
        // reading had one from before Q, and their text in the joined own text.
        F.Joined = true;
        F.JoinBasesBefore = static_cast<std::uint32_t>(BasesBefore);
        F.JoinAgainBases = static_cast<std::uint32_t>(A.Bases.size());
        // In force at Q: the last base of the reading again, if it found one.
        F.JoinBase = Again.EndState[I].Base == kNone ? 0 : F.JoinAgainBases;
        F.OwnTextShift = static_cast<std::uint32_t>(A.OwnText.size());
        F.Replaced = Before;
        F.Reread = std::move(A.Values);
        F.Bases.erase(F.Bases.begin(), F.Bases.begin() + static_cast<std::ptrdiff_t>(BasesBefore));
        for (TPartBase& B : F.Bases)
            if (!B.InText)
                B.Off += static_cast<std::uint32_t>(A.BaseText.size());
        F.Bases.insert(F.Bases.begin(), A.Bases.begin(), A.Bases.end());
        F.BaseText.insert(0, A.BaseText);
        F.OwnText.insert(0, A.OwnText);
    }
    for (std::size_t I = 0; I < First.EndState.size(); ++I) {
        TMachine& M = First.EndState[I];
        if (M.Base == kNone || M.Base < Q)
            M.Base = Again.EndState[I].Base;
    }
    First.Joins.clear();
    First.ValuesBeforeJoin.clear();
}

namespace {

// Where one part's finds for one label go in its pass.
struct TPlace {
    std::size_t Values = 0, OwnText = 0, BaseText = 0;
    std::uint32_t FirstBase = 0, InForce = 0;
};

void CopyPart(std::string_view Text, const TPlace& At, TPartLabel& L, TClassicPass& Pass, bool GiveBack)
{
    Pass.Bases.Fill(At.FirstBase, At.BaseText, Text.data(), L.BaseText, L.Bases);
    if (!L.OwnText.empty())
        std::memcpy(&Pass.OwnText[At.OwnText], L.OwnText.data(), L.OwnText.size());
    TClassicValue* Out = Pass.Values.data() + At.Values;
    const std::size_t Count = L.Reread.size() + L.Values.size() - L.Replaced;
    // The first reading's values that the reading again replaced are read no more.
    for (std::size_t K = 0; GiveBack && K < L.Replaced; K += kBlock)
        if (K + kBlock <= L.Replaced || L.Replaced == L.Values.size())
            L.Values.DiscardBlockOf(K);
    for (std::size_t K = 0; K < Count; ++K) {
        const bool Reread = K < L.Reread.size();
        const TPartValues& From = Reread ? L.Reread : L.Values;
        const std::size_t FromIndex = Reread ? K : L.Replaced + K - L.Reread.size();
        TPartValue V = From[FromIndex];
        if (GiveBack && ((FromIndex + 1) % kBlock == 0 || FromIndex + 1 == From.size()))
            From.DiscardBlockOf(FromIndex);
        std::uint32_t Bases = V.Base;
        if (!Reread && L.Joined) {
            Bases = Bases <= L.JoinBasesBefore ? L.JoinBase : Bases - L.JoinBasesBefore + L.JoinAgainBases;
            if (V.InOwnText)
                V.Off += L.OwnTextShift;
        }
        const std::uint32_t Base = Bases == 0 ? At.InForce : At.FirstBase + Bases - 1;
        TClassicValue C {};
        C.Off = static_cast<std::uint32_t>(V.InOwnText ? V.Off + At.OwnText : V.Off);
        C.Len = V.Len;
        C.Word = V.Word;
        C.InOwnText = V.InOwnText;
        C.Base = Base & ((1u << 23) - 1);
        *Out++ = C;
    }
    L = TPartLabel(); // freed here, as on one thread afterwards the frees took a while
}

} // namespace

bool CollectParts(std::string_view Text, std::vector<TPart>& Parts, TClassicPass* Passes, std::size_t Count,
    unsigned Threads, TPageBlock& Memory)
{
    // Where each part's values, bases and texts go first, then the parts copied there at once.
    std::vector<TPlace> Places(Count * Parts.size());
    struct TSizes {
        std::size_t Values = 0, Bases = 0, BaseText = 0;
    };
    std::vector<TSizes> Sizes(Count);
    std::size_t Stored = 0;
    for (std::size_t I = 0; I < Count; ++I) {
        TPlace At;
        std::size_t Bases = 1; // the first is none, the empty string
        for (std::size_t K = 0; K < Parts.size(); ++K) {
            const TPartLabel& L = Parts[K].Labels[I];
            At.FirstBase = static_cast<std::uint32_t>(Bases);
            Places[I * Parts.size() + K] = At;
            Bases += L.Bases.size();
            if (!L.Bases.empty())
                At.InForce = static_cast<std::uint32_t>(Bases - 1);
            At.Values += L.Reread.size() + L.Values.size() - L.Replaced;
            At.OwnText += L.OwnText.size();
            At.BaseText += L.BaseText.size();
        }
        if (Bases >= (std::size_t {1} << 23)) // a value names its base in 23 bits
            return false;
        Sizes[I] = {At.Values, Bases, At.BaseText};
        // Each pass's values from a page's start, so that the completion's tasks give back
        // whole pages of them.
        Stored += At.Values * sizeof(TClassicValue) + Bases * sizeof(TClassicBases::TSpan) + kPage;
        Passes[I].OwnText.resize(At.OwnText);
    }
    // The parts' values go back as they are copied only where they weigh against the
    // text: giving back pages on all threads at once stalls them all for each call.
    std::size_t Values = 0;
    for (const TSizes& S : Sizes)
        Values += S.Values;
    const bool GiveBack = GivesBackValues(Values, Text.size());
    // All passes' values and bases in one block: in blocks of their own, most are too
    // small for huge pages, and the threads filling them wait on each other's faults.
    Memory = TPageBlock::Claim(Stored);
    AdviseHugePages(Memory.Data(), Memory.Size());
    char* Room = Memory.Data(); // the spans first, as they are 8-byte aligned
    for (std::size_t I = 0; I < Count; ++I) {
        Passes[I].Bases.Place(
            reinterpret_cast<TClassicBases::TSpan*>(Room), Sizes[I].Bases - 1, Sizes[I].BaseText);
        Room += Sizes[I].Bases * sizeof(TClassicBases::TSpan);
    }
    for (std::size_t I = 0; I < Count; ++I) {
        Room = Memory.Data() + (static_cast<std::size_t>(Room - Memory.Data()) + kPage - 1) / kPage * kPage;
        Passes[I].Values.Place(reinterpret_cast<TClassicValue*>(Room), Sizes[I].Values);
        Room += Sizes[I].Values * sizeof(TClassicValue);
    }
    // A text read in one part is copied on this thread too: starting a thread per core
    // would take longer than the copy.
    RunParallel(Places.size(), Parts.size() > 1 ? Threads : 1, [&](std::size_t J) {
        const std::size_t I = J / Parts.size(), K = J % Parts.size();
        CopyPart(Text, Places[J], Parts[K].Labels[I], Passes[I], GiveBack);
    });
    return true;
}

} // namespace lf::detail
