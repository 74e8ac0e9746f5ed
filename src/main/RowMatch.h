// Which rows of the list a pattern picks, for "Select matching": a wildcard pattern
// matched against the whole of one cell, or a regular expression found anywhere in it.
#pragma once

#include "rows/URLList.h"

#include <QRegularExpression>

#include <cstddef>
#include <string>
#include <string_view>

namespace lf {

// The part of a row a pattern is matched against.
enum class TMatchColumn { mcURL = 0, mcHost = 1, mcDir = 2, mcFileName = 3 };

// Whether Text as a whole matches a wildcard pattern: "*" stands for any run of
// characters, "?" for any one character, everything else for itself, letters in
// either case (ASCII letters; the rows hold their URLs in lower case).
bool WildcardMatch(std::string_view Pattern, std::string_view Text) noexcept;

class TRowMatcher {
public:
    TRowMatcher(const std::string& Pattern, TMatchColumn Column, bool RegExp);

    // False for a regular expression that does not compile; such a matcher picks no row.
    bool Valid() const noexcept { return FValid; }
    bool Matches(const TURLRow& Row) const;
    // A matcher of its own with the same pattern, for another thread.
    TRowMatcher Fresh() const { return TRowMatcher(FPattern, FColumn, FRegExp); }

private:
    std::string_view Subject(const TURLRow& Row) const noexcept;

    std::string FPattern;
    TMatchColumn FColumn;
    bool FRegExp;
    bool FValid = true;
    std::string FWildcard; // folded to lower case
    QRegularExpression FExpression;
    mutable QString FBuffer; // the subject as UTF-16, reused from row to row
};

// Selects every row that Matcher picks; unless Add, every other row is deselected as
// well. The rows are tried on up to Threads threads. Returns how many rows matched.
std::size_t SelectMatching(TURLList& List, const TRowMatcher& Matcher, bool Add, unsigned Threads = 1);

} // namespace lf
