#include "RowPrinter.h"

#include "platform/FileBlock.h"
#include "platform/Threads.h"
#include "rows/RowBatches.h"
#include "rows/URLRow.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace lf {

namespace {

// Turns Counts[C][L], how many rows of chunk C have the chunk's host L, which is
// Hosts[HostOf[C][L]], into the place of the first of them in the rows sorted as Sort
// sorts them: the hosts in the order CompareKeys gives, each host's rows in the order of
// the chunks. Returns the number of rows.
std::size_t PlaceByHost(std::vector<std::vector<std::uint32_t>>& Counts,
    const std::vector<std::vector<std::uint32_t>>& HostOf, const std::vector<THashedText>& Hosts,
    TLinkRules Rules)
{
    std::vector<std::uint32_t> Order(Hosts.size());
    for (std::uint32_t K = 0; K < Order.size(); ++K)
        Order[K] = K;
    std::sort(Order.begin(), Order.end(), [&](std::uint32_t A, std::uint32_t B) {
        return CompareKeys(Hosts[A].Text, Hosts[B].Text, Rules) < 0;
    });
    std::vector<std::uint32_t> Start(Hosts.size(), 0);
    for (std::size_t C = 0; C < Counts.size(); ++C)
        for (std::size_t L = 0; L < Counts[C].size(); ++L)
            Start[HostOf[C][L]] += Counts[C][L];
    std::uint32_t Next = 0;
    for (const std::uint32_t K : Order) {
        const std::uint32_t Count = Start[K];
        Start[K] = Next;
        Next += Count;
    }
    for (std::size_t C = 0; C < Counts.size(); ++C)
        for (std::size_t L = 0; L < Counts[C].size(); ++L) {
            const std::uint32_t Count = Counts[C][L];
            Counts[C][L] = Start[HostOf[C][L]];
            Start[HostOf[C][L]] += Count;
        }
    return Next;
}

// Lines 0 to Count - 1 (Size(J) bytes; Line(J, End, P) writes line J of a chunk ending
// before End at P and returns its end) in chunks on all threads: each chunk's size first,
// then a round of up to Round chunks at a time written at their places in one block, which
// goes out at once and is used again for the next round, so that few fresh pages are taken.
// A round of long lines holds fewer chunks, down to one a thread: the block stays small.
template <typename TSize, typename TLine>
void WriteLines(std::size_t Count, unsigned Threads, std::size_t Round, bool HugePages, const TSize& Size,
    const TLine& Line, const TWriteLines& Write)
{
    constexpr std::size_t Chunk = 1 << 12;
    const std::size_t Chunks = (Count + Chunk - 1) / Chunk;
    std::vector<std::size_t> At(Chunks + 1, 0);
    RunParallel(Chunks, Threads, [&](std::size_t K) {
        const std::size_t End = std::min(Count, (K + 1) * Chunk);
        std::size_t Bytes = 0;
        for (std::size_t J = K * Chunk; J < End; ++J)
            Bytes += Size(J);
        At[K + 1] = Bytes;
    });
    for (std::size_t K = 0; K < Chunks; ++K)
        At[K + 1] += At[K];
    constexpr std::size_t RoundBytes = std::size_t(1) << 24;
    const std::size_t Fewest = std::min<std::size_t>(Round, std::max(1u, Threads));
    std::vector<std::size_t> Firsts; // where each round starts, then the end
    std::size_t Largest = 0;
    for (std::size_t First = 0; First < Chunks;) {
        std::size_t Last = std::min(Chunks, First + Fewest);
        while (Last < std::min(Chunks, First + Round) && At[Last + 1] - At[First] <= RoundBytes)
            ++Last;
        Firsts.push_back(First);
        Largest = std::max(Largest, At[Last] - At[First]);
        First = Last;
    }
    Firsts.push_back(Chunks);
    if (Largest == 0)
        return;
    const std::unique_ptr<char[]> Block(new char[Largest]);
    if (HugePages)
        AdviseHugePages(Block.get(), Largest);
    for (std::size_t Step = 0; Step + 1 < Firsts.size(); ++Step) {
        const std::size_t First = Firsts[Step], Last = Firsts[Step + 1];
        RunParallel(Last - First, Threads, [&](std::size_t R) {
            const std::size_t K = First + R;
            const std::size_t End = std::min(Count, (K + 1) * Chunk);
            char* P = Block.get() + (At[K] - At[First]);
            for (std::size_t J = K * Chunk; J < End; ++J)
                P = Line(J, End, P);
        });
        Write(std::string_view(Block.get(), At[Last] - At[First]));
    }
}

// The classic rows by host as Sort orders them, into Order, each named by the URL whose
// text it is, Owner(I) for URL I; returns their number. The hosts of each chunk of rows
// are told apart on the threads first.
template <typename TOwner>
std::size_t SortClassicRows(
    const TClassicRow* Rows, std::size_t N, unsigned Threads, const TOwner& Owner, std::uint32_t* Order)
{
    auto HostOf = [&Rows](std::uint32_t I) { return std::string_view(Rows[I].Data, Rows[I].HostLen); };
    constexpr std::size_t Chunk = 1 << 14;
    const std::size_t Chunks = (N + Chunk - 1) / Chunk;
    const std::unique_ptr<std::uint32_t[]> KeyOf(
        new std::uint32_t[N ? N : 1]); // the chunk's host of each row
    std::vector<std::vector<std::uint32_t>> Local(Chunks); // each chunk's hosts, by a row of each
    std::vector<std::vector<std::uint32_t>> LocalRows(Chunks); // and the rows of each
    RunParallel(Chunks, Threads, [&](std::size_t C) {
        constexpr std::size_t Slots = 2 * Chunk;
        std::vector<std::uint32_t> Table(Slots, UINT32_MAX);
        std::vector<std::uint32_t>& Keys = Local[C];
        std::vector<std::uint32_t>& Count = LocalRows[C];
        std::uint32_t Last = UINT32_MAX; // the host of the row before, which the next one often shares
        const std::size_t End = std::min(N, (C + 1) * Chunk);
        for (std::size_t I = C * Chunk; I < End; ++I) {
            const auto Row = static_cast<std::uint32_t>(Owner(I));
            if (!Rows[Row].Data)
                continue;
            const std::string_view Host = HostOf(Row);
            const std::uint32_t H = Rows[Row].HostHash;
            if (Last != UINT32_MAX && Rows[Keys[Last]].HostHash == H && HostOf(Keys[Last]) == Host) {
                KeyOf[I] = Last;
                ++Count[Last];
                continue;
            }
            for (std::size_t At = H & (Slots - 1);; At = (At + 1) & (Slots - 1)) {
                std::uint32_t& Slot = Table[At];
                if (Slot == UINT32_MAX) {
                    Slot = static_cast<std::uint32_t>(Keys.size());
                    Keys.push_back(Row);
                    Count.push_back(0);
                }
                if (Rows[Keys[Slot]].HostHash == H && HostOf(Keys[Slot]) == Host) {
                    KeyOf[I] = Last = Slot;
                    ++Count[Slot];
                    break;
                }
            }
        }
    });
    // The chunks' hosts as one set: each chunk's host, named by a row, becomes its number.
    std::vector<THashedText> Hosts;
    TNumberedTexts All;
    for (std::vector<std::uint32_t>& L : Local)
        for (std::uint32_t& K : L)
            K = All.Number(HostOf(K), Rows[K].HostHash, Hosts);
    const std::size_t Sorted = PlaceByHost(LocalRows, Local, Hosts, TLinkRules::Classic);
    RunParallel(Chunks, Threads, [&](std::size_t C) {
        std::vector<std::uint32_t>& To = LocalRows[C];
        const std::size_t End = std::min(N, (C + 1) * Chunk);
        for (std::size_t I = C * Chunk; I < End; ++I) {
            const auto Row = static_cast<std::uint32_t>(Owner(I));
            if (Rows[Row].Data)
                Order[To[KeyOf[I]]++] = Row;
        }
    });
    return Sorted;
}

} // namespace

