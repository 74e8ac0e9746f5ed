#include "Linkfold.h"

#include "ClassicScan.h"
#include "HTMLPars.h"
#include "ImportPass.h"
#include "RecentURLs.h"
#include "ScannerSource.h"
#include "platform/FileBlock.h"
#include "platform/Threads.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <tuple>

namespace lf {

// ---- SplitURL

bool NamesHost(std::string_view Host) noexcept
{
    const std::size_t Sep = Host.find("://");
    return !Host.empty() && !(Sep != std::string_view::npos && Sep + 3 == Host.size());
}

TURLSplit SplitURLLengths(std::string_view URL) noexcept
{
    return SplitURLLengthsAt(URL, URL.find("://"));
}

TURLSplit SplitURLLengthsAt(std::string_view URL, std::size_t Scheme) noexcept
{
    TURLSplit R;
    std::size_t Rest = 0; // where the directory part may begin
    if (Scheme != std::string_view::npos) {
        const std::size_t Slash = URL.find('/', Scheme + 3);
        if (Slash == std::string_view::npos) {
            R.HostLen = URL.size();
            return R;
        }
        R.HostLen = Slash;
        Rest = Slash;
    }
    const std::size_t LastSlash = URL.rfind('/');
    const std::size_t Tail = (LastSlash == std::string_view::npos || LastSlash < Rest) ? Rest : LastSlash + 1;
    if (URL.find('.', Tail) != std::string_view::npos)
        R.DirLen = Tail - Rest;
    else
        R.DirLen = URL.size() - Rest;
    return R;
}

void SplitURL(std::string_view URL, std::string& Host, std::string& Dir, std::string& FileName)
{
    const TURLSplit S = SplitURLLengths(URL);
    Host.assign(URL.substr(0, S.HostLen));
    Dir.assign(URL.substr(S.HostLen, S.DirLen));
    FileName.assign(URL.substr(S.HostLen + S.DirLen));
}

// ---- one pass, read by the scanner

namespace detail {

std::vector<std::string> LabelWords(const std::string& Lab)
{
    std::vector<std::string> Words;
    TStringStream Stream(Lab);
    THTMLParser Parser(Stream);
    while (Parser.Token() != toEOF) {
        Words.push_back(Parser.TokenString());
        Parser.NextToken();
    }
    return Words;
}

namespace {

// URL completed against Prefix into Out, which has room for Prefix, a "/" and URL: a
// URL without "://" is joined to the prefix with one "/" between them. Returns the
// length written, or npos for an empty value with a prefix, which names nothing to
// fetch.
std::size_t CompleteInto(std::string_view Prefix, std::string_view URL, char* Out) noexcept
{
    std::size_t N = 0;
    if (!Prefix.empty() && URL.find("://") == std::string_view::npos) {
        if (URL.empty())
            return std::string_view::npos;
        const bool PrefixSlash = Prefix.back() == '/';
        const bool URLSlash = URL.front() == '/';
        if (PrefixSlash && URLSlash)
            Prefix.remove_suffix(1);
        std::memcpy(Out, Prefix.data(), Prefix.size());
        N = Prefix.size();
        if (!PrefixSlash && !URLSlash)
            Out[N++] = '/';
    }
    if (!URL.empty())
        std::memcpy(Out + N, URL.data(), URL.size());
    return N + URL.size();
}

// URL completed against BaseHref, or BaseURL when there is none, into Completed; false
// when it is not to be reported.
bool CompleteURL(
    std::string_view BaseHref, std::string_view BaseURL, std::string_view URL, std::string& Completed)
{
    const std::string_view Prefix = BaseHref.empty() ? BaseURL : BaseHref;
    Completed.resize(Prefix.size() + 1 + URL.size());
    const std::size_t N = CompleteInto(Prefix, URL, Completed.data());
    if (N == std::string_view::npos)
        return false;
    Completed.resize(N);
    return true;
}

// The label each word of a label's values is reported under: the first word alone for
// the first, the first word, a blank and the word for each attribute word.
void AddReportedLabels(const std::vector<std::string>& Words, std::vector<std::string>& Labels)
{
    for (std::size_t I = 0; I < Words.size(); ++I)
        Labels.push_back(I == 0 ? Words[0] : Words[0] + " " + Words[I]);
}

// Hands each value found to the importer under the label as the table writes it.
class TImporterReport final : public TPassReport {
public:
    TImporterReport(TLinkfold& Owner, const std::vector<std::string>& Words)
        : FOwner(Owner)
    {
        AddReportedLabels(Words, FLabels);
    }
    void Found(const std::string& BaseHref, std::size_t WordIndex, std::string_view Value, bool) override
    {
        FValue.assign(Value);
        FOwner.DoImportURL(BaseHref, FLabels[WordIndex], FValue);
    }

private:
    TLinkfold& FOwner;
    std::vector<std::string> FLabels;
    std::string FValue;
};

} // namespace
} // namespace detail

// ---- TLinkfold

TLinkfold::TLinkfold(TComponent* AOwner)
    : TComponent(AOwner)
    , FLabels(DefaultLabels())
{
}

TLinkfold::~TLinkfold() = default;

TStringList TLinkfold::DefaultLabels()
{
    return {
        "A HREF",
        "AREA HREF",
        "BGSOUND SRC",
        "BODY BACKGROUND",
        "EMBED SRC",
        "FORM TARGET",
        "FRAME SRC",
        "IFRAME SRC",
        "IMG SRC",
        "INPUT SRC",
        "ISINDEX ACTION",
        "LINK HREF",
        "META URL",
        "OBJECT CLASSID CODEBASE DATA NAME USEMAP",
        "SCRIPT SRC",
        "TD BACKGROUND",
        "TH BACKGROUND",
    };
}

void TLinkfold::DoStartImport()
{
    if (OnStartImport)
        OnStartImport(this);
}

void TLinkfold::DoEndImport()
{
    if (OnEndImport)
        OnEndImport(this);
}

void TLinkfold::DoImportURL(const std::string& BaseHref, const std::string& Lab, const std::string& URL)
{
    if (!OnImportURL)
        return;
    std::string Completed;
    if (detail::CompleteURL(BaseHref, FBaseURL, URL, Completed))
        OnImportURL(this, Lab, std::move(Completed));
}

void TLinkfold::ScanLabel(const std::string& Lab)
{
    const std::vector<std::string> Words = detail::LabelWords(Lab);
    detail::TImporterReport Report(*this, Words);
    detail::ScanPass(FHTML.Text(), Words, Report);
}

void TLinkfold::ImportLabel(const std::string& Lab)
{
    DoStartImport();
    ScanLabel(Lab);
    DoEndImport();
}

void TLinkfold::ImportAll()
{
    DoStartImport();
    const std::size_t Count = FLabels.Count();
    std::size_t I = 0;
    while (I < Count) {
        const std::size_t Reported = ImportScanned(I, Count);
        if (Reported == 0)
            break;
        I += Reported;
    }
    // The passes the one scan cannot take, read by the scanner.
    for (; I < Count; ++I)
        ScanLabel(std::string(FLabels.Strings(static_cast<std::int64_t>(I))));
    DoEndImport();
}

std::size_t TLinkfold::ImportScanned(std::size_t From, std::size_t Count)
{
    // A handler may have deleted labels: those that are left.
    const std::size_t To = std::min(Count, FLabels.Count());
    if (From >= To)
        return 0;
    std::vector<std::string> Labs;
    for (std::size_t I = From; I < To; ++I)
        Labs.emplace_back(FLabels[I]);
    // The passes' own text: a handler that changes the document changes HTML only.
    const std::string Text = FHTML.Text();
    detail::TClassicScan Scan = detail::ScanClassic(Text, detail::TTextForm::Scanner, Labs, FThreads);
    if (!Scan.Done)
        return 0;
    const std::uint64_t HTMLChange = FHTML.ChangeCount(), LabelsChange = FLabels.ChangeCount();
    for (std::size_t I = 0; I < Scan.Passes.size(); ++I) {
        detail::TClassicPass& P = Scan.Passes[I];
        detail::TImporterReport Report(*this, P.Words);
        std::string BaseHref;
        std::uint32_t InForce = 0;
        for (const detail::TClassicValue& V : P.Values) {
            if (V.Base != InForce) {
                InForce = V.Base;
                BaseHref.assign(P.Bases[InForce]);
            }
            Report.Found(BaseHref, V.Word, P.Value(V, Text), true);
        }
        if (Scan.Stop.Stopped() && I == Scan.Stop.Pass)
            throw EParserError(Scan.Stop.Message);
        P = detail::TClassicPass();
        if (FHTML.ChangeCount() != HTMLChange || FLabels.ChangeCount() != LabelsChange)
            return I + 1;
    }
    return Scan.Passes.size();
}

namespace {

// Keeps each value found completed, with the label it is reported under.
class TCollectReport final : public detail::TPassReport {
public:
    TCollectReport(const std::string& BaseURL, std::uint32_t FirstLabel, std::vector<std::string>& URLs,
        std::vector<std::uint32_t>& LabelOf)
        : FBaseURL(BaseURL)
        , FFirstLabel(FirstLabel)
        , FURLs(URLs)
        , FLabelOf(LabelOf)
    {
    }
    void Found(const std::string& BaseHref, std::size_t WordIndex, std::string_view Value, bool) override
    {
        std::string URL;
        if (!detail::CompleteURL(BaseHref, FBaseURL, Value, URL))
            return;
        FURLs.push_back(std::move(URL));
        FLabelOf.push_back(FFirstLabel + static_cast<std::uint32_t>(WordIndex));
    }

private:
    const std::string& FBaseURL;
    std::uint32_t FFirstLabel;
    std::vector<std::string>& FURLs;
    std::vector<std::uint32_t>& FLabelOf;
};

} // namespace

TLabelledURLs TLinkfold::ImportFileByScanner(
    std::string_view Bytes, const std::vector<std::string>& Labs) const
{
    TStringList Lines;
    Lines.SetText(Bytes);
    const std::string Text = Lines.Text();
    TLabelledURLs R;
    std::vector<std::string> URLs;
    std::vector<std::uint32_t> LabelOf;
    for (std::size_t I = 0; I < Labs.size(); ++I) {
        try {
            const std::vector<std::string> Words = detail::LabelWords(Labs[I]);
            TCollectReport Report(FBaseURL, static_cast<std::uint32_t>(R.FLabels.size()), URLs, LabelOf);
            detail::AddReportedLabels(Words, R.FLabels);
            detail::ScanPass(Text, Words, Report);
        } catch (const EParserError& E) {
            R.FStop = {I, E.Message()};
            break;
        }
    }
    R.Take(URLs, LabelOf);
    return R;
}

TLabelledURLs TLinkfold::ImportFileBytes(std::string_view Bytes)
{
    std::vector<std::string> Labs(FLabels.Count());
    for (std::size_t I = 0; I < Labs.size(); ++I)
        Labs[I] = std::string(FLabels[I]);
    detail::TClassicScan Scan = detail::ScanClassic(Bytes, detail::TTextForm::File, Labs, FThreads);
    if (!Scan.Done)
        return ImportFileByScanner(Bytes, Labs);
    TLabelledURLs R;
    R.Complete(Scan, Bytes, FBaseURL, FThreads);
    return R;
}

// ---- TLabelledURLs

void TLabelledURLs::Take(const std::vector<std::string>& URLs, const std::vector<std::uint32_t>& LabelOf)
{
    std::size_t Size = 0;
    for (const std::string& URL : URLs)
        Size += URL.size();
    FBlocks.push_back(std::make_unique<char[]>(Size + URLs.size() * (LengthBytes + 1) + 1));
    char* P = FBlocks.back().get();
    FOwnItems.reset(new TItem[URLs.size()]);
    FItems = FOwnItems.get();
    FCount = URLs.size();
    for (std::size_t K = 0; K < URLs.size(); ++K) {
        P = PutLength(P, URLs[K].size());
        std::memcpy(P, URLs[K].data(), URLs[K].size()); // NOLINT(bugprone-not-null-terminated-result): spans
        FItems[K] = {P, LabelOf[K], 0};
        P += URLs[K].size() + 1; // the byte after each is free to write
    }
}

void TLabelledURLs::GiveBackItems(std::size_t End) noexcept
{
    // The whole pages inside: the one that items at End share stays, and texts after the
    // items in FPages stand beyond it.
    DiscardPages(FItems, std::min(End, FCount) * sizeof(TItem));
}

std::size_t TLabelledURLs::PlaceItems(std::size_t Count, bool InPages)
{
    const std::size_t Bytes = Count * sizeof(TItem);
    if (InPages && Bytes <= FPages.Size()) {
        FItems = reinterpret_cast<TItem*>(FPages.Data());
        return (Bytes + 63) / 64 * 64;
    }
    FOwnItems.reset(new TItem[Count]);
    FItems = FOwnItems.get();
    AdviseHugePages(FItems, Bytes);
    return 0;
}

namespace {

// Memory for the texts of URLs in chunks that the threads take as they fill them, from
// a block's unused end and then from the heap: no look through the values first for the
// sizes of the texts. A chunk's end that a text does not fit stays unused.
class TTextChunks {
public:
    // With Small, no chunk is more than wanted, from the heap alone: a huge page of the
    // block, or a heap chunk of the usual size, would hold little more than one text for
    // each task of a page whose links repeat.
    TTextChunks(
        const TPageBlock& Pages, std::size_t From, std::vector<std::unique_ptr<char[]>>& Blocks, bool Small)
        : FPages(Pages)
        , FNext(Small ? Pages.Size() + 1 : From)
        , FBlocks(Blocks)
        , FHeapChunk(Small ? 0 : std::size_t {1} << 16)
    {
    }
    // Bytes at least, Wanted if they are to be had.
    std::pair<char*, std::size_t> Take(std::size_t Bytes, std::size_t Wanted)
    {
        const std::size_t Size = std::max(Bytes, Wanted);
        const std::size_t At = FNext.fetch_add(Size, std::memory_order_relaxed);
        if (At <= FPages.Size() && FPages.Size() - At >= Size)
            return {FPages.Data() + At, Size};
        const std::size_t Own = std::max(Size, FHeapChunk);
        const std::lock_guard<std::mutex> Guard(FLock);
        FBlocks.emplace_back(new char[Own]);
        return {FBlocks.back().get(), Own};
    }

private:
    const TPageBlock& FPages;
    std::atomic<std::size_t> FNext;
    std::mutex FLock;
    std::vector<std::unique_ptr<char[]>>& FBlocks;
    const std::size_t FHeapChunk;
};

} // namespace

void TLabelledURLs::Complete(
    detail::TClassicScan& Scan, std::string_view Text, std::string_view BaseURL, unsigned Threads)
{
    FStop = std::move(Scan.Stop);
    std::vector<std::uint32_t> FirstLabel(Scan.Passes.size());
    for (std::size_t I = 0; I < Scan.Passes.size(); ++I) {
        FirstLabel[I] = static_cast<std::uint32_t>(FLabels.size());
        detail::AddReportedLabels(Scan.Passes[I].Words, FLabels);
    }
    if (FLabels.size() >= MaxLabels)
        throw std::length_error("TLinkfold: too many labels");
    // The values completed in tasks on all threads, each task's items at their place
    // in one array.
    struct TTask {
        std::size_t Pass, Begin, End, Item;
        std::size_t Reported; // of the values, those not dropped
    };
    constexpr std::size_t kTaskValues = 1 << 12;
    static_assert(kTaskValues <= 4096, "a repeat's Back counts within a task in 12 bits");
    static_assert(
        kTaskValues * sizeof(detail::TClassicValue) % detail::kPage == 0, "a task's values are whole pages");
    std::vector<TTask> Tasks;
    std::size_t Items = 0;
    for (std::size_t I = 0; I < Scan.Passes.size(); ++I) {
        const std::size_t N = Scan.Passes[I].Values.size();
        for (std::size_t B = 0; B < N; B += kTaskValues) {
            Tasks.push_back({I, B, std::min(N, B + kTaskValues), Items, 0});
            Items += Tasks.back().End - B;
        }
    }
    // The items and then the texts in the scan's work memory, as far as they fit in it.
    FPages = std::move(Scan.WorkMemory);
    // Where the values went back as they were read, the items take memory of their own:
    // the scan's, given back in small parts, would take them in small pages, each a
    // fault that all threads wait on.
    const bool GiveBack = detail::GivesBackValues(Items, Text.size());
    TTextChunks Chunks(FPages, PlaceItems(Items, !GiveBack), FBlocks, GiveBack);
    RunParallel(Tasks.size(), ThreadsFor(Items, Threads), [&](std::size_t K) {
        TTask& T = Tasks[K];
        const detail::TClassicPass& P = Scan.Passes[T.Pass];
        char* Out = nullptr;
        std::size_t Room = 0, Taken = 0;
        TItem* const First = &FItems[T.Item];
        TItem* Item = First;
        detail::TRecentURLs Recent; // by the task's items that hold them
        for (std::size_t V = T.Begin; V < T.End; ++V) {
            const detail::TClassicValue& Value = P.Values[V];
            const std::string_view BaseHref = P.Bases[Value.Base];
            const std::string_view Prefix = BaseHref.empty() ? BaseURL : BaseHref;
            const std::string_view URL = P.Value(Value, Text);
            // The length before, a "/" and a byte to spare.
            const std::size_t Most = LengthBytes + Prefix.size() + URL.size() + 2;
            // Room for the rest of the task's values if they are as long, or for twice as
            // many as the chunk before: a task whose values repeat takes little.
            if (Room < Most) {
                Taken = std::min({std::size_t {1} << 14, Most * (T.End - V), Taken ? 2 * Taken : 4 * Most});
                std::tie(Out, Room) = Chunks.Take(Most, Taken);
            }
            const std::size_t N = detail::CompleteInto(Prefix, URL, Out + LengthBytes);
            if (N == std::string_view::npos)
                continue;
            const auto Here = static_cast<std::uint64_t>(Item - First);
            const std::uint32_t Label = FirstLabel[T.Pass] + Value.Word;
            const std::uint64_t Owner = Recent.Find(
                {Out + LengthBytes, N}, Here, [First](std::uint64_t At) { return First[At].Data(); });
            if (Owner != detail::TRecentURLs::None) { // fewer items than Back can count
                *Item++ = {First[Owner].Data(), Label, static_cast<std::uint32_t>(Here - Owner)};
                continue;
            }
            *Item++ = {PutLength(Out, N), Label, 0};
            Out += LengthBytes + N + 1;
            Room -= LengthBytes + N + 1;
        }
        T.Reported = static_cast<std::size_t>(Item - &FItems[T.Item]);
        // The task's values are read no more: a page dense with links then never holds
        // its values beside all its URLs. (A pass's values begin a page, and a task's are
        // whole pages but for the pass's last.)
        if (GiveBack)
            DiscardPages(const_cast<detail::TClassicValue*>(&P.Values[T.Begin]),
                (T.End - T.Begin) * sizeof(detail::TClassicValue));
    });
    FScanMemory = std::move(Scan.ValueMemory);
    // Values that are not reported leave gaps to close.
    std::size_t To = 0;
    for (const TTask& T : Tasks) {
        if (To != T.Item)
            std::memmove(&FItems[To], &FItems[T.Item], T.Reported * sizeof(TItem));
        To += T.Reported;
    }
    FCount = To;
}

} // namespace lf
