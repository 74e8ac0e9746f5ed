// The tokenizing of one import in parts on several threads. Its reference is the one-thread
// reading of the whole text: TokenizeHTML into one collector, as ReadKeepingValues does when
// the plan says one pass. fuzz/fuzz_webreader.cpp and WebLinkfoldThreadsTest compare the two.
#include "WebReadingParts.h"

#include "platform/Threads.h"

#include <algorithm>

namespace lf::detail {

namespace {

// How much of the first part is read alone for its BASE, at most, before the others are
// read at once: a BASE stands in the head, where it is usually found within the first few
// kilobytes.
constexpr std::size_t BaseReading = std::size_t(64) << 10;

THTMLTokenizerOptions TokenizerOptions(const TReadingPlan& Plan)
{
    THTMLTokenizerOptions Options;
    Options.Attributes = LinkAttributeNames(Plan.LinkTexts); // in the order of the collector's ids
    Options.Bytes = Plan.Bytes;
    return Options;
}

// A part read as if it started outside svg and math does not stand where it starts inside
// them, and a page of inline icons has them on every line: a cut that follows an svg or math
// start tag whose end tag has not come within the few kilobytes before it moves past the end
// tag that comes next (when one comes soon after it). Only where the parts stand depends on
// it, never what they report; the look back is short, as it is paid at every cut of every
// page.
std::size_t PastForeignContent(std::string_view Text, std::size_t From)
{
    constexpr std::size_t Back = std::size_t(4) << 10, Ahead = std::size_t(16) << 10;
    static constexpr std::string_view Opens[] = {"<svg", "<math"}, Closes[] = {"</svg", "</math"};
    for (std::size_t K = 0; K < 2 && From < Text.size(); ++K) {
        const std::size_t Begin = From > Back ? From - Back : 0;
        const std::string_view Before = Text.substr(Begin, From - Begin);
        const std::size_t Open = Before.rfind(Opens[K]);
        if (Open == std::string_view::npos)
            continue;
        const std::size_t Close = Before.rfind(Closes[K]);
        if (Close != std::string_view::npos && Close > Open)
            continue;
        const std::size_t End = Text.substr(From, Ahead).find(Closes[K]);
        if (End != std::string_view::npos)
            From += End + 1; // the "<" of the end tag is read in the part before
    }
    return From;
}

// The parts, each cut at a "<", are read at once, each as if it started in the data state,
// outside svg and math. Then, in order, a part stands when the reading before it, from its
// true state, stopped right at its start in that state; else that reading goes on over the
// part, in its place, until it meets the start of a later part so.
class TPartsReading {
public:
    TPartsReading(const TReadingPlan& Plan, TReadParts& Into, TCompletingReading* Completing)
        : FText(Plan.Text)
        , FPlan(Plan)
        , FOptions(TokenizerOptions(Plan))
        , FInto(Into)
        , FCompleting(Completing)
    {
    }

    // With completing: the first part read alone until it meets a BASE or has read as much
    // as a part or BaseReading holds; the BASE then completes the values. Returns where that
    // reading stopped.
    std::size_t ReadFirstPartToBase()
    {
        FFirst = std::make_unique<THTMLStoppingTokenizer>(FText, FInto.First, FOptions);
        const std::size_t Limit = std::min({FPlan.PartSize, BaseReading, FText.size()});
        std::size_t Stop = 0;
        while (!FInto.First.HasBase && Stop < Limit)
            Stop = FFirst->RunTo(std::min(Limit, Stop + (std::size_t(4) << 10)));
        FBase = FCompleting->Default;
        if (FInto.First.HasBase) {
            // Read from the start, so the first BASE of the document.
            FCompleting->BaseKnown = true;
            FCompleting->DocumentBase = ParseWebURL(FInto.First.Base, FBase);
            if (FCompleting->DocumentBase)
                FBase = &*FCompleting->DocumentBase;
        }
        return Stop;
    }

    // The cuts, one part when the plan reads in one pass. FirstStop: where the first part's
    // reading alone stopped; the second part starts no earlier.
    void CutInParts(std::size_t FirstStop)
    {
        FCuts.assign(1, 0);
        while (FPlan.InParts && FText.size() - FCuts.back() > FPlan.PartSize) {
            const std::size_t From = PastForeignContent(
                FText, std::max(FCuts.back() + FPlan.PartSize, FCuts.size() == 1 ? FirstStop : 0));
            const std::size_t Lt = From < FText.size() ? FText.find('<', From) : std::string_view::npos;
            if (Lt == std::string_view::npos)
                break;
            FCuts.push_back(Lt);
        }
        FParts.resize(FCuts.size());
        FCuts.push_back(FText.size());
    }

