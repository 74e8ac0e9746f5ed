/*
 * Turns a document into an array of one-byte tokens, then replays the scanner over that array once
 * per label. Build assigns classes to the label words, lays out line offsets, finds where the text
 * ends or a buffer fill fails, and tokenizes up to that limit; each step needs the results of the
 * one before. TokenizeRange fills chunks that share nothing, and Append joins them into the member
 * arrays, in which token numbers serve as keys. RunPass drives a TSource over the finished index,
 * jumping between hot tokens and reading values and text back from the line snapshot. Passes
 * change only their own TSource and report, not the index.
 */
#include "LinkIndex.h"

#include "HTMLPars.h"
#include "ImportPass.h"
#include "platform/Threads.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lf::detail {

namespace {

constexpr std::size_t kFill = THTMLParser::BufferSize;

inline unsigned char Fold(char C) noexcept
{
    return static_cast<unsigned char>(AsciiLower(C));
}

// The mask keeps the result inside the 256 slots of FSlots. Length 20, first "a" (97) and last "z"
// (122) give 2620 + 3007 + 122 = 5749, which is slot 117. Both end bytes must be folded already,
// or adding and looking up would start at different slots.
inline std::size_t SlotHash(std::size_t Len, unsigned char First, unsigned char Last) noexcept
{
    return (Len * 131u + First * 31u + Last) & 255u;
}

// Picks one of the 4096 bits that FWordFilter holds in 64 words of 64 bits. Length 20 with ends
// "a" and "z" gives 27241, masked to 2665: word 41, bit 41.
inline std::size_t FilterBit(std::size_t Len, unsigned char First, unsigned char Last) noexcept
{
    return (Len * 1031u + First * 67u + Last) & 4095u;
}

inline bool IsSpace(char C) noexcept
{
    const unsigned char K = HTMLClassOf(C);
    return K == ccBlank || K == ccLineFeed;
}

inline bool IsWordChar(char C) noexcept
{
    return HTMLClassOf(C) == ccWord;
}

// The first "<" in [P, End), or null.
inline const char* FindLess(const char* P, const char* End) noexcept
{
#if defined(__SSE2__)
    const __m128i Less = _mm_set1_epi8('<');
    // Sixteen bytes are loaded only while sixteen remain, so nothing at or past End is read. Bit N
    // of the mask stands for byte N, so the count of trailing zeros is the distance to the first
    // match. The plain loop below takes the last 15 bytes or fewer.
    while (End - P >= 16) {
        const int Mask
            = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P)), Less));
        if (Mask != 0)
            return P + __builtin_ctz(static_cast<unsigned>(Mask));
        P += 16;
    }
#endif
    for (; P < End; ++P)
        if (*P == '<')
            return P;
    return nullptr;
}

} // namespace

// ---- classes

TLinkIndex::TKey TLinkIndex::KeyOf(const char* P, std::size_t Len) noexcept
{
    // Sixteen bytes are read whatever Len is, so the caller must have that many readable at P. The
    // masks then clear what lies behind the word, which makes equal words give equal keys whatever
    // follows them. They count the first bytes as the low ones, as a little-endian load does.
    TKey K;
    std::memcpy(&K.Lo, P, 8);
    std::memcpy(&K.Hi, P + 8, 8);
    constexpr std::uint64_t Bit5 = 0x2020202020202020u;
    K.Lo |= Bit5;
    K.Hi |= Bit5;
    // For length 3 the mask is 2^24 - 1 and keeps three bytes of Lo. Length 8 has a branch of its
    // own because Lo is kept whole and Hi holds nothing; a shift by 64 bits would be undefined.
    // Length 16 needs no mask at all.
    if (Len < 8) {
        K.Lo &= (std::uint64_t {1} << (8 * Len)) - 1;
        K.Hi = 0;
    } else if (Len == 8)
        K.Hi = 0;
    else if (Len < 16)
        K.Hi &= (std::uint64_t {1} << (8 * (Len - 8))) - 1;
    K.Len = Len;
    return K;
}

std::size_t TLinkIndex::KeyHash(const TKey& K) noexcept
{
    // The top eight bits of the mix give a slot from 0 to 255, the size of FShort.
    return static_cast<std::size_t>((K.Lo * 0x9E3779B97F4A7C15u ^ K.Hi * 0xC2B2AE3D27D4EB4Fu ^ K.Len) >> 56);
}

