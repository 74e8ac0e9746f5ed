// ASCII classification and case folding, the one set that every layer uses. Only the
// bytes 0x00 to 0x7F are letters, digits or white space here; every other byte is
// none of them, whatever the encoding.
#pragma once

#include <cstddef>
#include <string_view>

namespace lf {

constexpr bool IsAsciiDigit(char C) noexcept
{
    return C >= '0' && C <= '9';
}
constexpr bool IsAsciiUpperAlpha(char C) noexcept
{
    return C >= 'A' && C <= 'Z';
}
constexpr bool IsAsciiLowerAlpha(char C) noexcept
{
    return C >= 'a' && C <= 'z';
}
constexpr bool IsAsciiAlpha(char C) noexcept
{
    return IsAsciiUpperAlpha(C) || IsAsciiLowerAlpha(C);
}
constexpr bool IsAsciiAlphanumeric(char C) noexcept
{
    return IsAsciiAlpha(C) || IsAsciiDigit(C);
}
constexpr bool IsAsciiHexDigit(char C) noexcept
{
    return IsAsciiDigit(C) || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
}
// The value of a hex digit; C must be one.
constexpr int HexDigitValue(char C) noexcept
{
    return IsAsciiDigit(C) ? C - '0' : (C | 0x20) - 'a' + 10;
}
// Infra Standard, ASCII whitespace: TAB, LF, FF, CR and SPACE.
constexpr bool IsAsciiWhitespace(char C) noexcept
{
    return C == '\t' || C == '\n' || C == '\f' || C == '\r' || C == ' ';
}

constexpr char AsciiLower(char C) noexcept
{
    return IsAsciiUpperAlpha(C) ? static_cast<char>(C - 'A' + 'a') : C;
}
constexpr char AsciiUpper(char C) noexcept
{
    return IsAsciiLowerAlpha(C) ? static_cast<char>(C - 'a' + 'A') : C;
}

// Equal but for the case of ASCII letters.
constexpr bool SameText(std::string_view A, std::string_view B) noexcept
{
    if (A.size() != B.size())
        return false;
    for (std::size_t I = 0; I < A.size(); ++I)
        if (AsciiLower(A[I]) != AsciiLower(B[I]))
            return false;
    return true;
}

} // namespace lf
