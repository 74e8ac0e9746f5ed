// The link importer component and the URL splitter.
#pragma once

#include "platform/Classes.h"
#include "platform/FileBlock.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lf {

// Divides a URL into host part, directory part and file name; the three joined give
// the URL back. The host part is the scheme with its "://" and what follows up to the
// next "/", and is empty exactly when the URL holds no "://". The results are cleared
// first, so every input has one.
void SplitURL(std::string_view URL, std::string& Host, std::string& Dir, std::string& FileName);

// The lengths of the host and directory parts that SplitURL would give; the file
// name is the rest.
struct TURLSplit {
    std::size_t HostLen = 0;
    std::size_t DirLen = 0;
};
TURLSplit SplitURLLengths(std::string_view URL) noexcept;
// The same for a URL whose first "://" is known to stand at Scheme (npos for none).
TURLSplit SplitURLLengthsAt(std::string_view URL, std::size_t Scheme) noexcept;

// Whether a host part as SplitURL gives it names a host: something follows its first
// "://". The bare scheme ("http://") names none.
bool NamesHost(std::string_view Host) noexcept;

using TImportURLEvent = std::function<void(TObject* Sender, std::string Lab, std::string URL)>;

namespace detail {
struct TClassicScan;
} // namespace detail

// Where an import stops before its end, and why. The scanner's one error, "Line too
// long on line N", stops an import at the first pass that meets it: the pass of a label
// whose own words fail to be read, which reports nothing, or else the first pass, after
// the values it finds before that line.
struct TImportStop {
    std::size_t Pass = 0; // the pass that fails, counted in the order of the labels
    std::string Message; // empty when the import runs to its end
    bool Stopped() const noexcept { return !Message.empty(); }
};

// The URLs of one classic import, completed, in the order OnImportURL would get them, each with
// the label it would get: the text of all of them kept in a few large blocks.
class TLabelledURLs {
public:
    std::size_t Count() const noexcept { return FCount; }
    std::string_view URL(std::size_t I) const noexcept { return FItems[I].URL(); }
    const std::string& Label(std::size_t I) const noexcept { return FLabels[FItems[I].Label]; }
    // The message of where the import stopped after these URLs, "Line too long on line
    // N", or empty.
    const std::string& Error() const noexcept { return FStop.Message; }
    // Where URL(I) stands, for a reader that changes it in place and reads it no more as
    // it was; the byte after it is free to write too.
    char* Text(std::size_t I) noexcept { return const_cast<char*>(FItems[I].Data()); }
    // The URL before I whose text URL(I) is, when it repeats one a little before; else I.
    // Repeats share one text, so that a page whose links repeat costs their distinct texts.
    std::size_t TextOwner(std::size_t I) const noexcept { return I - FItems[I].Back; }
    // Gives back the memory of the items before End, for a reader that asks for none of
    // them any more, so that the rows made of a page dense with links need not stand
    // beside all its URLs. The texts stay.
    void GiveBackItems(std::size_t End) noexcept;

private:
    friend class TLinkfold;
    static constexpr std::size_t MaxLabels = std::size_t(1) << 20;
    // A URL in 12 bytes, as a page dense with links holds one for every few bytes of it:
    // the length stands in the 4 bytes before the text, which repeats share.
    static constexpr std::size_t LengthBytes = sizeof(std::uint32_t);
    struct TItem {
        unsigned char Where[sizeof(const char*)]; // the text's address, unaligned
        std::uint32_t Label : 20; // below MaxLabels
        std::uint32_t Back : 12; // how many items before stands the one whose text this is, or 0

        TItem() = default;
        TItem(const char* Data, std::uint32_t ALabel, std::uint32_t ABack) noexcept
            : Label(ALabel)
            , Back(ABack)
        {
            std::memcpy(Where, &Data, sizeof Data);
        }
        const char* Data() const noexcept
        {
            const char* P = nullptr;
            std::memcpy(&P, Where, sizeof P);
            return P;
        }
        std::string_view URL() const noexcept
        {
            const char* const P = Data();
            std::uint32_t Length = 0;
            std::memcpy(&Length, P - LengthBytes, LengthBytes);
            return {P, Length};
        }
    };
    static_assert(sizeof(TItem) == 12);
    // Writes the length of a text of N bytes before Out, where it is to stand, and returns
    // where its text begins.
    static char* PutLength(char* Out, std::size_t N) noexcept
    {
        const auto Length = static_cast<std::uint32_t>(N);
        std::memcpy(Out, &Length, LengthBytes);
        return Out + LengthBytes;
    }
    // The values of a scan of Text completed against their bases or BaseURL, on up to
    // Threads threads.
    void Complete(
        detail::TClassicScan& Scan, std::string_view Text, std::string_view BaseURL, unsigned Threads);
    // URLs completed already, each with the index of its label in FLabels.
    void Take(const std::vector<std::string>& URLs, const std::vector<std::uint32_t>& LabelOf);
    // Room for Count items, with InPages in FPages when they fit, else on huge pages of
    // their own; returns where texts may follow them in FPages.
    std::size_t PlaceItems(std::size_t Count, bool InPages);

