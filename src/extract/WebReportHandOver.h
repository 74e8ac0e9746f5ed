// The last step of an import: a reading's reports, each value completed against the base
// into the URL it reports, handed to a sink in document order or to a batch sink from all
// threads, the text's pages given back as it goes where the plan says so.
#pragma once

#include "WebLinkfold.h"
#include "WebReadingParts.h"
#include "WebReadingPlan.h"
#include "WebURL.h"
#include "platform/FileBlock.h"

#include <cstddef>
#include <string_view>

namespace lf::detail {

// What the reports are handed over from.
struct TReportSource {
    const TReadingPlan& Plan;
    const TReadParts& Read;
    const TWebURL* Base; // what the values complete against: the document's BASE or the default URL
    // Whether the text before the values still to come is given back as the reports are
    // made: the plan's GiveBackTextReported, when the values stand in document order. The text
    // then lies in File, from InFileAt on, or else in memory of our own: Pages, when it lies
    // there (the URLs may then be written over the text read).
    bool GiveBackText = false;
    const TFileBlock* File = nullptr;
    std::size_t InFileAt = 0;
    TPageBlock* Pages = nullptr;
};

// The reports of every part, to Sink in document order.
void HandOverToSink(const TReportSource& From, TWebLinkSink& Sink);

// Every block of reports of every part completed on its own, on all threads, and handed to
// Batches where it was made.
void HandOverInBatches(const TReportSource& From, TWebLinkBatchSink& Batches);

// The batches of a reading that completed its values as it found them, one a part.
void HandOverCompleted(TReadParts& Read, TWebLinkBatchSink& Batches);

} // namespace lf::detail
