// Handing a reading's reports over: to a sink in document order, on one thread or with the
// URLs completed a round ahead on the others, or in batches completed on all threads.
// The rounds and the batches each name their reference, the reports in turn on one thread.
#include "WebReportHandOver.h"

#include "RecentURLs.h"
#include "platform/Threads.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <stdexcept>
#include <system_error>

namespace lf::detail {

namespace {

using TReport = TLinkCollector::TReport;

// What a value reports: the URL it completes to, or when it does not parse, the value as it
// stands without its fragment; empty for nothing.
std::string_view CompleteValue(
    const TLinkCollector& From, const TReport& R, const TWebURL* Base, std::string& Out)
{
    const std::string_view V = From.ValueOf(R);
    const std::size_t Start = Out.size();
    if (AppendWebURL(V, Base, Out, false))
        return std::string_view(Out).substr(Start);
    return V.substr(0, V.find('#'));
}

// A block of reports of one part: completed into one batch, or a round's block for a sink.
struct TWork {
    const TLinkCollector* From;
    std::size_t Begin, End;
};

// The reports of every part in blocks of Size, in document order.
std::vector<TWork> WorksOf(const TReadParts& Read, std::size_t Size)
{
    std::vector<TWork> Work;
    auto Add = [&Work, Size](const TLinkCollector& C) {
        for (std::size_t I = 0; I < C.Count(); I += Size)
            Work.push_back({&C, I, std::min(C.Count(), I + Size)});
    };
    Add(Read.First);
    for (const auto& P : Read.Later)
        Add(*P);
    return Work;
}

// Gives back the pages of the text before the values still to come as the reports are made,
// when the source says so: the reports then need not be held beside the whole page.
class TTextGiveBack {
public:
    TTextGiveBack(const TReportSource& From, const std::vector<TWork>& Work)
        : FFrom(From)
        , FWork(Work)
    {
    }
    // Next: the first block of reports still to be made.
    void UpTo(std::size_t Next)
    {
        if (!FFrom.GiveBackText)
            return;
        const std::string_view Text = FFrom.Plan.Text;
        std::size_t Upto = Text.size();
        for (std::size_t K = Next; K < FWork.size() && Upto == Text.size(); ++K)
            for (std::size_t I = FWork[K].Begin; I < FWork[K].End; ++I) {
                const TReport& R = FWork[K].From->At(I);
                if (!R.InArena()) {
                    Upto = static_cast<std::size_t>(R.Where());
                    break;
                }
            }
        if (Upto >= FGivenBack + (std::size_t(1) << 20)) {
            if (FFrom.File) {
                FFrom.File->DiscardRange(FFrom.InFileAt + FGivenBack, FFrom.InFileAt + Upto);
            } else {
                DiscardPages(const_cast<char*>(Text.data()) + FGivenBack, Upto - FGivenBack);
            }
            FGivenBack = Upto / 4096 * 4096;
        }
    }

private:
    const TReportSource& FFrom;
    const std::vector<TWork>& FWork;
    std::size_t FGivenBack = 0;
};

// The reports are completed in blocks of up to this many, a round of blocks at a time,
// fewer where a long base makes each URL long: a round's URLs are held at once.
constexpr std::size_t ReportBlock = 1 << 11;
std::size_t ReportBlockFor(const TWebURL* Base)
{
    const std::size_t BaseSize = Base ? Base->Href().size() : 0;
    return std::clamp<std::size_t>((std::size_t(1) << 16) / (BaseSize + 32), 64, ReportBlock);
}

// The reference: each report in turn on this thread.
void ReportInTurn(
    const TReportSource& From, const std::vector<TWork>& Work, TWebLinkSink& Sink, TTextGiveBack& GiveBack)
{
    const std::vector<std::string>& Labels = TWebLinkfold::TableLabels();
    const bool WithTexts = From.Plan.LinkTexts;
    auto Found = [&](TLinkTextCursor& Texts, std::size_t I, std::string_view Lab, std::string_view URL) {
        if (WithTexts)
            Sink.FoundWithText(Lab, URL, Texts.Of(I));
        else
            Sink.Found(Lab, URL);
    };
    std::string_view URL;
    for (std::size_t K = 0; K < Work.size(); ++K) {
        if ((K & 7) == 0)
            GiveBack.UpTo(K);
        const TLinkCollector& Reports = *Work[K].From;
        TLinkTextCursor Texts(Reports.LinkTexts, Work[K].Begin);
        for (std::size_t I = Work[K].Begin; I < Work[K].End; ++I) {
            const TReport& R = Reports.At(I);
            const std::string_view V = Reports.ValueOf(R);
            if (ResolveWebURL(V, From.Base, URL, false)) {
                Found(Texts, I, Labels[R.Label()], URL);
            } else {
                const std::string_view Cut = V.substr(0, V.find('#'));
                if (!Cut.empty())
                    Found(Texts, I, Labels[R.Label()], Cut);
            }
        }
    }
}

// The same, each value completed on its own: a round of blocks at a time on the other
// threads, each block into a buffer of its own, while this one reports the round before in
// order; the rounds keep the buffers small.
void ReportInRounds(
    const TReportSource& From, const std::vector<TWork>& Work, TWebLinkSink& Sink, TTextGiveBack& GiveBack)
{
    struct TCompletedBlock {
        std::string Text;
        std::vector<std::uint32_t> Ends; // where each report's text ends in Text; none when empty
    };
    const std::vector<std::string>& Labels = TWebLinkfold::TableLabels();
    const unsigned Threads = From.Plan.Threads;
    const std::size_t Blocks = Work.size();
    const std::size_t Round = std::size_t(Threads) * 2;
    std::vector<TCompletedBlock> Completed[2];
    Completed[0].resize(std::min(Round, Blocks));
    Completed[1].resize(std::min(Round, Blocks));
    auto Compute = [&](std::size_t First, std::vector<TCompletedBlock>& Into, unsigned WithThreads) {
        const std::size_t InRound = std::min(Round, Blocks - First);
        RunParallel(InRound, WithThreads, [&](std::size_t K) {
            TCompletedBlock& D = Into[K];
            D.Text.clear();
            D.Ends.clear();
            const TWork& W = Work[First + K];
            for (std::size_t I = W.Begin; I < W.End; ++I) {
                const std::size_t Start = D.Text.size();
                const std::string_view Found = CompleteValue(*W.From, W.From->At(I), From.Base, D.Text);
                if (Found.data() != D.Text.data() + Start)
                    D.Text.append(Found); // a value kept unchanged
                if (D.Text.size() > UINT32_MAX)
                    throw std::length_error("TWebLinkfold: too long a piece");
                D.Ends.push_back(static_cast<std::uint32_t>(D.Text.size()));
            }
        });
    };
    const bool WithTexts = From.Plan.LinkTexts;
    auto Report = [&](std::size_t First, const std::vector<TCompletedBlock>& Done) {
        const std::size_t InRound = std::min(Round, Blocks - First);
        for (std::size_t K = 0; K < InRound; ++K) {
            const TCompletedBlock& D = Done[K];
            const TWork& W = Work[First + K];
            TLinkTextCursor Texts(W.From->LinkTexts, W.Begin);
            std::size_t Start = 0;
            for (std::size_t J = 0; J < D.Ends.size(); ++J) {
                if (D.Ends[J] != Start) {
                    const std::string_view Lab = Labels[W.From->At(W.Begin + J).Label()];
                    const std::string_view URL = std::string_view(D.Text).substr(Start, D.Ends[J] - Start);
                    if (WithTexts)
                        Sink.FoundWithText(Lab, URL, Texts.Of(W.Begin + J));
                    else
                        Sink.Found(Lab, URL);
                }
                Start = D.Ends[J];
            }
        }
    };
    Compute(0, Completed[0], Threads);
    for (std::size_t First = 0, Which = 0; First < Blocks; First += Round, Which ^= 1) {
        const std::size_t Next = First + Round;
        std::future<void> Ahead;
        if (Next < Blocks) {
            // The next round reads the text from its first value on: what lies before goes.
            GiveBack.UpTo(Next);
            try {
                Ahead = std::async(std::launch::async,
                    [&, Next, Which] { Compute(Next, Completed[Which ^ 1], Threads - 1); });
            } catch (const std::system_error&) {
                Compute(Next, Completed[Which ^ 1], Threads); // no thread to be had: in turn
            }
        }
        Report(First, Completed[Which]);
        if (Ahead.valid())
            Ahead.get();
    }
}

// Small enough that the threads end together, large enough that the text goes back in few
// steps; a block of reports whose reach in the text the collector knows.
constexpr std::size_t WorkSize = TLinkCollector::ReachBlock;

// Each work's own stretch of the text, [Begin[K], End[K]): the whole text, or with
// OwnStretches one read by no other.
struct TStretches {
    TStretches(std::size_t Works, std::size_t TextSize)
        : Begin(Works, 0)
        , End(Works, TextSize)
    {
    }
    std::vector<std::size_t> Begin, End;
};

// From the end of the values before each work to the first value after it (the values in
// the text stand in order).
void OwnStretches(const std::vector<TWork>& Work, std::size_t TextSize, TStretches& Own)
{
    std::vector<std::size_t> FirstAt(Work.size()), LastEnd(Work.size());
    for (std::size_t K = 0; K < Work.size(); ++K) {
        const TLinkCollector::TReach Q = Work[K].From->Reach(Work[K].Begin / WorkSize);
        FirstAt[K] = static_cast<std::size_t>(std::min<std::uint64_t>(Q.First, TextSize));
        LastEnd[K] = static_cast<std::size_t>(Q.End);
    }
    std::size_t Before = 0; // the end of the values before work K
    for (std::size_t K = 0; K < Work.size(); ++K) {
        Own.Begin[K] = Before;
        Before = std::max(Before, LastEnd[K]);
    }
    std::size_t After = TextSize; // the first value after work K
    for (std::size_t K = Work.size(); K-- > 0;) {
        // Up to the next work's stretch, and before any value after this work.
        Own.End[K] = K + 1 < Work.size() ? std::min(After, Own.Begin[K + 1]) : After;
        After = std::min(After, FirstAt[K]);
    }
}

// Completes the reports of W into B, with their link texts when WithTexts. InPlace: the URLs
// are written over the work's own stretch [Begin, End) of Text as soon as the text they cover
// has been read, when they fit. With DropRepeats a URL equal to one of a little before is
// left out. Returns where the part of the stretch that B does not hold starts.
std::size_t CompleteWork(const TWork& W, const TWebURL* Base, bool WithTexts, std::string_view Text,
    bool InPlace, std::size_t Begin, std::size_t End, bool DropRepeats, TWebReportBatch& B)
{
    TLinkTextCursor Texts(W.From->LinkTexts, W.Begin);
    B.Ends.reserve(W.End - W.Begin);
    B.Labels.reserve(W.End - W.Begin);
    // In place, the URLs are made in a small buffer of the thread's, which stays in the
    // cache, and go over the stretch; they go to the batch's own text when they outgrow it.
    thread_local std::string Scratch;
    std::string& Out = InPlace ? Scratch : B.Text;
    Out.clear();
    char* const Stretch = const_cast<char*>(Text.data()) + Begin;
    const bool WriteOver = InPlace && End > Begin;
    std::size_t Moved = 0; // of the batch's text, already over the stretch
    std::size_t Next = W.Begin; // the first report from which on a value may lie in the text
    auto MoveOver = [&](std::size_t Upto) { // Upto: the first byte still to be read
        if (Begin + Moved + Out.size() > Upto)
            return;
        std::memcpy(Stretch + Moved, Out.data(), Out.size()); // NOLINT(bugprone-not-null-terminated-result)
        Moved += Out.size();
        Out.clear();
    };
    constexpr std::size_t MoveSize = 1 << 14;
    TRecentURLs Recent;
    if (!WriteOver) {
        // Room for what the work most likely makes, so that the buffer does not grow step
        // by step, each step a copy into fresh pages.
        std::size_t Likely = 0;
        const std::size_t BaseSize = Base ? Base->Href().size() : 0;
        for (std::size_t I = W.Begin; I < W.End; ++I)
            Likely += W.From->At(I).Length() + BaseSize + 8;
        Out.reserve(Likely);
    }
    for (std::size_t I = W.Begin; I < W.End; ++I) {
        const TReport& R = W.From->At(I);
        const std::size_t Start = Out.size();
        const std::string_view Found = CompleteValue(*W.From, R, Base, Out);
        if (Found.data() != Out.data() + Start)
            Out.append(Found); // a value kept unchanged
        if (Out.size() == Start)
            continue;
        // A repeat's text stands where it was made, in Out or moved over the stretch.
        if (DropRepeats
            && Recent.Find(std::string_view(Out).substr(Start), Moved + Start,
                   [&](std::uint64_t At) { return At >= Moved ? Out.data() + (At - Moved) : Stretch + At; })
                != TRecentURLs::None) {
            Out.resize(Start);
            continue;
        }
        if (Moved + Out.size() > UINT32_MAX)
            throw std::length_error("TWebLinkfold: too long a piece");
        B.Ends.push_back(static_cast<std::uint32_t>(Moved + Out.size()));
        B.Labels.push_back(R.Label());
        if (WithTexts)
            B.LinkTexts.Add(B.Ends.size() - 1, Texts.Of(I));
        if (WriteOver && Out.size() >= MoveSize) {
            Next = std::max(Next, I + 1);
            while (Next < W.End && W.From->At(Next).InArena())
                ++Next;
            MoveOver(Next < W.End ? static_cast<std::size_t>(W.From->At(Next).Where()) : End);
        }
    }
    std::size_t Free = Begin;
    if (WriteOver)
        MoveOver(End);
    if (WriteOver && Out.empty()) {
        B.Shared = std::string_view(Stretch, Moved);
        Free += Moved;
    } else if (InPlace) {
        B.Text.reserve(Moved + Out.size());
        B.Text.assign(Stretch, Moved);
        B.Text.append(Out);
    }
    return Free;
}

} // namespace

void HandOverToSink(const TReportSource& From, TWebLinkSink& Sink)
{
    const std::vector<TWork> Work = WorksOf(From.Read, ReportBlockFor(From.Base));
    TTextGiveBack GiveBack(From, Work);
    if (From.Plan.Threads <= 1 || Work.size() <= 1)
        ReportInTurn(From, Work, Sink, GiveBack);
    else
        ReportInRounds(From, Work, Sink, GiveBack);
}

void HandOverInBatches(const TReportSource& From, TWebLinkBatchSink& Batches)
{
    const std::string_view Text = From.Plan.Text;
    const std::vector<TWork> Work = WorksOf(From.Read, WorkSize);
    TStretches Own(Work.size(), Text.size());
    if (From.GiveBackText)
        OwnStretches(Work, Text.size(), Own);
    // The completed URLs of a work are written over its own stretch when they fit and the
    // text lies in a block of pages of ours: they then take no fresh memory, and the block
    // goes to the sink.
    char* const Pages = From.Pages ? From.Pages->Data() : nullptr;
    const bool InPlace = From.GiveBackText && Pages && Text.data() >= Pages
        && Text.data() + Text.size() <= Pages + From.Pages->Size();
    Batches.Batches(Work.size());
    RunParallel(Work.size(), From.Plan.Threads, [&](std::size_t K) {
        TWebReportBatch B;
        const std::size_t Free = CompleteWork(Work[K], From.Base, From.Plan.LinkTexts, Text, InPlace,
            Own.Begin[K], Own.End[K], From.Plan.DropRepeats, B);
        Batches.Found(K, std::move(B));
        // What is left of the stretch is read no more, whatever the other threads still do:
        // a thread held up holds up no memory but its own part.
        if (From.GiveBackText && Own.End[K] > Free)
            DiscardPages(const_cast<char*>(Text.data()) + Free, Own.End[K] - Free);
    });
    if (InPlace)
        Batches.Keep(std::move(*From.Pages));
}

void HandOverCompleted(TReadParts& Read, TWebLinkBatchSink& Batches)
{
    Batches.Batches(1 + Read.Later.size());
    Batches.Found(0, std::move(Read.First.Completed));
    for (std::size_t K = 0; K < Read.Later.size(); ++K)
        Batches.Found(K + 1, std::move(Read.Later[K]->Completed));
}

} // namespace lf::detail
