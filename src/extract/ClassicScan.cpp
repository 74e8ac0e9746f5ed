#include "ClassicScan.h"

#include "HTMLPars.h"
#include "ImportPass.h"
#include "platform/Threads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include <limits>
#include <memory>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lf::detail {

namespace {

constexpr std::size_t kFill = THTMLParser::BufferSize;
constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

enum : std::uint8_t {
    kEOF = 0,
    kOther = 1,
    kLess = 2,
    kGreater = 3,
    kEquals = 4,
    kQuote = 5,
    kBase = 6,
    kHref = 7,
    kFirstWord = 8,
};

inline bool IsWordChar(char C) noexcept
{
    return HTMLClassOf(C) == ccWord;
}

// The end of the word that starts at P, before End.
inline const char* WordEnd(const char* P, const char* End) noexcept
{
#if defined(__SSE2__)
    // Word characters are the ranges 45 to 58, 63 to 90, 95 and 97 to 122.
    const __m128i Lo1 = _mm_set1_epi8(45), Span1 = _mm_set1_epi8(13);
    const __m128i Lo2 = _mm_set1_epi8(63), Span2 = _mm_set1_epi8(27);
    const __m128i Lo3 = _mm_set1_epi8(97), Span3 = _mm_set1_epi8(25);
    const __m128i Under = _mm_set1_epi8(95);
    auto In = [](__m128i V, __m128i Lo, __m128i Span) {
        const __m128i D = _mm_sub_epi8(V, Lo);
        return _mm_cmpeq_epi8(_mm_min_epu8(D, Span), D);
    };
    while (End - P >= 16) {
        const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        const __m128i W = _mm_or_si128(_mm_or_si128(In(V, Lo1, Span1), In(V, Lo2, Span2)),
            _mm_or_si128(In(V, Lo3, Span3), _mm_cmpeq_epi8(V, Under)));
        const unsigned Not = ~static_cast<unsigned>(_mm_movemask_epi8(W)) & 0xFFFFu;
        if (Not != 0)
            return P + __builtin_ctz(Not);
        P += 16;
    }
#endif
    while (P < End && IsWordChar(*P))
        ++P;
    return P;
}

// The first "<" in [P, End), or null. The text between tags is mostly short: the first
// bytes are looked through here, where a call would cost more than the looking.
inline const char* NextLess(const char* P, const char* End) noexcept
{
#if defined(__SSE2__)
    const __m128i Less = _mm_set1_epi8('<');
    for (int K = 0; K < 4 && End - P >= 16; ++K, P += 16) {
        const unsigned M = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P)), Less)));
        if (M != 0)
            return P + __builtin_ctz(M);
    }
#endif
    return P < End ? static_cast<const char*>(std::memchr(P, '<', static_cast<std::size_t>(End - P)))
                   : nullptr;
}

// The first byte after P that is not a blank (0 to 32), or End. Runs of blanks between
// tokens are one byte or the indentation of a line.
inline const char* SkipBlanks(const char* P, const char* End) noexcept
{
    if (P<End&& static_cast<unsigned char>(*P)> 32)
        return P;
#if defined(__SSE2__)
    const __m128i Blank = _mm_set1_epi8(32);
    while (End - P >= 16) {
        const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        const unsigned Not
            = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(V, Blank), V))) & 0xFFFFu;
        if (Not != 0)
            return P + __builtin_ctz(Not);
        P += 16;
    }
#endif
    while (P < End && static_cast<unsigned char>(*P) <= 32)
        ++P;
    return P;
}

// ---- the classes of the tokens that the passes tell apart

class TClasses {
public:
    TClasses()
    {
        FChar.fill(kOther);
        FChar['<'] = kLess;
        FChar['>'] = kGreater;
        FChar['='] = kEquals;
        FChar['"'] = kQuote;
        AddWord("base", kBase);
        AddWord("href", kHref);
    }

    // The class of a label word; false when there is no room for another.
    bool Add(const std::string& Word, std::uint8_t& Class)
    {
        if (!IsWordChar(Word[0])) {
            std::uint8_t& C = FChar[static_cast<unsigned char>(Word[0])];
            if (C == kOther) {
                if (FCount == 255)
                    return false;
                C = FCount++;
            }
            Class = C;
            return true;
        }
        const std::string Folded = LowerCase(Word);
        if (const std::uint8_t C = Lookup(Folded.data(), Folded.size()); C != kOther) {
            Class = C;
            return true;
        }
        if (FCount == 255)
            return false;
        Class = FCount++;
        AddWord(Folded, Class);
        return true;
    }

    std::uint8_t Char(char C) const noexcept { return FChar[static_cast<unsigned char>(C)]; }

