/*
 * Decides which rows of a URL list fit a text pattern, a file kind and a size condition, and
 * selects them. SelectMatching splits the rows into pieces for several threads, and each piece
 * calls Matches on a matcher of its own. Matches tests kind and size first, then takes the text of
 * the chosen column from Subject and gives it to PatternMatches, which uses either WildcardMatch
 * or a regular expression. Hits are gathered in a byte array, and the list itself is changed only
 * after the parallel part is over.
 */
#include "RowMatch.h"

#include "platform/SysUtils.h"
#include "platform/Threads.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace lf {

namespace {

// The length of the UTF-8 sequence that starts at Text[I], so that "?" takes one
// character and not one byte of it.
std::size_t CharLength(std::string_view Text, std::size_t I) noexcept
{
    // Starting at 1 guarantees progress even on malformed text. For the two bytes C3 A9 the second
    // is a continuation byte, so the result is 2.
    std::size_t N = 1;
    while (I + N < Text.size() && (static_cast<unsigned char>(Text[I + N]) & 0xC0) == 0x80)
        ++N;
    return N;
}

} // namespace

// The whole text must fit, not a part of it: "a" does not match "abc", while "a*" does. Letter
// case is folded by AsciiLower, one byte at a time. There is no escape, so "*" and "?" in a
// pattern are always wildcards.
bool WildcardMatch(std::string_view Pattern, std::string_view Text) noexcept
{
    // Greedy with one point to come back to: the last "*" seen and where in the text
    // it was tried. Each "*" that follows makes the earlier ones irrelevant, so this
    // never takes more than pattern length times text length steps.
    std::size_t P = 0, T = 0;
    std::size_t StarP = std::string_view::npos, StarT = 0;
    while (T < Text.size()) {
        if (P < Pattern.size() && Pattern[P] == '*') {
            // The star first takes nothing; StarP is the pattern position right after it.
            StarP = ++P;
            StarT = T;
        } else if (P < Pattern.size() && Pattern[P] == '?') {
            ++P;
            T += CharLength(Text, T);
        } else if (P < Pattern.size() && AsciiLower(Pattern[P]) == AsciiLower(Text[T])) {
            ++P;
            ++T;
        } else if (StarP != std::string_view::npos) {
            // Lets the last star take one more whole character and tries the rest again. For "a*b"
            // on "acbab" the first "b" fits but text remains, so the star grows until the final
            // "b" ends both.
            P = StarP;
            StarT += CharLength(Text, StarT);
            T = StarT;
        } else {
            return false;
        }
    }
    // The text is used up; stars left over match nothing, and anything else left means no match.
    while (P < Pattern.size() && Pattern[P] == '*')
        ++P;
    return P == Pattern.size();
}

