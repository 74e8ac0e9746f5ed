// The scanner's tokens as the one scan of the classic import finds them: where a word
// or a run of blanks ends, and the classes of the tokens that the passes tell apart:
// "<", ">", "=", the double quote, BASE, HREF and each word of the labels read at once,
// words compared without case. Every other token is of one class, kOther.
#pragma once

#include "HTMLPars.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lf::detail {

enum : std::uint8_t {
    kNoClass = 0, // an empty slot of the word table
    kOther = 1,
    kLess = 2,
    kGreater = 3,
    kEquals = 4,
    kQuote = 5,
    kBase = 6,
    kHref = 7,
    kFirstWord = 8,
};

inline bool IsWordChar(char C) noexcept
{
    return HTMLClassOf(C) == ccWord;
}

// The end of the word that starts at P, before End.
inline const char* WordEnd(const char* P, const char* End) noexcept
{
#if defined(__SSE2__)
    // Word characters are the ranges 45 to 58, 63 to 90, 95 and 97 to 122.
    const __m128i Lo1 = _mm_set1_epi8(45), Span1 = _mm_set1_epi8(13);
    const __m128i Lo2 = _mm_set1_epi8(63), Span2 = _mm_set1_epi8(27);
    const __m128i Lo3 = _mm_set1_epi8(97), Span3 = _mm_set1_epi8(25);
    const __m128i Under = _mm_set1_epi8(95);
    auto In = [](__m128i V, __m128i Lo, __m128i Span) {
        const __m128i D = _mm_sub_epi8(V, Lo);
        return _mm_cmpeq_epi8(_mm_min_epu8(D, Span), D);
    };
    while (End - P >= 16) {
        const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        const __m128i W = _mm_or_si128(_mm_or_si128(In(V, Lo1, Span1), In(V, Lo2, Span2)),
            _mm_or_si128(In(V, Lo3, Span3), _mm_cmpeq_epi8(V, Under)));
        const unsigned Not = ~static_cast<unsigned>(_mm_movemask_epi8(W)) & 0xFFFFu;
        if (Not != 0)
            return P + __builtin_ctz(Not);
        P += 16;
    }
#endif
    while (P < End && IsWordChar(*P))
        ++P;
    return P;
}

// The first byte after P that is not a blank (0 to 32), or End. Runs of blanks between
// tokens are one byte or the indentation of a line.
inline const char* SkipBlanks(const char* P, const char* End) noexcept
{
    if (P < End && 32 < static_cast<unsigned char>(*P))
        return P;
#if defined(__SSE2__)
    const __m128i Blank = _mm_set1_epi8(32);
    while (End - P >= 16) {
        const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        const unsigned Not
            = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(V, Blank), V))) & 0xFFFFu;
        if (Not != 0)
            return P + __builtin_ctz(Not);
        P += 16;
    }
#endif
    while (P < End && static_cast<unsigned char>(*P) <= 32)
        ++P;
    return P;
}

class TWordClasses {
public:
    TWordClasses()
    {
        FChar.fill(kOther);
        FChar['<'] = kLess;
        FChar['>'] = kGreater;
        FChar['='] = kEquals;
        FChar['"'] = kQuote;
        AddWord("base", kBase);
        AddWord("href", kHref);
    }

    // The class of a label word into Class; false when there is no room for another.
    bool Add(const std::string& Word, std::uint8_t& Class)
    {
        if (!IsWordChar(Word[0])) {
            std::uint8_t& C = FChar[static_cast<unsigned char>(Word[0])];
            if (C == kOther) {
                if (FCount == 255)
                    return false;
                C = FCount++;
            }
            Class = C;
            return true;
        }
        const std::string Folded = LowerCase(Word);
        if (const std::uint8_t C = Lookup(Folded.data(), Folded.size()); C != kOther) {
            Class = C;
            return true;
        }
        if (FCount == 255)
            return false;
        Class = FCount++;
        AddWord(Folded, Class);
        return true;
    }

    // The class of a token of one character that is not a word character.
    std::uint8_t Char(char C) const noexcept { return FChar[static_cast<unsigned char>(C)]; }

