// A row of the list, the rules that make one of a URL, and the order and hash of row texts.
#pragma once

#include "extract/LinkText.h"
#include "platform/Ascii.h"
#include "platform/SysUtils.h"
#include "rows/LinkRules.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lf {

// The text of a row, in a block of its own, or in a block that copies of the row share:
// the rows a page's repeated links make then cost one text. No row changes its text in
// place once it is made; the length is the row's own, so a row may keep less of it.
class TRowText {
public:
    TRowText() noexcept = default;
    explicit TRowText(std::string_view Text, bool Shared = false)
    {
        if (!Text.empty())
            std::memcpy(Claim(Text.size(), Shared), Text.data(), Text.size());
    }
    TRowText(const TRowText& Other)
        : FData(Other.FData)
        , FSize(Other.FSize)
        , FShared(Other.FShared)
    {
        if (FShared)
            Refs().fetch_add(1, std::memory_order_relaxed);
        else if (FData)
            FData = static_cast<char*>(std::memcpy(::operator new(FSize), Other.FData, FSize));
    }
    TRowText(TRowText&& Other) noexcept
        : FData(std::exchange(Other.FData, nullptr))
        , FSize(std::exchange(Other.FSize, 0))
        , FShared(std::exchange(Other.FShared, false))
    {
    }
    TRowText& operator=(const TRowText& Other)
    {
        TRowText Copy(Other);
        return *this = std::move(Copy);
    }
    // Leaves this one's text to Other, to go with it, as moving a std::string does.
    TRowText& operator=(TRowText&& Other) noexcept
    {
        std::swap(FData, Other.FData);
        std::swap(FSize, Other.FSize);
        std::swap(FShared, Other.FShared);
        return *this;
    }
    ~TRowText()
    {
        if (!FShared)
            ::operator delete(FData);
        // A text that no other row holds cannot gain one meanwhile: it goes without a
        // locked write, which on a text no longer in the cache stalls the core.
        else if (Refs().load(std::memory_order_acquire) == 1
            || Refs().fetch_sub(1, std::memory_order_acq_rel) == 1)
            ::operator delete(FData - Header);
    }
    std::string_view View() const noexcept { return {FData, FSize}; }
    std::size_t size() const noexcept { return FSize; }
    // A text of Size bytes (at least one), to be written before the row is made; Shared,
    // one that copies of the row share.
    char* Claim(std::size_t Size, bool Shared = false)
    {
        *this = TRowText();
        if (Shared) {
            char* Block = static_cast<char*>(::operator new(Header + Size));
            new (Block) std::atomic<std::uint32_t>(1);
            FData = Block + Header;
        } else
            FData = static_cast<char*>(::operator new(Size));
        FSize = static_cast<std::uint32_t>(Size);
        FShared = Shared;
        return FData;
    }
    // Keeps the first Size bytes.
    void Shorten(std::size_t Size) noexcept { FSize = static_cast<std::uint32_t>(Size); }

private:
    static constexpr std::size_t Header = sizeof(std::uint64_t); // the count of the rows sharing it
    std::atomic<std::uint32_t>& Refs() const noexcept
    {
        return *std::launder(reinterpret_cast<std::atomic<std::uint32_t>*>(FData - Header));
    }
    char* FData = nullptr;
    std::uint32_t FSize = 0; // a URL of at most MaxPartLen bytes and a link text
    bool FShared = false;
};

// A row's URL: a view of the row's text, valid while the row stays as it is, that turns
// into a std::string where a copy is wanted.
class TRowURL : public std::string_view {
public:
    explicit TRowURL(std::string_view URL) noexcept
        : std::string_view(URL)
    {
    }
    operator std::string() const { return std::string(data(), size()); }
    friend std::string operator+(const TRowURL& URL, std::string_view After)
    {
        std::string Joined(URL);
        Joined.append(After);
        return Joined;
    }
};

// One row: host part, directory part and file name, kept as the full URL once with
// the lengths of its first two parts, so that the parts joined are the text itself,
// and the link text after them. The top bit of the host length marks the row as
// selected, and the top bit of the directory length a row with a link text, whose
// length then shares the directory length's word: a row stays at 24 bytes besides its
// text.
class TURLRow {
public:
    static constexpr std::uint32_t MaxPartLen = 0x7FFFFFFF;

