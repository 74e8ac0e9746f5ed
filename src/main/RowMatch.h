// Which rows of the list Select matching picks: a wildcard pattern matched against the
// whole of one cell, or a regular expression found anywhere in it; the kind of file a
// row names; its size.
#pragma once

#include "rows/URLList.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lf {

// The part of a row a pattern is matched against: the whole URL, or a column of the
// list (TURLList::TColumn plus one).
enum class TMatchColumn {
    mcURL = 0,
    mcHost = 1,
    mcDir = 2,
    mcFileName = 3,
    mcText = 4,
    mcType = 5,
    mcSize = 6,
    mcStatus = 7
};

// The kinds of file Select matching offers; fkAny for none.
enum class TFileKind { fkAny, fkImages, fkAudio, fkVideo, fkArchives, fkDocuments, fkPages };
// The kind of a file by its media type (type/subtype, lower case) when Type is not
// empty, else by the extension of its file name; fkAny when neither tells. A row
// without a file name names a folder, which serves a page.
TFileKind KindOf(std::string_view FileName, std::string_view Type) noexcept;

// A condition on a row's size: at least or at most Bytes. A row whose size is not
// known meets none.
struct TSizeCondition {
    enum TOp { scNone, scAtLeast, scAtMost };
    TOp Op = scNone;
    std::int64_t Bytes = 0;
};

// Whether Text as a whole matches a wildcard pattern: "*" stands for any run of
// characters, "?" for any one character, everything else for itself, letters in
// either case (ASCII letters; the rows hold their URLs in lower case).
bool WildcardMatch(std::string_view Pattern, std::string_view Text) noexcept;

// Picks the rows whose cell matches the pattern and, when asked, whose file is of Kind
// and whose size meets Size. With a kind or a size asked for, an empty pattern picks
// every row.
class TRowMatcher {
public:
    TRowMatcher(const std::string& Pattern, TMatchColumn Column, bool RegExp,
        TFileKind Kind = TFileKind::fkAny, TSizeCondition Size = {});

    // False for a regular expression that does not compile; such a matcher picks no row.
    bool Valid() const noexcept { return FValid; }
    bool Matches(const TURLList& List, std::size_t Item) const;
    // A matcher of its own with the same choice, for another thread.
    TRowMatcher Fresh() const { return TRowMatcher(FPattern, FColumn, FRegExp, FKind, FSize); }

private:
    bool PatternMatches(std::string_view Subject) const;
    std::string_view Subject(const TURLList& List, std::size_t Item) const;

    std::string FPattern;
    TMatchColumn FColumn;
    bool FRegExp;
    TFileKind FKind;
    TSizeCondition FSize;
    bool FAnyText; // the pattern is left out
    mutable std::string FSizeText; // the size as the Size column shows it
    bool FValid = true;
    std::string FWildcard; // folded to lower case
    QRegularExpression FExpression;
    mutable QString FBuffer; // the subject as UTF-16, reused from row to row
};

// Selects every row that Matcher picks; unless Add, every other row is deselected as
// well. The rows are tried on up to Threads threads. Returns how many rows matched.
std::size_t SelectMatching(TURLList& List, const TRowMatcher& Matcher, bool Add, unsigned Threads = 1);

} // namespace lf
