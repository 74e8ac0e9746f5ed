#include "URLList.h"

#include "extract/Linkfold.h"
#include "platform/FileBlock.h"
#include "platform/UnwrittenAllocator.h"
#include "platform/SysUtils.h"
#include "platform/Threads.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lf {

namespace {

char LowerASCII(char C) noexcept
{
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

// ASCII case-insensitive order of two texts, the other bytes compared as unsigned.
int CompareTextASCII(std::string_view A, std::string_view B) noexcept
{
    const std::size_t N = std::min(A.size(), B.size());
    for (std::size_t I = 0; I < N; ++I) {
        const auto X = static_cast<unsigned char>(LowerASCII(A[I]));
        const auto Y = static_cast<unsigned char>(LowerASCII(B[I]));
        if (X != Y)
            return X < Y ? -1 : 1;
    }
    return A.size() == B.size() ? 0 : A.size() < B.size() ? -1 : 1;
}

// Case-insensitive first; keys equal so are ordered byte by byte, so that the order is
// total and the same on every run.
int CompareWeb(std::string_view A, std::string_view B) noexcept
{
    const int C = CompareTextASCII(A, B);
    return C != 0 ? C : CompareStr(A, B);
}

bool IsAlpha(char C) noexcept
{
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
}

bool IsSchemeChar(char C) noexcept
{
    return IsAlpha(C) || (C >= '0' && C <= '9') || C == '+' || C == '-' || C == '.';
}

bool EqualsNoCase(std::string_view A, std::string_view B) noexcept
{
    return A.size() == B.size() && CompareTextASCII(A, B) == 0;
}

constexpr std::uint32_t Gone = UINT32_MAX;

} // namespace

bool TURLList::WebSchemeAccepted(std::string_view URL) noexcept
{
    if (URL.empty() || !IsAlpha(URL[0]))
        return true;
    std::size_t End = 1;
    while (End < URL.size() && IsSchemeChar(URL[End]))
        ++End;
    if (End == URL.size() || URL[End] != ':')
        return true; // no scheme: a relative URL
    const std::string_view Scheme = URL.substr(0, End);
    return EqualsNoCase(Scheme, "http") || EqualsNoCase(Scheme, "https") || EqualsNoCase(Scheme, "ftp")
        || EqualsNoCase(Scheme, "file");
}

bool TURLList::MakeRow(std::string Text, TLinkRules Rules, std::vector<TURLRow>& Rows)
{
    // Longer texts cannot be told apart from the selection mark; no page names one.
    if (Text.size() > TURLRow::MaxPartLen)
        return false;
    if (Rules == TLinkRules::Classic) {
        LowerCaseInPlace(Text);
        const std::string_view Folded(Text);
        if (Folded.find('#') != std::string_view::npos || Folded.find("mailto:") != std::string_view::npos
            || Folded.find("news:") != std::string_view::npos)
            return false;
    } else {
        // Tabs and line breaks are no part of a URL (its parser drops them too); kept,
        // they would split the row's line in a list file.
        if (Text.find_first_of("\t\n\r") != std::string::npos)
            Text.erase(std::remove_if(Text.begin(), Text.end(),
                           [](char C) { return C == '\t' || C == '\n' || C == '\r'; }),
                Text.end());
        // An empty text names nothing to download, even as a relative URL.
        if (Text.empty() || !WebSchemeAccepted(Text))
            return false;
    }
    TURLSplit S = SplitURLLengths(Text);
    if (S.DirLen == 0 && S.HostLen == Text.size()) {
        Text.push_back('/');
        S.DirLen = 1;
    }
    Rows.emplace_back(
        std::move(Text), static_cast<std::uint32_t>(S.HostLen), static_cast<std::uint32_t>(S.DirLen));
    return true;
}

const TURLRow* TURLList::AddURL(std::string_view URL)
{
    if (FRules == TLinkRules::Classic) {
        if (!MakeRow(std::string(URL), FRules, FRows))
            return nullptr;
        ++FChanges;
        return &FRows.back();
    }
    IndexUpToDate();
    if (!MakeRow(std::string(URL), FRules, FRows))
        return nullptr;
    const std::string& Text = FRows.back().FullURL();
    const std::uint32_t Hash = HashOf(Text);
    if (IndexHas(Hash, Text)) {
        FRows.pop_back();
        return nullptr;
    }
    IndexNext(Hash);
    ++FChanges;
    return &FRows.back();
}

void TURLList::AddURLs(std::vector<std::string>&& URLs, unsigned Threads)
{
    constexpr std::size_t Piece = 1 << 14;
    const std::size_t Pieces = (URLs.size() + Piece - 1) / Piece;
    const bool Web = FRules == TLinkRules::Web;
    std::vector<std::vector<TURLRow>> Made(Pieces);
    std::vector<std::vector<std::uint32_t>> Hashes(Web ? Pieces : 0);
    RunParallel(Pieces, Threads, [&](std::size_t P) {
        const std::size_t End = std::min(URLs.size(), (P + 1) * Piece);
        Made[P].reserve(End - P * Piece);
        for (std::size_t I = P * Piece; I < End; ++I)
            MakeRow(std::move(URLs[I]), FRules, Made[P]);
        if (Web) {
            Hashes[P].reserve(Made[P].size());
            for (const TURLRow& Row : Made[P])
                Hashes[P].push_back(HashOf(Row.FullURL()));
        }
    });
    URLs = std::vector<std::string>();
    ++FChanges;
    std::size_t Total = FRows.size();
    for (const auto& M : Made)
        Total += M.size();
    FRows.reserve(Total);
    if (Web) {
        IndexUpToDate();
        IndexReserve(Total);
    }
    for (std::size_t P = 0; P < Pieces; ++P) {
        std::vector<TURLRow>& M = Made[P];
        for (std::size_t I = 0; I < M.size(); ++I) {
            if (Web) {
                const std::uint32_t Hash = Hashes[P][I];
                if (IndexHas(Hash, M[I].FullURL()))
                    continue;
                FRows.push_back(std::move(M[I]));
                IndexNext(Hash);
            } else {
                FRows.push_back(std::move(M[I]));
            }
        }
        M = std::vector<TURLRow>();
        if (Web)
            Hashes[P] = std::vector<std::uint32_t>();
    }
}

// Plain data, so that a block of them can be claimed without being written first.
struct TURLList::TShape {
    std::uint32_t HostLen : 31;
    std::uint32_t Keep : 1; // the URL becomes a row
    std::uint32_t DirLen : 31; // as the row has it: 1 for the "/" that a bare host gets
    std::uint32_t Slash : 1; // the row's text is the URL and a "/"
    std::uint32_t Hash; // of the row's text
    std::uint32_t Host; // the host part's number among the distinct ones of its piece
};

// The shapes of all found URLs in one block, on huge pages when large, each written first
// by the thread that works it out: no pass of zeros and few page faults before the work.
// They are worked out in pieces of Piece URLs; for each piece, its distinct host parts.
class TURLList::TShapes {
public:
    static constexpr std::size_t Piece = std::size_t(1) << 12; // small: the threads end together
    struct THost {
        std::string_view Text;
        std::uint32_t Hash;
    };