    // The class of the word [P, P + Len), kOther for a word no label names. With
    // Readable, 16 bytes from P may be read.
    std::uint8_t Lookup(const char* P, std::size_t Len, bool Readable = false) const noexcept
    {
        const auto First = static_cast<unsigned char>(P[0] | 0x20);
        if (!((FFirst[First >> 6] >> (First & 63)) & 1u))
            return kOther;
        const std::size_t LenBit = Len < 63 ? Len : 63;
        if (!((FLengths >> LenBit) & 1u))
            return kOther;
        if (Len > 16) {
            for (const auto& [Word, Class] : FLong)
                if (Word.size() == Len && SameFolded(Word.data(), P, Len))
                    return Class;
            return kOther;
        }
        const TKey K = Readable ? KeyOfReadable(P, Len) : KeyOf(P, Len);
        for (std::size_t H = Hash(K);; H = (H + 1) & (kSlots - 1)) {
            const TSlot& S = FSlots[H];
            if (S.Class == 0)
                return kOther;
            if (S.Key.Lo == K.Lo && S.Key.Hi == K.Hi && S.Key.Len == K.Len)
                return S.Class;
        }
    }

private:
    // Bit 5 set on every byte folds the ASCII letters and keeps the other word
    // characters apart.
    struct TKey {
        std::uint64_t Lo = 0;
        std::uint64_t Hi = 0;
        std::uint64_t Len = 0;
    };
    struct TSlot {
        TKey Key;
        std::uint8_t Class = 0; // 0: empty
    };
    static constexpr std::size_t kSlots = 256; // small enough to stay in the first-level cache

    static bool SameFolded(const char* Folded, const char* P, std::size_t Len) noexcept
    {
        for (std::size_t I = 0; I < Len; ++I)
            if (static_cast<unsigned char>(Folded[I]) != static_cast<unsigned char>(AsciiLower(P[I])))
                return false;
        return true;
    }
    static TKey KeyOf(const char* P, std::size_t Len) noexcept
    {
        TKey K;
        K.Len = Len;
        constexpr std::uint64_t Bit5 = 0x2020202020202020u;
        if (Len >= 8) {
            std::memcpy(&K.Lo, P, 8);
            std::memcpy(&K.Hi, P + 8, Len - 8);
            K.Lo |= Bit5;
            if (Len > 8)
                K.Hi |= Bit5 >> (8 * (16 - Len));
        } else {
            std::memcpy(&K.Lo, P, Len);
            if (Len)
                K.Lo |= Bit5 >> (8 * (8 - Len));
        }
        return K;
    }
    static TKey KeyOfReadable(const char* P, std::size_t Len) noexcept
    {
        TKey K;
        K.Len = Len;
        std::memcpy(&K.Lo, P, 8);
        std::memcpy(&K.Hi, P + 8, 8);
        constexpr std::uint64_t Bit5 = 0x2020202020202020u;
        const std::uint64_t All = ~std::uint64_t {0};
        const std::uint64_t LoMask = Len >= 8 ? All : (std::uint64_t {1} << (8 * Len)) - 1;
        const std::uint64_t HiMask = Len >= 16 ? All
            : Len <= 8                         ? 0
                                               : (std::uint64_t {1} << (8 * (Len - 8))) - 1;
        K.Lo = (K.Lo | Bit5) & LoMask;
        K.Hi = (K.Hi | Bit5) & HiMask;
        return K;
    }
    static std::size_t Hash(const TKey& K) noexcept
    {
        return static_cast<std::size_t>(
            (K.Lo * 0x9E3779B97F4A7C15u ^ K.Hi * 0xC2B2AE3D27D4EB4Fu ^ K.Len * 0x165667B19E3779F9u) >> 56);
    }
    void AddWord(const std::string& Folded, std::uint8_t Class)
    {
        const auto First = static_cast<unsigned char>(Folded[0] | 0x20);
        FFirst[First >> 6] |= std::uint64_t {1} << (First & 63);
        FLengths |= std::uint64_t {1} << (Folded.size() < 63 ? Folded.size() : 63);
        if (Folded.size() > 16) {
            FLong.emplace_back(Folded, Class);
            return;
        }
        const TKey K = KeyOf(Folded.data(), Folded.size());
        std::size_t H = Hash(K);
        while (FSlots[H].Class != 0)
            H = (H + 1) & (kSlots - 1);
        FSlots[H] = {K, Class};
    }

    std::array<std::uint8_t, 256> FChar {};
    std::array<TSlot, kSlots> FSlots {};
    std::vector<std::pair<std::string, std::uint8_t>> FLong;
    std::array<std::uint64_t, 4> FFirst {};
    std::uint64_t FLengths = 0;
    std::uint8_t FCount = kFirstWord;
};

struct TLabel {
    std::vector<std::uint8_t> W; // the classes of the label's words
    std::string First; // the first word
};

// ---- one pass as a machine fed a token at a time

enum TState : std::uint8_t {
    sSeek, // looking for the next "<"
    sTag, // the tag loop reads this token
    sBase1, // after BASE
    sBase2, // after BASE HREF
    sOne, // after the word of a one-word label
    sAttr, // the attribute loop reads this token
    sAfter, // after attribute word Word
    sValue, // the token after "="
    sQuoted, // inside a value in double quotes
};

enum TContext : std::uint8_t { cBase, cOne, cAttr };

