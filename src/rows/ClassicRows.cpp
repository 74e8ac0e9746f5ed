#include "RowBatches.h"

#include "extract/Linkfold.h"
#include "platform/Ascii.h"
#include "platform/FileBlock.h"
#include "platform/Threads.h"
#include "rows/URLRow.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lf {

namespace {

// Nonzero exactly when one of the eight bytes of W is C (a high bit set for it).
constexpr std::uint64_t BytesEqualTo(std::uint64_t W, char C) noexcept
{
    constexpr std::uint64_t Ones = 0x0101010101010101u;
    const std::uint64_t X = W ^ (Ones * static_cast<unsigned char>(C));
    return (X - Ones) & ~X & (Ones * 0x80);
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

// The row MakeRow makes of U under the classic rules, folded into Out (room for U and a
// "/"), or false when the rules reject U. MakeRow is the reference: this is its rules in
// one pass over the URL that folds it, looks for the rejected marks and for the first
// "://" at once, several bytes a step; a test compares the two. Without this function,
// the row that MakeRow makes, copied to Out, is the same.
inline bool FoldClassicRow(std::string_view U, char* Out, TClassicRow& Row) noexcept
{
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
            if (Scheme == std::string_view::npos && K + 2 < U.size() && U[K + 1] == '/' && U[K + 2] == '/')
                Scheme = K;
        }
    };
    std::size_t K = 0;
#if defined(__SSE2__)
    // Sixteen bytes a step, folded at once, then looked at one by one only where a "#"
    // or ":" stands.
    for (; K + 16 <= U.size(); K += 16) {
        const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(U.data() + K));
        const __m128i FromA = _mm_sub_epi8(V, _mm_set1_epi8('A'));
        const __m128i Upper = _mm_cmpeq_epi8(_mm_min_epu8(FromA, _mm_set1_epi8(25)), FromA);
        const __m128i Low = _mm_or_si128(V, _mm_and_si128(Upper, _mm_set1_epi8(0x20)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + K), Low);
        unsigned Marks = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(Low, _mm_set1_epi8('#')), _mm_cmpeq_epi8(Low, _mm_set1_epi8(':')))));
        for (; Marks; Marks &= Marks - 1)
            Byte(K + static_cast<std::size_t>(__builtin_ctz(Marks)));
    }
#endif
    // Eight bytes a step while none is a "#" or ":": most of a URL's bytes.
    for (; K + 8 <= U.size(); K += 8) {
        std::uint64_t W;
        std::memcpy(&W, U.data() + K, 8);
        if ((BytesEqualTo(W, '#') | BytesEqualTo(W, ':')) != 0) {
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
        return false;
    TURLSplit S = SplitURLLengthsAt(std::string_view(Out, U.size()), Scheme);
    std::size_t Length = U.size();
    if (S.DirLen == 0 && S.HostLen == Length) {
        Out[Length++] = '/';
        S.DirLen = 1;
    }
    if (Length > TURLRow::MaxPartLen)
        return false;
    Row = {Out, static_cast<std::uint32_t>(Length), static_cast<std::uint32_t>(S.HostLen),
        static_cast<std::uint32_t>(S.DirLen), HashOf(std::string_view(Out, S.HostLen))};
    return true;
}

} // namespace

TClassicRows ClassicRows(std::size_t Count, const std::function<std::string_view(std::size_t)>& URL,
    unsigned Threads, const std::function<char*(std::size_t)>& FoldInPlace,
    const std::function<std::size_t(std::size_t)>& TextOwner)
{
    constexpr std::size_t Chunk = TClassicRows::Chunk;
    const std::size_t Chunks = (Count + Chunk - 1) / Chunk;
    TClassicRows Made;
    // On huge pages, as the threads that fill the rows would else queue on the page
    // tables' locks at each first touch (measured: 10-15 % of the whole process), unless
    // most rows are repeats whose rows their owners give: the pages between the few rows
    // written then take no memory.
    bool MostlyDistinct = true;
    if (TextOwner) {
        std::vector<std::size_t> Owners(Chunks, 0);
        RunParallel(Chunks, Threads, [&](std::size_t C) {
            const std::size_t End = std::min(Count, (C + 1) * Chunk);
            for (std::size_t I = C * Chunk; I < End; ++I)
                Owners[C] += TextOwner(I) == I;
        });
        std::size_t Distinct = 0;
        for (const std::size_t N : Owners)
            Distinct += N;
        MostlyDistinct = 2 * Distinct >= Count;
    }
    Made.Rows.reset(new TClassicRow[Count]);
    if (MostlyDistinct)
        AdviseHugePages(Made.Rows.get(), Count * sizeof(TClassicRow));
    Made.ChunkRows.resize(Chunks);
    // The rows' texts in one block on huge pages, each chunk's at its place: first its size.
    std::vector<std::size_t> At(Chunks + 1, 0);
    if (!FoldInPlace) {
        RunParallel(Chunks, Threads, [&](std::size_t C) {
            const std::size_t Begin = C * Chunk, End = std::min(Count, Begin + Chunk);
            std::size_t Size = 0;
            for (std::size_t I = Begin; I < End; ++I)
                if (!TextOwner || TextOwner(I) == I)
                    Size += URL(I).size() + 1;
            At[C + 1] = Size;
        });
        for (std::size_t C = 0; C < Chunks; ++C)
            At[C + 1] += At[C];
        Made.Blocks.emplace_back(new char[At.back() + 1]);
        AdviseHugePages(Made.Blocks[0].get(), At.back() + 1);
    }
    RunParallel(Chunks, Threads, [&](std::size_t C) {
        const std::size_t Begin = C * Chunk, End = std::min(Count, Begin + Chunk);
        char* Out = FoldInPlace ? nullptr : Made.Blocks[0].get() + At[C];
        std::size_t Rows = 0;
        for (std::size_t I = Begin; I < End; ++I) {
            if (TextOwner && TextOwner(I) != I)
                continue; // its row is its owner's, perhaps made on another thread
            Made.Rows[I].Data = nullptr;
            const std::string_view U = URL(I);
            if (U.size() > TURLRow::MaxPartLen)
                continue;
            if (FoldInPlace)
                Out = FoldInPlace(I);
            if (!FoldClassicRow(U, Out, Made.Rows[I]))
                continue;
            if (!FoldInPlace)
                Out += Made.Rows[I].Length;
            ++Rows;
        }
        Made.ChunkRows[C] = Rows;
    });
    if (TextOwner)
        RunParallel(Chunks, Threads, [&](std::size_t C) {
            const std::size_t End = std::min(Count, (C + 1) * Chunk);
            for (std::size_t I = C * Chunk; I < End; ++I) {
                const std::size_t Owner = TextOwner(I);
                if (Owner != I && Made.Rows[Owner].Data) {
                    ++Made.ChunkRows[C];
                }
            }
        });
    return Made;
}

} // namespace lf
