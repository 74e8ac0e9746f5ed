// Writing a code point as UTF-8, the one writer every layer uses.
#pragma once

#include <cstdint>
#include <string>

namespace lf {

// Writes C (at most U+10FFFF; a surrogate is written as it is) as one to four bytes at D
// and returns the end.
inline char* PutUTF8(char* D, std::uint32_t C) noexcept
{
    if (C < 0x80) {
        *D++ = static_cast<char>(C);
    } else if (C < 0x800) {
        *D++ = static_cast<char>(0xC0 | (C >> 6));
        *D++ = static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        *D++ = static_cast<char>(0xE0 | (C >> 12));
        *D++ = static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        *D++ = static_cast<char>(0x80 | (C & 0x3F));
    } else {
        *D++ = static_cast<char>(0xF0 | (C >> 18));
        *D++ = static_cast<char>(0x80 | ((C >> 12) & 0x3F));
        *D++ = static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        *D++ = static_cast<char>(0x80 | (C & 0x3F));
    }
    return D;
}

inline void AppendUTF8(std::string& Out, std::uint32_t C)
{
    char Bytes[4];
    Out.append(Bytes, PutUTF8(Bytes, C));
}

} // namespace lf