struct TMachine {
    TState State = sSeek;
    TContext Context = cBase;
    std::uint8_t Word = 0;
    bool Split = false; // the quoted value so far is in Acc
    std::uint64_t At = 0; // where the value is read: the token after "="
    std::uint64_t QStart = kNone; // the quoted value so far as it stands in the text
    std::uint64_t QEnd = 0;
    std::uint64_t Base = kNone; // where the BASE HREF in force was read; kNone: the one before the piece
    std::string Acc;
};

// What a piece finds for one label; bases and values both in the order read.
// Offsets in 32 bits, as the texts scanned are shorter than 4 GiB.
constexpr std::uint32_t kNoBase = std::numeric_limits<std::uint32_t>::max();
struct TPieceValue {
    std::uint32_t Off;
    std::uint32_t At;
    std::uint32_t Base; // where the BASE HREF in force was read; kNoBase: the one before the piece
    std::uint32_t Len;
    std::uint8_t Word;
    bool InSide;
};
inline std::uint32_t BaseOf(std::uint64_t MachineBase) noexcept
{
    return MachineBase == kNone ? kNoBase : static_cast<std::uint32_t>(MachineBase);
}
// The pieces' values in small blocks, taken on all threads from one mapping on huge
// pages: blocks of the threads' heaps take fresh pages one by one and cost more to give
// back than to fill. The mapping is handed on when the values are copied, its pages
// touched already.
constexpr std::size_t kBlockShift = 8;
constexpr std::size_t kBlock = std::size_t {1} << kBlockShift;
class TValueBlocks {
public:
    // Room for about Values values; blocks past that come from the heap.
    explicit TValueBlocks(std::size_t Values)
        : FCount(Values / kBlock)
    {
        if (FCount == 0)
            return;
        try {
            FMap = TPageBlock::Claim(FCount * kBlock * sizeof(TPieceValue));
            AdviseHugePages(FMap.Data(), FMap.Size());
        } catch (const std::bad_alloc&) {
            FCount = 0;
        }
    }
    TPieceValue* Take()
    {
        const std::size_t I = FNext.fetch_add(1, std::memory_order_relaxed);
        if (I < FCount)
            return reinterpret_cast<TPieceValue*>(FMap.Data()) + I * kBlock;
        const std::lock_guard<std::mutex> Guard(FLock);
        FHeap.emplace_back(new TPieceValue[kBlock]);
        return FHeap.back().get();
    }
    // The mapping, once no block of it is in use.
    TPageBlock Release() noexcept { return std::move(FMap); }

private:
    std::size_t FCount;
    TPageBlock FMap;
    std::atomic<std::size_t> FNext {0};
    std::mutex FLock;
    std::vector<std::unique_ptr<TPieceValue[]>> FHeap;
};
class TPieceValues {
public:
    explicit TPieceValues(TValueBlocks* Blocks = nullptr) noexcept
        : FFrom(Blocks)
    {
    }
    void push_back(const TPieceValue& V)
    {
        if ((FSize & (kBlock - 1)) == 0 && FSize >> kBlockShift == FBlocks.size())
            FBlocks.push_back(FFrom->Take());
        (*this)[FSize++] = V;
    }
    std::size_t size() const noexcept { return FSize; }
    TPieceValue& operator[](std::size_t I) noexcept { return FBlocks[I >> kBlockShift][I & (kBlock - 1)]; }
    const TPieceValue& operator[](std::size_t I) const noexcept
    {
        return FBlocks[I >> kBlockShift][I & (kBlock - 1)];
    }

private:
    TValueBlocks* FFrom;
    std::vector<TPieceValue*> FBlocks;
    std::size_t FSize = 0;
};

// A BASE HREF value, in the text or in its piece's BaseText.
struct TPieceBase {
    std::uint32_t At;
    std::uint32_t Off;
    std::uint32_t Len;
    bool InText;
};
struct TPieceLabel {
    // The values in order: Head (read again from the true state, after a join), then
    // Values from Skip on.
    TPieceValues Head;
    TPieceValues Values;
    std::size_t Skip = 0;
    // After a join, Values up to Shifted were read by the first reading: a base of theirs
    // from before the join, at JoinedAt, is the one in force there, JoinBase, and their
    // Side text has moved on by SideShift. Applied as they are copied, on the threads.
    std::size_t Shifted = 0;
    std::uint64_t JoinedAt = 0;
    std::uint32_t JoinBase = 0;
    std::uint32_t SideShift = 0;
    std::vector<TPieceBase> Bases;
    std::string BaseText;
    std::string Side;
};
struct TPiece {
    std::uint64_t Begin = 0;
    std::uint64_t End = 0;
    std::vector<TPieceLabel> Labels;
    std::vector<TMachine> EndState;
    // The first tags met with every machine between tags, where a reading from another
    // start can join this one.
    std::vector<std::uint64_t> Joins;
    bool JoinsCut = false;
    std::uint64_t JoinedAt = kNone; // a reading again: where it joined the first one
};

constexpr std::size_t kJoins = 64;

