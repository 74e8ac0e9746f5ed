// The tokenizing of one import: the whole text in one pass, or in parts on several threads
// as the reading plan says, into a collector for each part.
#pragma once

#include "WebLinkCollector.h"
#include "WebReadingPlan.h"
#include "WebURL.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lf::detail {

// The collectors of a reading: the first part's, and those of the later parts that stand on
// their own, in document order (the others are read as part of the one before them).
struct TReadParts {
    // Enabled: which labels to report; it outlives the collectors. With KeepTexts, the
    // reports' link texts are kept too.
    TReadParts(std::string_view Text, const bool (&AEnabled)[lCount], bool KeepTexts = false)
        : Enabled(AEnabled)
        , LinkTexts(KeepTexts)
        , First(Text, AEnabled, KeepTexts)
    {
    }
    const bool (&Enabled)[lCount];
    const bool LinkTexts;
    TLinkCollector First;
    std::vector<std::unique_ptr<TLinkCollector>> Later;

    // The collector of the first part that holds a BASE with an HREF (the document's first
    // BASE), or null.
    const TLinkCollector* WithBase() const noexcept;
};

// Tokenizes the plan's text into Into, keeping each value found as a report.
void ReadKeepingValues(const TReadingPlan& Plan, TReadParts& Into);

// A reading whose values are completed as they are found.
struct TCompletingReading {
    const TWebURL* Default = nullptr; // the default URL's
    std::optional<TWebURL> DocumentBase; // the first BASE's, when found in time and it parses
    bool BaseKnown = false; // whether the first BASE was found before the other parts were read
    // When set, gives back the pages of a stretch of the text once it has been tokenized.
    std::function<void(std::size_t From, std::size_t To)> PartRead;
};

// Tokenizes the plan's text into Into, each value completed as it is found into its part's
// Completed batch: the first part is read alone until it meets a BASE or has read as much as
// a part or 64 KiB, then the others at once, completed against that BASE or the default URL.
// A BASE found later (BaseKnown false though a part HasBase) leaves the batches wrong.
void ReadCompletingValues(const TReadingPlan& Plan, TReadParts& Into, TCompletingReading& Completing);

} // namespace lf::detail