void WriteSortedWebRows(TFoundURLs&& Found, unsigned Threads, const TWriteLines& Write, bool WithTexts)
{
    const TWebRows Rows = WebRows(Found, Threads, true);
    const std::size_t N = Rows.Count;
    constexpr std::size_t Chunk = TWebRows::Chunk;
    // As Sort does: the distinct hosts in order, then each host's rows in the order found,
    // by a counting sort: each chunk's rows of each host counted, then placed, on all threads.
    std::vector<std::vector<std::uint32_t>> Next(Rows.Chunks());
    RunParallel(Next.size(), Threads, [&](std::size_t C) {
        Next[C].assign(Rows.HostOf[C].size(), 0);
        const std::size_t End = std::min(N, (C + 1) * Chunk);
        for (std::size_t I = C * Chunk; I < End; ++I)
            if (Rows[I].IsRow)
                ++Next[C][Rows[I].Host];
    });
    const std::size_t Total = PlaceByHost(Next, Rows.HostOf, Rows.Hosts, TLinkRules::Web);
    const std::unique_ptr<std::uint32_t[]> Sorted(new std::uint32_t[Total ? Total : 1]);
    RunParallel(Next.size(), Threads, [&](std::size_t C) {
        const std::size_t End = std::min(N, (C + 1) * Chunk);
        for (std::size_t I = C * Chunk; I < End; ++I)
            if (Rows[I].IsRow)
                Sorted[Next[C][Rows[I].Host]++] = static_cast<std::uint32_t>(I);
    });
    auto LinkText = [&Rows, &Texts = Found.LinkTexts()](std::size_t I) {
        const std::uint32_t K = Rows.LinkText.empty() ? TWebRows::NoText : Rows.LinkText[I];
        return K == TWebRows::NoText ? std::string_view() : Texts.At(K);
    };
    // The block from the heap: where large blocks are set to come from it, freeing it
    // unmaps nothing, and an unmapping would interrupt every core.
    WriteLines(
        Total, Threads, std::size_t(std::max(1u, Threads)) * 2, false,
        [&](std::size_t J) {
            return Found.URL(Sorted[J]).size() + 3 + Rows[Sorted[J]].Slash
                + (WithTexts ? 1 + LinkText(Sorted[J]).size() : 0);
        },
        [&](std::size_t J, std::size_t, char* P) {
            const TWebRow& S = Rows[Sorted[J]];
            const std::string_view URL = Found.URL(Sorted[J]);
            const std::size_t Host = S.HostLen;
            const std::size_t Dir = S.Slash ? 0 : S.DirLen;
            std::memcpy(P, URL.data(), Host);
            P += Host;
            *P++ = '\t';
            if (S.Slash)
                *P++ = '/';
            std::memcpy(P, URL.data() + Host, Dir);
            P += Dir;
            *P++ = '\t';
            std::memcpy(P, URL.data() + Host + Dir, URL.size() - Host - Dir);
            P += URL.size() - Host - Dir;
            if (WithTexts) {
                // A link text holds no TAB or line break: its white space is collapsed to spaces.
                const std::string_view Text = LinkText(Sorted[J]);
                *P++ = '\t';
                if (!Text.empty())
                    std::memcpy(P, Text.data(), Text.size());
                P += Text.size();
            }
            *P++ = '\n';
            return P;
        },
        Write);
}