class TReader {
public:
    TReader(const TClasses& C, const std::vector<TLabel>& Labels, const std::vector<bool>& Trigger,
        std::string_view Text, TValueBlocks& Blocks)
        : FC(C)
        , FLabels(Labels)
        , FD(Text.data())
        , FSize(Text.size())
        , FBlocks(Blocks)
    {
        auto MayStart = [this](const std::string& Word) {
            if (!IsWordChar(Word[0]))
                return;
            const auto C = static_cast<unsigned char>(Word[0] | 0x20);
            FStartFirst[C >> 6] |= std::uint64_t {1} << (C & 63);
            FStartLengths |= std::uint64_t {1} << (Word.size() < 63 ? Word.size() : 63);
        };
        for (std::size_t C = 0; C < 256; ++C)
            FTrigger[C] = Trigger[C];
        MayStart("base");
        for (std::size_t I = 0; I < Labels.size(); ++I)
            if (!Labels[I].W.empty()) {
                FFirstWord[Labels[I].W[0]] |= std::uint64_t {1} << I;
                for (std::size_t J = 1; J < Labels[I].W.size(); ++J)
                    FAttrWord[Labels[I].W[J]] |= std::uint64_t {1} << I;
                MayStart(Labels[I].First);
            }
    }

    // Reads [Begin, End) from the given states. With Join, stops at the first tag met
    // with every machine between tags where the first reading, Join, was so too.
    void Read(TPiece& Out, std::vector<TMachine> Start, const TPiece* Join)
    {
        FOut = &Out;
        FM = std::move(Start);
        for (TMachine& M : FM)
            M.Base = kNone;
        Out.Labels.clear();
        Out.Labels.resize(FLabels.size());
        for (TPieceLabel& L : Out.Labels)
            L.Values = TPieceValues(&FBlocks);
        FSeek = FTag = FBusy = FAttr = 0;
        for (std::size_t I = 0; I < FM.size(); ++I)
            Mark(I);
        std::size_t JoinAt = 0;
        const char* const D = FD;
        std::uint64_t P = Out.Begin;
        const std::uint64_t End = Out.End;
        for (;;) {
            if ((FTag | FBusy) == 0) {
                const char* L = NextLess(D + P, D + End);
                if (!L)
                    break;
                P = static_cast<std::uint64_t>(L - D);
                if (Join) {
                    while (JoinAt < Join->Joins.size() && Join->Joins[JoinAt] < P)
                        ++JoinAt;
                    if (JoinAt < Join->Joins.size() && Join->Joins[JoinAt] == P) {
                        Out.JoinedAt = P;
                        Out.EndState = States();
                        return;
                    }
                    if (JoinAt == Join->Joins.size() && Join->JoinsCut)
                        Join = nullptr; // the first reading's joins are behind: read on to the end
                } else if (Out.Joins.size() < kJoins)
                    Out.Joins.push_back(P);
                else
                    Out.JoinsCut = true;
                Token(kLess, P, 1);
                ++P;
                continue;
            }
            P = static_cast<std::uint64_t>(SkipBlanks(D + P, D + End) - D);
            if (P >= End)
                break;
            const std::uint64_t T = P;
            std::uint8_t Class;
            if (IsWordChar(D[P])) {
                P = static_cast<std::uint64_t>(WordEnd(D + P + 1, D + End) - D);
                if (FBusy == 0) {
                    const auto C = static_cast<unsigned char>(D[T] | 0x20);
                    const std::uint64_t Len = P - T;
                    if (!((FStartFirst[C >> 6] >> (C & 63)) & 1u)
                        || !((FStartLengths >> (Len < 63 ? Len : 63)) & 1u))
                        continue;
                }
                Class = FC.Lookup(D + T, static_cast<std::size_t>(P - T), FSize - T >= 16);
            } else {
                Class = FC.Char(D[P]);
                ++P;
            }
            if ((FBusy == 0 || FBusy == FAttr) && !FTrigger[Class] && !(FAttrWord[Class] & FBusy))
                continue;
            Token(Class, T, static_cast<std::uint32_t>(P - T));
        }
        Out.EndState = States();
    }

    // The end of the text, after the last piece: a value being read ends there.
    void AtEnd(TPiece& Out, std::vector<TMachine>& States, std::uint64_t Limit)
    {
        FOut = &Out;
        for (std::size_t I = 0; I < States.size(); ++I) {
            TMachine& M = States[I];
            if ((M.State == sValue || M.State == sQuoted) && M.Context != cBase) {
                if (M.State == sValue)
                    M.At = Limit;
                Finish(I, M, M.State == sValue ? Limit : 0, 0);
            }
        }
    }

private:
    // The machines between tags are kept as bits: those looking for "<" and those in the
    // tag loop, which only "<", ">", BASE and their first label word move.
    void Mark(std::size_t I) noexcept
    {
        const std::uint64_t Bit = std::uint64_t {1} << I;
        FSeek &= ~Bit;
        FTag &= ~Bit;
        FBusy &= ~Bit;
        FAttr &= ~Bit;
        const TState S = FM[I].State;
        (S == sSeek ? FSeek : S == sTag ? FTag : FBusy) |= Bit;
        if (S == sAttr)
            FAttr |= Bit;
    }

