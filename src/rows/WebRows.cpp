#include "RowBatches.h"

#include "extract/Linkfold.h"
#include "platform/FileBlock.h"
#include "platform/Threads.h"
#include "platform/UnwrittenAllocator.h"
#include "rows/URLRow.h"

#include <cstring>

namespace lf {

namespace {

// The first tab or line break in [P, End), or End: eight bytes a step, as a byte below 14
// is rare in URLs.
char* FindTabOrBreak(char* P, char* const End) noexcept
{
    constexpr std::uint64_t Ones = 0x0101010101010101u, Highs = 0x8080808080808080u;
    for (; End - P >= 8; P += 8) {
        std::uint64_t W;
        std::memcpy(&W, P, 8);
        if ((W - Ones * 14) & ~W & Highs)
            break; // a byte below 14 somewhere in these eight
    }
    return std::find_if(P, End, [](char C) { return C == '\t' || C == '\n' || C == '\r'; });
}

// Whether two rows' texts, each a URL with or without the "/" a bare host gets, are the same.
bool SameRowText(std::string_view A, bool SlashA, std::string_view B, bool SlashB) noexcept
{
    if (A.size() + SlashA != B.size() + SlashB)
        return false;
    if (SlashA == SlashB)
        return A == B;
    if (SlashA)
        std::swap(A, B); // now B has the "/"
    return A.back() == '/' && A.compare(0, B.size(), B) == 0;
}

// The rows of chunk C as MakeRow makes them under the web rules, before the test for
// repeats; Counts[Part] counts those whose hashes fall in each range.
template <typename TPartOf>
void ChunkWebRows(TFoundURLs& Found, TWebRows& Rows, std::size_t C, bool ListHosts, std::size_t* Counts,
    const TPartOf& PartOf)
{
    const std::size_t End = std::min(Rows.Count, (C + 1) * TWebRows::Chunk);
    TNumberedTexts Hosts;
    for (std::size_t I = C * TWebRows::Chunk; I < End; ++I) {
        TWebRow& S = Rows[I];
        S = TWebRow {};
        std::string_view URL = Found.URL(I);
        if (URL.size() > TURLRow::MaxPartLen)
            continue;
        // Tabs and line breaks go, as MakeRow drops them; the text only shrinks.
        char* const Text = Found.Text(I);
        char* const TextEnd = Text + URL.size();
        char* Out = FindTabOrBreak(Text, TextEnd);
        if (Out != TextEnd) {
            for (const char* In = Out; In != TextEnd; ++In)
                if (*In != '\t' && *In != '\n' && *In != '\r')
                    *Out++ = *In;
            URL = std::string_view(Text, static_cast<std::size_t>(Out - Text));
            Found.Shorten(I, URL.size());
        }
        if (URL.empty() || !WebSchemeAccepted(URL))
            continue;
        const TURLSplit Split = SplitURLLengths(URL);
        S.HostLen = static_cast<std::uint32_t>(Split.HostLen);
        S.DirLen = static_cast<std::uint32_t>(Split.DirLen);
        S.Slash = Split.DirLen == 0 && Split.HostLen == URL.size();
        if (S.Slash)
            S.DirLen = 1;
        S.Hash = HashOf(URL, S.Slash);
        if (ListHosts)
            S.Host = Hosts.Number(
                URL.substr(0, S.HostLen), HashOf(URL.substr(0, S.HostLen)), Rows.ChunkHosts[C]);
        S.IsRow = true;
        ++Counts[PartOf(S.Hash)];
    }
}

// Takes the row of each URL that repeats an earlier one's away: URLs Order[Begin] to
// Order[End - 1], in the order found, so that the first of equal ones stays, with the
// first link text of them all.
void DropRepeats(
    const TFoundURLs& Found, TWebRows& Rows, const std::uint32_t* Order, std::size_t Begin, std::size_t End)
{
    std::size_t Slots = 16;
    while (Slots < 2 * (End - Begin))
        Slots <<= 1;
    // Each slot holds a hash and a URL's number + 1, so that other hashes are told apart
    // without looking at their rows.
    std::vector<std::uint64_t> Table(Slots, 0);
    const std::size_t Mask = Slots - 1;
    for (std::size_t J = Begin; J < End; ++J) {
        const std::size_t I = Order[J];
        TWebRow& S = Rows[I];
        const std::string_view URL = Found.URL(I);
        for (std::size_t At = S.Hash & Mask;; At = (At + 1) & Mask) {
            const std::uint64_t Slot = Table[At];
            if (Slot == 0) {
                Table[At] = std::uint64_t(S.Hash) << 32 | (I + 1);
                break;
            }
            if (Slot >> 32 != S.Hash)
                continue;
            const std::size_t Other = static_cast<std::uint32_t>(Slot) - 1;
            if (SameRowText(Found.URL(Other), Rows[Other].Slash, URL, S.Slash)) {
                S.IsRow = false;
                if (!Rows.LinkText.empty() && Rows.LinkText[Other] == TWebRows::NoText)
                    Rows.LinkText[Other] = Rows.LinkText[I];
                break;
            }
        }
    }
}

} // namespace

TWebRows WebRows(TFoundURLs& Found, unsigned Threads, bool ListHosts)
{
    TWebRows Rows;
    const std::size_t N = Rows.Count = Found.Count();
    Rows.Rows.reset(new TWebRow[N]);
    AdviseHugePages(Rows.Rows.get(), N * sizeof(TWebRow));
    const std::size_t Chunks = Rows.Chunks();
    if (ListHosts)
        Rows.ChunkHosts.resize(Chunks);
    const TLinkTexts& Texts = Found.LinkTexts();
    if (Texts.Count() > 0) {
        Rows.LinkText.assign(N, TWebRows::NoText);
        for (std::size_t K = 0; K < Texts.Count(); ++K)
            Rows.LinkText[Texts.Of[K]] = static_cast<std::uint32_t>(K);
    }
    // Repeats are looked for in hash ranges, each on a thread of its own.
    // More ranges than threads, so that a thread held up holds up little.
    const unsigned Parts = std::max(1u, std::min(Threads * 4, 64u));
    auto PartOf
        = [Parts](std::uint32_t Hash) { return static_cast<unsigned>((std::uint64_t(Hash) * Parts) >> 32); };
    std::vector<std::size_t> InPart(Chunks * Parts, 0); // each chunk's URLs in each range
    RunParallel(Chunks, Threads,
        [&](std::size_t C) { ChunkWebRows(Found, Rows, C, ListHosts, InPart.data() + C * Parts, PartOf); });
    // Each range's URLs listed once, in the order found, so that no thread walks them all:
    // each chunk's at their places, worked out from the counts.
    std::vector<std::size_t> First(Parts + 1, 0);
    for (unsigned Part = 0; Part < Parts; ++Part) {
        First[Part + 1] = First[Part];
        for (std::size_t C = 0; C < Chunks; ++C) {
            const std::size_t Count = InPart[C * Parts + Part];
            InPart[C * Parts + Part] = First[Part + 1];
            First[Part + 1] += Count;
        }
    }
    // Unwritten: its pages are first touched on all threads as it is filled.
    std::vector<std::uint32_t, TUnwrittenAllocator<std::uint32_t>> InOrder(First[Parts]);
    RunParallel(Chunks, Threads, [&](std::size_t C) {
        const std::size_t End = std::min(N, (C + 1) * TWebRows::Chunk);
        std::size_t* const Next = InPart.data() + C * Parts;
        for (std::size_t I = C * TWebRows::Chunk; I < End; ++I)
            if (Rows[I].IsRow)
                InOrder[Next[PartOf(Rows[I].Hash)]++] = static_cast<std::uint32_t>(I);
    });
    // The ranges' repeats; the chunks' hosts numbered as one beside them, first, on one thread.
    RunParallel(Parts + ListHosts, Threads, [&](std::size_t Item) {
        if (ListHosts && Item == 0) {
            Rows.HostOf.resize(Chunks);
            TNumberedTexts All;
            for (std::size_t C = 0; C < Chunks; ++C)
                for (const THashedText& H : Rows.ChunkHosts[C])
                    Rows.HostOf[C].push_back(All.Number(H.Text, H.Hash, Rows.Hosts));
            return;
        }
        const std::size_t Part = Item - ListHosts;
        DropRepeats(Found, Rows, InOrder.data(), First[Part], First[Part + 1]);
    });
    return Rows;
}

} // namespace lf
