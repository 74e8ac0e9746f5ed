// A row of the list, the rules that make one of a URL, and the order and hash of row texts.
#pragma once

#include "platform/Ascii.h"
#include "platform/SysUtils.h"
#include "rows/LinkRules.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lf {

// One row: host part, directory part and file name, kept as the full URL once with
// the lengths of its first two parts, so that the parts joined are the text itself.
// The top bit of the host length marks the row as selected, which keeps a row at
// 40 bytes besides its text.
class TURLRow {
public:
    static constexpr std::uint32_t MaxPartLen = 0x7FFFFFFF;

    TURLRow(std::string Text, std::uint32_t HostLen, std::uint32_t DirLen)
        : FText(std::move(Text))
        , FHostLen(HostLen)
        , FDirLen(DirLen)
    {
    }
    std::string_view Host() const noexcept { return std::string_view(FText).substr(0, HostLen()); }
    std::string_view Dir() const noexcept { return std::string_view(FText).substr(HostLen(), FDirLen); }
    std::string_view FileName() const noexcept { return std::string_view(FText).substr(HostLen() + FDirLen); }
    // Column 0 the host part, 1 the directory part, 2 the file name.
    std::string_view Cell(int Column) const noexcept
    {
        return Column == 0 ? Host() : Column == 1 ? Dir() : FileName();
    }
    // Host part, directory part and file name joined.
    const std::string& FullURL() const noexcept { return FText; }
    // The text the page shows for the link; empty when it gave none.
    std::string_view LinkText() const noexcept { return {}; }
    // 1 with a host part, 0 without.
    int ImageIndex() const noexcept { return HostLen() > 0 ? 1 : 0; }
    bool Selected() const noexcept { return (FHostLen & SelectedBit) != 0; }

private:
    friend class TURLList;
    static constexpr std::uint32_t SelectedBit = 0x80000000;

    std::uint32_t HostLen() const noexcept { return FHostLen & MaxPartLen; }
    void SetSelected(bool Value) noexcept
    {
        FHostLen = Value ? FHostLen | SelectedBit : FHostLen & MaxPartLen;
    }

    std::string FText;
    std::uint32_t FHostLen;
    std::uint32_t FDirLen;
};

// Appends the row of the URL Text to Rows and returns true, or false when the rules
// reject it; repeats are the list's to find. A URL whose directory part and file name
// are both empty gets the directory part "/".
// Classic: the URL is folded to lower case (ASCII letters); one holding "mailto:",
// "news:" or "#" is rejected. Web: the URL keeps its case, less its tabs and line breaks;
// it is rejected when it is empty or when WebSchemeAccepted does not take it.
bool MakeRow(std::string Text, TLinkRules Rules, std::vector<TURLRow>& Rows);

// Whether the web rules take a URL of this scheme: http, https, ftp, file, or none.
bool WebSchemeAccepted(std::string_view URL) noexcept;

// The order of two keys of a column under the rules: -1, 0 or 1. Classic: byte by byte;
// web: without regard to the case of ASCII letters first, and byte by byte only between
// keys that are equal so, so that the order is total and the same on every run.
inline int CompareKeys(std::string_view A, std::string_view B, TLinkRules Rules) noexcept
{
    if (Rules == TLinkRules::Web) {
        const std::size_t N = std::min(A.size(), B.size());
        for (std::size_t I = 0; I < N; ++I) {
            const auto X = static_cast<unsigned char>(AsciiLower(A[I]));
            const auto Y = static_cast<unsigned char>(AsciiLower(B[I]));
            if (X != Y)
                return X < Y ? -1 : 1;
        }
        if (A.size() != B.size())
            return A.size() < B.size() ? -1 : 1;
    }
    return CompareStr(A, B);
}

// The hash of a row's text or part, for the tables that find repeats and equal keys;
// with Slash, the hash of Text with a "/" after it, without making that text. Eight
// bytes a step, each mixed in by a multiply: several times cheaper than std::hash on
// URLs, and spread well enough for tables that take either end of the bits.
inline std::uint32_t HashOf(std::string_view Text, bool Slash = false) noexcept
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

} // namespace lf
