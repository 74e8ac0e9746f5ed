#include "LinkIndex.h"

#include "HTMLPars.h"
#include "ImportPass.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace lf::detail {

namespace {

constexpr std::size_t kFill = THTMLParser::BufferSize;

inline unsigned char Fold(char C) noexcept
{
    return static_cast<unsigned char>(AsciiLower(C));
}

inline std::size_t SlotHash(std::size_t Len, unsigned char First, unsigned char Last) noexcept
{
    return (Len * 131u + First * 31u + Last) & 255u;
}

inline bool IsSpace(char C) noexcept
{
    const unsigned char K = HTMLClassOf(C);
    return K == ccBlank || K == ccLineFeed;
}

} // namespace

// ---- classes

std::uint8_t TLinkIndex::AddWord(const std::string& Folded)
{
    std::size_t H = SlotHash(Folded.size(), static_cast<unsigned char>(Folded.front()),
                             static_cast<unsigned char>(Folded.back()));
    for (;; H = (H + 1) & 255u) {
        TSlot& S = FSlots[H];
        if (S.Word.empty()) {
            if (FClassCount >= kClassCount)
                return kOther; // the caller gives up on the index
            S.Word = Folded;
            S.Class = FClassCount++;
            if (Folded.size() < 64)
                FLengthMask |= std::uint64_t{1} << Folded.size();
            return S.Class;
        }
        if (S.Word == Folded)
            return S.Class;
    }
}

