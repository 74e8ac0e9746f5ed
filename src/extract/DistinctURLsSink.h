// The sink of a web reading into a list, whose rows keep each URL once with the first text
// of its links: the URLs found, a repeat of one found a little before left out unless it
// brings that URL's first text.
#pragma once

#include "extract/FoundURLs.h"
#include "extract/WebLinkfold.h"

#include <string_view>

namespace lf {

struct TDistinctURLsSink final : TWebLinkSink {
    TFoundURLs URLs;
    void Found(std::string_view, std::string_view URL) override { URLs.AddDistinct(URL); }
    bool WantsLinkTexts() const noexcept override { return true; }
    void FoundWithText(std::string_view, std::string_view URL, std::string_view Text) override
    {
        URLs.AddDistinct(URL, Text);
    }
};

} // namespace lf
