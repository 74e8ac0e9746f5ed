// The rows that linkfold-extract --rows prints: a line each of host part, directory part
// and file name separated by TABs (and with --text the link text), made on all threads
// without making a list.
#pragma once

#include "extract/FoundURLs.h"

#include <cstddef>
#include <functional>
#include <string_view>

namespace lf {

using TWriteLines = std::function<void(std::string_view Lines)>;

// The rows that TURLList::AddURLs of Found would give an empty list under the web rules,
// sorted by host part ascending as Sort would, made on up to Threads threads; WithTexts,
// each with a TAB and its link text after the file name.
void WriteSortedWebRows(
    TFoundURLs&& Found, unsigned Threads, const TWriteLines& Write, bool WithTexts = false);

// The rows that AddURL of URL(0) to URL(Count - 1) in turn would give an empty list under
// the classic rules, sorted by host part ascending as Sort would when Sorted (else in the
// order added), made on up to Threads threads as ClassicRows makes them; WithTexts, each
// with a TAB after the file name, for the link text that these rules do not give.
void WriteClassicRows(std::size_t Count, const std::function<std::string_view(std::size_t)>& URL, bool Sorted,
    unsigned Threads, const TWriteLines& Write,
    const std::function<char*(std::size_t)>& FoldInPlace = nullptr,
    const std::function<std::size_t(std::size_t)>& TextOwner = nullptr, bool WithTexts = false);

} // namespace lf
