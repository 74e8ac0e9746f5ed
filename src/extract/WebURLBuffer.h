// What the URL parser, its host parser and its shortcut share to write a serialization:
// the buffer, the percent-encode sets (URL Standard, 1.3 percent-encoded bytes) and the
// code points that hosts forbid.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace lf::detail {

// The percent-encode sets and the host code point classes, one bit each, for the ASCII
// bytes; every byte from 0x80 up is in every encode set (it is part of a code point
// above U+007E).
enum : std::uint8_t {
    kC0Set = 1,
    kFragmentSet = 2,
    kQuerySet = 4,
    kSpecialQuerySet = 8,
    kPathSet = 16,
    kUserinfoSet = 32,
    kForbiddenHost = 64,
    kForbiddenDomain = 128,
};

constexpr std::array<std::uint8_t, 256> MakeCodePointSets()
{
    std::array<std::uint8_t, 256> T {};
    auto Add = [&T](const char* Chars, std::uint8_t Bits) {
        for (const char* C = Chars; *C; ++C)
            T[static_cast<unsigned char>(*C)] |= Bits;
    };
    const std::uint8_t AllSets
        = kC0Set | kFragmentSet | kQuerySet | kSpecialQuerySet | kPathSet | kUserinfoSet;
    for (int C = 0; C < 0x20; ++C)
        T[C] |= AllSets | kForbiddenDomain;
    for (int C = 0x7F; C < 0x100; ++C)
        T[C] |= AllSets;
    T[0x7F] |= kForbiddenDomain;
    const std::uint8_t FromFragment = kFragmentSet | kUserinfoSet | kPathSet;
    Add(" \"<>", FromFragment | kQuerySet | kSpecialQuerySet);
    Add("`", FromFragment);
    Add("#", kQuerySet | kSpecialQuerySet | kPathSet | kUserinfoSet);
    Add("'", kSpecialQuerySet);
    Add("?^{}", kPathSet | kUserinfoSet);
    Add("/:;=@[\\]|", kUserinfoSet);
    // NUL, TAB, LF and CR are C0 controls and already carry kForbiddenDomain.
    T[0] |= kForbiddenHost;
    T['\t'] |= kForbiddenHost;
    T['\n'] |= kForbiddenHost;
    T['\r'] |= kForbiddenHost;
    Add(" #/:<>?@[\\]^|", kForbiddenHost | kForbiddenDomain);
    Add("%", kForbiddenDomain);
    return T;
}
inline constexpr std::array<std::uint8_t, 256> kCodePointSets = MakeCodePointSets();

inline bool InSet(unsigned char C, std::uint8_t Set) noexcept
{
    return kCodePointSets[C] & Set;
}

// The parser's output: the few operations of std::string that it uses, inline, as it
// appends many short pieces to each URL. Reused from URL to URL, so it seldom grows.
class TURLBuffer {
public:
    std::size_t size() const noexcept { return FSize; }
    char* data() noexcept { return FData.get(); }
    const char* data() const noexcept { return FData.get(); }
    char& operator[](std::size_t I) noexcept { return FData[I]; }
    operator std::string_view() const noexcept { return std::string_view(FData.get(), FSize); }

    void clear() noexcept { FSize = 0; }
    std::size_t capacity() const noexcept { return FCapacity; }
    void reserve(std::size_t N)
    {
        if (N > FCapacity)
            Grow(N, nullptr, 0);
    }
    void release() noexcept
    {
        FData.reset();
        FSize = FCapacity = 0;
    }
    // Growing leaves the new bytes for the caller to write.
    void resize(std::size_t N)
    {
        if (N > FCapacity)
            Grow(N, nullptr, 0);
        FSize = N;
    }
    void pop_back() noexcept { --FSize; }
    void push_back(char C)
    {
        if (FSize == FCapacity)
            Grow(FSize + 1, nullptr, 0);
        FData[FSize++] = C;
    }
    void append(const char* P, std::size_t N)
    {
        if (FSize + N > FCapacity) {
            Grow(FSize + N, P, N);
            return;
        }
        if (N)
            std::memcpy(FData.get() + FSize, P, N);
        FSize += N;
    }
    void append(std::string_view S) { append(S.data(), S.size()); }
    void assign(std::string_view S)
    {
        FSize = 0;
        append(S);
    }
    void insert(std::size_t Pos, std::string_view S)
    {
        const std::size_t Tail = FSize - Pos;
        resize(FSize + S.size());
        std::memmove(FData.get() + Pos + S.size(), FData.get() + Pos, Tail);
        std::memcpy(FData.get() + Pos, S.data(), S.size());
    }

private:
    // A larger block, with the N bytes at P (which may lie in the old one) appended.
    void Grow(std::size_t Needed, const char* P, std::size_t N)
    {
        const std::size_t Capacity = std::max<std::size_t>({Needed, FCapacity * 2, 256});
        std::unique_ptr<char[]> Block(new char[Capacity]);
        if (FSize)
            std::memcpy(Block.get(), FData.get(), FSize);
        if (N) {
            std::memcpy(Block.get() + FSize, P, N);
            FSize += N;
        }
        FData = std::move(Block);
        FCapacity = Capacity;
    }

    std::unique_ptr<char[]> FData;
    std::size_t FSize = 0, FCapacity = 0;
};

inline void AppendPercentEncodedByte(TURLBuffer& Out, unsigned char B)
{
    constexpr char kUpperHex[] = "0123456789ABCDEF";
    const char Encoded[3] = {'%', kUpperHex[B >> 4], kUpperHex[B & 15]};
    Out.append(Encoded, 3);
}

// Appends Text, each byte of Set percent-encoded; runs of bytes that stay go in one piece.
void AppendPercentEncoded(TURLBuffer& Out, std::string_view Text, std::uint8_t Set);

// N in decimal, as ports and IPv4 addresses serialize.
inline void AppendDecimal(TURLBuffer& Out, std::uint32_t N)
{
    char Digits[10];
    Out.append(Digits, static_cast<std::size_t>(std::to_chars(Digits, Digits + 10, N).ptr - Digits));
}

} // namespace lf::detail
