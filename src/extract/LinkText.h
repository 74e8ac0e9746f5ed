// The text a page shows for a link ("Release notes", "Windows installer, 64-bit"): made
// from the pieces of text read one after another, and kept beside the URLs it belongs to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lf {

// A link's text, as the pieces of its text come: ASCII white space collapsed to single
// spaces and trimmed (the DOM's "strip and collapse ASCII whitespace"; other spaces, such
// as U+00A0, stay), at most MaxChars characters, cut before a character, never within one.
class TLinkText {
public:
    static constexpr std::size_t MaxChars = 200;
    // The longest text in bytes: MaxChars characters of four bytes each.
    static constexpr std::size_t MaxBytes = MaxChars * 4;

    // Appends a piece of text (UTF-8).
    void Append(std::string_view Piece);
    // Appends the text read after this one, made on its own: as if its pieces came here.
    void Append(const TLinkText& Later);
    // Whether no more can be appended: MaxChars characters are in.
    bool Full() const noexcept { return FChars >= MaxChars; }
    std::string_view Text() const noexcept { return FText; }
    void Clear() noexcept;

private:
    // Appends the text of a character or characters that hold no white space, as far as
    // there is room.
    void AppendWord(std::string_view Word);

    std::string FText;
    std::size_t FChars = 0;
    bool FSpaceBefore = false; // white space came before the first character
    bool FSpaceAfter = false; // white space came after the last character
};

// The texts of some of a list's URLs (or of a reader's reports), each by the number of the
// one it belongs to, in the order of those numbers; the URLs without text take no room.
struct TLinkTexts {
    std::string Text; // the texts one after another
    std::vector<std::size_t> Of; // the URL's number, ascending
    std::vector<std::uint32_t> Ends; // where each text ends in Text

    std::size_t Count() const noexcept { return Of.size(); }
    std::string_view At(std::size_t K) const noexcept
    {
        const std::uint32_t Begin = K ? Ends[K - 1] : 0;
        return std::string_view(Text).substr(Begin, Ends[K] - Begin);
    }
    // The first text of number Number or later, or Count().
    std::size_t Find(std::size_t Number) const noexcept;
    // Adds the text of number Number, after those of lower numbers; an empty one is not kept.
    void Add(std::size_t Number, std::string_view Value);
    // Adds the texts of Later after these, their numbers raised by Shift.
    void Append(const TLinkTexts& Later, std::size_t Shift);
    void Clear() noexcept;
};

// The texts of numbers asked for in ascending order, from a number on.
class TLinkTextCursor {
public:
    explicit TLinkTextCursor(const TLinkTexts& Texts, std::size_t From = 0) noexcept
        : FTexts(Texts)
        , FNext(Texts.Find(From))
    {
    }
    // The text of Number, empty for none; Number no lower than the one asked for before.
    std::string_view Of(std::size_t Number) noexcept
    {
        while (FNext < FTexts.Count() && FTexts.Of[FNext] < Number)
            ++FNext;
        return FNext < FTexts.Count() && FTexts.Of[FNext] == Number ? FTexts.At(FNext) : std::string_view();
    }

private:
    const TLinkTexts& FTexts;
    std::size_t FNext;
};

} // namespace lf
