#include "ClassicTextEnd.h"

#include "HTMLPars.h"
#include "platform/Threads.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace lf::detail {

namespace {

constexpr std::size_t kFill = THTMLParser::BufferSize;
constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// Follows the scanner's fills over a text of the Scanner form: each starts at the start
// of a line, or at the NUL byte that ends the text, and fails when it fills the buffer
// without a line feed in it. Returns where the failing fill starts and its line, or kNone.
std::uint64_t ScannerError(std::string_view Text, std::uint64_t NulAt, std::int32_t& Line)
{
    const char* D = Text.data();
    const std::uint64_t Length = Text.size();
    auto LastLineFeed = [&](std::uint64_t S) -> std::uint64_t { // in [S + 1, S + 4094]
        const void* Q = memrchr(D + S + 1, '\n', kFill - 2);
        return Q ? static_cast<std::uint64_t>(static_cast<const char*>(Q) - D) : kNone;
    };
    auto LineOf
        = [&](std::uint64_t Off) { return static_cast<std::int32_t>(1 + std::count(D, D + Off, '\n')); };
    std::uint64_t S = 0;
    while (Length - S >= kFill) {
        const std::uint64_t LineFeed = LastLineFeed(S);
        if (LineFeed == kNone) {
            Line = LineOf(S);
            return S;
        }
        const std::uint64_t End = LineFeed + 1;
        if (NulAt < End) {
            // The scanner stops at the NUL and fills once more from there.
            if (NulAt > S && Length - NulAt >= kFill && LastLineFeed(NulAt) == kNone) {
                Line = LineOf(NulAt);
                return NulAt;
            }
            return kNone;
        }
        S = End;
    }
    return kNone;
}

// A line of kLong bytes or more, with CR LF after it, is more than the scanner's buffer
// holds. Such a line holds a whole tile of kLong / 2 bytes: the text is looked through
// tile by tile for one without a line break, which in pages of ordinary lines is found
// at once, and only around such tiles are the lines measured.
constexpr std::uint64_t kLong = kFill - 2;
constexpr std::uint64_t kTile = kLong / 2;

// Where the first NUL byte is, and (with Tiles) which whole tiles have no CR or LF:
// one look through the text, on several threads.
struct TTextLook {
    std::uint64_t NulAt;
    std::vector<std::uint64_t> Unbroken; // tile numbers in order
};

TTextLook LookThrough(std::string_view Text, bool Tiles, unsigned Threads)
{
    const char* D = Text.data();
    const std::uint64_t Size = Text.size();
    const std::size_t Parts = Size >= (std::uint64_t {1} << 22) ? std::max(1u, Threads) : 1;
    struct TRange {
        std::uint64_t Nul = kNone;
        std::vector<std::uint64_t> Unbroken;
    };
    std::vector<TRange> Ranges(Parts);
    const std::uint64_t AllTiles = Size / kTile;
    RunParallel(Parts, Threads, [&](std::size_t K) {
        TRange& R = Ranges[K];
        const std::uint64_t Begin = Size / Parts * K, End = K + 1 == Parts ? Size : Size / Parts * (K + 1);
        if (const void* Z = Begin < End ? std::memchr(D + Begin, 0, End - Begin) : nullptr)
            R.Nul = static_cast<std::uint64_t>(static_cast<const char*>(Z) - D);
        if (!Tiles)
            return;
        // The tiles that start in this part, up to the NUL: those after it are not read.
        const std::uint64_t Stop = std::min(End, R.Nul);
        for (std::uint64_t T = (Begin + kTile - 1) / kTile; T < AllTiles && T * kTile < Stop; ++T) {
            const char* P = D + T * kTile;
            if (!std::memchr(P, '\n', kTile) && !std::memchr(P, '\r', kTile))
                R.Unbroken.push_back(T);
        }
    });
    TTextLook L {Size, {}};
    for (TRange& R : Ranges) {
        if (L.NulAt == Size && R.Nul != kNone)
            L.NulAt = R.Nul;
        L.Unbroken.insert(L.Unbroken.end(), R.Unbroken.begin(), R.Unbroken.end());
    }
    return L;
}

// The first line of kLong bytes or more of a file read as LoadFromFile reads it, up to
// Limit, given the tiles without a line break.
std::uint64_t FileError(std::string_view Text, std::uint64_t Limit,
    const std::vector<std::uint64_t>& Unbroken, std::int32_t& Line)
{
    const char* D = Text.data();
    auto IsBreak = [D](std::uint64_t P) { return D[P] == '\r' || D[P] == '\n'; };
    std::uint64_t Error = kNone;
    std::uint64_t Checked = 0; // the lines before this have been measured
    for (const std::uint64_t T : Unbroken) {
        const std::uint64_t TileBegin = T * kTile, TileEnd = TileBegin + kTile;
        if (TileEnd > Limit)
            break;
        if (TileEnd <= Checked)
            continue;
        // The line that holds the tile, from the break before it to the one after it.
        std::uint64_t Start = TileBegin;
        while (Start > 0 && !IsBreak(Start - 1))
            --Start;
        std::uint64_t End = TileEnd;
        while (End < Limit && End - Start < kLong && !IsBreak(End))
            ++End;
        if (End - Start >= kLong) {
            Error = Start;
            break;
        }
        Checked = End;
    }
    if (Error == kNone)
        return kNone;
    std::int64_t Lines = 1;
    for (std::uint64_t P = 0; P < Error; ++P)
        Lines += D[P] == '\n' || (D[P] == '\r' && (P + 1 >= Limit || D[P + 1] != '\n'));
    Line = static_cast<std::int32_t>(std::min<std::int64_t>(Lines, std::numeric_limits<std::int32_t>::max()));
    return Error;
}

} // namespace

TTextEnd FindTextEnd(std::string_view Text, TTextForm Form, unsigned Threads)
{
    const TTextLook Look = LookThrough(Text, Form == TTextForm::File, Threads);
    std::int32_t Line = 0;
    const std::uint64_t ErrorAt = Form == TTextForm::Scanner
        ? ScannerError(Text, Look.NulAt, Line)
        : FileError(Text, Look.NulAt, Look.Unbroken, Line);
    if (ErrorAt == kNone)
        return {Look.NulAt, 0};
    return {ErrorAt, Line};
}

} // namespace lf::detail