    explicit TShapes(std::size_t N)
        : FData(new TShape[N])
        , FSize(N)
        , Hosts((N + Piece - 1) / Piece)
    {
        AdviseHugePages(FData.get(), N * sizeof(TShape));
    }
    std::size_t size() const noexcept { return FSize; }
    std::size_t Pieces() const noexcept { return Hosts.size(); }
    TShape& operator[](std::size_t I) noexcept { return FData[I]; }
    const TShape& operator[](std::size_t I) const noexcept { return FData[I]; }
    const TShape* begin() const noexcept { return FData.get(); }
    const TShape* end() const noexcept { return FData.get() + FSize; }

private:
    std::unique_ptr<TShape[]> FData;
    std::size_t FSize;

public:
    std::vector<std::vector<THost>> Hosts; // of each piece, when asked for
    // Then also the distinct hosts of all pieces, and each piece's numbers mapped onto them.
    std::vector<THost> Keys;
    std::vector<std::vector<std::uint32_t>> KeyOf;
};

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

// Distinct texts with their hashes, numbered in the order they come: a small open-addressing
// table that grows.
class TDistinct {
public:
    // The number of Text, added when new.
    template <typename TList> std::uint32_t Find(std::string_view Text, std::uint32_t Hash, TList& List)
    {
        if (2 * (List.size() + 1) > FSlots.size())
            Grow(List);
        const std::size_t Mask = FSlots.size() - 1;
        for (std::size_t At = Hash & Mask;; At = (At + 1) & Mask) {
            const std::uint32_t Slot = FSlots[At];
            if (Slot == UINT32_MAX) {
                FSlots[At] = static_cast<std::uint32_t>(List.size());
                List.push_back({Text, Hash});
                return FSlots[At];
            }
            if (List[Slot].Hash == Hash && List[Slot].Text == Text)
                return Slot;
        }
    }

private:
    template <typename TList> void Grow(const TList& List)
    {
        FSlots.assign(std::max<std::size_t>(64, FSlots.size() * 2), UINT32_MAX);
        const std::size_t Mask = FSlots.size() - 1;
        for (std::uint32_t K = 0; K < List.size(); ++K) {
            std::size_t At = List[K].Hash & Mask;
            while (FSlots[At] != UINT32_MAX)
                At = (At + 1) & Mask;
            FSlots[At] = K;
        }
    }
    std::vector<std::uint32_t> FSlots;
};

} // namespace

TURLList::TShapes TURLList::WebShapes(TFoundURLs& Found, unsigned Threads, bool Hosts)
{
    const std::size_t N = Found.Count();
    TShapes Shapes(N);
    constexpr std::size_t Piece = TShapes::Piece;
    const std::size_t Pieces = Shapes.Pieces();
    // Repeats are looked for in hash ranges, each on a thread of its own.
    // More ranges than threads, so that a thread held up holds up little.
    const unsigned Parts = std::max(1u, std::min(Threads * 4, 64u));
    auto PartOf
        = [Parts](std::uint32_t Hash) { return static_cast<unsigned>((std::uint64_t(Hash) * Parts) >> 32); };
    std::vector<std::size_t> InPart(Pieces * Parts, 0); // each piece's URLs in each range
    RunParallel(Pieces, Threads, [&](std::size_t P) {
        const std::size_t End = std::min(N, (P + 1) * Piece);
        // Spans still to be located are located here, just before their URLs are looked at.
        Found.Locate(P * Piece, End);
        TDistinct Distinct;
        std::size_t* const Counts = InPart.data() + P * Parts;
        for (std::size_t I = P * Piece; I < End; ++I) {
            TShape& S = Shapes[I];
            S = TShape {};
            std::string_view URL = Found.URL(I);
            if (URL.size() > TURLRow::MaxPartLen)
                continue;
            // Tabs and line breaks go, as AddURL drops them; the text only shrinks.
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
            if (Hosts)
                S.Host = Distinct.Find(
                    URL.substr(0, S.HostLen), HashOf(URL.substr(0, S.HostLen)), Shapes.Hosts[P]);
            S.Keep = true;
            ++Counts[PartOf(S.Hash)];
        }
    });
    Found.EndLocating();
    // Each range's URLs listed once, in the order found, so that no thread walks them all:
    // each piece's at their places, worked out from the counts.
    std::vector<std::size_t> First(Parts + 1, 0);
    {
        std::size_t Next = 0;
        for (unsigned Part = 0; Part < Parts; ++Part) {
            First[Part] = Next;
            for (std::size_t P = 0; P < Pieces; ++P) {
                const std::size_t Count = InPart[P * Parts + Part];
                InPart[P * Parts + Part] = Next;
                Next += Count;
            }
        }
        First[Parts] = Next;
    }
    // Unwritten: its pages are first touched on all threads as it is filled.
    std::vector<std::uint32_t, TUnwrittenAllocator<std::uint32_t>> InOrder(First[Parts]);
    RunParallel(Pieces, Threads, [&](std::size_t P) {
        const std::size_t End = std::min(N, (P + 1) * Piece);
        std::size_t* const Next = InPart.data() + P * Parts;
        for (std::size_t I = P * Piece; I < End; ++I)
            if (Shapes[I].Keep)
                InOrder[Next[PartOf(Shapes[I].Hash)]++] = static_cast<std::uint32_t>(I);
    });
    // Repeats: the URLs of each range taken in the order found, so that the first of equal
    // ones stays. The pieces' hosts are listed as one beside them, first, by one thread.
    RunParallel(Parts + Hosts, Threads, [&](std::size_t Item) {
        if (Hosts && Item == 0) {
            Shapes.KeyOf.resize(Pieces);
            TDistinct Distinct;
            for (std::size_t P = 0; P < Pieces; ++P)
                for (const TShapes::THost& H : Shapes.Hosts[P])
                    Shapes.KeyOf[P].push_back(Distinct.Find(H.Text, H.Hash, Shapes.Keys));
            return;
        }
        const std::size_t Part = Item - Hosts;
        std::size_t Slots = 16;
        while (Slots < 2 * (First[Part + 1] - First[Part]))
            Slots <<= 1;
        // Each slot holds a hash and a URL's number + 1, so that other hashes are told apart
        // without looking at their shapes.
        std::vector<std::uint64_t> Table(Slots, 0);
        const std::size_t Mask = Slots - 1;
        for (std::size_t J = First[Part]; J < First[Part + 1]; ++J) {
            const std::size_t I = InOrder[J];
            TShape& S = Shapes[I];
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
                if (SameRowText(Found.URL(Other), Shapes[Other].Slash, URL, S.Slash)) {
                    S.Keep = false;
                    break;
                }
            }
        }
    });
    return Shapes;
}