void WriteClassicRows(std::size_t Count, const std::function<std::string_view(std::size_t)>& URL, bool Sorted,
    unsigned Threads, const TWriteLines& Write, const std::function<char*(std::size_t)>& FoldInPlace,
    const std::function<std::size_t(std::size_t)>& TextOwner, bool WithTexts)
{
    const TClassicRows Made = ClassicRows(Count, URL, Threads, FoldInPlace, TextOwner);
    const TClassicRow* const Rows = Made.Rows.get();
    // The rows in the order printed, not cleared first (nor the host of each when sorted):
    // the threads that fill them touch their pages, which on one thread cost more than that.
    const std::unique_ptr<std::uint32_t[]> Order(new std::uint32_t[Count ? Count : 1]);
    std::size_t Lined = 0;
    // The row of URL I, which its text's owner's is.
    auto Owner = [&TextOwner](std::size_t I) { return TextOwner ? TextOwner(I) : I; };
    if (Sorted)
        Lined = SortClassicRows(Rows, Count, Threads, Owner, Order.get());
    else
        for (std::size_t I = 0; I < Count; ++I)
            if (Rows[Owner(I)].Data)
                Order[Lined++] = static_cast<std::uint32_t>(Owner(I));
    // A round's lines in one block on huge pages.
    WriteLines(
        Lined, Threads, std::size_t {4} * std::max(1u, Threads), true,
        [&](std::size_t J) { return Rows[Order[J]].Length + 3 + WithTexts; },
        [&](std::size_t J, std::size_t End, char* P) {
            // The rows are read out of order: the ones a little ahead fetched meanwhile.
            if (J + 16 < End)
                __builtin_prefetch(&Rows[Order[J + 16]]);
            if (J + 8 < End)
                __builtin_prefetch(Rows[Order[J + 8]].Data);
            const TClassicRow& R = Rows[Order[J]];
            std::memcpy(P, R.Data, R.HostLen);
            P += R.HostLen;
            *P++ = '\t';
            std::memcpy(P, R.Data + R.HostLen, R.DirLen);
            P += R.DirLen;
            *P++ = '\t';
            const std::size_t File = R.Length - R.HostLen - R.DirLen;
            std::memcpy(P, R.Data + R.HostLen + R.DirLen, File);
            P += File;
            if (WithTexts)
                *P++ = '\t';
            *P++ = '\n';
            return P;
        },
        Write);
}

} // namespace lf
