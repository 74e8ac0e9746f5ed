// The link reader of the web rules: a page read the way a browser reads it.
#pragma once

#include "extract/Linkfold.h"
#include "platform/Classes.h"
#include "platform/FileBlock.h"

#include <string>
#include <string_view>
#include <vector>

namespace lf {

// Where the reader hands its reports on without copies: the fast path for the command line,
// the window and the benchmarks. Lab is one of TableLabels(); URL is the final report text.
// Both views are valid during the call only; URL may lie in the URL parser's buffer of the
// thread, so a sink that parses URLs itself takes a copy of it first.
struct TWebLinkSink {
    virtual void Found(std::string_view Lab, std::string_view URL) = 0;

protected:
    ~TWebLinkSink() = default;
};

// Reads an HTML document as a browser does and reports the URLs it would fetch, in
// document order (within a tag in the order of its attributes), in one pass. The same
// events as TLinkfold: OnStartImport, then OnImportURL for each report, then OnEndImport.
// The first BASE with an HREF, wherever it stands, completes every URL of the document;
// without one the default URL (BaseURL) does.
class TWebLinkfold : public TComponent {
public:
    explicit TWebLinkfold(TComponent* AOwner);
    ~TWebLinkfold() override;

    // The document's bytes, in any encoding.
    void SetDocument(std::string Bytes);
    // The same without a copy: the caller keeps the bytes alive until the next import is done.
    void SetDocumentView(std::string_view Bytes);
    // The whole file (or standard input for "-"); EFOpenError when it cannot be read.
    void LoadFromFile(const std::string& FileName);

    // The default URL.
    const std::string& BaseURL() const noexcept { return FBaseURL; }
    void SetBaseURL(std::string Value) { FBaseURL = std::move(Value); }
    // A charset from the transport, empty for none.
    const std::string& TransportEncoding() const noexcept { return FTransportEncoding; }
    void SetTransportEncoding(std::string Label) { FTransportEncoding = std::move(Label); }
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

    // "A HREF", "AREA HREF", ..., "STYLE URL", in the order of the link table.
    static const std::vector<std::string>& TableLabels();
    static bool IsTableLabel(std::string_view Lab) noexcept;

private:
    std::string FStore; // the document when it was handed over as a copy
    TFileBlock FBlock; // the document when it was read from a file
    std::string_view FDocument;
    std::string FBaseURL;
    std::string FTransportEncoding;
    TStringList FLabels;
};

} // namespace lf