void TURLList::AddURLs(TFoundURLs&& Found, unsigned Threads)
{
    if (FRules == TLinkRules::Classic) {
        Found.LocateAll(Threads);
        std::vector<std::string> URLs;
        URLs.reserve(Found.Count());
        for (std::size_t I = 0; I < Found.Count(); ++I)
            URLs.emplace_back(Found.URL(I));
        Found = TFoundURLs();
        AddURLs(std::move(URLs), Threads);
        return;
    }
    TShapes Shapes = WebShapes(Found, Threads, false);
    const std::size_t N = Shapes.size();
    if (!FRows.empty()) {
        IndexUpToDate();
        for (std::size_t I = 0; I < N; ++I) {
            TShape& S = Shapes[I];
            if (!S.Keep)
                continue;
            const std::string_view URL = Found.URL(I);
            if (S.Slash ? IndexHas(S.Hash, std::string(URL) + '/') : IndexHas(S.Hash, URL))
                S.Keep = false;
        }
    }
    constexpr std::size_t Piece = 1 << 14;
    const std::size_t Pieces = (N + Piece - 1) / Piece;
    std::vector<std::vector<TURLRow>> Made(Pieces);
    RunParallel(Pieces, Threads, [&](std::size_t P) {
        const std::size_t End = std::min(N, (P + 1) * Piece);
        for (std::size_t I = P * Piece; I < End; ++I) {
            const TShape& S = Shapes[I];
            if (!S.Keep)
                continue;
            const std::string_view URL = Found.URL(I);
            std::string Text;
            Text.reserve(URL.size() + S.Slash);
            Text.assign(URL);
            if (S.Slash)
                Text.push_back('/');
            Made[P].emplace_back(std::move(Text), S.HostLen, S.DirLen);
        }
    });
    Found = TFoundURLs();
    ++FChanges;
    std::size_t Total = FRows.size();
    for (const auto& M : Made)
        Total += M.size();
    FRows.reserve(Total);
    // The index follows when it holds every row so far; else the next web add builds it.
    const bool Indexing = FIndexed == FRows.size();
    if (Indexing)
        IndexReserve(Total);
    for (std::size_t P = 0; P < Pieces; ++P) {
        std::size_t Row = 0;
        const std::size_t End = std::min(N, (P + 1) * Piece);
        for (std::size_t I = P * Piece; I < End; ++I) {
            if (!Shapes[I].Keep)
                continue;
            FRows.push_back(std::move(Made[P][Row++]));
            if (Indexing)
                IndexNext(Shapes[I].Hash);
        }
        Made[P] = std::vector<TURLRow>();
    }
}