std::uint8_t TLinkIndex::WordClass(const char* P, std::size_t Len) const noexcept
{
    if (Len >= 64 || !((FLengthMask >> Len) & 1u))
        return kOther;
    for (std::size_t H = SlotHash(Len, Fold(P[0]), Fold(P[Len - 1]));; H = (H + 1) & 255u) {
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

bool TLinkIndex::AddLabelWord(const std::string& Word, bool First)
{
    std::uint8_t Class;
    if (HTMLClassOf(Word[0]) == ccWord) {
        Class = AddWord(LowerCase(Word));
        if (Class == kOther)
            return false;
    } else {
        std::uint8_t& C = FCharClass[static_cast<unsigned char>(Word[0])];
        if (C == kOther) {
            if (FClassCount >= kClassCount)
                return false;
            C = FClassCount++;
        }
        Class = C;
    }
    if (First)
        FTrigger[Class] = true;
    return true;
}

std::optional<std::uint8_t> TLinkIndex::ClassOfWord(const std::string& Word) const
{
    if (Word.empty())
        return std::nullopt;
    if (HTMLClassOf(Word[0]) != ccWord) {
        const std::uint8_t C = FCharClass[static_cast<unsigned char>(Word[0])];
        if (C == kOther)
            return std::nullopt;
        return C;
    }
    const std::uint8_t C = WordClass(Word.data(), Word.size());
    if (C == kOther)
        return std::nullopt;
    return C;
}

// ---- the text: every entry followed by CR LF

void TLinkIndex::Layout()
{
    FLineStart.resize(FLines.size());
    std::uint64_t Pos = 0;
    FNulAt = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t K = 0; K < FLines.size(); ++K) {
        FLineStart[K] = Pos;
        const std::string& S = FLines[K];
        if (FNulAt == std::numeric_limits<std::uint64_t>::max()) {
            if (const void* Z = std::memchr(S.data(), 0, S.size()))
                FNulAt = Pos + static_cast<std::uint64_t>(static_cast<const char*>(Z) - S.data());
        }
        Pos += S.size() + 2;
    }
    FLength = Pos;
    FNulAt = std::min(FNulAt, FLength);
}

// The last line feed at an offset in [From, To], or none.
std::optional<std::uint64_t> TLinkIndex::LastLineFeed(std::uint64_t From, std::uint64_t To) const
{
    const auto It = std::upper_bound(FLineStart.begin(), FLineStart.end(), To);
    const std::size_t K = static_cast<std::size_t>(It - FLineStart.begin()) - 1;
    const std::uint64_t Start = FLineStart[K];
    const std::string& S = FLines[K];
    std::optional<std::uint64_t> Hit;
    if (To >= Start + S.size() + 1)
        Hit = Start + S.size() + 1; // the entry's own line break
    else {
        const auto N = static_cast<std::size_t>(std::min<std::uint64_t>(To - Start + 1, S.size()));
        if (const void* P = N ? memrchr(S.data(), '\n', N) : nullptr)
            Hit = Start + static_cast<std::uint64_t>(static_cast<const char*>(P) - S.data());
    }
    if (!Hit && K > 0)
        Hit = Start - 1; // the line break of the entry before
    if (Hit && *Hit >= From)
        return Hit;
    return std::nullopt;
}

std::int32_t TLinkIndex::LineOf(std::uint64_t Offset) const
{
    std::uint64_t Line = 1;
    for (std::size_t K = 0; K < FLines.size() && FLineStart[K] < Offset; ++K) {
        const std::string& S = FLines[K];
        const std::uint64_t Before = Offset - FLineStart[K];
        Line += static_cast<std::uint64_t>(std::count(S.begin(), S.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(Before, S.size())), '\n'));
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
    auto Fails = [&](std::uint64_t S) {
        return FLength - S >= kFill && !LastLineFeed(S + 1, S + kFill - 2);
    };
    std::uint64_t S = 0;
    while (FLength - S >= kFill) {
        const auto LineFeed = LastLineFeed(S + 1, S + kFill - 2);
        if (!LineFeed) {
            Line = LineOf(S);
            return S;
        }
        const std::uint64_t End = *LineFeed + 1;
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

std::unique_ptr<TLinkIndex> TLinkIndex::Build(const TStringList& Lines, const TStringList& Labels)
{
    std::unique_ptr<TLinkIndex> X(new TLinkIndex(Lines));
    X->FLinesList = &Lines;
    X->FLabelsList = &Labels;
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
    X->FTrigger[kBase] = true;
    for (std::size_t I = 0; I < Labels.Count(); ++I) {
        std::vector<std::string> Words;
        try {
            Words = LabelWords(Labels[I]);
        } catch (const EParserError&) {
            continue; // that label's own pass fails before it reads the document
        }
        for (std::size_t W = 0; W < Words.size(); ++W)
            if (!X->AddLabelWord(Words[W], W == 0))
                return nullptr;
    }

    X->Layout();
    std::int32_t Line = 0;
    const auto Error = X->FindError(Line);
    if (Error)
        X->FErrorMessage = "Line too long on line " + std::to_string(Line);
    const std::uint64_t Limit = Error ? *Error : X->FNulAt;
    X->Tokenize(Limit, Error.has_value());
    if (X->FTokens.size() >= std::numeric_limits<std::uint32_t>::max())
        return nullptr;
    return X;
}

void TLinkIndex::Tokenize(std::uint64_t Limit, bool Failed)
{
    FTokens.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(Limit / 4 + 16, 1u << 30)));
    bool Seeking = true;
    bool AfterEquals = false;
    for (std::size_t K = 0; K < FLines.size(); ++K) {
        const std::uint64_t Start = FLineStart[K];
        if (Start >= Limit)
            break;
        const std::string& Line = FLines[K];
        const char* D = Line.data();
        // The string's own terminating NUL ends the scan of the entry.
        const char* Stop = D + std::min<std::uint64_t>(Line.size(), Limit - Start);
        const char* P = D;
        for (;;) {
            while (IsSpace(*P))
                ++P;
            if (P >= Stop)
                break;
            const char* T = P;
            std::uint8_t Class;
            if (HTMLClassOf(*P) == ccWord) {
                do
                    ++P;
                while (HTMLClassOf(*P) == ccWord);
                Class = WordClass(T, static_cast<std::size_t>(P - T));
            } else {
                Class = FCharClass[static_cast<unsigned char>(*P)];
                ++P;
            }
            const std::size_t J = FTokens.size();
            std::uint8_t Flags;
            if (Seeking) {
                Flags = kSeekingTag;
                if (Class == kLess) {
                    Flags |= kInTag;
                    Seeking = false;
                }
            } else if (Class == kGreater) {
                Flags = 0;
                Seeking = true;
            } else {
                Flags = kInTag;
                if (FTrigger[Class])
                    FHot[Class].push_back(static_cast<std::uint32_t>(J));
            }
            if (AfterEquals) {
                FEqualsAt.push_back(static_cast<std::uint32_t>(J - 1));
                FValueOffset.push_back(Start + static_cast<std::uint64_t>(T - D));
            }
            AfterEquals = Class == kEquals;
            FTokens.push_back(static_cast<std::uint8_t>(Class | Flags));
        }
    }
    FTokens.push_back(static_cast<std::uint8_t>((Failed ? kError : kEOF) | kSeekingTag));
}

bool TLinkIndex::Stale(const TStringList& Lines, const TStringList& Labels) const noexcept
{
    return &Lines != FLinesList || &Labels != FLabelsList || Lines.ChangeCount() != FLinesChange ||
           Labels.ChangeCount() != FLabelsChange;
}

// ---- reading text back

std::uint64_t TLinkIndex::ValueOffset(std::size_t EqualsIndex) const
{
    const auto It = std::lower_bound(FEqualsAt.begin(), FEqualsAt.end(), EqualsIndex);
    return FValueOffset[static_cast<std::size_t>(It - FEqualsAt.begin())];
}

// The texts of Count tokens from Offset on, joined without the blanks between them.
std::string TLinkIndex::TokenTexts(std::uint64_t Offset, std::size_t Count) const
{
    std::string R;
    std::size_t K = static_cast<std::size_t>(std::upper_bound(FLineStart.begin(), FLineStart.end(), Offset) -
                                             FLineStart.begin()) - 1;
    std::size_t Pos = static_cast<std::size_t>(Offset - FLineStart[K]);
    while (Count > 0) {
        const std::string& S = FLines[K];
        if (Pos >= S.size()) { // the line break after the entry
            ++K;
            Pos = 0;
            continue;
        }
        const char* D = S.data();
        const char* P = D + Pos;
        while (IsSpace(*P))
            ++P;
        if (P == D + S.size()) {
            Pos = S.size();
            continue;
        }
        const char* T = P;
        if (HTMLClassOf(*P) == ccWord)
            do
                ++P;
            while (HTMLClassOf(*P) == ccWord);
        else
            ++P;
        R.append(T, P);
        Pos = static_cast<std::size_t>(P - D);
        --Count;
    }
    return R;
}

// ---- passes

class TLinkIndex::TSource {
public:
    TSource(const TLinkIndex& X, const std::vector<std::uint8_t>& Words) : FX(X), FWords(Words)
    {
        FLast = X.FTokens.size() - 1;
        if (Class() == kError)
            Fail();
    }

    std::uint8_t Class() const noexcept { return FX.FTokens[FPos] & kClassMask; }
    std::size_t Pos() const noexcept { return FPos; }
    void Jump(std::size_t Pos) noexcept { FPos = Pos; }
    bool InTag() const noexcept { return FX.FTokens[FPos] & kInTag; }
    bool SeekingTag() const noexcept { return FX.FTokens[FPos] & kSeekingTag; }

    void Next()
    {
        if (FPos < FLast) {
            ++FPos;
            if (Class() == kError)
                Fail();
        }
    }
    bool AtEnd() const noexcept { return Class() == kEOF; }
    bool Is(char C) const noexcept { return Class() == FX.FCharClass[static_cast<unsigned char>(C)]; }
    bool IsBase() const noexcept { return Class() == kBase; }
    bool IsHref() const noexcept { return Class() == kHref; }
    bool IsWord(std::size_t K) const noexcept { return Class() == FWords[K]; }

    std::string ReadValue()
    {
        const std::size_t Equals = FPos;
        Next();
        if (AtEnd())
            return std::string();
        const std::uint64_t Offset = FX.ValueOffset(Equals);
        if (Class() != kQuote)
            return FX.TokenTexts(Offset, 1);
        const std::size_t Open = FPos;
        for (;;) {
            Next();
            const std::uint8_t C = Class();
            if (C == kQuote || C == kGreater || C == kEOF)
                break;
        }
        return FX.TokenTexts(Offset + 1, FPos - Open - 1);
    }

    void Finish() const
    {
        if ((FX.FTokens[FLast] & kClassMask) == kError)
            Fail();
    }

private:
    [[noreturn]] void Fail() const { throw EParserError(FX.FErrorMessage); }

    const TLinkIndex& FX;
    const std::vector<std::uint8_t>& FWords;
    std::size_t FPos = 0;
    std::size_t FLast = 0;
};

void TLinkIndex::RunPass(const std::vector<std::uint8_t>& WordClasses, TPassReport& Report) const
{
    TSource S(*this, WordClasses);
    TPassLogic<TSource> Logic(S, WordClasses.size(), Report);

    // The tokens at which this pass can differ from one that matches nothing.
    static const std::vector<std::uint32_t> None;
    const std::vector<std::uint32_t>& A = FHot[kBase];
    const std::vector<std::uint32_t>& B =
        WordClasses.empty() || WordClasses[0] == kBase ? None : FHot[WordClasses[0]];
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
            if (S.InTag())
                break; // back where a pass matching nothing would stand
            S.Next();
            if (S.Is('>') || S.AtEnd()) {
                S.Next();
                while (!S.AtEnd() && !S.SeekingTag() && !S.Is('<'))
                    S.Next();
                if (S.AtEnd())
                    return;
                break;
            }
        }
    }
    S.Finish();
}

} // namespace lf::detail