    TURLRow(TRowText Text, std::uint32_t HostLen, std::uint32_t DirLen) noexcept
        : FText(std::move(Text))
        , FHostLen(HostLen)
        , FDirLen(DirLen)
    {
    }
    // Text: the URL, then its link text, the last LinkTextLen bytes (at most
    // TLinkText::MaxBytes). A row whose directory part is longer than MaxDirLenWithText
    // keeps no link text.
    TURLRow(TRowText Text, std::uint32_t HostLen, std::uint32_t DirLen, std::uint32_t LinkTextLen) noexcept
        : TURLRow(std::move(Text), HostLen, DirLen)
    {
        if (LinkTextLen > 0 && DirLen <= MaxDirLenWithText && LinkTextLen <= MaxLinkTextLen)
            FDirLen = DirLen | LinkTextLen << LinkTextShift | HasTextBit;
        else if (LinkTextLen > 0)
            FText.Shorten(FText.size() - LinkTextLen);
    }
    TURLRow(std::string_view Text, std::uint32_t HostLen, std::uint32_t DirLen)
        : TURLRow(TRowText(Text), HostLen, DirLen)
    {
    }
    TURLRow(std::string_view Text, std::uint32_t HostLen, std::uint32_t DirLen, std::uint32_t LinkTextLen)
        : TURLRow(TRowText(Text), HostLen, DirLen, LinkTextLen)
    {
    }
    std::string_view Host() const noexcept { return FText.View().substr(0, HostLen()); }
    std::string_view Dir() const noexcept { return FText.View().substr(HostLen(), DirLen()); }
    std::string_view FileName() const noexcept
    {
        return FText.View().substr(HostLen() + DirLen(), URLLen() - HostLen() - DirLen());
    }
    // Column 0 the host part, 1 the directory part, 2 the file name.
    std::string_view Cell(int Column) const noexcept
    {
        return Column == 0 ? Host() : Column == 1 ? Dir() : FileName();
    }
    // Host part, directory part and file name joined.
    TRowURL FullURL() const noexcept { return TRowURL(FText.View().substr(0, URLLen())); }
    // The text the page shows for the link, empty for none.
    std::string_view LinkText() const noexcept { return FText.View().substr(URLLen()); }
    // 1 with a host part, 0 without.
    int ImageIndex() const noexcept { return HostLen() > 0 ? 1 : 0; }
    bool Selected() const noexcept { return (FHostLen & SelectedBit) != 0; }

    static constexpr std::uint32_t MaxDirLenWithText = (1u << 21) - 1;

private:
    friend class TURLList;
    static constexpr std::uint32_t SelectedBit = 0x80000000;
    static constexpr std::uint32_t HasTextBit = 0x80000000;
    static constexpr unsigned LinkTextShift = 21;
    static constexpr std::uint32_t MaxLinkTextLen = (1u << 10) - 1;
    static_assert(MaxLinkTextLen >= TLinkText::MaxBytes);

    std::uint32_t HostLen() const noexcept { return FHostLen & MaxPartLen; }
    std::uint32_t DirLen() const noexcept
    {
        return FDirLen & HasTextBit ? FDirLen & MaxDirLenWithText : FDirLen;
    }
    std::size_t URLLen() const noexcept
    {
        return FText.size() - (FDirLen & HasTextBit ? (FDirLen >> LinkTextShift) & MaxLinkTextLen : 0);
    }
    void SetSelected(bool Value) noexcept
    {
        FHostLen = Value ? FHostLen | SelectedBit : FHostLen & MaxPartLen;
    }
    // Gives a row without a link text this one.
    void FillLinkText(std::string_view Text)
    {
        if (Text.empty() || !LinkText().empty())
            return;
        const std::string_view URL = FText.View();
        TRowText Joined;
        char* P = Joined.Claim(URL.size() + Text.size());
        std::memcpy(P, URL.data(), URL.size());
        std::memcpy(P + URL.size(), Text.data(), Text.size());
        *this = TURLRow(std::move(Joined), FHostLen, FDirLen, static_cast<std::uint32_t>(Text.size()));
    }

    TRowText FText;
    std::uint32_t FHostLen;
    std::uint32_t FDirLen;
};

// Appends the row of the URL Text to Rows and returns true, or false when the rules
// reject it; repeats are the list's to find. A URL whose directory part and file name
// are both empty gets the directory part "/".
// Classic: the URL is folded to lower case (ASCII letters); one holding "mailto:",
// "news:" or "#" is rejected. Web: the URL keeps its case, less its tabs and line breaks;
// it is rejected when it is empty or when WebSchemeAccepted does not take it.
bool MakeRow(std::string_view URL, TLinkRules Rules, std::vector<TURLRow>& Rows);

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