    std::vector<TMachine> States()
    {
        for (std::size_t I = 0; I < FM.size(); ++I) {
            if ((FSeek >> I) & 1u)
                FM[I].State = sSeek;
            else if ((FTag >> I) & 1u)
                FM[I].State = sTag;
        }
        return std::move(FM);
    }

    void Token(std::uint8_t Class, std::uint64_t T, std::uint32_t Len)
    {
        std::uint64_t Steps = FBusy;
        if (Class == kBase)
            Steps |= FTag;
        else if (Class != kGreater)
            Steps |= FTag & FFirstWord[Class];
        for (std::uint64_t S = Steps & FTag; S; S &= S - 1)
            FM[static_cast<std::size_t>(__builtin_ctzll(S))].State = sTag;
        if (Class == kLess) {
            FTag |= FSeek;
            FSeek = 0;
        } else if (Class == kGreater) {
            FSeek |= FTag;
            FTag = 0;
        }
        FTag &= ~Steps;
        FBusy &= ~Steps;
        FAttr &= ~Steps;
        for (std::uint64_t S = Steps; S; S &= S - 1) {
            const auto I = static_cast<std::size_t>(__builtin_ctzll(S));
            Step(I, FM[I], Class, T, Len);
            Mark(I);
        }
    }

    void Step(std::size_t I, TMachine& M, std::uint8_t Class, std::uint64_t T, std::uint32_t Len)
    {
        const std::vector<std::uint8_t>& W = FLabels[I].W;
        switch (M.State) {
        case sSeek:
            if (Class == kLess)
                M.State = sTag;
            return;
        case sTag:
            if (Class == kGreater) {
                M.State = sSeek;
                return;
            }
            if (Class == kBase) {
                M.State = sBase1;
                return;
            }
            LabelCheck(M, W, Class);
            return;
        case sBase1:
            if (Class == kHref) {
                M.State = sBase2;
                return;
            }
            LabelCheck(M, W, Class);
            return;
        case sBase2:
            if (Class == kEquals) {
                M.State = sValue;
                M.Context = cBase;
                return;
            }
            LabelCheck(M, W, Class);
            return;
        case sOne:
            if (Class == kEquals) {
                M.State = sValue;
                M.Context = cOne;
                M.Word = 0;
                return;
            }
            M.State = sTag;
            return;
        case sAttr:
            if (Class == kGreater) {
                M.State = sTag;
                return;
            }
            Attributes(M, W, Class, 1);
            return;
        case sAfter:
            if (Class == kEquals) {
                M.State = sValue;
                M.Context = cAttr;
                return;
            }
            Attributes(M, W, Class, static_cast<std::size_t>(M.Word) + 1);
            return;
        case sValue:
            M.At = T;
            if (Class != kQuote) {
                Finish(I, M, T, Len);
                if (M.Context == cBase)
                    LabelCheck(M, W, Class);
                return;
            }
            M.State = sQuoted;
            M.Split = false;
            M.QStart = kNone;
            return;
        case sQuoted:
            if (Class == kQuote || Class == kGreater) {
                Finish(I, M, 0, 0);
                if (M.Context == cBase)
                    LabelCheck(M, W, Class);
                return;
            }
            if (M.Split)
                M.Acc.append(FD + T, Len);
            else if (M.QStart == kNone) {
                M.QStart = T;
                M.QEnd = T + Len;
            } else if (M.QEnd == T)
                M.QEnd += Len;
            else {
                M.Split = true;
                M.Acc.assign(FD + M.QStart, static_cast<std::size_t>(M.QEnd - M.QStart));
                M.Acc.append(FD + T, Len);
            }
            return;
        }
    }

    static void LabelCheck(TMachine& M, const std::vector<std::uint8_t>& W, std::uint8_t Class) noexcept
    {
        if (W.empty() || Class != W[0])
            M.State = sTag;
        else
            M.State = W.size() == 1 ? sOne : sAttr;
    }

    static void Attributes(
        TMachine& M, const std::vector<std::uint8_t>& W, std::uint8_t Class, std::size_t From)
    {
        for (std::size_t J = From; J < W.size(); ++J)
            if (Class == W[J]) {
                M.State = sAfter;
                M.Word = static_cast<std::uint8_t>(J);
                return;
            }
        M.State = sAttr;
    }

