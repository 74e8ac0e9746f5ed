// The web rules' link reader, TWebLinkfold, and how one import goes: it takes the
// document's text (its bytes tokenized without decoding where that reads the same, else the
// decoded text), chooses a reading plan, tokenizes the text as the plan says and hands the
// reports over.
#include "WebLinkfold.h"

#include "SavedPageURL.h"
#include "WebDecode.h"
#include "WebLinkCollector.h"
#include "WebReadingParts.h"
#include "WebReadingPlan.h"
#include "WebReportHandOver.h"
#include "WebURL.h"
#include "platform/FileBlock.h"

#include <algorithm>
#include <optional>

namespace lf {

namespace detail {

// The text one import reads, and where it lies.
struct TImportText {
    // A document's bytes as the tokenizer reads them when they are not decoded first.
    struct TBytes final : THTMLByteText {
        TByteDocument Document;
        void AppendText(std::string_view Part, std::string& Out) const override
        {
            Document.AppendText(Part, Out);
        }
    };
    // With WithoutDecoding, the bytes are tokenized without decoding (see Bytes); else the
    // text of Decoded is read: DecodedNow, or the reader's own when it keeps that for later
    // imports.
    bool WithoutDecoding = false;
    TBytes Bytes;
    TDecodedText DecodedNow;
    TDecodedText* Decoded = nullptr;
    std::string_view Text;
    // Whether Text lies in the reader's file block, from InFileAt on; Rereadable, when that
    // maps a file, whose pages given back are read from the file again should a second
    // reading need them.
    bool InFile = false;
    std::size_t InFileAt = 0;
    bool Rereadable = false;
};

} // namespace detail

using detail::TReadingPlan;

namespace {

using TInto = TReadingPlan::TInto;

// Which labels to report: those of Labels, all when it is empty.
void EnabledLabels(const TStringList& Labels, bool (&Enabled)[detail::lCount])
{
    const std::vector<std::string>& Table = TWebLinkfold::TableLabels();
    std::fill(std::begin(Enabled), std::end(Enabled), Labels.Count() == 0);
    for (std::size_t I = 0; I < Labels.Count(); ++I) {
        const auto It = std::find(Table.begin(), Table.end(), Labels[I]);
        if (It != Table.end())
            Enabled[It - Table.begin()] = true;
    }
}

// The plan of one import, from its text, where the reports go (ToBatches: a batch sink, or
// null), whether they carry link texts, whether the document is discarded after it, and the
// reader's threads and part size.
TReadingPlan PlanReading(const detail::TImportText& Page, const TWebLinkBatchSink* ToBatches, bool LinkTexts,
    bool DiscardDocument, unsigned Threads, std::size_t PartSize)
{
    TReadingPlan Plan;
    Plan.LinkTexts = LinkTexts;
    Plan.Text = Page.Text;
    Plan.Bytes = Page.WithoutDecoding ? &Page.Bytes : nullptr;
    Plan.Encoding
        = Page.WithoutDecoding ? Page.Bytes.Document.Encoding : std::string_view(Page.Decoded->Encoding);
    // Four parts a thread: the threads share the work evenly, and a part read again after a
    // start in another state costs little.
    Plan.Threads = Threads;
    Plan.PartSize = PartSize
        ? PartSize
        : std::max<std::size_t>(std::size_t(1) << 20, Page.Text.size() / (std::size_t(Threads) * 4) + 1);
    Plan.InParts = Threads > 1 && Page.Text.size() > Plan.PartSize;
    // A text of our own memory, or a file's that is not mapped, goes back as the URLs are
    // made; another is read with each value completed where it is found, on the thread that
    // reads it, while it is still in the cache, and a mapped file's pages go back as each
    // part is read.
    const bool OurMemory = Page.Decoded->OwnsText() || Page.InFile;
    Plan.Into = ToBatches ? TInto::Batches : TInto::Sink;
    if (ToBatches && (Page.Rereadable || !OurMemory))
        Plan.Into = TInto::BatchesCompletedWhileReading;
    Plan.GiveBackFileRead = DiscardDocument && Page.Rereadable;
    Plan.GiveBackTextReported = DiscardDocument && OurMemory;
    // A repeat's link text is known only once its URL was made: with texts every repeat
    // is kept, so that a row can take the first text of its URL whichever link gives it.
    Plan.DropRepeats = ToBatches && ToBatches->DropsRepeats() && !LinkTexts;
    return Plan;
}

// Tokenizes the plan's text with each value completed as it is found and hands the batches
// over; false, with nothing handed over, when the first BASE turned up only after the other
// parts were read, as it completes the URLs before it too.
bool ReadCompletingIntoBatches(const TReadingPlan& Plan, const bool (&Enabled)[detail::lCount],
    const TWebURL* Default, const TFileBlock& File, std::size_t InFileAt, TWebLinkBatchSink& Batches)
{
    detail::TCompletingReading Completing;
    Completing.Default = Default;
    if (Plan.GiveBackFileRead)
        Completing.PartRead = [&File, InFileAt](std::size_t From, std::size_t To) {
            File.DiscardRange(InFileAt + From, InFileAt + To);
        };
    detail::TReadParts Read(Plan.Text, Enabled, Plan.LinkTexts);
    detail::ReadCompletingValues(Plan, Read, Completing);
    if (Read.WithBase() && !Completing.BaseKnown)
        return false;
    detail::HandOverCompleted(Read, Batches);
    return true;
}

// The first BASE with an HREF, which completes every URL, those before it too, parsed
// against Default; none when there is none or it does not parse.
std::optional<TWebURL> DocumentBase(const detail::TReadParts& Read, const TWebURL* Default)
{
    const detail::TLinkCollector* WithBase = Read.WithBase();
    return WithBase ? ParseWebURL(WithBase->Base, Default) : std::nullopt;
}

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
        "TABLE BACKGROUND", "TD BACKGROUND", "TH BACKGROUND", "META REFRESH", "STYLE URL", "IMAGE HREF",
        "USE HREF", "SCRIPT HREF", "FEIMAGE HREF"};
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
    FBlock.CheckUnchanged(); // what was read of a file that changed meanwhile is no page
}