void TURLList::WriteSortedWebRows(
    TFoundURLs&& Found, unsigned Threads, const std::function<void(std::string_view Lines)>& Write)
{
    const TShapes Shapes = WebShapes(Found, Threads, true);
    const std::size_t N = Shapes.size();
    constexpr std::size_t Piece = TShapes::Piece;
    const std::size_t Pieces = Shapes.Pieces();
    // As Sort does: the distinct hosts in order, then each host's rows in the order found.
    const std::vector<TShapes::THost>& Keys = Shapes.Keys;
    const std::vector<std::vector<std::uint32_t>>& KeyOf = Shapes.KeyOf;
    std::vector<std::uint32_t> Order(Keys.size());
    for (std::uint32_t K = 0; K < Order.size(); ++K)
        Order[K] = K;
    std::sort(Order.begin(), Order.end(),
        [&](std::uint32_t A, std::uint32_t B) { return CompareWeb(Keys[A].Text, Keys[B].Text) < 0; });
    // A counting sort: each piece's rows of each host counted, then placed, on all threads.
    std::vector<std::vector<std::uint32_t>> Start(Pieces);
    RunParallel(Pieces, Threads, [&](std::size_t P) {
        std::vector<std::uint32_t>& Count = Start[P];
        Count.assign(KeyOf[P].size(), 0);
        const std::size_t End = std::min(N, (P + 1) * Piece);
        for (std::size_t I = P * Piece; I < End; ++I)
            if (Shapes[I].Keep)
                ++Count[Shapes[I].Host];
    });
    // For each host, the pieces that have it, in their order; then the places.
    std::size_t Total = 0; // rows
    {
        std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> Holders(Keys.size());
        for (std::uint32_t P = 0; P < Pieces; ++P)
            for (std::uint32_t L = 0; L < KeyOf[P].size(); ++L)
                Holders[KeyOf[P][L]].emplace_back(P, L);
        for (const std::uint32_t K : Order)
            for (const auto& [P, L] : Holders[K]) {
                const std::uint32_t Count = Start[P][L];
                Start[P][L] = static_cast<std::uint32_t>(Total);
                Total += Count;
            }
    }
    std::unique_ptr<std::uint32_t[]> Sorted(new std::uint32_t[Total ? Total : 1]);
    RunParallel(Pieces, Threads, [&](std::size_t P) {
        std::vector<std::uint32_t>& Next = Start[P];
        const std::size_t End = std::min(N, (P + 1) * Piece);
        for (std::size_t I = P * Piece; I < End; ++I)
            if (Shapes[I].Keep)
                Sorted[Next[Shapes[I].Host]++] = static_cast<std::uint32_t>(I);
    });
    // The lines in pieces on all threads: each piece's size first, then a round of pieces
    // at a time written at their places in one block, which goes out at once and is used
    // again for the next round, so that few fresh pages are taken.
    constexpr std::size_t LinePiece = 1 << 12;
    const std::size_t LinePieces = (Total + LinePiece - 1) / LinePiece;
    std::vector<std::size_t> At(LinePieces + 1, 0);
    RunParallel(LinePieces, Threads, [&](std::size_t K) {
        const std::size_t End = std::min(Total, (K + 1) * LinePiece);
        std::size_t Bytes = 0;
        for (std::size_t J = K * LinePiece; J < End; ++J)
            Bytes += Found.URL(Sorted[J]).size() + 3 + Shapes[Sorted[J]].Slash;
        At[K + 1] = Bytes;
    });
    for (std::size_t K = 0; K < LinePieces; ++K)
        At[K + 1] += At[K];
    const std::size_t Round = std::size_t(std::max(1u, Threads)) * 2;
    std::size_t Largest = 0;
    for (std::size_t First = 0; First < LinePieces; First += Round)
        Largest = std::max(Largest, At[std::min(LinePieces, First + Round)] - At[First]);
    if (Largest == 0)
        return;
    // From the heap: where large blocks are set to come from it, freeing this one unmaps
    // nothing, and an unmapping would interrupt every core.
    const std::unique_ptr<char[]> Lines(new char[Largest]);
    for (std::size_t First = 0; First < LinePieces; First += Round) {
        const std::size_t Last = std::min(LinePieces, First + Round);
        RunParallel(Last - First, Threads, [&](std::size_t R) {
            const std::size_t K = First + R;
            const std::size_t End = std::min(Total, (K + 1) * LinePiece);
            char* P = Lines.get() + (At[K] - At[First]);
            for (std::size_t J = K * LinePiece; J < End; ++J) {
                const TShape& S = Shapes[Sorted[J]];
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
                *P++ = '\n';
            }
        });
        Write(std::string_view(Lines.get(), At[Last] - At[First]));
    }
}

namespace {

// Whether any of the eight bytes of W is C.
constexpr bool HasByte(std::uint64_t W, char C) noexcept
{
    constexpr std::uint64_t Ones = 0x0101010101010101u;
    const std::uint64_t X = W ^ (Ones * static_cast<unsigned char>(C));
    return ((X - Ones) & ~X & (Ones * 0x80)) != 0;
}

// AsciiLower of each of the eight bytes of W.
constexpr std::uint64_t AsciiLower8(std::uint64_t W) noexcept
{
    constexpr std::uint64_t Ones = 0x0101010101010101u;
    const std::uint64_t Low = W & (Ones * 0x7F);
    const std::uint64_t FromA = Low + Ones * (0x80 - 'A'); // high bit set from 'A' up
    const std::uint64_t PastZ = Low + Ones * (0x7F - 'Z'); // high bit set past 'Z'
    const std::uint64_t Upper = (FromA ^ PastZ) & ~W & (Ones * 0x80);
    return W | (Upper >> 2);
}

} // namespace

TURLList::TClassicRows TURLList::ClassicRows(std::size_t Count,
    const std::function<std::string_view(std::size_t)>& URL, unsigned Threads,
    const std::function<char*(std::size_t)>& FoldInPlace)
{
    // As MakeRow does under the classic rules, into one block a piece.
    constexpr std::size_t Piece = ClassicPiece;
    const std::size_t Pieces = (Count + Piece - 1) / Piece;
    TClassicRows Made;
    Made.Rows.reset(new TClassicRow[Count]);
    AdviseHugePages(Made.Rows.get(), Count * sizeof(TClassicRow));
    Made.Kept.resize(Pieces);
    // The rows' texts in one block on huge pages, each piece's at its place: first its size.
    std::vector<std::size_t> At(Pieces + 1, 0);
    if (!FoldInPlace) {
        RunParallel(Pieces, Threads, [&](std::size_t P) {
            const std::size_t Begin = P * Piece, End = std::min(Count, Begin + Piece);
            std::size_t Size = 0;
            for (std::size_t I = Begin; I < End; ++I)
                Size += URL(I).size() + 1;
            At[P + 1] = Size;
        });
        for (std::size_t P = 0; P < Pieces; ++P)
            At[P + 1] += At[P];
        Made.Blocks.emplace_back(new char[At.back() + 1]);
        AdviseHugePages(Made.Blocks[0].get(), At.back() + 1);
    }
    RunParallel(Pieces, Threads, [&](std::size_t P) {
        const std::size_t Begin = P * Piece, End = std::min(Count, Begin + Piece);
        char* Out = FoldInPlace ? nullptr : Made.Blocks[0].get() + At[P];
        std::size_t Kept = 0;
        for (std::size_t I = Begin; I < End; ++I) {
            Made.Rows[I].Data = nullptr;
            const std::string_view U = URL(I);
            if (U.size() > TURLRow::MaxPartLen)
                continue;
            if (FoldInPlace)
                Out = FoldInPlace(I);
            // Folded, and looked through once for "#", "mailto:" and "news:" and for where
            // the first "://" stands.
            bool Rejected = false;
            std::size_t Scheme = std::string_view::npos;
            auto Byte = [&](std::size_t K) {
                const char C = AsciiLower(U[K]);
                Out[K] = C;
                if (C == '#')
                    Rejected = true;
                else if (C == ':') {
                    Rejected = Rejected || (K >= 6 && std::memcmp(Out + K - 6, "mailto", 6) == 0)
                        || (K >= 4 && std::memcmp(Out + K - 4, "news", 4) == 0);
                    if (Scheme == std::string_view::npos && K + 2 < U.size() && U[K + 1] == '/'
                        && U[K + 2] == '/')
                        Scheme = K;
                }
            };
            std::size_t K = 0;
#if defined(__SSE2__)
            // Sixteen bytes a step, folded at once, then looked at one by one only where
            // a "#" or ":" stands.
            for (; K + 16 <= U.size(); K += 16) {
                const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(U.data() + K));
                const __m128i FromA = _mm_sub_epi8(V, _mm_set1_epi8('A'));
                const __m128i Upper = _mm_cmpeq_epi8(_mm_min_epu8(FromA, _mm_set1_epi8(25)), FromA);
                const __m128i Low = _mm_or_si128(V, _mm_and_si128(Upper, _mm_set1_epi8(0x20)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + K), Low);
                unsigned Marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
                    _mm_cmpeq_epi8(Low, _mm_set1_epi8('#')), _mm_cmpeq_epi8(Low, _mm_set1_epi8(':')))));
                for (; Marks; Marks &= Marks - 1)
                    Byte(K + static_cast<std::size_t>(__builtin_ctz(Marks)));
            }