// Returns the class of a folded word, giving it the next free one if it is new. The probing loops
// end because classes stay below 64 while each table has 256 slots, so an empty slot is always
// met. The class count is tested first: once it is used up, even a word already held gets kOther.
std::uint8_t TLinkIndex::AddWord(const std::string& Folded)
{
    if (FClassCount >= kClassCount)
        return kOther; // the caller gives up on the index
    if (Folded.size() <= 16) {
        char Buffer[16] = {};
        std::memcpy(Buffer, Folded.data(), Folded.size());
        const TKey Key = KeyOf(Buffer, Folded.size());
        for (std::size_t H = KeyHash(Key);; H = (H + 1) & 255u) {
            TShortSlot& S = FShort[H];
            if (S.Class == 0) {
                S.Key = Key;
                S.Class = FClassCount++;
                return S.Class;
            }
            if (S.Key == Key)
                return S.Class;
        }
    }
    std::size_t H = SlotHash(
        Folded.size(), static_cast<unsigned char>(Folded.front()), static_cast<unsigned char>(Folded.back()));
    for (;; H = (H + 1) & 255u) {
        TSlot& S = FSlots[H];
        // An empty string can mark a free slot because words kept here are longer than 16 bytes.
        if (S.Word.empty()) {
            S.Word = Folded;
            S.Class = FClassCount++;
            const std::size_t B = FilterBit(Folded.size(), static_cast<unsigned char>(Folded.front()),
                static_cast<unsigned char>(Folded.back()));
            // The bit must be set along with the slot, since WordClass trusts a clear bit and does
            // not look at the table then.
            FWordFilter[B >> 6] |= std::uint64_t {1} << (B & 63);
            return S.Class;
        }
        if (S.Word == Folded)
            return S.Class;
    }
}

// Looks a word up without storing anything, and must probe in the same order as AddWord. The first
// empty slot ends the search, which holds because slots are never emptied again. A word of up to
// 16 bytes goes through KeyOf, so 16 bytes must be readable at P even when Len is smaller.
std::uint8_t TLinkIndex::WordClass(const char* P, std::size_t Len) const noexcept
{
    if (Len <= 16) {
        const TKey Key = KeyOf(P, Len);
        for (std::size_t H = KeyHash(Key);; H = (H + 1) & 255u) {
            const TShortSlot& S = FShort[H];
            if (S.Class == 0)
                return kOther;
            if (S.Key == Key)
                return S.Class;
        }
    }
    const unsigned char First = Fold(P[0]), Last = Fold(P[Len - 1]);
    const std::size_t B = FilterBit(Len, First, Last);
    // A clear bit proves that no long word with this length, first and last byte was added. A set
    // bit may come from a different word, so the table still decides.
    if (!((FWordFilter[B >> 6] >> (B & 63)) & 1u))
        return kOther;
    for (std::size_t H = SlotHash(Len, First, Last);; H = (H + 1) & 255u) {
        const TSlot& S = FSlots[H];
        if (S.Word.empty())
            return kOther;
        if (S.Word.size() == Len) {
            std::size_t I = 0;
            while (I < Len && static_cast<unsigned char>(S.Word[I]) == Fold(P[I]))
                ++I;
            if (I == Len)
                return S.Class;
        }
    }
}

// Gives a label word its class: word characters go through AddWord, anything else through the
// table of single characters, by its first byte. False means the classes have run out, and Build
// then gives up the index.
bool TLinkIndex::AddLabelWord(const std::string& Word, bool First)
{
    std::uint8_t Class;
    if (IsWordChar(Word[0])) {
        Class = AddWord(LowerCase(Word));
        if (Class == kOther)
            return false;
    } else {
        std::uint8_t& C = FCharClass[static_cast<unsigned char>(Word[0])];
        // kOther marks a character that has no class yet, so FCharClass must be filled with it
        // beforehand. Characters with a fixed class, such as "<" or "=", keep theirs and use up no
        // new one.
        if (C == kOther) {
            if (FClassCount >= kClassCount)
                return false;
            C = FClassCount++;
        }
        Class = C;
    }
    // Only a first word makes its tokens hot, as a match can begin nowhere else. A later word is
    // given a class so that the pass can compare it, but its tokens are not listed.
    if (First)
        FTrigger[Class] = true;
    return true;
}

std::optional<std::uint8_t> TLinkIndex::ClassOfWord(const std::string& Word) const
{
    if (Word.empty())
        return std::nullopt;
    std::string Padded = Word; // WordClass reads 16 bytes
    Padded.resize(Word.size() + 16);
    const std::uint8_t C = IsWordChar(Word[0]) ? WordClass(Padded.data(), Word.size())
                                               : FCharClass[static_cast<unsigned char>(Word[0])];
    if (C == kOther)
        return std::nullopt;
    return C;
}

// ---- the text: every entry followed by CR LF

void TLinkIndex::Layout()
{
    // Offsets count two bytes for the line break after each entry. The entries "ab" and "" start
    // at 0 and 4, and the length is 6.
    FLineStart.resize(FLines.Count());
    std::uint64_t Pos = 0;
    FNulAt = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t K = 0; K < FLines.Count(); ++K) {
        FLineStart[K] = Pos;
        const std::string_view S = FLines[K];
        if (FNulAt == std::numeric_limits<std::uint64_t>::max()) {
            if (const void* Z = std::memchr(S.data(), 0, S.size()))
                FNulAt = Pos + static_cast<std::uint64_t>(static_cast<const char*>(Z) - S.data());
        }
        Pos += S.size() + 2;
    }
    FLength = Pos;
    // Without a NUL byte the mark becomes the text length, so FNulAt can be used as the end of the
    // text in both cases.
    FNulAt = std::min(FNulAt, FLength);
}

