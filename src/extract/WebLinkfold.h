// The link reader of the web rules: a page read the way a browser reads it.
#pragma once

#include "extract/LinkText.h"
#include "extract/Linkfold.h"
#include "extract/WebDecode.h"
#include "platform/Classes.h"
#include "platform/FileBlock.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lf {

namespace detail {
struct TImportText;
} // namespace detail

// Where the reader hands its reports on without copies: the fast path for the command line,
// the window and the benchmarks. Lab is one of TableLabels(); URL is the final report text.
// Both views are valid during the call only; URL may lie in the URL parser's buffer of the
// thread, so a sink that parses URLs itself takes a copy of it first.
struct TWebLinkSink {
    virtual void Found(std::string_view Lab, std::string_view URL) = 0;
    // A sink that wants each report's link text (see TWebLinkfold) says so, and is handed
    // the reports here instead, Text empty for none.
    virtual bool WantsLinkTexts() const noexcept { return false; }
    virtual void FoundWithText(std::string_view Lab, std::string_view URL, std::string_view /*Text*/)
    {
        Found(Lab, URL);
    }

protected:
    ~TWebLinkSink() = default;
};

// Reports handed over many at once: the final report texts one after another, the end of
// each in Text, and each one's label as its index in TWebLinkfold::TableLabels().
struct TWebReportBatch {
    std::string Text;
    // When Text is empty, the texts may lie here instead: in memory of the reader's own,
    // which the sink is given by Keep once the last batch is in.
    std::string_view Shared;
    std::vector<std::uint32_t> Ends;
    std::vector<std::uint8_t> Labels;
    // For a sink that wants them, the link texts of the reports, by their numbers in the batch.
    TLinkTexts LinkTexts;

    std::string_view Texts() const noexcept { return Text.empty() ? Shared : std::string_view(Text); }
};

// Where the reader hands its reports on in batches, from its threads, so that nothing
// waits for one thread to take them in turn: batch Index holds the reports that follow
// those of batch Index - 1 in document order.
struct TWebLinkBatchSink {
    // Called first, on the calling thread: batches 0 to Count - 1 will follow.
    virtual void Batches(std::size_t Count) = 0;
    // Called once for each batch, on any thread, for several batches at once.
    virtual void Found(std::size_t Index, TWebReportBatch&& Batch) = 0;
    // Called last, on the calling thread, when batches point into the memory handed over:
    // it must live as long as their texts are read.
    virtual void Keep(TPageBlock&& Memory) = 0;
    // Whether the batches are to carry the reports' link texts.
    virtual bool WantsLinkTexts() const noexcept { return false; }
    // Whether a report whose URL equals one of a little before in its batch may be left out:
    // true for a sink that keeps each distinct URL once, so that links that repeat cost it
    // no memory each.
    virtual bool DropsRepeats() const noexcept { return false; }

protected:
    ~TWebLinkBatchSink() = default;
};

// Reads an HTML document as a browser does and reports the URLs it would fetch, in
// document order (within a tag in the order of its attributes), in one pass. The same
// events as TLinkfold: OnStartImport, then OnImportURL for each report, then OnEndImport.
// The first BASE with an HREF, wherever it stands, completes every URL of the document;
// without one the default URL (BaseURL) does.
// For a sink that wants them, each report comes with its link text (TLinkText): for an a
// element, its text up to its end tag (or the next a start tag, or the end of the
// document) in the data state, with the alt of the images in it where they stand, the
// text of scripts, styles and comments left out; its title when that gives none. For img,
// area and input their alt, else their title; for the other elements their title.
class TWebLinkfold : public TComponent {
public:
    explicit TWebLinkfold(TComponent* AOwner);
    ~TWebLinkfold() override;