#endif
            // Eight bytes a step while none is a "#" or ":": most of a URL's bytes.
            for (; K + 8 <= U.size(); K += 8) {
                std::uint64_t W;
                std::memcpy(&W, U.data() + K, 8);
                if (HasByte(W, '#') | HasByte(W, ':')) {
                    for (std::size_t J = K; J < K + 8; ++J)
                        Byte(J);
                    continue;
                }
                W = AsciiLower8(W);
                std::memcpy(Out + K, &W, 8);
            }
            for (; K < U.size(); ++K)
                Byte(K);
            if (Rejected)
                continue;
            const std::string_view Folded(Out, U.size());
            TURLSplit S = SplitURLLengthsAt(Folded, Scheme);
            std::size_t Length = U.size();
            if (S.DirLen == 0 && S.HostLen == Length) {
                Out[Length++] = '/';
                S.DirLen = 1;
            }
            if (Length > TURLRow::MaxPartLen)
                continue;
            const std::uint32_t Hash = HashOf(std::string_view(Out, S.HostLen));
            Made.Rows[I] = {Out, static_cast<std::uint32_t>(Length), static_cast<std::uint32_t>(S.HostLen),
                static_cast<std::uint32_t>(S.DirLen), Hash};
            if (!FoldInPlace)
                Out += Length;
            ++Kept;
        }
        Made.Kept[P] = Kept;
    });
    return Made;
}

