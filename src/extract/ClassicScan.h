// The classic import read in one scan for all labels at once: the fast reading, held
// to the reference, TLinkfold::ScanLabel, which reads each label's pass by the scanner
// token by token (ScanPass); the two are compared by ClassicScanTest and fuzz_importer.
//
// A pass of one label is a machine fed the document's tokens one by one; the tokens
// are the same for every label, so one reading of the text feeds the machines of up to
// 64 labels side by side, and more labels are read 64 at a time. Between tags, while
// every machine looks for the next "<", the text is skipped up to it without being
// split into tokens. Large texts are read in parts on several threads (ClassicParts.h).
//
// The scanner's "Line too long" failure is found before the reading (ClassicTextEnd.h);
// the reading then ends where the failing fill would have begun.
#pragma once

#include "ClassicTextEnd.h"
#include "Linkfold.h"
#include "platform/FileBlock.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lf::detail {

// The smallest page that memory read no more is given back in.
constexpr std::size_t kPage = 4096;

// Whether the memory of Values values, read no more, is given back while a text of
// TextBytes is read: where they take a quarter of its size or more, as on a page whose
// links stand densely. Elsewhere it is not worth the calls, each of which stalls all
// threads.
constexpr bool GivesBackValues(std::size_t Values, std::size_t TextBytes) noexcept
{
    return Values * 12 * 4 >= TextBytes;
}

// One value found, as a pass would hand it on.
struct TClassicValue {
    std::uint32_t Off; // into the text, or into the pass's OwnText when InOwnText
    std::uint32_t Len;
    std::uint32_t Word : 8; // the label word that matched (0 for a one-word label)
    std::uint32_t InOwnText : 1;
    std::uint32_t Base : 23; // into Bases
};

// A pass's values, filled on several threads in memory of the scan's that is not
// cleared first, so that its pages are first touched by the threads that write them.
class TClassicValues {
public:
    void Place(TClassicValue* Data, std::size_t N) noexcept
    {
        FData = Data;
        FSize = N;
    }
    std::size_t size() const noexcept { return FSize; }
    TClassicValue* data() noexcept { return FData; }
    const TClassicValue& operator[](std::size_t I) const noexcept { return FData[I]; }
    const TClassicValue* begin() const noexcept { return FData; }
    const TClassicValue* end() const noexcept { return FData + FSize; }

private:
    TClassicValue* FData = nullptr;
    std::size_t FSize = 0;
};

// The BASE HREF values of a pass; 0 is none, the empty string. A value that stands in
// the text in one piece is viewed there, others are kept in a text of their own.
class TClassicBases {
public:
    std::size_t size() const noexcept { return FCount; }
    std::string_view operator[](std::size_t I) const noexcept
    {
        return I == 0 ? std::string_view() : std::string_view(FSpans[I].Data, FSpans[I].Len);
    }
    struct TSpan {
        const char* Data;
        std::size_t Len;
    };
    // Spans values after the empty one in Room, which has room for Spans + 1, and Own
    // bytes of their own, for Fill to fill on several threads at once: not cleared first,
    // so that the threads that fill the pages are the first to touch them.
    void Place(TSpan* Room, std::size_t Spans, std::size_t Own)
    {
        FSpans = Room;
        FSpans[0] = {nullptr, 0};
        FText.reset(new char[Own + 1]);
        FCount = Spans + 1;
    }
    // The values from the At-th on and their own text from the AtOwn-th byte on: spans
    // each with an Off, a Len and whether InText, Off into Text or else into Own, in order.
    template <class TSpans>
    void Fill(std::size_t At, std::size_t AtOwn, const char* Text, std::string_view Own, const TSpans& Spans)
    {
        if (!Own.empty())
            std::memcpy(FText.get() + AtOwn, Own.data(), Own.size());
        for (const auto& S : Spans)
            FSpans[At++] = {S.InText ? Text + S.Off : FText.get() + AtOwn + S.Off, S.Len};
    }

private:
    std::unique_ptr<char[]> FText;
    TSpan* FSpans = nullptr;
    std::size_t FCount = 1;
};

// What the pass of one label finds.
struct TClassicPass {
    std::vector<std::string> Words; // the label's words
    TClassicValues Values;
    TClassicBases Bases; // the BASE HREF values in force, some viewed in the text read
    // The quoted values whose tokens stand apart in the text, each joined without the
    // blanks between them.
    std::string OwnText;

    std::string_view Value(const TClassicValue& V, std::string_view Text) const noexcept
    {
        return V.InOwnText ? std::string_view(OwnText).substr(V.Off, V.Len) : Text.substr(V.Off, V.Len);
    }
};

struct TClassicScan {
    // False when the scan cannot take these labels or this text; nothing was read.
    bool Done = false;
    // One for each label, in order, up to the pass where the import stops: the labels
    // after it are not read.
    std::vector<TClassicPass> Passes;
    TImportStop Stop;
    // Where the passes' values and bases stand, on huge pages.
    std::vector<TPageBlock> ValueMemory;
    // Memory the reading worked in and is done with, partly touched already: for the
    // caller's next large blocks, which then take fewer fresh pages.
    TPageBlock WorkMemory;
};

// Reads Text once for all Labels, as a pass of each label would read it in turn. The
// passes view Text, which must outlive them. Gives up (Done false) on a label of more
// than 255 words, on 64 labels read at once that hold more than 247 different words and
// characters, on a text of 4 GiB or more and on a pass with 2^23 BASE HREF values or more.
TClassicScan ScanClassic(
    std::string_view Text, TTextForm Form, const std::vector<std::string>& Labels, unsigned Threads);

// Reads in parts of a fixed size, for tests and fuzzers that want the parts joined on
// small texts.
TClassicScan ScanClassic(std::string_view Text, TTextForm Form, const std::vector<std::string>& Labels,
    unsigned Threads, std::size_t PartBytes);

} // namespace lf::detail
