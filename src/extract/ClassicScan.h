// The classic import read in one scan for all labels at once.
//
// A pass of one label is a machine fed the document's tokens one by one; the tokens
// are the same for every label, so one reading of the text feeds the machines of all
// labels side by side. Between tags, while every machine looks for the next "<", the
// text is skipped up to it without being split into tokens. Large texts are read in
// pieces on several threads, each piece read as if every machine stood between tags at
// its start; a piece where that was wrong is read again from the true state up to the
// first tag where both readings stand between tags alike, which is usually the next one.
//
// The scanner's "Line too long" failure is found before the reading by following its
// buffer fills; the reading then ends where the failing fill would have begun.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Linkfold.h"
#include "platform/FileBlock.h"

namespace lf::detail {

// How the text's lines are laid out, for the line-too-long rule.
enum class TTextForm {
    // The text as the scanner reads it, such as TStringList::Text gives it.
    Scanner,
    // A file's bytes as TStringList::LoadFromFile takes them: the text ends at the first
    // NUL byte, and its lines, broken at CR, LF or CR LF, each end in CR LF for the
    // scanner. The tokens are the same, as CR and LF are both blanks.
    File,
};

// One value found, as a pass would hand it on.
struct TClassicValue {
    std::uint32_t Off; // into the text, or into the pass's Side when InSide
    std::uint32_t Len;
    std::uint32_t Word : 8; // the label word that matched (0 for a one-word label)
    std::uint32_t InSide : 1;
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
// the text as it is is viewed there, others are kept in a text of their own.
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
    std::string Side; // values that do not stand in the text as they are

    std::string_view Value(const TClassicValue& V, std::string_view Text) const noexcept
    {
        return V.InSide ? std::string_view(Side).substr(V.Off, V.Len) : Text.substr(V.Off, V.Len);
    }
};

struct TClassicScan {
    // False when the labels need more word classes than the scan has; nothing was read.
    bool Done = false;
    // One for each label, in order, up to the pass where the import stops: the labels
    // after it are not read.
    std::vector<TClassicPass> Passes;
    TImportStop Stop;
    // Where the passes' values and bases stand, on huge pages.
    TPageBlock Store;
    // Memory the reading worked in and is done with, partly touched already: for the
    // caller's next large blocks, which then take fewer fresh pages.
    TPageBlock Spare;
};

// Reads Text once for all Labels, as a pass of each label would read it in turn. The
// passes view Text, which must outlive them.
TClassicScan ScanClassic(
    std::string_view Text, TTextForm Form, const std::vector<std::string>& Labels, unsigned Threads);

// Reads a fixed piece size, for tests and fuzzers that want the pieces joined on small texts.
TClassicScan ScanClassic(std::string_view Text, TTextForm Form, const std::vector<std::string>& Labels,
    unsigned Threads, std::size_t PieceBytes);

} // namespace lf::detail