TLinkIndex::TPlace TLinkIndex::PlaceOf(std::uint64_t Offset) const
{
    // The entry is the last one that starts at or before Offset. With starts 0 and 4, offset 3 is
    // entry 0, byte 3: the line feed after "ab". There must be at least one entry, or the
    // subtraction below would wrap around.
    const auto It = std::upper_bound(FLineStart.begin(), FLineStart.end(), Offset);
    const auto K = static_cast<std::size_t>(It - FLineStart.begin()) - 1;
    return {static_cast<std::uint32_t>(K), static_cast<std::uint32_t>(Offset - FLineStart[K])};
}

// The last line feed at an offset in [From, To], or none.
std::optional<std::uint64_t> TLinkIndex::LastLineFeed(std::uint64_t From, std::uint64_t To) const
{
    const TPlace P = PlaceOf(To);
    const std::uint64_t Start = FLineStart[P.Entry];
    const std::string_view S = FLines[P.Entry];
    std::optional<std::uint64_t> Hit;
    if (P.Byte >= S.size() + 1)
        Hit = Start + S.size() + 1; // the entry's own line break
    else {
        // Looks at the bytes up to and including To, but not past the entry's text. When To is the
        // carriage return, the whole text is searched.
        const std::size_t N = std::min<std::size_t>(P.Byte + 1, S.size());
        if (const void* Q = N ? memrchr(S.data(), '\n', N) : nullptr)
            Hit = Start + static_cast<std::uint64_t>(static_cast<const char*>(Q) - S.data());
    }
    // The byte before an entry is the line feed of the previous one, so no earlier entry needs to
    // be searched. From is compared only afterwards, because this hit may lie before it.
    if (!Hit && P.Entry > 0)
        Hit = Start - 1; // the line break of the entry before
    if (Hit && *Hit >= From)
        return Hit;
    return std::nullopt;
}

std::int32_t TLinkIndex::LineOf(std::uint64_t Offset) const
{
    std::uint64_t Line = 1;
    for (std::size_t K = 0; K < FLines.Count() && FLineStart[K] < Offset; ++K) {
        const std::string_view S = FLines[K];
        const std::uint64_t Before = Offset - FLineStart[K];
        const auto N = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(Before, S.size()));
        Line += static_cast<std::uint64_t>(std::count(S.begin(), S.begin() + N, '\n'));
        if (Before >= S.size() + 2)
            ++Line;
    }
    return static_cast<std::int32_t>(Line);
}

// Follows the scanner's buffer fills over the text: every fill starts at the start of
// a line (or at the NUL byte that ends the text) and fails when it fills the buffer
// without a line feed at offsets 1 to 4094. Returns the failing fill's offset.
std::optional<std::uint64_t> TLinkIndex::FindError(std::int32_t& Line) const
{
    auto Fails = [&](std::uint64_t S) { return FLength - S >= kFill && !LastLineFeed(S + 1, S + kFill - 2); };
    std::uint64_t S = 0;
    // With less than a full buffer left, no fill can fail, so the loop may stop. It moves on each
    // time, because the line feed found lies at S + 1 or later and the next fill starts right
    // after it.
    while (FLength - S >= kFill) {
        const auto LineFeed = LastLineFeed(S + 1, S + kFill - 2);
        if (!LineFeed) {
            Line = LineOf(S);
            return S;
        }
        const std::uint64_t End = *LineFeed + 1;
        // The NUL byte falls inside this fill and ends the text, so no line after it counts. One
        // more fill may start at the NUL itself and is tested in the same way, unless the current
        // fill has already started there.
        if (FNulAt < End) {
            if (FNulAt > S && Fails(FNulAt)) {
                Line = LineOf(FNulAt);
                return FNulAt;
            }
            return std::nullopt;
        }
        S = End;
    }
    return std::nullopt;
}

// ---- building

