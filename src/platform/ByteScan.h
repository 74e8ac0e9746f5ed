// Searching a buffer for a byte, sixteen bytes a step where SSE2 is there. FindByte must
// give what FindBytePlain, its plain loop, gives (tests/platform/ByteScanTest.cpp).
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lf {

// The first byte C in [P, End), or null.
inline const char* FindBytePlain(const char* P, const char* End, char C) noexcept
{
    for (; P < End; ++P)
        if (*P == C)
            return P;
    return nullptr;
}

// The same, for text where C is mostly near: the text between tags, a quoted value. The
// first 64 bytes are looked at here, where a call would cost more than the looking, before
// the library's search takes over.
inline const char* FindByte(const char* P, const char* End, char C) noexcept
{
#if defined(__SSE2__)
    const __m128i Wanted = _mm_set1_epi8(C);
    for (int K = 0; K < 4 && End - P >= 16; ++K, P += 16) {
        const unsigned M = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P)), Wanted)));
        if (M != 0)
            return P + __builtin_ctz(M);
    }
#endif
    return P < End ? static_cast<const char*>(std::memchr(P, C, static_cast<std::size_t>(End - P))) : nullptr;
}

} // namespace lf
