// A generator of realistic HTML documents for the benchmarks: the same options give
// the same bytes on every machine (a fixed-seed generator of our own, no random device,
// no library distributions).
//
// A document is a run of pages, each with a head (META, LINK, SCRIPT, now and then a
// BASE HREF or a META refresh) and a body of navigation lists, text paragraphs with
// inline anchors and entities, images, tables with cell backgrounds, image maps,
// embedded objects, forms, frames, comments and div/span/p soup. Tag names come in
// upper, lower and mixed case; values stand in double quotes, unquoted, or now and
// then in single quotes; URLs are absolute, root-relative or relative. Links are
// spread so that there is about one per BytesPerLink bytes, and every line stays
// under MaxLineBytes bytes (its line end included).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lf::bench {

enum class TLineEnd {
    leLF, // every line ends with LF
    leCRLF, // every line ends with CR LF
    leMixed, // each page picks one of the two
};

struct TGenerateOptions {
    std::size_t Bytes = 1u << 20; // the page that passes this size is closed at once
    std::uint64_t Seed = 0x4C696E6B666F6C64; // "Linkfold"
    TLineEnd LineEnd = TLineEnd::leCRLF;
    std::size_t BytesPerLink = 100;
    std::size_t MaxLineBytes = 4000;
};

struct TGenerateStats {
    std::size_t Bytes = 0;
    std::size_t Lines = 0;
    std::size_t Links = 0; // link-bearing attribute values written
    std::size_t LongestLine = 0;
};

// The document of about Options.Bytes bytes: it ends a few hundred bytes past that,
// where the block that passed the size and its page are closed.
std::string GenerateHTML(const TGenerateOptions& Options, TGenerateStats* Stats = nullptr);

// A document of pages of inline SVG icons, as modern sites write them: a hidden sprite of
// symbols with a style sheet, then lists and cards whose icons use the sprite (in the page
// and in an icons file), images, links and paint servers in SVG, text in foreignObject, and
// style attributes. Of the options, Bytes, Seed and LineEnd are used; lines stay under 200 bytes.
std::string GenerateSvgHTML(const TGenerateOptions& Options, TGenerateStats* Stats = nullptr);

// splitmix64: small, fast and the same everywhere.
class TRandom {
public:
    explicit TRandom(std::uint64_t Seed)
        : FState(Seed)
    {
    }
    std::uint64_t Next() noexcept
    {
        std::uint64_t Z = (FState += 0x9E3779B97F4A7C15ull);
        Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
        Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
        return Z ^ (Z >> 31);
    }
    // 0 to N - 1.
    std::size_t Below(std::size_t N) noexcept { return static_cast<std::size_t>(Next() % N); }
    // Lo to Hi, both included.
    std::size_t Between(std::size_t Lo, std::size_t Hi) noexcept { return Lo + Below(Hi - Lo + 1); }
    // True with the given chance in percent.
    bool Chance(unsigned Percent) noexcept { return Below(100) < Percent; }
    template <std::size_t N> std::string_view Pick(const std::array<std::string_view, N>& Table) noexcept
    {
        return Table[Below(N)];
    }

private:
    std::uint64_t FState;
};

} // namespace lf::bench