void TURLList::WriteClassicRows(std::size_t Count, const std::function<std::string_view(std::size_t)>& URL,
    bool Sorted, unsigned Threads, const std::function<void(std::string_view Lines)>& Write,
    const std::function<char*(std::size_t)>& FoldInPlace)
{
    const TClassicRows Made = ClassicRows(Count, URL, Threads, FoldInPlace);
    const TClassicRow* const Rows = Made.Rows.get();
    const std::size_t N = Count; // rows with null Data are rejected URLs
    // The rows in the order printed. This and the host of each row are not cleared first:
    // the threads that fill them touch their pages, which on one thread cost more than
    // the filling.
    const std::unique_ptr<std::uint32_t[]> Order(new std::uint32_t[N ? N : 1]);
    std::size_t Lined = 0;
    if (!Sorted) {
        for (std::size_t I = 0; I < N; ++I)
            if (Rows[I].Data)
                Order[Lined++] = static_cast<std::uint32_t>(I);
    } else {
        // As Sort does: the distinct hosts in order, then each host's rows in the order
        // made. The hosts of each piece of rows are told apart on the threads first.
        auto HostOf = [&Rows](std::uint32_t I) { return std::string_view(Rows[I].Data, Rows[I].HostLen); };
        constexpr std::size_t Piece = 1 << 14;
        const std::size_t Pieces = (N + Piece - 1) / Piece;
        const std::unique_ptr<std::uint32_t[]> KeyOf(
            new std::uint32_t[N ? N : 1]); // the piece's host of each row
        std::vector<std::vector<std::uint32_t>> Local(Pieces); // each piece's hosts, by a row of each
        std::vector<std::vector<std::uint32_t>> LocalRows(Pieces); // and the rows of each
        RunParallel(Pieces, Threads, [&](std::size_t P) {
            constexpr std::size_t Slots = 2 * Piece;
            std::vector<std::uint32_t> Table(Slots, UINT32_MAX);
            std::vector<std::uint32_t>& Keys = Local[P];
            std::vector<std::uint32_t>& Count = LocalRows[P];
            std::uint32_t Last = UINT32_MAX; // the host of the row before, which the next one often shares
            const std::size_t End = std::min(N, (P + 1) * Piece);
            for (std::size_t I = P * Piece; I < End; ++I) {
                if (!Rows[I].Data)
                    continue;
                const std::string_view Host = HostOf(static_cast<std::uint32_t>(I));
                const std::uint32_t H = Rows[I].HostHash;
                if (Last != UINT32_MAX && Rows[Keys[Last]].HostHash == H && HostOf(Keys[Last]) == Host) {
                    KeyOf[I] = Last;
                    ++Count[Last];
                    continue;
                }
                for (std::size_t At = H & (Slots - 1);; At = (At + 1) & (Slots - 1)) {
                    std::uint32_t& Slot = Table[At];
                    if (Slot == UINT32_MAX) {
                        Slot = static_cast<std::uint32_t>(Keys.size());
                        Keys.push_back(static_cast<std::uint32_t>(I));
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
        // The pieces' hosts as one set.
        std::vector<std::string_view> Keys;
        std::vector<std::uint32_t> KeyHash;
        std::size_t LocalKeys = 0;
        for (const auto& L : Local)
            LocalKeys += L.size();
        std::size_t Mask = 16;
        while (Mask < 2 * LocalKeys)
            Mask <<= 1;
        std::vector<std::uint32_t> Table(Mask, UINT32_MAX);
        --Mask;
        for (std::vector<std::uint32_t>& L : Local)
            for (std::uint32_t& K : L) {
                const std::string_view Host = HostOf(K);
                const std::uint32_t H = Rows[K].HostHash;
                for (std::size_t At = H & Mask;; At = (At + 1) & Mask) {
                    std::uint32_t& Slot = Table[At];
                    if (Slot == UINT32_MAX) {
                        Slot = static_cast<std::uint32_t>(Keys.size());
                        Keys.push_back(Host);
                        KeyHash.push_back(H);
                    }
                    if (KeyHash[Slot] == H && Keys[Slot] == Host) {
                        K = Slot; // the piece's host now names the host of all rows
                        break;
                    }
                }
            }
        Table = {};
        std::vector<std::uint32_t> KeyOrder(Keys.size());
        for (std::uint32_t K = 0; K < KeyOrder.size(); ++K)
            KeyOrder[K] = K;
        std::sort(KeyOrder.begin(), KeyOrder.end(),
            [&](std::uint32_t A, std::uint32_t B) { return CompareStr(Keys[A], Keys[B]) < 0; });
        // Where each host's rows start, then where each piece's rows of each host go, the
        // pieces in order: each piece then puts its rows in place on its own.
        std::vector<std::uint32_t> Start(Keys.size(), 0);
        std::size_t Kept = 0;
        for (std::size_t P = 0; P < Pieces; ++P)
            for (std::size_t K = 0; K < Local[P].size(); ++K) {
                Start[Local[P][K]] += LocalRows[P][K];
                Kept += LocalRows[P][K];
            }
        std::uint32_t Next = 0;
        for (std::uint32_t K : KeyOrder) {
            const std::uint32_t C = Start[K];
            Start[K] = Next;
            Next += C;
        }
        for (std::size_t P = 0; P < Pieces; ++P)
            for (std::size_t K = 0; K < Local[P].size(); ++K) {
                const std::uint32_t C = LocalRows[P][K];
                LocalRows[P][K] = Start[Local[P][K]];
                Start[Local[P][K]] += C;
            }
        Lined = Kept;
        RunParallel(Pieces, Threads, [&](std::size_t P) {
            std::vector<std::uint32_t>& To = LocalRows[P];
            const std::size_t End = std::min(N, (P + 1) * Piece);
            for (std::size_t I = P * Piece; I < End; ++I)
                if (Rows[I].Data)
                    Order[To[KeyOf[I]]++] = static_cast<std::uint32_t>(I);
        });
    }
    // The lines in pieces, a round of pieces at a time on all threads, written in order,
    // a round's lines in one block on huge pages that each round uses again: first the
    // size of each piece's lines.
    constexpr std::size_t Piece = 1 << 12;
    const std::size_t Pieces = (Lined + Piece - 1) / Piece;
    const std::size_t Round = 4 * std::max(1u, Threads);
    std::vector<std::size_t> At(Pieces + 1, 0);
    RunParallel(Pieces, Threads, [&](std::size_t K) {
        const std::size_t Begin = K * Piece;
        const std::size_t End = std::min(Lined, Begin + Piece);
        std::size_t Bytes = 0;
        for (std::size_t J = Begin; J < End; ++J)
            Bytes += Rows[Order[J]].Length + 3;
        At[K + 1] = Bytes;
    });
    for (std::size_t K = 0; K < Pieces; ++K)
        At[K + 1] += At[K];
    std::size_t Largest = 0;
    for (std::size_t First = 0; First < Pieces; First += Round)
        Largest = std::max(Largest, At[std::min(Pieces, First + Round)] - At[First]);
    const std::unique_ptr<char[]> Block(new char[Largest + 1]);
    AdviseHugePages(Block.get(), Largest + 1);
    for (std::size_t First = 0; First < Pieces; First += Round) {
        const std::size_t InRound = std::min(Round, Pieces - First);
        RunParallel(InRound, Threads, [&](std::size_t K) {
            const std::size_t Begin = (First + K) * Piece;
            const std::size_t End = std::min(Lined, Begin + Piece);
            char* P = Block.get() + (At[First + K] - At[First]);
            for (std::size_t J = Begin; J < End; ++J) {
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
                *P++ = '\n';
            }
        });
        Write(std::string_view(Block.get(), At[First + InRound] - At[First]));
    }
}

void TURLList::AddClassicURLs(
    std::size_t Count, const std::function<std::string_view(std::size_t)>& URL, unsigned Threads)
{
    const TClassicRows Made = ClassicRows(Count, URL, Threads);
    // Where each piece's rows go.
    std::vector<std::size_t> At(Made.Kept.size());
    std::size_t Total = FRows.size();
    for (std::size_t P = 0; P < Made.Kept.size(); ++P) {
        At[P] = Total;
        Total += Made.Kept[P];
    }
    FRows.resize(Total, TURLRow(std::string(), 0, 0));
    RunParallel(Made.Kept.size(), Threads, [&](std::size_t P) {
        const std::size_t End = std::min(Count, (P + 1) * ClassicPiece);
        std::size_t To = At[P];
        for (std::size_t I = P * ClassicPiece; I < End; ++I) {
            const TClassicRow& R = Made.Rows[I];
            if (R.Data)
                FRows[To++] = TURLRow(std::string(R.Data, R.Length), R.HostLen, R.DirLen);
        }
    });
    ++FChanges;
}

// ---- the index of the rows by their text

std::uint32_t TURLList::HashOf(std::string_view Text) noexcept
{
    return HashOf(Text, false);
}

// Eight bytes a step, each mixed in by a multiply: several times cheaper than std::hash on
// URLs, and spread well enough for tables that take either end of the bits. The same as
// the hash of Text with a "/" after it when Slash is set, without making that text.
std::uint32_t TURLList::HashOf(std::string_view Text, bool Slash) noexcept
{
    constexpr std::uint64_t K = 0x9E3779B97F4A7C15u;
    std::uint64_t H = K ^ (Text.size() + Slash);
    auto Mix = [&H](std::uint64_t W) {
        H = (H ^ W) * 0xBF58476D1CE4E5B9u;
        H ^= H >> 31;
    };
    const char* P = Text.data();
    std::size_t Left = Text.size();
    for (; Left >= 8; P += 8, Left -= 8) {
        std::uint64_t W;
        std::memcpy(&W, P, 8);
        Mix(W);
    }
    if (Left + Slash > 0) {
        unsigned char Tail[8] = {};
        if (Left)
            std::memcpy(Tail, P, Left);
        if (Slash)
            Tail[Left] = '/';
        std::uint64_t W;
        std::memcpy(&W, Tail, 8);
        Mix(W);
    }
    H *= K;
    return static_cast<std::uint32_t>(H >> 32 ^ H);
}

void TURLList::IndexUpToDate()
{
    if (FIndexed == FRows.size())
        return;
    IndexReserve(FRows.size());
    while (FIndexed < FRows.size())
        IndexNext(HashOf(FRows[FIndexed].FullURL()));
}

void TURLList::IndexReserve(std::size_t Rows)
{
    std::size_t Slots = 16;
    while (Slots < 2 * Rows)
        Slots <<= 1;
    if (Slots > FIndex.size())
        IndexResize(Slots);
}

void TURLList::IndexResize(std::size_t Slots)
{
    std::vector<std::uint64_t> Old(Slots, 0);
    Old.swap(FIndex);
    const std::size_t Mask = Slots - 1;
    for (const std::uint64_t Slot : Old) {
        if (Slot == 0)
            continue;
        std::size_t At = static_cast<std::size_t>(Slot >> 32) & Mask;
        while (FIndex[At] != 0)
            At = (At + 1) & Mask;
        FIndex[At] = Slot;
    }
}

void TURLList::IndexNext(std::uint32_t Hash)
{
    // At most half the slots in use keeps the probe runs short.
    if (2 * (FIndexed + 1) > FIndex.size())
        IndexResize(std::max<std::size_t>(16, 2 * FIndex.size()));
    const std::size_t Mask = FIndex.size() - 1;
    std::size_t At = Hash & Mask;
    while (FIndex[At] != 0)
        At = (At + 1) & Mask;
    FIndex[At] = (std::uint64_t(Hash) << 32) | (FIndexed + 1);
    ++FIndexed;
}

bool TURLList::IndexHas(std::uint32_t Hash, std::string_view Text) const noexcept
{
    if (FIndex.empty())
        return false;
    const std::size_t Mask = FIndex.size() - 1;
    for (std::size_t At = Hash & Mask;; At = (At + 1) & Mask) {
        const std::uint64_t Slot = FIndex[At];
        if (Slot == 0)
            return false;
        if (static_cast<std::uint32_t>(Slot >> 32) == Hash
            && FRows[static_cast<std::uint32_t>(Slot) - 1].FullURL() == Text)
            return true;
    }
}

void TURLList::IndexRenumber(const std::vector<std::uint32_t>& NewPlace, std::size_t Rows)
{
    if (FIndexed == 0)
        return;
    if (FIndexed != NewPlace.size()) {
        // Rows added under the classic rules are not indexed, and once the rows have
        // moved they no longer come after the indexed ones: index them all anew when
        // the web rules next need it.
        IndexDrop();
        return;
    }
    if (Rows == NewPlace.size()) {
        // The same rows in another order: the slots stay where their hashes put them.
        for (std::uint64_t& Slot : FIndex)
            if (Slot != 0)
                Slot = (Slot & ~std::uint64_t(UINT32_MAX))
                    | (NewPlace[static_cast<std::uint32_t>(Slot) - 1] + 1);
        return;
    }
    std::vector<std::uint64_t> Old;
    Old.swap(FIndex);
    FIndexed = 0;
    IndexReserve(Rows);
    const std::size_t Mask = FIndex.size() - 1;
    for (const std::uint64_t Slot : Old) {
        if (Slot == 0)
            continue;
        const std::uint32_t Place = NewPlace[static_cast<std::uint32_t>(Slot) - 1];
        if (Place == Gone)
            continue;
        std::size_t At = static_cast<std::size_t>(Slot >> 32) & Mask;
        while (FIndex[At] != 0)
            At = (At + 1) & Mask;
        FIndex[At] = (Slot & ~std::uint64_t(UINT32_MAX)) | (Place + 1);
    }
    FIndexed = Rows;
}

void TURLList::IndexDrop() noexcept
{
    FIndex = std::vector<std::uint64_t>();
    FIndexed = 0;
}

void TURLList::Delete(std::size_t Index)
{
    if (Index >= FRows.size())
        return;
    if (FRows[Index].Selected())
        --FSelCount;
    ++FChanges;
    FRows.erase(FRows.begin() + static_cast<std::ptrdiff_t>(Index));
    if (FIndexed > 0) {
        std::vector<std::uint32_t> NewPlace(FRows.size() + 1);
        for (std::size_t I = 0; I < NewPlace.size(); ++I)
            NewPlace[I] = I < Index ? static_cast<std::uint32_t>(I)
                : I == Index        ? Gone
                                    : static_cast<std::uint32_t>(I - 1);
        IndexRenumber(NewPlace, FRows.size());
    }
    if (FFocused != npos && FFocused > Index)
        --FFocused;
    if (FFocused >= FRows.size())
        FFocused = FRows.empty() ? npos : FRows.size() - 1;
}

std::size_t TURLList::DeleteSelected()
{
    if (FSelCount == 0)
        return 0;
    // One pass that closes the gaps gives the rows that deleting them one by one
    // from the last to the first leaves, without moving the tail once per row.
    std::size_t Kept = 0;
    std::size_t Focused = npos;
    std::vector<std::uint32_t> NewPlace(FIndexed > 0 ? FRows.size() : 0);
    for (std::size_t I = 0; I < FRows.size(); ++I) {
        if (I == FFocused)
            Focused = Kept; // the focus goes to the row that takes the focused row's place
        if (FRows[I].Selected()) {
            if (!NewPlace.empty())
                NewPlace[I] = Gone;
            continue;
        }
        if (Kept != I)
            FRows[Kept] = std::move(FRows[I]);
        if (!NewPlace.empty())
            NewPlace[I] = static_cast<std::uint32_t>(Kept);
        ++Kept;
    }
    const std::size_t Deleted = FRows.size() - Kept;
    ++FChanges;
    FRows.erase(FRows.begin() + static_cast<std::ptrdiff_t>(Kept), FRows.end());
    if (!NewPlace.empty())
        IndexRenumber(NewPlace, FRows.size());
    FSelCount = 0;
    FFocused = FRows.empty() ? npos : std::min(Focused, FRows.size() - 1);
    return Deleted;
}

void TURLList::Clear() noexcept
{
    if (!FRows.empty())
        ++FChanges;
    FRows.clear();
    FRows.shrink_to_fit();
    IndexDrop();
    FSelCount = 0;
    FFocused = npos;
}

void TURLList::SetSelected(std::size_t Item, bool Value) noexcept
{
    TURLRow& Row = FRows[Item];
    if (Row.Selected() == Value)
        return;
    Row.SetSelected(Value);
    Value ? ++FSelCount : --FSelCount;
}

void TURLList::SelectOnly(std::size_t First, std::size_t Last) noexcept
{
    if (First > Last)
        std::swap(First, Last);
    if (FSelCount > 0)
        for (TURLRow& Row : FRows)
            Row.SetSelected(false);
    FSelCount = 0;
    if (First == npos || FRows.empty())
        return;
    Last = std::min(Last, FRows.size() - 1);
    for (std::size_t I = First; I <= Last; ++I)
        FRows[I].SetSelected(true);
    FSelCount = Last >= First ? Last - First + 1 : 0;
}

std::size_t TURLList::FirstSelected() const noexcept
{
    if (FSelCount == 0)
        return npos;
    for (std::size_t I = 0; I < FRows.size(); ++I)
        if (FRows[I].Selected())
            return I;
    return npos;
}

int TURLList::Compare(const TURLRow& A, const TURLRow& B, int Column) noexcept
{
    return CompareStr(A.Cell(Column), B.Cell(Column));
}

int TURLList::Compare(const TURLRow& A, const TURLRow& B, int Column, TLinkRules Rules) noexcept
{
    return Rules == TLinkRules::Web ? CompareWeb(A.Cell(Column), B.Cell(Column)) : Compare(A, B, Column);
}

void TURLList::Sort(int Column, bool Ascending)
{
    // Lists hold far fewer distinct hosts or folders than rows: sort the distinct keys
    // once, then lay the rows out key by key in their old order, which keeps the sort
    // stable and reads each row's text only once.
    const std::size_t N = FRows.size();
    if (N < 2)
        return;
    std::vector<std::string_view> Keys; // the distinct keys
    std::vector<std::uint32_t> KeyOf(N); // each row's key
    std::size_t Mask = 1;
    while (Mask < 2 * N)
        Mask <<= 1;
    std::vector<std::uint32_t> Table(Mask, UINT32_MAX);
    --Mask;
    const std::hash<std::string_view> Hash;
    for (std::size_t I = 0; I < N; ++I) {
        const std::string_view Key = FRows[I].Cell(Column);
        std::size_t H = Hash(Key) & Mask;
        for (;; H = (H + 1) & Mask) {
            std::uint32_t& Slot = Table[H];
            if (Slot == UINT32_MAX) {
                Slot = static_cast<std::uint32_t>(Keys.size());
                Keys.push_back(Key);
                break;
            }
            if (Keys[Slot] == Key)
                break;
        }
        KeyOf[I] = Table[H];
    }
    Table = {};
    std::vector<std::uint32_t> Order(Keys.size());
    for (std::uint32_t K = 0; K < Order.size(); ++K)
        Order[K] = K;
    const bool Web = FRules == TLinkRules::Web;
    std::sort(Order.begin(), Order.end(), [&](std::uint32_t A, std::uint32_t B) {
        const int C = Web ? CompareWeb(Keys[A], Keys[B]) : CompareStr(Keys[A], Keys[B]);
        return Ascending ? C < 0 : C > 0;
    });
    // Where each key's rows begin in the sorted list.
    std::vector<std::uint32_t> Start(Keys.size(), 0);
    for (std::uint32_t K : KeyOf)
        ++Start[K];
    std::uint32_t Next = 0;
    for (std::uint32_t K : Order) {
        const std::uint32_t Count = Start[K];
        Start[K] = Next;
        Next += Count;
    }
    Keys = {};
    Order = {};
    // Source[I]: the row that goes to place I.
    std::vector<std::uint32_t> Source(N);
    for (std::size_t I = 0; I < N; ++I)
        Source[Start[KeyOf[I]]++] = static_cast<std::uint32_t>(I);
    KeyOf = {};
    Start = {};
    if (FIndexed > 0) {
        std::vector<std::uint32_t> NewPlace(N);
        for (std::size_t I = 0; I < N; ++I)
            NewPlace[Source[I]] = static_cast<std::uint32_t>(I);
        IndexRenumber(NewPlace, N);
    }
    if (FFocused != npos)
        for (std::size_t I = 0; I < N; ++I)
            if (Source[I] == FFocused) {
                FFocused = I;
                break;
            }
    bool Moved = false;
    for (std::size_t I = 0; I < N && !Moved; ++I)
        Moved = Source[I] != I;
    if (Moved)
        ++FChanges;
    // Move the rows along the cycles of the permutation, in place.
    std::vector<bool> Done(N, false);
    for (std::size_t I = 0; I < N; ++I) {
        if (Done[I] || Source[I] == I)
            continue;
        TURLRow Held = std::move(FRows[I]);
        std::size_t J = I;
        for (;;) {
            Done[J] = true;
            const std::size_t K = Source[J];
            if (K == I) {
                FRows[J] = std::move(Held);
                break;
            }
            FRows[J] = std::move(FRows[K]);
            J = K;
        }
    }
}

const char* TSortState::ColumnName(int Column) noexcept
{
    static const char* const Names[3] = {"Host", "Dir", "File name"};
    return Column >= 0 && Column < 3 ? Names[Column] : "";
}

void TSortState::Mark(int Column)
{
    FCaptions[Column] = std::string(ColumnName(Column)) + (FSortAscending ? "+" : "-");
}

void TSortState::ColumnClick(int Column)
{
    if (Column < 0 || Column > 2)
        return;
    FCaptions[FSortColumn] = ColumnName(FSortColumn);
    if (Column == FSortColumn)
        FSortAscending = !FSortAscending;
    else
        FSortColumn = Column;
    Mark(Column);
}

void TSortState::Reset()
{
    FCaptions[FSortColumn] = ColumnName(FSortColumn);
    FSortColumn = 0;
    FSortAscending = true;
    Mark(0);
}

} // namespace lf
