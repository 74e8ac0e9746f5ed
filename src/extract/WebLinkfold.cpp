#include "WebLinkfold.h"

#include "HTMLTokenizer.h"
#include "WebDecode.h"
#include "WebLinkCollector.h"
#include "WebURL.h"
#include "platform/FileBlock.h"
#include "platform/Threads.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace lf {

namespace {

// How much of the first piece is read alone for its base, at most, before the others are
// read at once: a base stands in the head, where it is usually found within the first few
// kilobytes.
constexpr std::size_t BaseReading = std::size_t(64) << 10;

// A reading whose values are completed as they are found: the base must be known before
// the pieces after the first are read, so the first piece is read alone until it meets a
// base or has read BaseReading bytes.
struct TCompleting {
    const TWebURL* Default = nullptr; // the default URL's
    std::optional<TWebURL> DocumentBase; // the first base's, when found in time and it parses
    bool BaseKnown = false; // whether the first base was found before the others were read
    // When set, gives back the pages of a stretch of the text once read: for a text that is
    // read again from its file should a reading go over it again.
    std::function<void(std::size_t From, std::size_t To)> Passed;
};

// Tokenizes Text into Collector: in one pass, or on several threads in pieces cut at "<",
// each read at once as if it started in the data state, outside svg and math. Then, in
// order, a piece stands when the reading before it, from its true state, stopped right at
// its start in that state; else that reading goes on over the piece, in its place, until
// it meets the start of a later piece so.
// The collectors of the pieces after the first that stand go to More, in their order.
// With Completing, every collector completes its values as it finds them (in one pass too).
void Collect(std::string_view Text, const detail::THTMLByteText* Bytes, detail::TLinkCollector& Collector,
    const bool (&Enabled)[detail::lCount], unsigned Threads, std::size_t PieceSize,
    std::vector<std::unique_ptr<detail::TLinkCollector>>& More, TCompleting* Completing = nullptr)
{
    detail::THTMLTokenizerOptions Options;
    Options.Attributes = detail::LinkAttributeNames(); // in the order of the collector's ids
    Options.Bytes = Bytes;
    // Four pieces a thread: the threads share the work evenly, and a piece read again after
    // a start in another state costs little.
    const std::size_t Size = PieceSize
        ? PieceSize
        : std::max<std::size_t>(std::size_t(1) << 20, Text.size() / (std::size_t(Threads) * 4) + 1);
    const bool OnePass = Threads <= 1 || Text.size() <= Size;
    if (OnePass && !Completing) {
        detail::TokenizeHTML(Text, Collector, Options);
        return;
    }
    // With Completing, the first piece's reading first goes alone, until it finds the base
    // or has read as much as a piece or BaseReading holds.
    std::unique_ptr<detail::THTMLStoppingTokenizer> First;
    std::size_t Alone = 0; // where that reading stopped
    const TWebURL* Base = nullptr;
    if (Completing) {
        First = std::make_unique<detail::THTMLStoppingTokenizer>(Text, Collector, Options);
        const std::size_t Limit = std::min({Size, BaseReading, Text.size()});
        while (!Collector.HasBase && Alone < Limit)
            Alone = First->RunTo(std::min(Limit, Alone + (std::size_t(4) << 10)));
        Base = Completing->Default;
        if (Collector.HasBase) {
            // Read from the start, so the first base of the document.
            Completing->BaseKnown = true;
            Completing->DocumentBase = ParseWebURL(Collector.Base, Base);
            if (Completing->DocumentBase)
                Base = &*Completing->DocumentBase;
        }
    }
    std::vector<std::size_t> Cuts {0};
    while (!OnePass && Text.size() - Cuts.back() > Size) {
        // The second piece starts where the first reading stopped, when that is later.
        const std::size_t From = std::max(Cuts.back() + Size, Cuts.size() == 1 ? Alone : 0);
        const std::size_t Lt = From < Text.size() ? Text.find('<', From) : std::string_view::npos;
        if (Lt == std::string_view::npos)
            break;
        Cuts.push_back(Lt);
    }
    const std::size_t N = Cuts.size();
    Cuts.push_back(Text.size());
    struct TPiece {
        std::unique_ptr<detail::TLinkCollector> Own; // none for the first piece, read into Collector
        detail::TLinkCollector* Into = nullptr;
        std::unique_ptr<detail::THTMLStoppingTokenizer> Tokenizer;
        std::size_t At = 0; // where the tokenizer stopped, in Text
    };
    std::vector<TPiece> Pieces(N);
    if (Completing) {
        Pieces[0].Tokenizer = std::move(First);
        Collector.CompleteFromNow(Base, Cuts[1] - std::min(Alone, Cuts[1]));
    }
    auto Passed = [&](std::size_t From, std::size_t To) {
        if (Completing && Completing->Passed)
            Completing->Passed(From, To);
    };
    RunParallel(N, Threads, [&](std::size_t K) {
        TPiece& P = Pieces[K];
        if (K == 0) {
            P.Into = &Collector;
        } else {
            P.Own = std::make_unique<detail::TLinkCollector>(Text, Enabled);
            P.Into = P.Own.get();
            if (Completing)
                P.Own->CompleteFromNow(Base, Cuts[K + 1] - Cuts[K]);
        }
        if (!P.Tokenizer)
            P.Tokenizer
                = std::make_unique<detail::THTMLStoppingTokenizer>(Text.substr(Cuts[K]), *P.Into, Options);
        P.At = Cuts[K] + P.Tokenizer->RunTo(Cuts[K + 1] - Cuts[K]);
        Passed(Cuts[K], Cuts[K + 1]);
    });
    std::size_t Reading = 0; // the piece whose reading is true up to its stop
    for (std::size_t K = 1; K < N; ++K) {
        TPiece& R = Pieces[Reading];
        if (R.At == Cuts[K] && R.Tokenizer->AtDataStart()) {
            R.Tokenizer.reset();
            More.push_back(std::move(Pieces[K].Own));
            Reading = K;
        } else {
            R.At = Cuts[Reading] + R.Tokenizer->RunTo(Cuts[K + 1] - Cuts[Reading]);
            Pieces[K] = TPiece();
            Passed(Cuts[K], Cuts[K + 1]);
        }
    }
    Pieces[Reading].Tokenizer.reset();
}

// A document's bytes as the tokenizer reads them when they are not decoded first.
struct TByteText final : detail::THTMLByteText {
    TByteDocument Document;
    void AppendText(std::string_view Bytes, std::string& Out) const override
    {
        Document.AppendText(Bytes, Out);
    }
};

struct TEventSink final : TWebLinkSink {
    TWebLinkfold& Owner;
    explicit TEventSink(TWebLinkfold& AOwner)
        : Owner(AOwner)
    {
    }
    void Found(std::string_view Lab, std::string_view URL) override
    {
        if (Owner.OnImportURL)
            Owner.OnImportURL(&Owner, std::string(Lab), std::string(URL));
    }
};

} // namespace