namespace {

bool IsOneOf(std::string_view Ext, std::initializer_list<std::string_view> List) noexcept
{
    for (const std::string_view E : List)
        if (SameText(Ext, E))
            return true;
    return false;
}

// Guesses the kind from the name alone, for rows without a known media type.
TFileKind KindOfExtension(std::string_view FileName) noexcept
{
    // The query and fragment are no part of the name.
    FileName = FileName.substr(0, FileName.find_first_of("?#"));
    // A name that is empty, or only a query such as "?id=3", counts as a page.
    if (FileName.empty())
        return TFileKind::fkPages;
    const std::size_t Dot = FileName.rfind('.');
    if (Dot == std::string_view::npos)
        return TFileKind::fkAny;
    // Only the part after the last dot counts: "backup.tar.gz" is judged by "gz". A name that ends
    // in a dot has an empty extension and falls through to fkAny.
    const std::string_view Ext = FileName.substr(Dot + 1);
    if (IsOneOf(Ext,
            {"jpg", "jpeg", "jpe", "png", "gif", "bmp", "webp", "svg", "svgz", "ico", "tif", "tiff", "avif",
                "heic", "jxl"}))
        return TFileKind::fkImages;
    if (IsOneOf(Ext, {"mp3", "ogg", "oga", "opus", "wav", "flac", "m4a", "aac", "wma", "mid", "midi"}))
        return TFileKind::fkAudio;
    if (IsOneOf(Ext, {"mp4", "m4v", "mkv", "webm", "avi", "mov", "wmv", "flv", "mpg", "mpeg", "ogv", "3gp"}))
        return TFileKind::fkVideo;
    if (IsOneOf(Ext,
            {"zip", "rar", "7z", "tar", "gz", "tgz", "bz2", "tbz", "xz", "txz", "zst", "lz", "lzma", "cab",
                "iso", "jar", "deb", "rpm", "dmg"}))
        return TFileKind::fkArchives;
    if (IsOneOf(Ext,
            {"pdf", "doc", "docx", "odt", "rtf", "txt", "xls", "xlsx", "ods", "ppt", "pptx", "odp", "epub",
                "csv", "ps", "djvu"}))
        return TFileKind::fkDocuments;
    if (IsOneOf(Ext, {"html", "htm", "xhtml", "shtml", "php", "asp", "aspx", "jsp", "cgi"}))
        return TFileKind::fkPages;
    return TFileKind::fkAny;
}

TFileKind KindOfType(std::string_view Type) noexcept
{
    // A Type shorter than the prefix simply compares unequal. The comparison is exact, so letter
    // case matters here.
    const auto Starts = [Type](std::string_view Prefix) { return Type.substr(0, Prefix.size()) == Prefix; };
    if (Starts("image/"))
        return TFileKind::fkImages;
    if (Starts("audio/"))
        return TFileKind::fkAudio;
    if (Starts("video/"))
        return TFileKind::fkVideo;
    if (Type == "text/html" || Type == "application/xhtml+xml")
        return TFileKind::fkPages;
    if (IsOneOf(Type,
            {"application/zip", "application/x-zip-compressed", "application/gzip", "application/x-gzip",
                "application/x-tar", "application/x-7z-compressed", "application/x-rar-compressed",
                "application/vnd.rar", "application/x-bzip2", "application/x-xz", "application/zstd",
                "application/java-archive", "application/x-iso9660-image",
                "application/vnd.debian.binary-package", "application/x-rpm",
                "application/x-apple-diskimage"}))
        return TFileKind::fkArchives;
    if (Starts("application/vnd.openxmlformats-officedocument.")
        || Starts("application/vnd.oasis.opendocument.")
        || IsOneOf(Type,
            {"application/pdf", "application/msword", "application/rtf", "application/vnd.ms-excel",
                "application/vnd.ms-powerpoint", "application/epub+zip", "application/postscript",
                "text/plain", "text/csv"}))
        return TFileKind::fkDocuments;
    return TFileKind::fkAny;
}

} // namespace

// A known type overrides the name entirely: "photo.jpg" sent as "text/html" is a page. A type that
// KindOfType doesn't list gives fkAny, without falling back on the extension.
TFileKind KindOf(std::string_view FileName, std::string_view Type) noexcept
{
    return Type.empty() ? KindOfExtension(FileName) : KindOfType(Type);
}

// An empty pattern beside a kind or size condition means that any text will do, which FAnyText
// records. Without such a condition an empty wildcard pattern matches only empty text.
TRowMatcher::TRowMatcher(
    const std::string& Pattern, TMatchColumn Column, bool RegExp, TFileKind Kind, TSizeCondition Size)
    : FPattern(Pattern)
    , FColumn(Column)
    , FRegExp(RegExp)
    , FKind(Kind)
    , FSize(Size)
    , FAnyText(Pattern.empty() && (Kind != TFileKind::fkAny || Size.Op != TSizeCondition::scNone))
{
    if (!RegExp) {
        FWildcard = LowerCase(Pattern);
        return;
    }
    FExpression.setPattern(QString::fromUtf8(Pattern.data(), static_cast<qsizetype>(Pattern.size())));
    FExpression.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
    // An invalid expression is no error here; PatternMatches then refuses every text.
    FValid = FExpression.isValid();
    if (FValid)
        FExpression.optimize();
}