    // The class of the word [P, P + Len), kOther for a word no label names. With
    // Readable, 16 bytes from P may be read.
    std::uint8_t Lookup(const char* P, std::size_t Len, bool Readable = false) const noexcept
    {
        const auto First = static_cast<unsigned char>(P[0] | 0x20);
        if (!((FFirst[First >> 6] >> (First & 63)) & 1u))
            return kOther;
        const std::size_t LenBit = Len < 63 ? Len : 63;
        if (!((FLengths >> LenBit) & 1u))
            return kOther;
        if (Len > 16) {
            for (const auto& [Word, Class] : FLong)
                if (SameText(Word, std::string_view(P, Len)))
                    return Class;
            return kOther;
        }
        const TKey K = Readable ? KeyOfReadable(P, Len) : KeyOf(P, Len);
        for (std::size_t H = Hash(K);; H = (H + 1) & (kSlots - 1)) {
            const TSlot& S = FSlots[H];
            if (S.Class == kNoClass)
                return kOther;
            if (S.Key.Lo == K.Lo && S.Key.Hi == K.Hi && S.Key.Len == K.Len)
                return S.Class;
        }
    }

private:
    // A word of up to 16 bytes by its bytes with bit 5 set, which folds the ASCII
    // letters and keeps the other word characters apart.
    struct TKey {
        std::uint64_t Lo = 0;
        std::uint64_t Hi = 0;
        std::uint64_t Len = 0;
    };
    struct TSlot {
        TKey Key;
        std::uint8_t Class = kNoClass;
    };
    static constexpr std::size_t kSlots = 256; // small enough to stay in the first-level cache
    static constexpr std::uint64_t kBit5 = 0x2020202020202020u;

    static TKey KeyOf(const char* P, std::size_t Len) noexcept
    {
        TKey K;
        K.Len = Len;
        if (Len >= 8) {
            std::memcpy(&K.Lo, P, 8);
            std::memcpy(&K.Hi, P + 8, Len - 8);
            K.Lo |= kBit5;
            if (Len > 8)
                K.Hi |= kBit5 >> (8 * (16 - Len));
        } else {
            std::memcpy(&K.Lo, P, Len);
            if (Len)
                K.Lo |= kBit5 >> (8 * (8 - Len));
        }
        return K;
    }
    // KeyOf for a word with 16 bytes readable from P.
    static TKey KeyOfReadable(const char* P, std::size_t Len) noexcept
    {
        TKey K;
        K.Len = Len;
        std::memcpy(&K.Lo, P, 8);
        std::memcpy(&K.Hi, P + 8, 8);
        const std::uint64_t All = ~std::uint64_t {0};
        const std::uint64_t LoMask = Len >= 8 ? All : (std::uint64_t {1} << (8 * Len)) - 1;
        const std::uint64_t HiMask = Len >= 16 ? All
            : Len <= 8                         ? 0
                                               : (std::uint64_t {1} << (8 * (Len - 8))) - 1;
        K.Lo = (K.Lo | kBit5) & LoMask;
        K.Hi = (K.Hi | kBit5) & HiMask;
        return K;
    }
    static std::size_t Hash(const TKey& K) noexcept
    {
        return static_cast<std::size_t>(
            (K.Lo * 0x9E3779B97F4A7C15u ^ K.Hi * 0xC2B2AE3D27D4EB4Fu ^ K.Len * 0x165667B19E3779F9u) >> 56);
    }
    void AddWord(const std::string& Folded, std::uint8_t Class)
    {
        const auto First = static_cast<unsigned char>(Folded[0] | 0x20);
        FFirst[First >> 6] |= std::uint64_t {1} << (First & 63);
        FLengths |= std::uint64_t {1} << (Folded.size() < 63 ? Folded.size() : 63);
        if (Folded.size() > 16) {
            FLong.emplace_back(Folded, Class);
            return;
        }
        const TKey K = KeyOf(Folded.data(), Folded.size());
        std::size_t H = Hash(K);
        while (FSlots[H].Class != kNoClass)
            H = (H + 1) & (kSlots - 1);
        FSlots[H] = {K, Class};
    }

    std::array<std::uint8_t, 256> FChar {};
    std::array<TSlot, kSlots> FSlots {};
    std::vector<std::pair<std::string, std::uint8_t>> FLong; // words of more than 16 bytes, folded
    // The first bytes (with bit 5 set) and the lengths of the words: most words of a
    // page are told apart from them by these alone.
    std::array<std::uint64_t, 4> FFirst {};
    std::uint64_t FLengths = 0;
    std::uint8_t FCount = kFirstWord;
};

} // namespace lf::detail
