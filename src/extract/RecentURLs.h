// The URLs a batch made lately, so that one equal to a URL of a little before is told
// without a table of all: a page whose links repeat densely then costs the text of its
// distinct URLs only, where the one who takes the batch keeps each URL once.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace lf::detail {

class TRecentURLs {
public:
    static constexpr std::uint64_t None = UINT64_MAX;

    // Where a URL equal to URL was noted, when its slot still holds it; else None, and URL
    // is noted at At, where it stands. TextAt(At) is where the text noted at At stands now.
    template <typename TTextAt>
    std::uint64_t Find(std::string_view URL, std::uint64_t At, const TTextAt& TextAt) noexcept
    {
        const std::uint64_t Hash = HashOf(URL);
        TEntry& E = FEntries[Hash >> 56];
        if (E.Hash == Hash && E.Length == URL.size()
            && std::memcmp(TextAt(E.At), URL.data(), URL.size()) == 0)
            return E.At;
        E = {Hash, URL.size(), At};
        return None;
    }

    // Notes URL at At in the place of what its slot held.
    void Note(std::string_view URL, std::uint64_t At) noexcept
    {
        const std::uint64_t Hash = HashOf(URL);
        FEntries[Hash >> 56] = {Hash, URL.size(), At};
    }

private:
    // Of the length and at most 24 bytes: the last 16 (where URLs of a page differ most)
    // and 8 from the middle, each mixed in by a multiply. A URL costs the same whatever its
    // length, and equal ones are told by their whole text anyway.
    static std::uint64_t HashOf(std::string_view Text) noexcept
    {
        std::uint64_t H = 0x9E3779B97F4A7C15u ^ Text.size();
        auto Mix = [&H](const char* P, std::size_t N) {
            std::uint64_t W = 0;
            std::memcpy(&W, P, N);
            H = (H ^ W) * 0xBF58476D1CE4E5B9u;
            H ^= H >> 31;
        };
        const std::size_t N = Text.size();
        if (N <= 24) {
            for (std::size_t K = 0; K < N; K += 8)
                Mix(Text.data() + K, std::min<std::size_t>(8, N - K));
        } else {
            Mix(Text.data() + N / 2 - 4, 8);
            Mix(Text.data() + N - 16, 8);
            Mix(Text.data() + N - 8, 8);
        }
        return H * 0x9E3779B97F4A7C15u;
    }

    static constexpr std::size_t Slots = 256; // one for each value of the hash's top byte
    struct TEntry {
        std::uint64_t Hash = 0;
        std::size_t Length = SIZE_MAX; // none noted
        std::uint64_t At = 0;
    };
    std::array<TEntry, Slots> FEntries {};
};

} // namespace lf::detail
