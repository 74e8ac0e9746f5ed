// Plain part of the platform layer: exceptions and byte-string helpers.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace lf {

// An error that stops an operation; carries the text that the user sees.
class Exception : public std::exception {
public:
    explicit Exception(std::string Message)
        : FMessage(std::move(Message))
    {
    }
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// ASCII-only case folding: the letters A to Z and a to z, nothing else.
constexpr char AsciiLower(char C) noexcept
{
    return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C;
}
constexpr char AsciiUpper(char C) noexcept
{
    return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C;
}

std::string LowerCase(std::string_view S);
std::string UpperCase(std::string_view S);
void LowerCaseInPlace(std::string& S) noexcept;

// Equal but for the case of ASCII letters.
bool SameText(std::string_view A, std::string_view B) noexcept;

// Byte-wise comparison as unsigned values; a prefix sorts first. Returns -1, 0 or 1.
int CompareStr(std::string_view A, std::string_view B) noexcept;

} // namespace lf