std::unique_ptr<TLinkIndex> TLinkIndex::Build(
    const TStringList& Lines, const TStringList& Labels, unsigned Threads, std::size_t PieceBytes)
{
    std::unique_ptr<TLinkIndex> X(new TLinkIndex(Lines));
    X->FLinesList = &Lines;
    X->FLabelsList = &Labels;
    // The change counts are taken from the caller's lists, not from the snapshot, because Stale
    // compares them with those same lists later.
    X->FLinesChange = Lines.ChangeCount();
    X->FLabelsChange = Labels.ChangeCount();

    X->FCharClass.fill(kOther);
    X->FCharClass['<'] = kLess;
    X->FCharClass['>'] = kGreater;
    X->FCharClass['='] = kEquals;
    X->FCharClass['"'] = kQuote;
    // BASE and HREF take the first two word classes.
    X->FClassCount = kBase;
    X->AddWord("base");
    X->AddWord("href");
    X->FClassCount = kFirstLabelClass;
    X->FTrigger[kBase] = true;
    for (std::size_t I = 0; I < Labels.Count(); ++I) {
        std::vector<std::string> Words;
        try {
            Words = LabelWords(std::string(Labels[I]));
        } catch (const EParserError&) {
            continue; // that label's own pass fails before it reads the document
        }
        for (std::size_t W = 0; W < Words.size(); ++W)
            if (!X->AddLabelWord(Words[W], W == 0))
                return nullptr;
    }

    // Places hold entry numbers in 32 bits. The test of the token count further down does the same
    // for token numbers.
    if (Lines.Count() >= std::numeric_limits<std::uint32_t>::max())
        return nullptr;
    X->Layout();
    std::int32_t Line = 0;
    const auto Error = X->FindError(Line);
    if (Error)
        X->FErrorMessage = "Line too long on line " + std::to_string(Line);
    // Tokens stop at the failing fill if there is one, otherwise at the NUL byte or the end. This
    // must be set before Tokenize, which reads it in every piece. A piece size of zero is raised
    // to 1 because Tokenize divides by it.
    X->FLimit = Error ? *Error : X->FNulAt;
    X->Tokenize(Error.has_value(), Threads, std::max<std::size_t>(PieceBytes, 1));
    if (X->FUnindexable || X->FTokens.size() >= std::numeric_limits<std::uint32_t>::max())
        return nullptr;
    return X;
}

// The tokens of the entries [First, Last), read from the given state on.
void TLinkIndex::TokenizeRange(std::size_t First, std::size_t Last, bool Seeking, TChunk& C) const
{
    const std::uint64_t Limit = FLimit;
    C.StartSeeking = Seeking;
    if (First < Last) {
        const std::uint64_t Bytes = (Last < FLines.Count() ? FLineStart[Last] : FLength) - FLineStart[First];
        C.Tokens.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(Bytes, Limit) / 4 + 16));
    }
    bool TextToken = false; // the text since the last tag has its token already
    bool AfterEquals = false;
    bool AfterQuotedEquals = false; // the last token is a double quote right after "="
    const char* QuoteEnd = nullptr;
    for (std::size_t K = First; K < Last; ++K) {
        const std::uint64_t Start = FLineStart[K];
        if (Start >= Limit)
            break;
        const std::string_view Line = FLines[K];
        const char* D = Line.data();
        // The list's NUL after every entry ends the scan of a word and of blanks.
        const char* Stop = D + std::min<std::uint64_t>(Line.size(), Limit - Start);
        AfterQuotedEquals = false; // a value word must stand on the quote's line
        // A value's byte offset and length are stored in 16 bits. An entry whose readable part is
        // longer than 65535 bytes therefore rules out the whole index.
        if (Stop - D > UINT16_MAX) {
            C.Unindexable = true;
            return;
        }
        const char* P = D;
        while (P < Stop) {
            if (Seeking) {
                // Text is skipped up to the next "<"; a pass that reads it reads the document.
                const char* Less = FindLess(P, Stop);
                const char* End = Less ? Less : Stop;
                // One token stands for the whole text up to the next "<", even across several
                // entries, and blanks alone produce none. Its place is that of the first byte that
                // is not blank, where TSource starts reading when a pass needs the text.
                if (!TextToken) {
                    while (P < End && IsSpace(*P))
                        ++P;
                    if (P < End) {
                        C.TextAt.push_back(static_cast<std::uint32_t>(C.Tokens.size()));
                        C.TextPlace.push_back(
                            {static_cast<std::uint32_t>(K), static_cast<std::uint32_t>(P - D)});
                        C.Tokens.push_back(kText | kSeekingTag);
                        TextToken = true;
                    }
                }
                if (!Less)
                    break;
                C.HasLess = true;
                // This token carries both bits: the search for a tag ends on it and the tag loop
                // begins on it.
                C.Tokens.push_back(kLess | kSeekingTag | kInTag);
                AfterEquals = AfterQuotedEquals = false;
                Seeking = false;
                TextToken = false;
                P = Less + 1;
                continue;
            }
            while (IsSpace(*P))
                ++P;
            // Blanks may run past Stop when the limit lies inside the entry, so the position is
            // tested again. A word cannot cross the limit: the byte there is a NUL or follows a
            // line feed, unless the limit is the very start of the text.
            if (P >= Stop)
                break;
            const char* T = P;
            std::uint8_t Class;
            if (IsWordChar(*P)) {
                do
                    ++P;
                while (IsWordChar(*P));
                Class = WordClass(T, static_cast<std::size_t>(P - T));
            } else {
                Class = FCharClass[static_cast<unsigned char>(*P)];
                ++P;
            }
            const std::size_t J = C.Tokens.size();
            std::uint8_t Flags = kInTag;
            // The ">" gets neither bit, since it is no longer inside the tag and the search for
            // the next one starts after it. It is not listed as hot even if a label begins with
            // it.
            if (Class == kGreater) {
                Flags = 0;
                Seeking = true;
            } else if (FTrigger[Class])
                C.Hot[Class].push_back(static_cast<std::uint32_t>(J));
            const auto Length = static_cast<std::uint16_t>(P - T);
            // The first token is kept because an "=" at the end of the chunk before may need it as
            // its value. It gets here only when the chunk starts inside a tag; otherwise the first
            // token is a text or a "<", added above.
            if (AfterEquals | (J == 0)) {
                const TValue Here {static_cast<std::uint32_t>(K), static_cast<std::uint16_t>(T - D),
                    Class == kQuote ? std::uint16_t {0} : Length};
                if (J == 0)
                    C.First = Here;
                if (AfterEquals) {
                    C.EqualsAt.push_back(static_cast<std::uint32_t>(J - 1));
                    C.Values.push_back(Here);
                }
            } else if (AfterQuotedEquals && T == QuoteEnd && IsWordChar(*T) && P < Stop && *P == '"')
                C.Values.back().Length = Length; // "word": the value is the word
            AfterQuotedEquals = AfterEquals && Class == kQuote;
            QuoteEnd = P;
            AfterEquals = Class == kEquals;
            C.Tokens.push_back(static_cast<std::uint8_t>(Class | Flags));
        }
    }
    C.EndSeeking = Seeking;
    C.LastIsEquals = AfterEquals;
}

