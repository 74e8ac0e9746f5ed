#include "ClassicScan.h"

#include "ClassicParts.h"
#include "ClassicTokens.h"
#include "HTMLPars.h"
#include "ImportPass.h"
#include "platform/ByteScan.h"
#include "platform/Threads.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lf::detail {

namespace {

// The word classes of the labels read at once, and each label's.
struct TLabelClasses {
    std::vector<std::uint8_t> Classes; // of the label's words
    std::string FirstWord;
};
struct TGroup {
    TWordClasses Classes;
    std::vector<TLabelClasses> Labels;
    std::array<bool, 256> MovesTag {}; // the classes that move a machine in the tag loop
};

// The group of the labels of Count passes; false when their words need more classes
// than a reading tells apart.
bool GroupOf(const TClassicPass* Passes, std::size_t Count, TGroup& G)
{
    G.MovesTag[kLess] = G.MovesTag[kGreater] = G.MovesTag[kBase] = true;
    G.Labels.resize(Count);
    for (std::size_t I = 0; I < Count; ++I) {
        const std::vector<std::string>& Words = Passes[I].Words;
        if (Words.size() > 255) // a value names its word in 8 bits
            return false;
        for (const std::string& W : Words) {
            std::uint8_t C;
            if (!G.Classes.Add(W, C))
                return false;
            G.Labels[I].Classes.push_back(C);
        }
        if (!Words.empty()) {
            G.Labels[I].FirstWord = Words[0];
            G.MovesTag[G.Labels[I].Classes[0]] = true;
        }
    }
    return true;
}

constexpr std::size_t kMachines = 64; // the machines of a reading are kept as bits of a word
constexpr std::size_t kJoins = 64;

// Feeds the tokens of a part of the text to the machines of a group's labels, one
// token at a time to those it can move: between tags only "<" and, inside a tag, ">",
// BASE and each label's first word move a machine.
class TReader {
public:
    TReader(const TGroup& Group, std::string_view Text, TValueBlocks& Blocks)
        : FClasses(Group.Classes)
        , FLabels(Group.Labels)
        , FText(Text.data())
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
        FMovesTag = Group.MovesTag;
        MayStart("base");
        for (std::size_t I = 0; I < FLabels.size(); ++I)
            if (!FLabels[I].Classes.empty()) {
                FFirstWord[FLabels[I].Classes[0]] |= std::uint64_t {1} << I;
                for (std::size_t J = 1; J < FLabels[I].Classes.size(); ++J)
                    FAttrWord[FLabels[I].Classes[J]] |= std::uint64_t {1} << I;
                MayStart(FLabels[I].FirstWord);
            }
    }