void TWebLinkfold::ImportAndDiscard(TWebLinkSink& Sink)
{
    try {
        Import(&Sink, nullptr, true);
        FBlock.CheckUnchanged();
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
        FBlock.CheckUnchanged();
    } catch (...) {
        SetDocumentView({});
        throw;
    }
    SetDocumentView({});
}

void TWebLinkfold::TakeText(detail::TImportText& Page)
{
    // A document that can be tokenized without decoding is not decoded first: the copy
    // would cost more than decoding the values that need it on the way.
    Page.WithoutDecoding
        = !FIsDecoded && ReadableAsBytes(FDocument, FTransportEncoding, Page.Bytes.Document, FThreads);
    if (Page.WithoutDecoding) {
        Page.Bytes.HighBytesNeedDecoding = Page.Bytes.Document.HighBytesNeedDecoding;
        Page.Bytes.DecodesOneToOne = Page.Bytes.Document.DecodesOneToOne;
    } else if (!FIsDecoded && !FDocument.empty() && FDocument.data() == FBlock.View().data()) {
        // A file of our own: its pages go back as they are decoded, and once the text is
        // a copy the file is needed no more.
        FDecoded = DecodeHTML(FBlock, FTransportEncoding, TDecodeSplit {FThreads, 0});
        FIsDecoded = true;
        FDocument = {};
    } else if (!FIsDecoded) {
        Page.DecodedNow = DecodeHTML(FDocument, FTransportEncoding, TDecodeSplit {FThreads, 0});
    }
    Page.Decoded = FIsDecoded ? &FDecoded : &Page.DecodedNow;
    Page.Text = Page.WithoutDecoding ? Page.Bytes.Document.Bytes : Page.Decoded->Text;
    const std::string_view File = FBlock.View();
    Page.InFile = Page.WithoutDecoding && !Page.Text.empty() && Page.Text.data() >= File.data()
        && Page.Text.data() + Page.Text.size() <= File.data() + File.size();
    Page.InFileAt = Page.InFile ? static_cast<std::size_t>(Page.Text.data() - File.data()) : 0;
    Page.Rereadable = Page.InFile && FBlock.MapsFile();
}

void TWebLinkfold::Import(TWebLinkSink* Sink, TWebLinkBatchSink* Batches, bool DiscardDocument)
{
    bool Enabled[detail::lCount];
    EnabledLabels(FLabels, Enabled);
    detail::TImportText Page;
    TakeText(Page);
    const bool LinkTexts = Batches ? Batches->WantsLinkTexts() : Sink->WantsLinkTexts();
    const TReadingPlan Plan = PlanReading(Page, Batches, LinkTexts, DiscardDocument, FThreads, FPartSize);
    // Without a default URL, a page a browser saved names its own address.
    FPageBaseURL = FBaseURL.empty() ? SavedPageURL(Page.Text) : std::string();
    const std::string& DefaultURL = FBaseURL.empty() ? FPageBaseURL : FBaseURL;
    std::optional<TWebURL> Default;
    if (!DefaultURL.empty())
        Default = ParseWebURL(DefaultURL);
    const TWebURL* const DefaultBase = Default ? &*Default : nullptr;

    if (Plan.Into == TInto::BatchesCompletedWhileReading
        && ReadCompletingIntoBatches(Plan, Enabled, DefaultBase, FBlock, Page.InFileAt, *Batches))
        return;
    // Else the second reading, for a BASE found late: like the others, it keeps the values
    // until the BASE is known.
    detail::TReadParts Read(Plan.Text, Enabled, Plan.LinkTexts);
    detail::ReadKeepingValues(Plan, Read);
    const std::optional<TWebURL> Base = DocumentBase(Read, DefaultBase);
    detail::TReportSource From {Plan, Read, Base ? &*Base : DefaultBase};
    From.GiveBackText
        = Plan.GiveBackTextReported && detail::TLinkCollector::OrderedAcross(Read.First, Read.Later);
    From.File = Page.InFile ? &FBlock : nullptr;
    From.InFileAt = Page.InFileAt;
    From.Pages = &Page.Decoded->Pages;
    if (Batches)
        detail::HandOverInBatches(From, *Batches);
    else
        detail::HandOverToSink(From, *Sink);
}

} // namespace lf