// Whether the entries [First, Last) hold a ">" before the end of the tokens.
bool TLinkIndex::HasGreater(std::size_t First, std::size_t Last) const
{
    for (std::size_t K = First; K < Last && FLineStart[K] < FLimit; ++K) {
        const std::string_view Line = FLines[K];
        const auto N = static_cast<std::size_t>(std::min<std::uint64_t>(Line.size(), FLimit - FLineStart[K]));
        if (std::memchr(Line.data(), '>', N))
            return true;
    }
    return false;
}

// Appends a chunk's tokens after those already held.
void TLinkIndex::Append(TChunk& C)
{
    // The token count must be taken before the insertion below, as it is the shift for all token
    // numbers of the chunk. With 100 tokens held and one skipped, number 5 of the chunk becomes
    // 104.
    const auto Base = static_cast<std::uint32_t>(FTokens.size());
    std::size_t Skip = 0;
    // A text that runs on from the chunk before has its token there already.
    if (C.StartSeeking && !C.Tokens.empty() && (C.Tokens[0] & kClassMask) == kText && !FTokens.empty()
        && (FTokens.back() & kClassMask) == kText)
        Skip = 1;
    // The "=" that ended the earlier tokens finds its value in the chunk's first token. The pair
    // goes in before the chunk's own, which keeps FEqualsAt sorted and FValues in step with it. A
    // quote has length 0 here, so its text is read from the document later.
    if (FLastIsEquals && C.Tokens.size() > Skip && !C.StartSeeking) {
        FEqualsAt.push_back(Base - 1);
        FValues.push_back(C.First);
    }
    auto Shifted
        = [&](const std::vector<std::uint32_t>& From, std::vector<std::uint32_t>& To, std::uint32_t Drop) {
              for (std::uint32_t I : From)
                  if (I >= Drop)
                      To.push_back(Base + I - static_cast<std::uint32_t>(Skip));
          };
    const auto Drop = static_cast<std::uint32_t>(Skip);
    FTokens.insert(FTokens.end(), C.Tokens.begin() + static_cast<std::ptrdiff_t>(Skip), C.Tokens.end());
    for (std::size_t K = 0; K < kClassCount; ++K)
        Shifted(C.Hot[K], FHot[K], Drop);
    Shifted(C.EqualsAt, FEqualsAt, Drop);
    FValues.insert(FValues.end(), C.Values.begin(), C.Values.end());
    Shifted(C.TextAt, FTextAt, Drop);
    // The place of the skipped text is left out just as its token number is, so that FTextAt and
    // FTextPlace still match entry for entry.
    FTextPlace.insert(
        FTextPlace.end(), C.TextPlace.begin() + static_cast<std::ptrdiff_t>(Skip), C.TextPlace.end());
    // A chunk that adds no tokens leaves the flag alone, so an "=" can still meet its value in a
    // later chunk.
    if (C.Tokens.size() > Skip)
        FLastIsEquals = C.LastIsEquals;
    FUnindexable = FUnindexable || C.Unindexable;
}