    // The value has been read: from the sValue token [T, T + Len), or the quoted one.
    void Finish(std::size_t I, TMachine& M, std::uint64_t T, std::uint32_t Len)
    {
        TPieceLabel& L = FOut->Labels[I];
        TPieceValue V {static_cast<std::uint32_t>(T), static_cast<std::uint32_t>(M.At), BaseOf(M.Base), Len,
            M.Word, false};
        if (M.State == sQuoted) {
            if (M.Split) {
                V.InSide = true;
                V.Off = static_cast<std::uint32_t>(L.Side.size());
                V.Len = static_cast<std::uint32_t>(M.Acc.size());
                L.Side += M.Acc;
                M.Acc = std::string();
            } else if (M.QStart == kNone)
                V.Len = 0;
            else {
                V.Off = static_cast<std::uint32_t>(M.QStart);
                V.Len = static_cast<std::uint32_t>(M.QEnd - M.QStart);
            }
        }
        if (M.Context == cBase) {
            const auto At = static_cast<std::uint32_t>(M.At);
            if (V.InSide) {
                L.Bases.push_back({At, static_cast<std::uint32_t>(L.BaseText.size()), V.Len, false});
                L.BaseText.append(L.Side.data() + V.Off, V.Len);
                L.Side.resize(V.Off);
            } else
                L.Bases.push_back({At, V.Len ? V.Off : 0, V.Len, true});
            M.Base = M.At;
            return; // LabelCheck follows on the current token
        }
        L.Values.push_back(V);
        M.State = M.Context == cOne ? sTag : sAttr;
    }

    const TClasses& FC;
    const std::vector<TLabel>& FLabels;
    std::array<bool, 256> FTrigger {}; // the classes that move a machine in the tag loop
    const char* FD;
    std::uint64_t FSize;
    TValueBlocks& FBlocks;
    TPiece* FOut = nullptr;
    std::vector<TMachine> FM;
    std::array<std::uint64_t, 256> FFirstWord {}; // the machines whose first label word has the class
    // The machines with an attribute word of the class: in the attribute loop, only those
    // words and ">" move a machine, so other tokens pass by while it is the only one busy.
    std::array<std::uint64_t, 256> FAttrWord {};
    // The first bytes (folded) and lengths of BASE and the first label words: a word
    // that could be none of them moves no machine between tags.
    std::array<std::uint64_t, 4> FStartFirst {};
    std::uint64_t FStartLengths = 0;
    std::uint64_t FSeek = 0;
    std::uint64_t FTag = 0;
    std::uint64_t FBusy = 0;
    std::uint64_t FAttr = 0; // of FBusy, those in the attribute loop
};

// ---- where the reading ends

// The scanner's fills over text it reads as it stands. Returns where the failing fill
// starts and its line, or kNone.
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
struct TFirstLook {
    std::uint64_t NulAt;
    std::vector<std::uint64_t> Unbroken; // tile numbers in order
};

