// The rows of many URLs worked out at once on all threads, as MakeRow makes them, without
// making the list's rows: for adding them to a list at once, or for printing them.
#pragma once

#include "extract/FoundURLs.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace lf {

// A text and its HashOf.
struct THashedText {
    std::string_view Text;
    std::uint32_t Hash;
};

// Texts numbered in the order they first come, each once in a list: a small
// open-addressing table of their numbers that grows.
class TNumberedTexts {
public:
    // The number of Text, added to List when new.
    std::uint32_t Number(std::string_view Text, std::uint32_t Hash, std::vector<THashedText>& List)
    {
        if (2 * (List.size() + 1) > FSlots.size())
            Grow(List);
        const std::size_t Mask = FSlots.size() - 1;
        for (std::size_t At = Hash & Mask;; At = (At + 1) & Mask) {
            const std::uint32_t Slot = FSlots[At];
            if (Slot == UINT32_MAX) {
                FSlots[At] = static_cast<std::uint32_t>(List.size());
                List.push_back({Text, Hash});
                return FSlots[At];
            }
            if (List[Slot].Hash == Hash && List[Slot].Text == Text)
                return Slot;
        }
    }

private:
    void Grow(const std::vector<THashedText>& List)
    {
        FSlots.assign(std::max<std::size_t>(64, FSlots.size() * 2), UINT32_MAX);
        const std::size_t Mask = FSlots.size() - 1;
        for (std::uint32_t K = 0; K < List.size(); ++K) {
            std::size_t At = List[K].Hash & Mask;
            while (FSlots[At] != UINT32_MAX)
                At = (At + 1) & Mask;
            FSlots[At] = K;
        }
    }
    std::vector<std::uint32_t> FSlots;
};

// The row a found URL makes, told by lengths into the URL's text. Plain data, so that a
// block of them can be claimed without being written first.
struct TWebRow {
    std::uint32_t HostLen : 31;
    std::uint32_t IsRow : 1; // the rules take the URL, and no URL before it makes the same row
    std::uint32_t DirLen : 31; // as the row has it: 1 for the "/" that a bare host gets
    std::uint32_t Slash : 1; // the row's text is the URL and a "/"
    std::uint32_t Hash; // HashOf the row's text
    std::uint32_t Host; // the host part's number among the distinct ones of its chunk
};

// The rows of all found URLs, worked out in chunks of Chunk URLs, in one block on huge pages
// when large, each first written by the thread that works it out: no pass of zeros first.
struct TWebRows {
    static constexpr std::size_t Chunk = std::size_t(1) << 12; // small: the threads end together
    std::size_t Count = 0;
    std::unique_ptr<TWebRow[]> Rows;
    // When asked for: each chunk's distinct host parts, the distinct ones of all chunks,
    // and each chunk's host numbers mapped onto those of all.
    std::vector<std::vector<THashedText>> ChunkHosts;
    std::vector<THashedText> Hosts;
    std::vector<std::vector<std::uint32_t>> HostOf;
    // When the found URLs have link texts: for each URL, the number in Found.LinkTexts() of
    // its row's text, the first that the URLs of the same row have; NoText for none.
    std::vector<std::uint32_t> LinkText;
    static constexpr std::uint32_t NoText = UINT32_MAX;

    std::size_t Chunks() const noexcept { return (Count + Chunk - 1) / Chunk; }
    TWebRow& operator[](std::size_t I) noexcept { return Rows[I]; }
    const TWebRow& operator[](std::size_t I) const noexcept { return Rows[I]; }
};

// The rows that AddURL of each found URL in turn would make in an empty list under the
// web rules (MakeRow's, with the repeats left out), worked out on up to Threads threads;
// with ListHosts, the host parts as well, and the rows' link texts. The URLs lose their
// tabs and line breaks in place.
TWebRows WebRows(TFoundURLs& Found, unsigned Threads, bool ListHosts);

// The row of one URL under the classic rules, told by its text and the lengths of its parts.
struct TClassicRow {
    const char* Data; // null when the rules reject the URL
    std::uint32_t Length;
    std::uint32_t HostLen;
    std::uint32_t DirLen;
    std::uint32_t HostHash; // HashOf the host part
};

// A row for each URL; ChunkRows counts the rows of each chunk of Chunk URLs.
struct TClassicRows {
    static constexpr std::size_t Chunk = 1 << 12;
    std::vector<std::unique_ptr<char[]>> Blocks;
    std::unique_ptr<TClassicRow[]> Rows; // not cleared first: the threads that fill it touch its pages
    std::vector<std::size_t> ChunkRows;
};

// The rows that MakeRow under the classic rules makes of URL(0) to URL(Count - 1), made
// on up to Threads threads; URL is called from all of them at once. With FoldInPlace, the
// rows are folded in the URLs' own memory, which they are then no more: FoldInPlace(I) is
// where URL(I) stands, with a byte to spare after it. URLs may share a text there:
// TextOwner(I) is the URL before I whose text URL(I) is (or I), and I's row is that one's,
// Rows[TextOwner(I)]: only the rows of the owners are made, so that a page whose links
// repeat costs a row for each distinct text.
TClassicRows ClassicRows(std::size_t Count, const std::function<std::string_view(std::size_t)>& URL,
    unsigned Threads, const std::function<char*(std::size_t)>& FoldInPlace = nullptr,
    const std::function<std::size_t(std::size_t)>& TextOwner = nullptr);

} // namespace lf