void TLinkIndex::Tokenize(bool Failed, unsigned Threads, std::size_t PieceBytes)
{
    // Large documents are read in pieces on several threads. A piece is read as if it
    // began between tags; one that turns out to begin inside a tag is read again.
    std::size_t Pieces = 1;
    // With 2 threads, a limit of 10 MiB and pieces of 1 MiB, the smaller of 8 and 10 gives 8
    // pieces. Having more pieces than threads evens out the work.
    if (Threads > 1 && FLimit >= 4 * std::uint64_t {PieceBytes})
        Pieces = static_cast<std::size_t>(
            std::min<std::uint64_t>(std::uint64_t {Threads} * 4, FLimit / PieceBytes));
    std::vector<std::size_t> Bounds {0};
    for (std::size_t P = 1; P < Pieces; ++P) {
        const auto At = std::upper_bound(FLineStart.begin(), FLineStart.end(), FLimit / Pieces * P);
        const auto K = static_cast<std::size_t>(At - FLineStart.begin());
        // Pieces begin at whole entries. One long entry may span several cut points, which then
        // give the same entry; the test drops the repeats, so there can be fewer chunks than
        // planned.
        if (K > Bounds.back() && K < FLines.Count())
            Bounds.push_back(K);
    }
    Bounds.push_back(FLines.Count());
    std::vector<TChunk> Chunks(Bounds.size() - 1);
    auto Run = [&](const std::vector<std::size_t>& Which, const std::vector<bool>& Seeking) {
        RunParallel(Which.size(), Threads, [&](std::size_t I) {
            const std::size_t C = Which[I];
            // Each call writes only its own chunk. The chunk is reset first because a second run
            // must not add to the tokens of the first.
            Chunks[C] = TChunk();
            TokenizeRange(Bounds[C], Bounds[C + 1], Seeking[C], Chunks[C]);
        });
    };
    std::vector<std::size_t> All(Chunks.size());
    for (std::size_t I = 0; I < All.size(); ++I)
        All[I] = I;
    std::vector<bool> Seeking(Chunks.size(), true);
    Run(All, Seeking);
    // Where each piece really begins: the state after the piece before it.
    std::vector<std::size_t> Again;
    bool State = true;
    for (std::size_t I = 0; I < Chunks.size(); ++I) {
        Seeking[I] = State;
        if (!State)
            Again.push_back(I);
        // After the first "<" the reading is inside a tag whichever state it began in, so the end
        // state of the first run holds even for a wrong guess. Without a "<", a piece that begins
        // in a tag leaves it only if it holds a ">". One more run of the wrong pieces is therefore
        // enough.
        if (Chunks[I].HasLess)
            State = Chunks[I].EndSeeking;
        else if (!State)
            State = HasGreater(Bounds[I], Bounds[I + 1]);
    }
    if (!Again.empty())
        Run(Again, Seeking);

    if (Chunks.size() == 1) {
        TChunk& C = Chunks[0];
        FTokens = std::move(C.Tokens);
        FHot = std::move(C.Hot);
        FEqualsAt = std::move(C.EqualsAt);
        FValues = std::move(C.Values);
        FTextAt = std::move(C.TextAt);
        FTextPlace = std::move(C.TextPlace);
        FUnindexable = C.Unindexable;
    } else {
        // Room for everything at once, so that the pieces are copied once and freed as they go.
        std::size_t Tokens = 1, Equals = 1, Texts = 0;
        std::array<std::size_t, kClassCount> Hot {};
        for (const TChunk& C : Chunks) {
            Tokens += C.Tokens.size();
            Equals += C.EqualsAt.size();
            Texts += C.TextAt.size();
            for (std::size_t K = 0; K < kClassCount; ++K)
                Hot[K] += C.Hot[K].size();
        }
        FTokens.reserve(Tokens);
        FEqualsAt.reserve(Equals);
        FValues.reserve(Equals);
        FTextAt.reserve(Texts);
        FTextPlace.reserve(Texts);
        for (std::size_t K = 0; K < kClassCount; ++K)
            FHot[K].reserve(Hot[K]);
        for (TChunk& C : Chunks) {
            Append(C);
            C = TChunk();
        }
    }
    // The closing token keeps FTokens from being empty and gives each pass a place to stop. It has
    // no kInTag bit, so a pass standing on it is not taken to be in the tag loop.
    FTokens.push_back(static_cast<std::uint8_t>((Failed ? kError : kEOF) | kSeekingTag));
}

bool TLinkIndex::Stale(const TStringList& Lines, const TStringList& Labels) const noexcept
{
    return &Lines != FLinesList || &Labels != FLabelsList || Lines.ChangeCount() != FLinesChange
        || Labels.ChangeCount() != FLabelsChange;
}

// ---- reading the document

bool TLinkIndex::SkipToToken(TPlace& P, std::uint64_t Limit) const
{
    // Moving to the next entry resets the byte to 0, and the line break between entries counts as
    // blank without being looked at.
    for (; P.Entry < FLines.Count(); ++P.Entry, P.Byte = 0) {
        const std::uint64_t Start = FLineStart[P.Entry];
        if (Start >= Limit)
            return false;
        const std::string_view S = FLines[P.Entry];
        const auto End = static_cast<std::size_t>(std::min<std::uint64_t>(S.size(), Limit - Start));
        while (P.Byte < End && IsSpace(S[P.Byte]))
            ++P.Byte;
        if (P.Byte < End)
            return true;
        // The limit lies inside this entry, so no later entry can hold a token.
        if (End < S.size())
            return false;
    }
    return false;
}