    // Reads [Begin, End) from the given states. With Join, stops at the first tag met
    // with every machine between tags where the first reading, Join, was so too.
    void Read(TPart& Out, std::vector<TMachine> Start, const TPart* Join)
    {
        FOut = &Out;
        FMachines = std::move(Start);
        for (TMachine& M : FMachines)
            M.Base = kNone;
        Out.Labels.clear();
        Out.Labels.resize(FLabels.size());
        for (TPartLabel& L : Out.Labels)
            L.Values = TPartValues(&FBlocks);
        FSeek = FTag = FBusy = FAttr = 0;
        for (std::size_t I = 0; I < FMachines.size(); ++I)
            Mark(I);
        std::size_t JoinAt = 0;
        const char* const D = FText;
        std::uint64_t P = Out.Begin;
        const std::uint64_t End = Out.End;
        for (;;) {
            if ((FTag | FBusy) == 0) {
                const char* L = FindByte(D + P, D + End, '<');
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
                } else if (Out.Joins.size() < kJoins) {
                    Out.Joins.push_back(P);
                    for (const TPartLabel& L : Out.Labels)
                        Out.ValuesBeforeJoin.push_back(static_cast<std::uint32_t>(L.Values.size()));
                } else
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
                Class = FClasses.Lookup(D + T, static_cast<std::size_t>(P - T), FSize - T >= 16);
            } else {
                Class = FClasses.Char(D[P]);
                ++P;
            }
            if ((FBusy == 0 || FBusy == FAttr) && !FMovesTag[Class] && !(FAttrWord[Class] & FBusy))
                continue;
            Token(Class, T, static_cast<std::uint32_t>(P - T));
        }
        Out.EndState = States();
    }

    // The end of the text, after the last part: a value being read ends there.
    void AtEnd(TPart& Out, std::vector<TMachine>& States, std::uint64_t Limit)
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
        const TState S = FMachines[I].State;
        (S == sSeek ? FSeek : S == sTag ? FTag : FBusy) |= Bit;
        if (S == sAttr)
            FAttr |= Bit;
    }

    std::vector<TMachine> States()
    {
        for (std::size_t I = 0; I < FMachines.size(); ++I) {
            if ((FSeek >> I) & 1u)
                FMachines[I].State = sSeek;
            else if ((FTag >> I) & 1u)
                FMachines[I].State = sTag;
        }
        return std::move(FMachines);
    }

    void Token(std::uint8_t Class, std::uint64_t T, std::uint32_t Len)
    {
        std::uint64_t Steps = FBusy;
        if (Class == kBase)
            Steps |= FTag;
        else if (Class != kGreater)
            Steps |= FTag & FFirstWord[Class];
        for (std::uint64_t S = Steps & FTag; S; S &= S - 1)
            FMachines[static_cast<std::size_t>(__builtin_ctzll(S))].State = sTag;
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
            Step(I, FMachines[I], Class, T, Len);
            Mark(I);
        }
    }

    void Step(std::size_t I, TMachine& M, std::uint8_t Class, std::uint64_t T, std::uint32_t Len)
    {
        const std::vector<std::uint8_t>& W = FLabels[I].Classes;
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
            M.InOwnValue = false;
            M.QuotedBegin = kNone;
            return;
        case sQuoted:
            if (Class == kQuote || Class == kGreater) {
                Finish(I, M, 0, 0);
                if (M.Context == cBase)
                    LabelCheck(M, W, Class);
                return;
            }
            if (M.InOwnValue)
                M.OwnValue.append(FText + T, Len);
            else if (M.QuotedBegin == kNone) {
                M.QuotedBegin = T;
                M.QuotedEnd = T + Len;
            } else if (M.QuotedEnd == T)
                M.QuotedEnd += Len;
            else {
                M.InOwnValue = true;
                M.OwnValue.assign(
                    FText + M.QuotedBegin, static_cast<std::size_t>(M.QuotedEnd - M.QuotedBegin));
                M.OwnValue.append(FText + T, Len);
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
        TPartLabel& L = FOut->Labels[I];
        // The base in force, counted as TPartValue counts it. After a join (at the end of
        // the text alone), the bases and the own text are counted as the first reading
        // counts them, as for the values it found.
        std::size_t Bases = 0;
        if (M.Base != kNone) {
            Bases = L.Bases.size();
            if (L.Joined)
                Bases = Bases > L.JoinAgainBases ? Bases - L.JoinAgainBases + L.JoinBasesBefore : 0;
        }
        TPartValue V {
            static_cast<std::uint32_t>(T), Len, static_cast<std::uint32_t>(Bases) & kBaseMask, M.Word, 0};
        if (M.State == sQuoted) {
            if (M.InOwnValue) {
                V.InOwnText = true;
                V.Off = static_cast<std::uint32_t>(L.OwnText.size() - (L.Joined ? L.OwnTextShift : 0));
                V.Len = static_cast<std::uint32_t>(M.OwnValue.size());
                L.OwnText += M.OwnValue;
                M.OwnValue = std::string();
            } else if (M.QuotedBegin == kNone)
                V.Len = 0;
            else {
                V.Off = static_cast<std::uint32_t>(M.QuotedBegin);
                V.Len = static_cast<std::uint32_t>(M.QuotedEnd - M.QuotedBegin);
            }
        }
        if (M.Context == cBase) {
            const auto At = static_cast<std::uint32_t>(M.At);
            if (V.InOwnText) {
                L.Bases.push_back({At, static_cast<std::uint32_t>(L.BaseText.size()), V.Len, false});
                L.BaseText.append(L.OwnText.data() + V.Off, V.Len);
                L.OwnText.resize(V.Off);
            } else
                L.Bases.push_back({At, V.Len ? V.Off : 0, V.Len, true});
            M.Base = M.At;
            return; // LabelCheck follows on the current token
        }
        L.Values.push_back(V);
        M.State = M.Context == cOne ? sTag : sAttr;
    }

    const TWordClasses& FClasses;
    const std::vector<TLabelClasses>& FLabels;
    std::array<bool, 256> FMovesTag {}; // the classes that move a machine in the tag loop
    const char* FText;
    std::uint64_t FSize;
    TValueBlocks& FBlocks;
    TPart* FOut = nullptr;
    std::vector<TMachine> FMachines;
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

// The parts of [0, Limit), each beginning after a blank so that no token is cut; one,
// perhaps empty, for a small text or one thread.
std::vector<TPart> SplitIntoParts(
    std::string_view Text, std::uint64_t Limit, unsigned Threads, std::size_t PartBytes)
{
    PartBytes = std::max<std::size_t>(PartBytes, 1);
    std::size_t Count = 1;
    if (Threads > 1 && Limit >= 2 * std::uint64_t {PartBytes})
        Count = static_cast<std::size_t>(
            std::min<std::uint64_t>(std::uint64_t {Threads} * 4, Limit / PartBytes));
    std::vector<TPart> Parts;
    std::uint64_t Begin = 0;
    for (std::size_t K = 1; K <= Count; ++K) {
        std::uint64_t End = K == Count ? Limit : Limit / Count * K;
        while (End < Limit && 32 < static_cast<unsigned char>(Text[End - 1]))
            ++End;
        if (End <= Begin)
            continue;
        TPart P;
        P.Begin = Begin;
        P.End = End;
        Parts.push_back(std::move(P));
        Begin = End;
    }
    if (Parts.empty())
        Parts.emplace_back();
    return Parts;
}

// Reads the parts on all threads, each as if every machine stood between tags at its
// start; then each part whose start the part before it ends elsewhere again, from there
// up to where the two readings join.
void ReadParts(
    const TGroup& G, std::string_view Text, TValueBlocks& Blocks, std::vector<TPart>& Parts, unsigned Threads)
{
    const std::vector<TMachine> BetweenTags(G.Labels.size());
    RunParallel(Parts.size(), Threads,
        [&](std::size_t K) { TReader(G, Text, Blocks).Read(Parts[K], BetweenTags, nullptr); });
    for (std::size_t K = 1; K < Parts.size(); ++K) {
        const std::vector<TMachine>& Before = Parts[K - 1].EndState;
        if (std::all_of(Before.begin(), Before.end(), [](const TMachine& M) { return M.State == sSeek; }))
            continue;
        TPart Again;
        Again.Begin = Parts[K].Begin;
        Again.End = Parts[K].End;
        TReader(G, Text, Blocks).Read(Again, Before, &Parts[K]);
        if (Again.JoinedAt != kNone)
            Join(Again, Parts[K]);
        else
            Parts[K] = std::move(Again);
    }
}

// Reads the Count passes from Passes[0] at once, their words set; false when the scan
// cannot take them.
bool ReadGroup(std::string_view Text, const TTextEnd& End, TClassicPass* Passes, std::size_t Count,
    unsigned Threads, std::size_t PartBytes, TClassicScan& R)
{
    TGroup G;
    if (!GroupOf(Passes, Count, G))
        return false;
    std::vector<TPart> Parts = SplitIntoParts(Text, End.Limit, Threads, PartBytes);
    // Room for the values of pages dense with links, and for a part-filled block in each
    // part for each label.
    TValueBlocks Blocks(static_cast<std::size_t>(std::min<std::uint64_t>(
        End.Limit / 4, End.Limit / 16 + std::uint64_t {Parts.size()} * Count * kBlock)));
    ReadParts(G, Text, Blocks, Parts, Threads);
    if (End.TooLongLine == 0)
        TReader(G, Text, Blocks).AtEnd(Parts.back(), Parts.back().EndState, End.Limit);
    TPageBlock Memory;
    if (!CollectParts(Text, Parts, Passes, Count, Threads, Memory))
        return false;
    R.ValueMemory.push_back(std::move(Memory));
    Parts = std::vector<TPart>();
    TPageBlock Work = Blocks.Release();
    if (Work.Size() > R.WorkMemory.Size())
        R.WorkMemory = std::move(Work);
    return true;
}

} // namespace

