/*
 * Builds a link's text from pieces, collapsing white space and stopping at a character limit, and
 * packs many such texts into one string. White space is only flagged when met; AppendWord writes
 * it as one blank once another word follows, so none ends the text. Packed texts are looked up by
 * binary search, so they must be added in ascending order of number.
 */
#include "LinkText.h"

#include "platform/Ascii.h"

#include <algorithm>
#include <stdexcept>

namespace lf {

void TLinkText::Append(std::string_view Piece)
{
    std::size_t I = 0;
    while (I < Piece.size() && !Full()) {
        if (IsAsciiWhitespace(Piece[I])) {
            (FText.empty() ? FSpaceBefore : FSpaceAfter) = true;
            ++I;
            continue;
        }
        std::size_t End = I + 1;
        while (End < Piece.size() && !IsAsciiWhitespace(Piece[End]))
            ++End;
        AppendWord(Piece.substr(I, End - I));
        I = End;
    }
}

void TLinkText::Append(const TLinkText& Later)
{
    // Replaying Later's outer spaces as blanks keeps words apart, while a word split between the
    // two texts joins up.
    if (Later.FSpaceBefore)
        Append(" ");
    Append(Later.FText);
    if (Later.FSpaceAfter)
        Append(" ");
}

void TLinkText::AppendWord(std::string_view Word)
{
    if (!FText.empty() && FSpaceAfter) {
        // A space with no room for a character after it would end the text: it is cut there.
        if (FChars + 1 >= MaxChars) {
            // At 199 characters the blank would be the 200th, so the count jumps to the limit and
            // Full() stops further reading.
            FChars = MaxChars;
            return;
        }
        FText.push_back(' ');
        ++FChars;
    }
    FSpaceAfter = false;
    std::size_t End = 0;
    while (End < Word.size() && FChars < MaxChars) {
        ++End; // a character's first byte, then the bytes that continue it
        while (End < Word.size() && (static_cast<unsigned char>(Word[End]) & 0xC0) == 0x80)
            ++End;
        ++FChars;
    }
    FText.append(Word.substr(0, End));
}

void TLinkText::Clear() noexcept
{
    FText.clear();
    FChars = 0;
    FSpaceBefore = FSpaceAfter = false;
}

std::size_t TLinkTexts::Find(std::size_t Number) const noexcept
{
    return static_cast<std::size_t>(std::lower_bound(Of.begin(), Of.end(), Number) - Of.begin());
}

void TLinkTexts::Add(std::size_t Number, std::string_view Value)
{
    if (Value.empty())
        return;
    // Ends holds 32-bit offsets; checking first leaves the lists unchanged on a throw.
    if (Text.size() + Value.size() > UINT32_MAX)
        throw std::length_error("TLinkTexts: too many texts");
    Of.push_back(Number);
    Text.append(Value);
    Ends.push_back(static_cast<std::uint32_t>(Text.size()));
}

void TLinkTexts::Append(const TLinkTexts& Later, std::size_t Shift)
{
    if (Text.size() + Later.Text.size() > UINT32_MAX)
        throw std::length_error("TLinkTexts: too many texts");
    const auto Before = static_cast<std::uint32_t>(Text.size());
    for (std::size_t K = 0; K < Later.Count(); ++K) {
        Of.push_back(Later.Of[K] + Shift);
        // With 10 bytes here already, an end of 5 in Later becomes 15.
        Ends.push_back(Later.Ends[K] + Before);
    }
    Text.append(Later.Text);
}

void TLinkTexts::Clear() noexcept
{
    Text.clear();
    Of.clear();
    Ends.clear();
}

} // namespace lf