// A run of word characters is one token and any other character is a token by itself. P must stand
// on a token, as SkipToToken leaves it.
std::size_t TLinkIndex::TokenLength(TPlace P) const
{
    const char* T = FLines[P.Entry].data() + P.Byte;
    if (!IsWordChar(*T))
        return 1;
    const char* Q = T;
    do
        ++Q;
    while (IsWordChar(*Q));
    return static_cast<std::size_t>(Q - T);
}

std::uint8_t TLinkIndex::ClassAt(TPlace P, std::size_t Len) const
{
    const char* T = FLines[P.Entry].data() + P.Byte;
    return IsWordChar(*T) ? WordClass(T, Len) : FCharClass[static_cast<unsigned char>(*T)];
}

// The texts of the tokens from P up to the next double quote or ">" or the end of
// the text, joined without the blanks between them.
std::string TLinkIndex::QuotedText(TPlace P) const
{
    std::string R;
    // This must stop at the same tokens as the loop in ReadValue, or the text and the scanner's
    // position would drift apart. A value of "a b" comes back as "ab", and a quote that closes at
    // once gives an empty string.
    while (SkipToToken(P, FLimit)) {
        const char C = FLines[P.Entry][P.Byte];
        if (C == '"' || C == '>')
            break;
        const std::size_t Len = TokenLength(P);
        R.append(FLines[P.Entry].data() + P.Byte, Len);
        P.Byte += static_cast<std::uint32_t>(Len);
    }
    return R;
}

namespace {

// The position of Index in the sorted Keys, searched onwards from Hint: a pass asks
// for ever later tokens.
std::size_t Seek(const std::vector<std::uint32_t>& Keys, std::size_t Index, std::size_t& Hint)
{
    // The hint is used only if its key is not past Index; otherwise the search starts over at 0.
    // From 0 the steps double, trying positions 1, 3, 7 and 15, so a nearby key is found in a few
    // steps.
    std::size_t Lo = Hint < Keys.size() && Keys[Hint] <= Index ? Hint : 0;
    std::size_t Step = 1;
    std::size_t Hi = Lo + Step;
    while (Hi < Keys.size() && Keys[Hi] < Index) {
        Lo = Hi;
        Step *= 2;
        Hi = Lo + Step;
    }
    // The key at Hi may be the one wanted, so it is included in the range. The result is the first
    // key not below Index; callers use it as a position in a parallel array and so must ask for a
    // token that is in Keys.
    Hi = std::min(Hi + 1, Keys.size());
    Hint = static_cast<std::size_t>(std::lower_bound(Keys.begin() + static_cast<std::ptrdiff_t>(Lo),
                                        Keys.begin() + static_cast<std::ptrdiff_t>(Hi), Index)
        - Keys.begin());
    return Hint;
}

} // namespace

// ---- passes

// Reads the index as the scanner reads the document. Inside a text token it reads
// the text's own tokens, up to the "<" of the next tag.
class TLinkIndex::TSource {
public:
    TSource(const TLinkIndex& X, const std::vector<std::uint8_t>& Words)
        : FX(X)
        , FWords(Words)
        , FLast(X.FTokens.size() - 1)
    {
        // The first token may be the error, in which case the constructor throws before the pass
        // has looked at anything.
        Arrive();
    }

    std::size_t Pos() const noexcept { return FPos; }
    // Does not call Arrive, so the target must be a token inside a tag, as the entries of FHot
    // are. On a text token the place in the document would not be set.
    void Jump(std::size_t Pos) noexcept
    {
        FPos = Pos;
        FInText = false;
    }
    bool InTag() const noexcept { return !FInText && (FX.FTokens[FPos] & kInTag); }
    bool SeekingTag() const noexcept { return FInText || (FX.FTokens[FPos] & kSeekingTag); }

    void Next()
    {
        if (FInText && NextInText())
            return;
        FInText = false;
        // On the last token Next stays where it is, so calling it again at the end does no harm.
        if (FPos < FLast) {
            ++FPos;
            Arrive();
        }
    }
    bool AtEnd() const noexcept { return Class() == kEOF; }
    // Only useful for a character that has a class of its own. One without has kOther in the table
    // and would match every unclassed token.
    bool Is(char C) const noexcept { return Class() == FX.FCharClass[static_cast<unsigned char>(C)]; }
    bool IsBase() const noexcept { return Class() == kBase; }
    bool IsHref() const noexcept { return Class() == kHref; }
    bool IsWord(std::size_t K) const noexcept { return Class() == FWords[K]; }

