// A token index of one document, built once per import so that the passes of all
// labels read it instead of scanning the whole text once each.
//
// Every token of a tag (from its "<" to its ">") is one byte: its class (the end, the
// scanner's error, "<", ">", "=", the double quote, BASE, HREF, one class for each
// word of the import's labels, or "other") and two bits saying where a pass that
// matched nothing would stand at that token: inside a tag or looking for the next
// one. The text between two tags, which such a pass skips, is one byte for all its
// tokens; a pass that does read it (after a tag whose ">" the attribute loop took,
// say) reads its tokens from the document itself. A pass starts work only
// at the tokens where its first label word or BASE stands inside a tag, follows the
// scanner's steps from there exactly, and goes back to skipping as soon as it stands
// where the pass that matched nothing would stand. The text of a value is read back
// from the document, by the offset of the token after each "=".
//
// The line-too-long error is found ahead by following the scanner's buffer fills
// over the whole text; the index ends at that fill with an error token, so a pass
// fails where the scanner would, after reporting what the scanner would have.
//
// The index holds a copy of the lines (shared until someone changes them), so a
// handler that changes the document during a pass leaves the pass's text as it was.
#pragma once

#include "platform/Classes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lf::detail {

struct TPassReport;

class TLinkIndex {
public:
    enum : std::uint8_t {
        kEOF = 0,
        kError = 1,
        kOther = 2,
        kLess = 3,
        kGreater = 4,
        kEquals = 5,
        kQuote = 6,
        kBase = 7,
        kHref = 8,
        kText = 9, // the tokens between two tags
        kFirstLabelClass = 10,
        kClassCount = 64, // classes live in the low six bits of a token
    };
    static constexpr std::uint8_t kClassMask = 0x3F;
    static constexpr std::uint8_t kInTag = 0x40; // where the tag loop would be
    static constexpr std::uint8_t kSeekingTag = 0x80; // where the search for "<" would be

    // Builds the index of Lines for the words of all given labels; empty when the
    // labels need more classes than a token can hold or the text is too large.
    // Threads above 1 read a document of four pieces or more in pieces at once.
    static std::unique_ptr<TLinkIndex> Build(const TStringList& Lines, const TStringList& Labels,
        unsigned Threads = 1, std::size_t PieceBytes = 1 << 20);

    // Whether the lists it was built from have changed since.
    bool Stale(const TStringList& Lines, const TStringList& Labels) const noexcept;

    // The class of a label word, or none when the index was not built for it.
    std::optional<std::uint8_t> ClassOfWord(const std::string& Word) const;

    // Runs one pass for a label whose words have the given classes.
    void RunPass(const std::vector<std::uint8_t>& WordClasses, TPassReport& Report) const;

private:
    class TSource;
    friend class TSource;

    explicit TLinkIndex(const TStringList& Lines)
        : FLines(Lines)
    {
    }

    std::uint8_t WordClass(const char* P, std::size_t Len) const noexcept;
    std::uint8_t AddWord(const std::string& Folded);
    bool AddLabelWord(const std::string& Word, bool First);
    void Layout();
    std::optional<std::uint64_t> FindError(std::int32_t& Line) const;
    std::optional<std::uint64_t> LastLineFeed(std::uint64_t From, std::uint64_t To) const;
    std::int32_t LineOf(std::uint64_t Offset) const;
    // A place in the text: an entry and a byte of it (its size and size + 1 are the
    // CR and LF after it).
    struct TPlace {
        std::uint32_t Entry;
        std::uint32_t Byte;
    };
    struct TValue {
        std::uint32_t Entry;
        std::uint16_t Byte;
        std::uint16_t Length;
    };
    // The tokens of a run of entries, with what joining it to its neighbours needs.
    struct TChunk {
        std::vector<std::uint8_t> Tokens;
        std::array<std::vector<std::uint32_t>, kClassCount> Hot;
        std::vector<std::uint32_t> EqualsAt;
        std::vector<TValue> Values;
        std::vector<std::uint32_t> TextAt;
        std::vector<TPlace> TextPlace;
        TValue First {0, 0, 0}; // the first token
        bool StartSeeking = true;
        bool EndSeeking = true;
        bool HasLess = false;
        bool LastIsEquals = false;
        bool Unindexable = false;
    };
    void TokenizeRange(std::size_t First, std::size_t Last, bool Seeking, TChunk& C) const;
    bool HasGreater(std::size_t First, std::size_t Last) const;
    void Append(TChunk& C);
    void Tokenize(bool Failed, unsigned Threads, std::size_t PieceBytes);
    std::string QuotedText(TPlace P) const;
    TPlace PlaceOf(std::uint64_t Offset) const;
    // Moves P to the next token that starts before Limit; false when there is none.
    bool SkipToToken(TPlace& P, std::uint64_t Limit) const;
    // The length of the token at P.
    std::size_t TokenLength(TPlace P) const;
    std::uint8_t ClassAt(TPlace P, std::size_t Len) const;

    TStringList FLines; // a snapshot: a handler that changes the document changes its own copy
    const TStringList* FLinesList = nullptr;
    std::uint64_t FLinesChange = 0;
    std::uint64_t FLabelsChange = 0;
    const TStringList* FLabelsList = nullptr;

    // Words of up to 16 bytes, by their bytes with bit 5 set (which folds the ASCII
    // letters and keeps every other word character apart), in an open-addressed table.
    struct TKey {
        std::uint64_t Lo = 0;
        std::uint64_t Hi = 0;
        std::uint64_t Len = 0;
        bool operator==(const TKey& O) const noexcept { return Lo == O.Lo && Hi == O.Hi && Len == O.Len; }
    };
    struct TShortSlot {
        TKey Key;
        std::uint8_t Class = 0; // 0: empty
    };
    static TKey KeyOf(const char* P, std::size_t Len) noexcept; // reads 16 bytes
    static std::size_t KeyHash(const TKey& K) noexcept;
    std::array<TShortSlot, 256> FShort {};
    // Longer words, by folded text.
    struct TSlot {
        std::string Word;
        std::uint8_t Class = 0;
    };
    std::array<TSlot, 256> FSlots {};
    std::array<std::uint64_t, 64> FWordFilter {}; // a bit for each (length, first, last) seen
    std::array<std::uint8_t, 256> FCharClass {};
    std::uint8_t FClassCount = kFirstLabelClass;
    std::array<bool, kClassCount> FTrigger {};

    std::vector<std::uint64_t> FLineStart;
    std::uint64_t FLength = 0;
    std::uint64_t FNulAt = 0;
    bool FUnindexable = false; // an entry too long for the index's places
    std::uint64_t FLimit = 0; // where the tokens end: the NUL byte, the failing fill or the end
    std::string FErrorMessage;

    std::vector<std::uint8_t> FTokens;
    std::array<std::vector<std::uint32_t>, kClassCount> FHot; // trigger tokens inside tags
    std::vector<std::uint32_t> FEqualsAt; // "=" tokens followed by a token
    // Where the token after an "=" starts, and its length; after a double quote, the
    // length of the word that stands right between it and the next one, else 0.
    std::vector<TValue> FValues;
    bool FLastIsEquals = false; // while joining pieces: the last token is "="
    std::vector<std::uint32_t> FTextAt; // text tokens
    std::vector<TPlace> FTextPlace; // where the first token of each starts
};

} // namespace lf::detail