    // With completing: the first part's reading goes on where it stopped alone, each value
    // now completed as it is found, and so are the values found so far.
    void CompleteFromNow(std::size_t FirstStop)
    {
        FParts[0].Tokenizer = std::move(FFirst);
        FInto.First.CompleteFromNow(FBase, FCuts[1] - std::min(FirstStop, FCuts[1]), FPlan.DropRepeats);
    }

    // Every part on its own, at once.
    void ReadParts()
    {
        RunParallel(FParts.size(), FPlan.Threads, [&](std::size_t K) {
            TPart& P = FParts[K];
            if (K == 0) {
                P.Into = &FInto.First;
            } else {
                P.Own = std::make_unique<TLinkCollector>(FText, FInto.Enabled, FInto.LinkTexts, true);
                P.Into = P.Own.get();
                if (FCompleting)
                    P.Own->CompleteFromNow(FBase, FCuts[K + 1] - FCuts[K], FPlan.DropRepeats);
            }
            if (!P.Tokenizer)
                P.Tokenizer
                    = std::make_unique<THTMLStoppingTokenizer>(FText.substr(FCuts[K]), *P.Into, FOptions);
            P.At = FCuts[K] + P.Tokenizer->RunTo(FCuts[K + 1] - FCuts[K]);
            PartRead(FCuts[K], FCuts[K + 1]);
        });
    }

    // The parts that stand go to FInto.Later; over each other one, the reading before it
    // goes on in its place.
    void JoinParts()
    {
        std::size_t Reading = 0; // the part whose reading is true up to its stop
        for (std::size_t K = 1; K < FParts.size(); ++K) {
            TPart& R = FParts[Reading];
            if (R.At == FCuts[K] && R.Tokenizer->AtDataStart()) {
                R.Tokenizer.reset();
                FInto.Later.push_back(std::move(FParts[K].Own));
                Reading = K;
            } else {
                R.At = FCuts[Reading] + R.Tokenizer->RunTo(FCuts[K + 1] - FCuts[Reading]);
                FParts[K] = TPart();
                PartRead(FCuts[K], FCuts[K + 1]);
            }
        }
        FParts[Reading].Tokenizer.reset();
    }

private:
    struct TPart {
        std::unique_ptr<TLinkCollector> Own; // none for the first part, read into FInto.First
        TLinkCollector* Into = nullptr;
        std::unique_ptr<THTMLStoppingTokenizer> Tokenizer;
        std::size_t At = 0; // where the tokenizer stopped, in the text
    };

    void PartRead(std::size_t From, std::size_t To) const
    {
        if (FCompleting && FCompleting->PartRead)
            FCompleting->PartRead(From, To);
    }

    const std::string_view FText;
    const TReadingPlan& FPlan;
    const THTMLTokenizerOptions FOptions;
    TReadParts& FInto;
    TCompletingReading* const FCompleting;
    std::unique_ptr<THTMLStoppingTokenizer> FFirst; // the first part's, read alone for the BASE
    const TWebURL* FBase = nullptr; // what the values are completed against
    std::vector<std::size_t> FCuts; // where each part starts, then the end of the text
    std::vector<TPart> FParts;
};

} // namespace

const TLinkCollector* TReadParts::WithBase() const noexcept
{
    if (First.HasBase)
        return &First;
    for (const auto& P : Later)
        if (P->HasBase)
            return P.get();
    return nullptr;
}

void ReadKeepingValues(const TReadingPlan& Plan, TReadParts& Into)
{
    if (!Plan.InParts) {
        // The reference: the whole text in one pass, on this thread.
        TokenizeHTML(Plan.Text, Into.First, TokenizerOptions(Plan));
        TLinkCollector::EndLinks(Into.First, Into.Later);
        return;
    }
    TPartsReading Reading(Plan, Into, nullptr);
    Reading.CutInParts(0);
    Reading.ReadParts();
    Reading.JoinParts();
    TLinkCollector::EndLinks(Into.First, Into.Later);
}

void ReadCompletingValues(const TReadingPlan& Plan, TReadParts& Into, TCompletingReading& Completing)
{
    TPartsReading Reading(Plan, Into, &Completing);
    const std::size_t FirstStop = Reading.ReadFirstPartToBase();
    Reading.CutInParts(FirstStop);
    Reading.CompleteFromNow(FirstStop);
    Reading.ReadParts();
    Reading.JoinParts();
    TLinkCollector::EndLinks(Into.First, Into.Later);
}

} // namespace lf::detail