    // Must be called while standing on an "=". An unquoted value leaves the pass on the value's
    // token, a quoted one on the closing quote, a ">" or the end. The view points into the
    // snapshot or into FValue; ValueLasts tells which, since the next joined value overwrites
    // FValue.
    std::string_view ReadValue()
    {
        const std::size_t Equals = FPos;
        const bool EqualsInText = FInText;
        FValueLasts = true;
        Next();
        // An "=" that is the very last token has no entry in FEqualsAt, so this return has to come
        // before the search in it.
        if (AtEnd())
            return std::string_view();
        const bool Quoted = Class() == kQuote;
        TPlace Place;
        std::size_t Length;
        if (FInText) {
            Place = FPlace;
            Length = Quoted ? 0 : FTokenLength;
        } else if (!EqualsInText) {
            const TValue& V = FX.FValues[Seek(FX.FEqualsAt, Equals, FEqualsHint)];
            Place = {V.Entry, V.Byte};
            Length = V.Length;
        } else
            return std::string_view("<"); // the tag after a text starts with its "<"
        const std::string_view Line = FX.FLines[Place.Entry];
        if (!Quoted)
            return Line.substr(Place.Byte, Length);
        // The tokens are passed over even when the length is known, because the pass must go on
        // from the end of the value.
        for (;;) {
            Next();
            const std::uint8_t C = Class();
            if (C == kQuote || C == kGreater || C == kEOF)
                break;
        }
        if (Length > 0)
            return Line.substr(Place.Byte + 1, Length);
        ++Place.Byte;
        FValue = FX.QuotedText(Place);
        FValueLasts = false;
        return FValue;
    }
    bool ValueLasts() const noexcept { return FValueLasts; }

    void Finish() const
    {
        if ((FX.FTokens[FLast] & kClassMask) == kError)
            Fail();
    }

private:
    std::uint8_t Class() const noexcept { return FInText ? FTextClass : FX.FTokens[FPos] & kClassMask; }

    void Arrive()
    {
        const std::uint8_t C = FX.FTokens[FPos] & kClassMask;
        if (C == kError)
            Fail();
        if (C == kText) {
            FPlace = FX.FTextPlace[Seek(FX.FTextAt, FPos, FTextHint)];
            // With length 0, NextInText looks at the text's first token instead of stepping over
            // it.
            FTokenLength = 0;
            FInText = NextInText();
        }
    }

    // The next token of the text, unless the text ends before it.
    bool NextInText()
    {
        // Steps over the current token and looks for the next. A "<" ends the text because it has
        // a token of its own in the index.
        FPlace.Byte += static_cast<std::uint32_t>(FTokenLength);
        if (!FX.SkipToToken(FPlace, FX.FLimit) || FX.FLines[FPlace.Entry][FPlace.Byte] == '<')
            return false;
        FTokenLength = FX.TokenLength(FPlace);
        FTextClass = FX.ClassAt(FPlace, FTokenLength);
        return true;
    }

    [[noreturn]] void Fail() const { throw EParserError(FX.FErrorMessage); }

    const TLinkIndex& FX;
    const std::vector<std::uint8_t>& FWords;
    std::size_t FPos = 0;
    std::size_t FLast;
    bool FInText = false;
    TPlace FPlace {0, 0};
    std::size_t FTokenLength = 0;
    std::uint8_t FTextClass = kOther;
    std::size_t FEqualsHint = 0;
    std::size_t FTextHint = 0;
    std::string FValue;
    bool FValueLasts = true;
};

void TLinkIndex::RunPass(const std::vector<std::uint8_t>& WordClasses, TPassReport& Report) const
{
    TSource S(*this, WordClasses);
    TPassLogic<TSource> Logic(S, WordClasses.size(), Report);

    // The tokens at which this pass can differ from one that matches nothing.
    static const std::vector<std::uint32_t> None;
    const std::vector<std::uint32_t>& A = FHot[kBase];
    // When the label itself begins with BASE, both lists would be the same, so the second is left
    // empty. Otherwise they have no token in common, as a token has one class, and merging them
    // gives rising positions.
    const std::vector<std::uint32_t>& B
        = WordClasses.empty() || WordClasses[0] == kBase ? None : FHot[WordClasses[0]];
    std::size_t IA = 0, IB = 0;
    while (IA < A.size() || IB < B.size()) {
        std::size_t H;
        if (IB == B.size() || (IA < A.size() && A[IA] < B[IB]))
            H = A[IA++];
        else
            H = B[IB++];
        if (H <= S.Pos())
            continue; // already read by the steps followed from an earlier token
        S.Jump(H); // the tag loop has just read this token
        for (;;) {
            Logic.Checks();
            // In the tag loop the token stood on has been read already, so going back to skipping
            // loses nothing; the test against Pos drops it if it is hot itself.
            if (S.InTag())
                break; // back where a pass matching nothing would stand
            S.Next();
            if (S.Is('>') || S.AtEnd()) {
                S.Next();
                // Follows the search for the next tag until it stands where a skipping pass would,
                // or on a "<" that was recorded inside a tag. Either way the outer loop can take
                // over again.
                while (!S.AtEnd() && !S.SeekingTag() && !S.Is('<'))
                    S.Next();
                // Only the plain end gets here, because arriving at the error token throws. Finish
                // has nothing left to report then.
                if (S.AtEnd())
                    return;
                break;
            }
        }
    }
    // Skipping may never have come to the last token, so a line-too-long error is raised here,
    // after all matches have been reported.
    S.Finish();
}

} // namespace lf::detail