TFirstLook LookThrough(std::string_view Text, bool Tiles, unsigned Threads)
{
    const char* D = Text.data();
    const std::uint64_t Size = Text.size();
    const std::size_t Parts = Size >= (std::uint64_t {1} << 22) ? std::max(1u, Threads) : 1;
    struct TPart {
        std::uint64_t Nul = kNone;
        std::vector<std::uint64_t> Unbroken;
    };
    std::vector<TPart> Part(Parts);
    const std::uint64_t AllTiles = Size / kTile;
    RunParallel(Parts, Threads, [&](std::size_t K) {
        TPart& R = Part[K];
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
    TFirstLook L {Size, {}};
    for (TPart& R : Part) {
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

// Joins a reading again, Again, up to where it joined the first reading, First, with
// that reading from there on; the result is left in First.
void Join(TPiece& Again, TPiece& First)
{
    const std::uint64_t Q = Again.JoinedAt;
    for (std::size_t I = 0; I < Again.Labels.size(); ++I) {
        TPieceLabel& A = Again.Labels[I];
        TPieceLabel& F = First.Labels[I];
        const std::uint32_t BaseAtJoin = BaseOf(Again.EndState[I].Base); // in force at Q
        std::size_t Before = 0; // the first reading's values and bases before Q
        while (Before < F.Values.size() && F.Values[Before].At < Q)
            ++Before;
        std::size_t BasesBefore = 0;
        while (BasesBefore < F.Bases.size() && F.Bases[BasesBefore].At < Q)
            ++BasesBefore;
        // From Q on the values have the base of the reading again where the first
        // reading had one from before Q, and their text in the joined Side.
        F.Shifted = F.Values.size();
        F.JoinedAt = Q;
        F.JoinBase = BaseAtJoin;
        F.SideShift = static_cast<std::uint32_t>(A.Side.size());
        F.Skip = Before;
        F.Head = std::move(A.Values);
        F.Bases.erase(F.Bases.begin(), F.Bases.begin() + static_cast<std::ptrdiff_t>(BasesBefore));
        for (TPieceBase& B : F.Bases)
            if (!B.InText)
                B.Off += static_cast<std::uint32_t>(A.BaseText.size());
        F.Bases.insert(F.Bases.begin(), A.Bases.begin(), A.Bases.end());
        F.BaseText.insert(0, A.BaseText);
        F.Side.insert(0, A.Side);
    }
    for (std::size_t I = 0; I < First.EndState.size(); ++I) {
        TMachine& M = First.EndState[I];
        if (M.Base == kNone || M.Base < Q)
            M.Base = Again.EndState[I].Base;
    }
    First.Joins.clear();
}

} // namespace

TClassicScan ScanClassic(
    std::string_view Text, TTextForm Form, const std::vector<std::string>& Labels, unsigned Threads)
{
    return ScanClassic(Text, Form, Labels, Threads, std::size_t {1} << 20);
}

TClassicScan ScanClassic(std::string_view Text, TTextForm Form, const std::vector<std::string>& Labels,
    unsigned Threads, std::size_t PieceBytes)
{
    TClassicScan R;
    // The labels' words, up to the first label whose words fail to be read: the import
    // stops at its pass.
    std::vector<std::vector<std::string>> Words;
    for (const std::string& Lab : Labels) {
        try {
            Words.push_back(LabelWords(Lab));
        } catch (const EParserError& E) {
            R.Stop = {Words.size(), E.Message()};
            break;
        }
    }
    // Values and bases are kept in 32 bits.
    if (Text.size() >= std::numeric_limits<std::uint32_t>::max())
        return R;

    // Where the tokens end: the first NUL, or the fill that fails before it.
    const TFirstLook Look = LookThrough(Text, Form == TTextForm::File, Threads);
    const std::uint64_t NulAt = Look.NulAt;
    std::int32_t Line = 0;
    const std::uint64_t ErrorAt = Form == TTextForm::Scanner ? ScannerError(Text, NulAt, Line)
                                                             : FileError(Text, NulAt, Look.Unbroken, Line);
    const std::uint64_t Limit = ErrorAt != kNone ? ErrorAt : NulAt;
    if (ErrorAt != kNone && !Words.empty()) {
        // The first pass fails there, after the values before that line.
        R.Stop = {0, THTMLParser::LineTooLong(Line)};
        Words.resize(1);
    }

    if (Words.size() > 64) // the machines are kept as bits of a word
        return R;
    TClasses Classes;
    std::vector<TLabel> Machines(Words.size());
    std::vector<bool> Trigger(256, false);
    Trigger[kLess] = Trigger[kGreater] = Trigger[kBase] = true;
    for (std::size_t I = 0; I < Words.size(); ++I) {
        if (Words[I].size() > 255)
            return R;
        for (const std::string& W : Words[I]) {
            std::uint8_t C;
            if (!Classes.Add(W, C))
                return R;
            Machines[I].W.push_back(C);
        }
        if (!Words[I].empty()) {
            Machines[I].First = Words[I][0];
            Trigger[Machines[I].W[0]] = true;
        }
    }
    R.Passes.resize(R.Stop.Stopped() ? R.Stop.Pass + 1 : Labels.size());
    for (std::size_t I = 0; I < Words.size(); ++I)
        R.Passes[I].Words = std::move(Words[I]);
    const std::size_t Reading = Machines.size(); // the passes that read the text
    R.Done = true;

    // The pieces, each beginning after a blank so that no token is cut.
    PieceBytes = std::max<std::size_t>(PieceBytes, 1);
    std::size_t Count = 1;
    if (Threads > 1 && Limit >= 2 * std::uint64_t {PieceBytes})
        Count = static_cast<std::size_t>(
            std::min<std::uint64_t>(std::uint64_t {Threads} * 4, Limit / PieceBytes));
    std::vector<TPiece> Pieces;
    std::uint64_t Begin = 0;
    for (std::size_t K = 1; K <= Count; ++K) {
        std::uint64_t End = K == Count ? Limit : Limit / Count * K;
        while (End<Limit&& static_cast<unsigned char>(Text[End - 1])> 32)
            ++End;
        if (End <= Begin)
            continue;
        TPiece P;
        P.Begin = Begin;
        P.End = End;
        Pieces.push_back(std::move(P));
        Begin = End;
    }
    if (Pieces.empty()) {
        TPiece P;
        P.Begin = P.End = 0;
        Pieces.push_back(std::move(P));
    }

    const std::vector<TMachine> Between(Reading);
    // Room for the values of pages dense with links, and for a part-filled block in each
    // piece for each label.
    TValueBlocks Blocks(static_cast<std::size_t>(
        std::min<std::uint64_t>(Limit / 4, Limit / 16 + std::uint64_t {Pieces.size()} * Reading * kBlock)));
    RunParallel(Pieces.size(), Threads, [&](std::size_t K) {
        TReader(Classes, Machines, Trigger, Text, Blocks).Read(Pieces[K], Between, nullptr);
    });
    // Each piece from the state the one before it ends in: read again where that is not
    // between tags for every label.
    for (std::size_t K = 1; K < Pieces.size(); ++K) {
        const std::vector<TMachine>& Before = Pieces[K - 1].EndState;
        if (std::all_of(Before.begin(), Before.end(), [](const TMachine& M) { return M.State == sSeek; }))
            continue;
        TPiece Again;
        Again.Begin = Pieces[K].Begin;
        Again.End = Pieces[K].End;
        TReader(Classes, Machines, Trigger, Text, Blocks).Read(Again, Before, &Pieces[K]);
        if (Again.JoinedAt != kNone)
            Join(Again, Pieces[K]);
        else
            Pieces[K] = std::move(Again);
    }
    if (ErrorAt == kNone)
        TReader(Classes, Machines, Trigger, Text, Blocks).AtEnd(Pieces.back(), Pieces.back().EndState, Limit);

    // The pieces joined, with every value's BASE HREF in its pass's list: where each
    // piece's values, bases and text go first, then the pieces copied there at once.
    std::vector<char> TooManyBases(Reading, 0);
    struct TPlace {
        std::size_t Values = 0, Side = 0, BaseText = 0;
        std::uint32_t FirstBase = 0, InForce = 0;
    };
    std::vector<TPlace> Places(Reading * Pieces.size());
    struct TSizes {
        std::size_t Values = 0, Bases = 0, Own = 0; // Bases 0: the pass is not stored
    };
    std::vector<TSizes> Sizes(Reading);
    std::size_t Stored = 0;
    for (std::size_t I = 0; I < Reading; ++I) {
        TClassicPass& Pass = R.Passes[I];
        TPlace At;
        std::size_t Bases = Pass.Bases.size();
        for (std::size_t K = 0; K < Pieces.size(); ++K) {
            TPieceLabel& L = Pieces[K].Labels[I];
            At.FirstBase = static_cast<std::uint32_t>(std::min<std::size_t>(Bases, kNoBase));
            Places[I * Pieces.size() + K] = At;
            Bases += L.Bases.size();
            if (!L.Bases.empty())
                At.InForce = static_cast<std::uint32_t>(std::min<std::size_t>(Bases - 1, kNoBase));
            At.Values += L.Head.size() + L.Values.size() - L.Skip;
            At.Side += L.Side.size();
            At.BaseText += L.BaseText.size();
        }
        TooManyBases[I] = Bases >= (std::size_t {1} << 23);
        if (TooManyBases[I])
            continue;
        Sizes[I] = {At.Values, Bases, At.BaseText};
        Stored += At.Values * sizeof(TClassicValue) + Bases * sizeof(TClassicBases::TSpan);
        Pass.Side.resize(At.Side);
    }
    // All passes' values and bases in one block: in blocks of their own, most are too
    // small for huge pages, and the threads filling them wait on each other's faults.
    R.Store = TPageBlock::Claim(Stored);
    AdviseHugePages(R.Store.Data(), R.Store.Size());
    char* Room = R.Store.Data(); // the spans first, as they are 8-byte aligned
    for (std::size_t I = 0; I < Reading; ++I)
        if (Sizes[I].Bases) {
            R.Passes[I].Bases.Place(
                reinterpret_cast<TClassicBases::TSpan*>(Room), Sizes[I].Bases - 1, Sizes[I].Own);
            Room += Sizes[I].Bases * sizeof(TClassicBases::TSpan);
        }
    for (std::size_t I = 0; I < Reading; ++I)
        if (Sizes[I].Bases) {
            R.Passes[I].Values.Place(reinterpret_cast<TClassicValue*>(Room), Sizes[I].Values);
            Room += Sizes[I].Values * sizeof(TClassicValue);
        }
    // A document read in one piece is copied on this thread too: starting a thread per
    // core would take longer than the copy.
    RunParallel(Places.size(), Pieces.size() > 1 ? Threads : 1, [&](std::size_t J) {
        const std::size_t I = J / Pieces.size(), K = J % Pieces.size();
        TClassicPass& Pass = R.Passes[I];
        if (TooManyBases[I])
            return;
        const TPlace& At = Places[J];
        TPieceLabel& L = Pieces[K].Labels[I];
        Pass.Bases.Fill(At.FirstBase, At.BaseText, Text.data(), L.BaseText, L.Bases);
        if (!L.Side.empty())
            std::memcpy(&Pass.Side[At.Side], L.Side.data(), L.Side.size());
        TClassicValue* Out = Pass.Values.data() + At.Values;
        std::size_t B = 0;
        const std::size_t Count = L.Head.size() + L.Values.size() - L.Skip;
        for (std::size_t K = 0; K < Count; ++K) {
            const std::size_t J = L.Skip + K - L.Head.size();
            TPieceValue V = K < L.Head.size() ? L.Head[K] : L.Values[J];
            if (K >= L.Head.size() && J < L.Shifted) {
                if (V.Base == kNoBase || V.Base < L.JoinedAt)
                    V.Base = L.JoinBase;
                if (V.InSide)
                    V.Off += L.SideShift;
            }
            std::uint32_t Base = At.InForce;
            if (V.Base != kNoBase) {
                while (L.Bases[B].At != V.Base)
                    ++B;
                Base = At.FirstBase + static_cast<std::uint32_t>(B);
            }
            TClassicValue C {};
            C.Off = static_cast<std::uint32_t>(V.InSide ? V.Off + At.Side : V.Off);
            C.Len = V.Len;
            C.Word = V.Word;
            C.InSide = V.InSide;
            C.Base = Base & ((1u << 23) - 1);
            *Out++ = C;
        }
        L = TPieceLabel(); // freed here, as on one thread afterwards the frees took a while
    });
    Pieces = std::vector<TPiece>();
    R.Spare = Blocks.Release();
    if (std::find(TooManyBases.begin(), TooManyBases.end(), 1) != TooManyBases.end())
        return TClassicScan();
    return R;
}

} // namespace lf::detail