TWebLinkfold::TWebLinkfold(TComponent* AOwner)
    : TComponent(AOwner)
{
}

TWebLinkfold::~TWebLinkfold() = default;

void TWebLinkfold::SetDocument(std::string Bytes)
{
    SetDocumentView({});
    FStore = std::move(Bytes);
    FDocument = FStore;
}

void TWebLinkfold::SetDocumentView(std::string_view Bytes)
{
    FBlock = TFileBlock();
    {
        // Moved out, so that the memory goes: a string assigned an empty one keeps its own.
        const TDecodedText Gone(std::move(FDecoded));
        const std::string Dropped(std::move(FStore));
    }
    FIsDecoded = false;
    FDocument = Bytes;
}

void TWebLinkfold::SetDecodedText(TDecodedText Text)
{
    SetDocumentView({});
    FDecoded = std::move(Text);
    FIsDecoded = true;
}

void TWebLinkfold::LoadFromFile(const std::string& FileName)
{
    SetFileBlock(TFileBlock::Read(FileName));
}

void TWebLinkfold::SetFileBlock(TFileBlock Block)
{
    SetDocumentView({});
    FBlock = std::move(Block);
    FDocument = FBlock.View();
}

const std::vector<std::string>& TWebLinkfold::TableLabels()
{
    static const std::vector<std::string> Labels {"A HREF", "AREA HREF", "LINK HREF", "IMG SRC", "IMG SRCSET",
        "IMG DATA-SRC", "IMG DATA-SRCSET", "SOURCE SRC", "SOURCE SRCSET", "SOURCE DATA-SRCSET", "VIDEO SRC",
        "VIDEO POSTER", "AUDIO SRC", "TRACK SRC", "IFRAME SRC", "FRAME SRC", "EMBED SRC", "SCRIPT SRC",
        "OBJECT DATA", "FORM ACTION", "BUTTON FORMACTION", "INPUT SRC", "INPUT FORMACTION", "BODY BACKGROUND",
        "TABLE BACKGROUND", "TD BACKGROUND", "TH BACKGROUND", "META REFRESH", "STYLE URL"};
    return Labels;
}

