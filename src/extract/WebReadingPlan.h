// The plan of one import of the web reader: what is read, into what, on how many threads
// and in which parts, and whether pages are given back as it goes. TWebLinkfold chooses it
// before the tokenizer starts; the steps that carry it out follow it.
#pragma once

#include "HTMLTokenizer.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lf::detail {

// Each way to go faster is a choice of the plan and the steps it calls, against the plain
// reading (the decoded text tokenized in one pass on one thread, the reports handed over in
// turn), so that deleting those takes it out:
// - Bytes: tokenized without decoding (TWebLinkfold::TakeText);
// - InParts: in parts on several threads (WebReadingParts.cpp);
// - BatchesCompletedWhileReading, with its second reading (ReadCompletingIntoBatches);
// - GiveBackFileRead and GiveBackTextReported: pages given back as the import goes
//   (TCompletingReading::PartRead; TTextGiveBack, OwnStretches and the URLs written in
//   place in WebReportHandOver.cpp);
// - the reports to a sink completed a round ahead on the other threads (ReportInRounds).
struct TReadingPlan {
    // What is read: the document's bytes tokenized without decoding (Bytes says how), or its
    // decoded text (Bytes null). Encoding: the page's, as TDecodedText names it.
    std::string_view Text;
    const THTMLByteText* Bytes = nullptr;
    std::string_view Encoding;

    // Whether each report's link text is kept and handed over.
    bool LinkTexts = false;

    // Into what the reports go.
    enum class TInto : std::uint8_t {
        // One list of reports, completed after the reading, handed to a TWebLinkSink in
        // document order.
        Sink,
        // The reports of each part, completed after the reading on all threads, handed to a
        // TWebLinkBatchSink in batches.
        Batches,
        // The same, but each value is completed as it is found, on the thread that reads it.
        // The BASE must be known before the parts after the first are read: when the first
        // BASE turns up later, the text is read a second time, as for Batches.
        BatchesCompletedWhileReading,
    };
    TInto Into = TInto::Sink;

    // With InParts the text is cut into parts of about PartSize bytes, each at a "<", which
    // Threads threads tokenize at once; else it is tokenized in one pass.
    unsigned Threads = 1;
    std::size_t PartSize = 0;
    bool InParts = false;

    // Pages given back during the import, so that the page is not held beside its reports:
    // a file's pages as each part has been tokenized (for BatchesCompletedWhileReading, from
    // a mapped file, which a second reading reads again), and the text before the values
    // still to come as the reports are made (for a text of our own or a file's, when its
    // values stand in document order).
    bool GiveBackFileRead = false;
    bool GiveBackTextReported = false;

    // Batches leave out a report whose URL repeats one of a little before in the batch
    // (TRecentURLs), for a sink that keeps each URL once.
    bool DropRepeats = false;
};

} // namespace lf::detail