    std::vector<std::unique_ptr<char[]>> FBlocks;
    TPageBlock FPages; // where the items and texts stand, when not in FOwnItems and FBlocks
    // The scan's values, read no more: given back with the URLs, as unmapping them
    // between two phases on all threads costs about as much as a phase.
    std::vector<TPageBlock> FScanMemory;
    std::unique_ptr<TItem[]> FOwnItems;
    TItem* FItems = nullptr; // not cleared first: the threads that fill it touch its pages
    std::size_t FCount = 0;
    std::vector<std::string> FLabels;
    TImportStop FStop;
};

// Finds the URLs that an HTML document refers to. HTML holds the document, one entry
// a line; Labels names the tag and attribute pairs to look for ("IMG SRC": the SRC
// value of a tag in which IMG stands; a one-word label such as "HREF": that word
// followed by "=" in any tag); BaseURL completes relative URLs until a BASE HREF is
// met. An import reports every value, grouped by label in the order of Labels and
// within one label in document order, between OnStartImport and OnEndImport.
//
// Two choices of this importer:
// - An empty value (an empty pair of double quotes, or "=" at the very end of the
//   text) is not reported when there is a base to complete it with: it names nothing
//   to fetch. Without a base it is reported as the empty string.
// - A label without any token (an empty or blank entry of Labels) matches nothing;
//   its pass still reads the whole document, so a line too long fails there as well.
//
// The only error of an import is the scanner's EParserError "Line too long on line N";
// the values of the first label that stand before that line have been reported then,
// and OnEndImport is not called.
class TLinkfold : public TComponent {
public:
    explicit TLinkfold(TComponent* AOwner);
    ~TLinkfold() override;

    TStringList& HTML() noexcept { return FHTML; }
    const TStringList& HTML() const noexcept { return FHTML; }
    void SetHTML(const TStringList& Value) { FHTML.Assign(Value); }
    TStringList& Labels() noexcept { return FLabels; }
    const TStringList& Labels() const noexcept { return FLabels; }
    void SetLabels(const TStringList& Value) { FLabels.Assign(Value); }
    const std::string& BaseURL() const noexcept { return FBaseURL; }
    void SetBaseURL(std::string Value)
    {
        FBaseURL = std::move(Value);
        ++FBaseURLChange;
    }
    // How many threads ImportAll may use to read the document (1 by default). The
    // events are raised on the caller's thread all the same, in the same order and
    // with the same values: passes are read ahead and reported in turn, and a handler
    // that changes HTML or Labels gets the later passes read again over its change.
    unsigned Threads() const noexcept { return FThreads; }
    void SetThreads(unsigned Value) noexcept { FThreads = Value ? Value : 1; }

    TImportURLEvent OnImportURL;
    TNotifyEvent OnStartImport;
    TNotifyEvent OnEndImport;

    virtual void DoStartImport();
    virtual void DoEndImport();
    // Completes URL against BaseHref or BaseURL and reports it under Lab.
    virtual void DoImportURL(const std::string& BaseHref, const std::string& Lab, const std::string& URL);
    // One import with a single label that need not be in Labels.
    virtual void ImportLabel(const std::string& Lab);
    // One import with every label of Labels, in order.
    virtual void ImportAll();

    // One pass over the whole document for one label, read by the scanner token by
    // token: the plain reading that the one scan of ImportAll and ImportFileBytes is
    // held to, and theirs for labels that scan cannot take.
    void ScanLabel(const std::string& Lab);

    // What OnImportURL would get from HTML().LoadFromFile of a file of these bytes and
    // ImportAll, read in one scan on Threads() threads, without HTML, events or handlers:
    // for the callers that take the URLs of an import as one batch.
    TLabelledURLs ImportFileBytes(std::string_view Bytes);

    // The label table that a new importer starts with.
    static TStringList DefaultLabels();

private:
    // Reads the passes of the labels from the From-th up to the Count-th in one scan of
    // the document and reports them in turn; returns how many were reported before a
    // handler changed the lists, 0 when the scan cannot take these labels or there are
    // none left.
    std::size_t ImportScanned(std::size_t From, std::size_t Count);
    // ImportFileBytes for labels that the one scan cannot take: each label's pass read
    // by the scanner over the file's lines.
    TLabelledURLs ImportFileByScanner(std::string_view Bytes, const std::vector<std::string>& Labs) const;

    TStringList FHTML;
    TStringList FLabels;
    std::string FBaseURL;
    std::uint64_t FBaseURLChange = 0;
    unsigned FThreads = 1;
};

} // namespace lf
