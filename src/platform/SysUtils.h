// Plain part of the platform layer: exceptions and byte-string helpers.
#pragma once

#include "Ascii.h"

#include <cstdint>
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

std::string LowerCase(std::string_view S);
std::string UpperCase(std::string_view S);
void LowerCaseInPlace(std::string& S) noexcept;

// Byte-wise comparison as unsigned values; a prefix sorts first. Returns -1, 0 or 1.
int CompareStr(std::string_view A, std::string_view B) noexcept;

// A size for people to read: "0 B", "512 B", "1.5 KiB", "12.0 MiB": units of 1024, one
// decimal from KiB on, and a size just short of the next unit shown in that unit.
std::string ByteSizeText(std::int64_t Bytes);
// 1204 as "1,204".
std::string GroupedDigits(std::int64_t N);

// Path helpers, with this platform's delimiter "/".
constexpr char PathDelim = '/';
// The name after the last delimiter.
std::string ExtractFileName(std::string_view Path);
// The text from the last "." of the name to its end, or empty when the name has none.
std::string ExtractFileExt(std::string_view Path);
// The path up to and including its last delimiter.
std::string ExtractFilePath(std::string_view Path);

} // namespace lf