// For the size column the view points into FSizeText, so it holds only until the next such call on
// the same matcher.
std::string_view TRowMatcher::Subject(const TURLList& List, std::size_t Item) const
{
    const TURLRow& Row = List.Row(Item);
    switch (FColumn) {
    case TMatchColumn::mcURL:
        return Row.FullURL();
    case TMatchColumn::mcSize:
        // The cell's own buffer is the list's, shared by the threads: make the text here.
        if (const TLinkCheckResult* Result = List.CheckResult(Item); Result && Result->Size >= 0)
            return FSizeText = ByteSizeText(Result->Size);
        // Without a known size the text is empty, which the wildcard "*" still matches.
        return {};
    default:
        return List.Cell(Item, static_cast<int>(FColumn) - 1);
    }
}

// All the conditions given must hold. Before a row has a check result, its kind comes from the
// file name.
bool TRowMatcher::Matches(const TURLList& List, std::size_t Item) const
{
    if (FKind != TFileKind::fkAny || FSize.Op != TSizeCondition::scNone) {
        const TLinkCheckResult* Result = List.CheckResult(Item);
        if (FKind != TFileKind::fkAny
            && KindOf(List.Row(Item).FileName(), Result ? std::string_view(Result->Type) : std::string_view())
                != FKind)
            return false;
        // An unknown size fails either condition. Both bounds are inclusive: at least 1,000
        // accepts exactly 1,000.
        if (FSize.Op != TSizeCondition::scNone
            && (!Result || Result->Size < 0
                || (FSize.Op == TSizeCondition::scAtLeast ? Result->Size < FSize.Bytes
                                                          : Result->Size > FSize.Bytes)))
            return false;
    }
    return FAnyText || PatternMatches(Subject(List, Item));
}

// An expression may hit anywhere in the text, while a wildcard must cover it all: "pdf" finds
// "a.pdf" only as an expression. FBuffer is rewritten by each call that reaches the expression, so
// one matcher must not be used by two threads at once.
bool TRowMatcher::PatternMatches(std::string_view S) const
{
    if (!FRegExp)
        return WildcardMatch(FWildcard, S);
    if (!FValid)
        return false;
    // URLs are nearly always ASCII: widen those bytes in place instead of decoding.
    bool Ascii = true;
    for (const char C : S)
        Ascii = Ascii && static_cast<unsigned char>(C) < 0x80;
    if (Ascii) {
        // Reusing the buffer avoids a new allocation for each row when its capacity suffices.
        FBuffer.resize(static_cast<qsizetype>(S.size()));
        QChar* Out = FBuffer.data();
        for (std::size_t I = 0; I < S.size(); ++I)
            Out[I] = QLatin1Char(S[I]);
    } else {
        FBuffer = QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size()));
    }
    return FExpression.match(QStringView(FBuffer)).hasMatch();
}

std::size_t SelectMatching(TURLList& List, const TRowMatcher& Matcher, bool Add, unsigned Threads)
{
    // The rows are only read while they are tried, each piece with a matcher of its
    // own; the selection is then set on this thread.
    const std::size_t N = List.Count();
    constexpr std::size_t Piece = 1 << 14;
    // Bytes rather than vector<bool>, whose packed bits would make threads write to the same
    // memory at the edges of pieces.
    std::vector<std::uint8_t> Hit(N, 0);
    // The piece count is rounded up: 40,000 rows give 3 pieces, the last from 32,768 to the end,
    // and an empty list gives none.
    RunParallel((N + Piece - 1) / Piece, Threads, [&](std::size_t P) {
        const TRowMatcher Own = Matcher.Fresh();
        const std::size_t End = std::min(N, (P + 1) * Piece);
        for (std::size_t I = P * Piece; I < End; ++I)
            Hit[I] = Own.Matches(List, I);
    });
    // Must come before the loop below, or it would undo the hits just set.
    if (!Add)
        List.SelectOnly(TURLList::npos, TURLList::npos);
    std::size_t Matched = 0;
    for (std::size_t I = 0; I < N; ++I)
        if (Hit[I]) {
            ++Matched;
            List.SetSelected(I, true);
        }
    // Counts every matching row, including those that were selected before.
    return Matched;
}

} // namespace lf