TClassicScan ScanClassic(
    std::string_view Text, TTextForm Form, const std::vector<std::string>& Labels, unsigned Threads)
{
    return ScanClassic(Text, Form, Labels, Threads, std::size_t {1} << 20);
}

TClassicScan ScanClassic(std::string_view Text, TTextForm Form, const std::vector<std::string>& Labels,
    unsigned Threads, std::size_t PartBytes)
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
    if (Text.size() >= std::numeric_limits<std::uint32_t>::max()) // values are kept in 32 bits
        return R;
    const TTextEnd End = FindTextEnd(Text, Form, Threads);
    if (End.TooLongLine != 0 && !Words.empty()) {
        // The first pass fails there, after the values before that line.
        R.Stop = {0, THTMLParser::LineTooLong(End.TooLongLine)};
        Words.resize(1);
    }
    R.Passes.resize(R.Stop.Stopped() ? R.Stop.Pass + 1 : Labels.size());
    for (std::size_t I = 0; I < Words.size(); ++I)
        R.Passes[I].Words = std::move(Words[I]);
    for (std::size_t First = 0; First < Words.size(); First += kMachines)
        if (!ReadGroup(Text, End, &R.Passes[First], std::min(kMachines, Words.size() - First), Threads,
                PartBytes, R))
            return TClassicScan();
    R.Done = true;
    return R;
}

} // namespace lf::detail
