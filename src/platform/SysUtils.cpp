#include "SysUtils.h"

#include <cstdio>

namespace lf {

void LowerCaseInPlace(std::string& S) noexcept
{
    // Branch-free, so that long texts fold a vector register at a time.
    for (char& C : S) {
        const auto U = static_cast<unsigned char>(C);
        C = static_cast<char>(U + ((static_cast<unsigned char>(U - 'A') < 26u) << 5));
    }
}

std::string LowerCase(std::string_view S)
{
    std::string R(S);
    LowerCaseInPlace(R);
    return R;
}

std::string UpperCase(std::string_view S)
{
    std::string R(S);
    for (char& C : R)
        C = AsciiUpper(C);
    return R;
}

int CompareStr(std::string_view A, std::string_view B) noexcept
{
    // char_traits<char>::compare orders as unsigned char, like memcmp.
    const int C = A.compare(B);
    return C < 0 ? -1 : (C > 0 ? 1 : 0);
}

std::string ByteSizeText(std::int64_t Bytes)
{
    if (Bytes < 1024)
        return std::to_string(Bytes) + " B";
    const char* Units[] = {"KiB", "MiB", "GiB", "TiB"};
    double Value = static_cast<double>(Bytes) / 1024;
    int Unit = 0;
    // Up a unit from what would round to 1024.0, so that a size just short of a MiB
    // reads "1.0 MiB" and not "1024.0 KiB".
    while (Value >= 1023.95 && Unit < 3) {
        Value /= 1024;
        ++Unit;
    }
    char Text[48];
    std::snprintf(Text, sizeof Text, "%.1f %s", Value, Units[Unit]);
    return Text;
}

std::string GroupedDigits(std::int64_t N)
{
    std::string Digits = std::to_string(N);
    for (std::size_t I = Digits.size(); I > (N < 0 ? 4 : 3); I -= 3)
        Digits.insert(I - 3, 1, ',');
    return Digits;
}

std::string ExtractFileName(std::string_view Path)
{
    const std::size_t Delim = Path.rfind(PathDelim);
    return std::string(Delim == std::string_view::npos ? Path : Path.substr(Delim + 1));
}

std::string ExtractFileExt(std::string_view Path)
{
    const std::size_t Dot = Path.rfind('.');
    const std::size_t Delim = Path.rfind(PathDelim);
    if (Dot == std::string_view::npos || (Delim != std::string_view::npos && Dot < Delim))
        return std::string();
    return std::string(Path.substr(Dot));
}

std::string ExtractFilePath(std::string_view Path)
{
    const std::size_t Delim = Path.rfind(PathDelim);
    return Delim == std::string_view::npos ? std::string() : std::string(Path.substr(0, Delim + 1));
}

} // namespace lf