bool TWebLinkfold::IsTableLabel(std::string_view Lab) noexcept
{
    const auto& L = TableLabels();
    return std::find(L.begin(), L.end(), Lab) != L.end();
}

void TWebLinkfold::ImportAll()
{
    if (OnStartImport)
        OnStartImport(this);
    TEventSink Sink(*this);
    ImportAll(Sink);
    if (OnEndImport)
        OnEndImport(this);
}

void TWebLinkfold::ImportAll(TWebLinkSink& Sink)
{
    Import(&Sink, nullptr, false);
}

void TWebLinkfold::ImportAndDiscard(TWebLinkSink& Sink)
{
    try {
        Import(&Sink, nullptr, true);
    } catch (...) {
        SetDocumentView({});
        throw;
    }
    SetDocumentView({});
}

void TWebLinkfold::ImportAndDiscard(TWebLinkBatchSink& Sink)
{
    try {
        Import(nullptr, &Sink, true);
    } catch (...) {
        SetDocumentView({});
        throw;
    }
    SetDocumentView({});
}

void TWebLinkfold::Import(TWebLinkSink* Sink, TWebLinkBatchSink* Batches, bool Once)
{
    const std::vector<std::string>& Labels = TableLabels();
    bool Enabled[detail::lCount];
    std::fill(std::begin(Enabled), std::end(Enabled), FLabels.Count() == 0);
    for (std::size_t I = 0; I < FLabels.Count(); ++I) {
        const auto It = std::find(Labels.begin(), Labels.end(), FLabels[I]);
        if (It != Labels.end())
            Enabled[It - Labels.begin()] = true;
    }

    TDecodedText Decoded;
    // A document whose bytes read as they stand is not decoded first: the copy would cost
    // more than the values that need their text made on the way.
    TByteText Bytes;
    const bool AsBytes
        = !FIsDecoded && ReadableAsBytes(FDocument, FTransportEncoding, Bytes.Document, FThreads);
    if (AsBytes) {
        Bytes.HighBytes = Bytes.Document.HighBytes;
        Bytes.Distinct = Bytes.Document.Distinct;
    } else if (!FIsDecoded && !FDocument.empty() && FDocument.data() == FBlock.View().data()) {
        // A file of our own: its pages go back as they are decoded, and once the text is
        // a copy the file is needed no more.
        FDecoded = DecodeHTML(FBlock, FTransportEncoding, TDecodeSplit {FThreads, 0});
        FIsDecoded = true;
        FDocument = {};
    } else if (!FIsDecoded) {
        Decoded = DecodeHTML(FDocument, FTransportEncoding, TDecodeSplit {FThreads, 0});
    }
    TDecodedText& Own = FIsDecoded ? FDecoded : Decoded;
    const std::string_view Text = AsBytes ? Bytes.Document.Bytes : Own.Text;
    const std::string_view File = FBlock.View();
    const bool InFile = AsBytes && !Text.empty() && Text.data() >= File.data()
        && Text.data() + Text.size() <= File.data() + File.size();
    const std::size_t InFileAt = InFile ? static_cast<std::size_t>(Text.data() - File.data()) : 0;
    std::optional<TWebURL> Default;
    if (!FBaseURL.empty())
        Default = ParseWebURL(FBaseURL);
    // A file's text is read again from the file should a reading go over it twice.
    const bool Rereadable = InFile && FBlock.MapsFile();
    if (Batches && (Rereadable || !(Own.OwnsText() || InFile))) {
        // Each value is completed where it is found, on the thread that reads it, while it
        // is still in the cache; a file's pages go back as each piece is read. A text of our
        // own memory is read the other way, in which it goes back as the URLs are made.
        TCompleting Completing;
        Completing.Default = Default ? &*Default : nullptr;
        if (Once && Rereadable)
            Completing.Passed = [this, InFileAt](std::size_t From, std::size_t To) {
                FBlock.DiscardRange(InFileAt + From, InFileAt + To);
            };
        detail::TLinkCollector First(Text, Enabled);
        std::vector<std::unique_ptr<detail::TLinkCollector>> Rest;
        Collect(Text, AsBytes ? &Bytes : nullptr, First, Enabled, FThreads, FPartSize, Rest, &Completing);
        // A base found after the first piece's reading alone.
        bool Late = First.HasBase;
        for (const auto& P : Rest)
            Late = Late || P->HasBase;
        Late = Late && !Completing.BaseKnown;
        if (!Late) {
            Batches->Batches(1 + Rest.size());
            Batches->Found(0, std::move(First.Completed));
            for (std::size_t K = 0; K < Rest.size(); ++K)
                Batches->Found(K + 1, std::move(Rest[K]->Completed));
            return;
        }
        // The first base stands further on, and it completes the URLs before it too: read
        // again, keeping the values until the base is known.
    }
    detail::TLinkCollector Collector(Text, Enabled);
    std::vector<std::unique_ptr<detail::TLinkCollector>> More;
    Collect(Text, AsBytes ? &Bytes : nullptr, Collector, Enabled, FThreads, FPartSize, More);
    if (!Batches) {
        // One list of reports for the reports in turn.
        std::vector<detail::TLinkCollector*> Read;
        for (const auto& P : More)
            Read.push_back(P.get());
        Collector.TakeOver(Read, FThreads);
        More.clear();
    }
    const detail::TLinkCollector* WithBase = Collector.HasBase ? &Collector : nullptr;
    for (const auto& P : More)
        if (!WithBase && P->HasBase)
            WithBase = P.get();

    // The first base with an href completes every URL, those before it too.
    const TWebURL* Base = Default ? &*Default : nullptr;
    std::optional<TWebURL> DocumentBase;
    if (WithBase) {
        DocumentBase = ParseWebURL(WithBase->Base, Base);
        if (DocumentBase)
            Base = &*DocumentBase;
    }

    // What a value reports: the URL it completes to, or when it does not parse, the value
    // as it stands without its fragment; empty for nothing.
    auto CompleteIn = [&](const detail::TLinkCollector& From, const detail::TLinkCollector::TReport& R,
                          std::string& Out) {
        const std::string_view V = From.ValueOf(R);
        const std::size_t Start = Out.size();
        if (AppendWebURL(V, Base, Out, false))
            return std::string_view(Out).substr(Start);
        return V.substr(0, V.find('#'));
    };
    auto Complete = [&](const detail::TLinkCollector::TReport& R, std::string& Out) {
        return CompleteIn(Collector, R, Out);
    };
    // For a document read once, the text before the values still to come goes back as the
    // reports are made, when the text is a copy of our own or the bytes of a file of ours:
    // the reports then need not be held beside the whole page.
    const bool Release
        = Once && detail::TLinkCollector::OrderedAcross(Collector, More) && (Own.OwnsText() || InFile);
    std::size_t Released = 0;
    auto ReleaseUpTo = [&](std::size_t Next) {
        if (!Release)
            return;
        std::size_t Upto = Text.size();
        for (std::size_t I = Next; I < Collector.Count(); ++I) {
            const detail::TLinkCollector::TReport& R = Collector.At(I);
            if (!(R.Where & detail::TLinkCollector::ArenaBit)) {
                Upto = static_cast<std::size_t>(R.Where);
                break;
            }
        }
        if (Upto >= Released + (std::size_t(1) << 20)) {
            if (InFile) {
                FBlock.DiscardRange(InFileAt + Released, InFileAt + Upto);
            } else {
                DiscardPages(const_cast<char*>(Text.data()) + Released, Upto - Released);
            }
            Released = Upto / 4096 * 4096;
        }
    };

    const std::size_t Count = Collector.Count();
    constexpr std::size_t Piece = 1 << 11;
    const std::size_t Pieces = (Count + Piece - 1) / Piece;
    if (Batches) {
        // Every piece of reports on its own on all threads, handed over where it was made,
        // read where the tokenizer's pieces left them. The text before the values still to
        // come goes as the pieces in front are done.
        struct TWork {
            const detail::TLinkCollector* From;
            std::size_t Begin, End;
        };
        // Small enough that the threads end together, large enough that the text goes back
        // in few steps; a block of reports whose reach in the text the collector knows.
        constexpr std::size_t WorkSize = detail::TLinkCollector::ReachBlock;
        std::vector<TWork> Work;
        auto AddWork = [&Work](const detail::TLinkCollector& C) {
            for (std::size_t I = 0; I < C.Count(); I += WorkSize)
                Work.push_back({&C, I, std::min(C.Count(), I + WorkSize)});
        };
        AddWork(Collector);
        for (const auto& P : More)
            AddWork(*P);
        // Each work's own stretch of the text, read by no other: from the end of the values
        // before it to the first value after it (the values in the text stand in order).
        std::vector<std::size_t> Own0(Work.size(), 0), Own1(Work.size(), Text.size());
        if (Release) {
            std::vector<std::size_t> FirstAt(Work.size()), LastEnd(Work.size());
            for (std::size_t K = 0; K < Work.size(); ++K) {
                const detail::TLinkCollector::TReach Q = Work[K].From->Reach(Work[K].Begin / WorkSize);
                FirstAt[K] = static_cast<std::size_t>(std::min<std::uint64_t>(Q.First, Text.size()));
                LastEnd[K] = static_cast<std::size_t>(Q.End);
            }
            std::size_t Before = 0; // the end of the values before work K
            for (std::size_t K = 0; K < Work.size(); ++K) {
                Own0[K] = Before;
                Before = std::max(Before, LastEnd[K]);
            }
            std::size_t After = Text.size(); // the first value after work K
            for (std::size_t K = Work.size(); K-- > 0;) {
                // Up to the next work's stretch, and before any value after this work.
                Own1[K] = K + 1 < Work.size() ? std::min(After, Own0[K + 1]) : After;
                After = std::min(After, FirstAt[K]);
            }
        }
        // The completed URLs of a work are written over its own stretch when they fit and
        // the text lies in a block of pages of ours: they then take no fresh memory, and the
        // block goes to the sink.
        char* const Pages = Own.Pages.Data();
        const bool InPlace = Release && Pages && Text.data() >= Pages
            && Text.data() + Text.size() <= Pages + Own.Pages.Size();
        Batches->Batches(Work.size());
        RunParallel(Work.size(), FThreads, [&](std::size_t K) {
            const TWork& W = Work[K];
            TWebReportBatch B;
            B.Ends.reserve(W.End - W.Begin);
            B.Labels.reserve(W.End - W.Begin);
            // In place, the URLs are made in a small buffer of the thread's, which stays in
            // the cache, and go over the work's own stretch of the text as soon as the text
            // they cover has been read; they go to the batch's own text when they outgrow it.
            thread_local std::string Scratch;
            std::string& Out = InPlace ? Scratch : B.Text;
            Out.clear();
            char* const Stretch = const_cast<char*>(Text.data()) + Own0[K];
            const bool Over = InPlace && Own1[K] > Own0[K];
            std::size_t Moved = 0; // of the batch's text, already over the stretch
            std::size_t Next = W.Begin; // the first report from which on a value may lie in the text
            auto MoveOver = [&](std::size_t Upto) { // Upto: the first byte still to be read
                if (Own0[K] + Moved + Out.size() > Upto)
                    return;
                std::memcpy(Stretch + Moved, Out.data(), Out.size());
                Moved += Out.size();
                Out.clear();
            };
            constexpr std::size_t MoveSize = 1 << 14;
            if (!Over) {
                // Room for what the work most likely makes, so that the buffer does not
                // grow step by step, each step a copy into fresh pages.
                std::size_t Likely = 0;
                const std::size_t BaseSize = Base ? Base->Href().size() : 0;
                for (std::size_t I = W.Begin; I < W.End; ++I)
                    Likely += W.From->At(I).Length + BaseSize + 8;
                Out.reserve(Likely);
            }
            for (std::size_t I = W.Begin; I < W.End; ++I) {
                const detail::TLinkCollector::TReport& R = W.From->At(I);
                const std::size_t Start = Out.size();
                const std::string_view Found = CompleteIn(*W.From, R, Out);
                if (Found.data() != Out.data() + Start)
                    Out.append(Found); // a value kept as it stands
                if (Out.size() == Start)
                    continue;
                if (Moved + Out.size() > UINT32_MAX)
                    throw std::length_error("TWebLinkfold: too long a piece");
                B.Ends.push_back(static_cast<std::uint32_t>(Moved + Out.size()));
                B.Labels.push_back(R.Label);
                if (Over && Out.size() >= MoveSize) {
                    Next = std::max(Next, I + 1);
                    while (Next < W.End && (W.From->At(Next).Where & detail::TLinkCollector::ArenaBit))
                        ++Next;
                    MoveOver(Next < W.End ? static_cast<std::size_t>(W.From->At(Next).Where) : Own1[K]);
                }
            }
            std::size_t Free = Own0[K]; // where its stretch can go back
            if (Over)
                MoveOver(Own1[K]);
            if (Over && Out.empty()) {
                B.Shared = std::string_view(Stretch, Moved);
                Free += Moved;
            } else if (InPlace) {
                B.Text.reserve(Moved + Out.size());
                B.Text.assign(Stretch, Moved);
                B.Text.append(Out);
            }
            Batches->Found(K, std::move(B));
            // What is left of the stretch is read no more, whatever the other threads still
            // do: a thread held up holds up no memory but its own part.
            if (Release && Own1[K] > Free)
                DiscardPages(const_cast<char*>(Text.data()) + Free, Own1[K] - Free);
        });
        if (InPlace)
            Batches->Keep(std::move(Own.Pages));
        return;
    }
    if (FThreads <= 1 || Pieces <= 1) {
        std::string_view URL;
        for (std::size_t I = 0; I < Count; ++I) {
            if ((I & (Piece * 8 - 1)) == 0)
                ReleaseUpTo(I);
            const detail::TLinkCollector::TReport& R = Collector.At(I);
            const std::string_view V = Collector.ValueOf(R);
            if (ResolveWebURL(V, Base, URL, false)) {
                Sink->Found(Labels[R.Label], URL);
            } else {
                const std::string_view Cut = V.substr(0, V.find('#'));
                if (!Cut.empty())
                    Sink->Found(Labels[R.Label], Cut);
            }
        }
        return;
    }
    // Each value completes on its own: a round of pieces at a time on the other threads,
    // each piece into a buffer of its own, while this one reports the round before in
    // order; the rounds keep the buffers small.
    struct TDone {
        std::string Text;
        std::vector<std::uint32_t> Ends; // where each report's text ends in Text; none when empty
    };
    const std::size_t Round = std::size_t(FThreads) * 2;
    std::vector<TDone> Done[2];
    Done[0].resize(std::min(Round, Pieces));
    Done[1].resize(std::min(Round, Pieces));
    auto Compute = [&](std::size_t First, std::vector<TDone>& Into, unsigned Threads) {
        const std::size_t InRound = std::min(Round, Pieces - First);
        RunParallel(InRound, Threads, [&](std::size_t K) {
            TDone& D = Into[K];
            D.Text.clear();
            D.Ends.clear();
            const std::size_t Begin = (First + K) * Piece;
            const std::size_t End = std::min(Count, Begin + Piece);
            for (std::size_t I = Begin; I < End; ++I) {
                const std::size_t Start = D.Text.size();
                const std::string_view Found = Complete(Collector.At(I), D.Text);
                if (Found.data() != D.Text.data() + Start)
                    D.Text.append(Found); // a value kept as it stands
                if (D.Text.size() > UINT32_MAX)
                    throw std::length_error("TWebLinkfold: too long a piece");
                D.Ends.push_back(static_cast<std::uint32_t>(D.Text.size()));
            }
        });
    };
    auto Report = [&](std::size_t First, const std::vector<TDone>& From) {
        const std::size_t InRound = std::min(Round, Pieces - First);
        for (std::size_t K = 0; K < InRound; ++K) {
            const TDone& D = From[K];
            const std::size_t Begin = (First + K) * Piece;
            std::size_t Start = 0;
            for (std::size_t J = 0; J < D.Ends.size(); ++J) {
                if (D.Ends[J] != Start)
                    Sink->Found(Labels[Collector.At(Begin + J).Label],
                        std::string_view(D.Text).substr(Start, D.Ends[J] - Start));
                Start = D.Ends[J];
            }
        }
    };
    Compute(0, Done[0], FThreads);
    for (std::size_t First = 0, Which = 0; First < Pieces; First += Round, Which ^= 1) {
        const std::size_t Next = First + Round;
        std::future<void> Ahead;
        if (Next < Pieces) {
            // The next round reads the text from its first value on: what lies before goes.
            ReleaseUpTo(Next * Piece);
            try {
                Ahead = std::async(
                    std::launch::async, [&, Next, Which] { Compute(Next, Done[Which ^ 1], FThreads - 1); });
            } catch (const std::system_error&) {
                Compute(Next, Done[Which ^ 1], FThreads); // no thread to be had: in turn
            }
        }
        Report(First, Done[Which]);
        if (Ahead.valid())
            Ahead.get();
    }
}

} // namespace lf