    // The document's bytes, in any encoding.
    void SetDocument(std::string Bytes);
    // The same without a copy: the caller keeps the bytes alive until the next import is done.
    void SetDocumentView(std::string_view Bytes);
    // A document decoded already, as DecodeHTML gives it: not decoded again, the transport
    // encoding not used. When Text.Text points outside Text.Storage, the caller keeps those
    // bytes alive until the next import is done.
    void SetDecodedText(TDecodedText Text);
    // The whole file (or standard input for "-"); EFOpenError when it cannot be read. A file
    // that can be tokenized without decoding (see ReadableAsBytes) is not decoded: each import
    // tokenizes its bytes, and ImportAndDiscard gives their memory back as it goes. Another is
    // decoded at the first import, with the transport encoding then set, its memory given back
    // as it goes, so that the page is not held twice; later imports read that text.
    void LoadFromFile(const std::string& FileName);
    // The same for a file block read by the caller. One whose pages are not read in yet
    // (TFileBlock::Read without Populate) has them read in by the threads that read them,
    // each its own part's, as they first touch them.
    void SetFileBlock(TFileBlock Block);

    // The default URL.
    const std::string& BaseURL() const noexcept { return FBaseURL; }
    void SetBaseURL(std::string Value) { FBaseURL = std::move(Value); }
    // The address the last import took as its default URL from the page's own "saved
    // from" comment (see SavedPageURL), because BaseURL was empty; empty when it took none.
    const std::string& PageBaseURL() const noexcept { return FPageBaseURL; }
    // A charset from the transport, empty for none.
    const std::string& TransportEncoding() const noexcept { return FTransportEncoding; }
    void SetTransportEncoding(std::string Label) { FTransportEncoding = std::move(Label); }
    // The threads that read the document and complete the URLs found (1 by default); the
    // reports come in document order and are the same whatever the number.
    unsigned Threads() const noexcept { return FThreads; }
    void SetThreads(unsigned Value) noexcept { FThreads = Value ? Value : 1; }
    // With more than one thread, a text longer than a part is tokenized in parts at once,
    // each cut at a "<"; 0 (the default) makes parts of at least 1 MiB, four a thread. Tests
    // set small parts so that small pages are cut many times.
    std::size_t PartSize() const noexcept { return FPartSize; }
    void SetPartSize(std::size_t Value) noexcept { FPartSize = Value; }
    // Labels to report, each one of TableLabels(); empty (the default) reports them all.
    TStringList& Labels() noexcept { return FLabels; }
    const TStringList& Labels() const noexcept { return FLabels; }

    TImportURLEvent OnImportURL;
    TNotifyEvent OnStartImport;
    TNotifyEvent OnEndImport;

    // One import with the events.
    virtual void ImportAll();
    // One import that hands its reports to Sink and raises no events.
    void ImportAll(TWebLinkSink& Sink);
    // The same, and the document is discarded: the memory of its text goes back as the
    // reports are made, and the document is gone afterwards, as after SetDocumentView({}).
    void ImportAndDiscard(TWebLinkSink& Sink);
    // The same, the reports handed to Sink in batches.
    void ImportAndDiscard(TWebLinkBatchSink& Sink);

    // "A HREF", "AREA HREF", ..., "STYLE URL", in the order of the link table.
    static const std::vector<std::string>& TableLabels();
    static bool IsTableLabel(std::string_view Lab) noexcept;

private:
    // One import, into Sink or Batches (the other null); with DiscardDocument, the document's
    // memory may go back as the reports are made.
    void Import(TWebLinkSink* Sink, TWebLinkBatchSink* Batches, bool DiscardDocument);
    // The text an import reads: the document's bytes, or its decoded text, decoded now when
    // it is not yet.
    void TakeText(detail::TImportText& Text);

    std::string FStore; // the document when it was handed over as a copy
    TFileBlock FBlock; // the document when it was read from a file and not decoded yet
    std::string_view FDocument;
    TDecodedText FDecoded; // the document's text once decoded, when FIsDecoded
    bool FIsDecoded = false;
    unsigned FThreads = 1;
    std::size_t FPartSize = 0;
    std::string FBaseURL;
    std::string FPageBaseURL;
    std::string FTransportEncoding;
    TStringList FLabels;
};

} // namespace lf
