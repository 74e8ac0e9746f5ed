#include "RowMatch.h"

#include "platform/SysUtils.h"
#include "platform/Threads.h"

#include <algorithm>
#include <vector>

namespace lf {

namespace {

// The length of the UTF-8 sequence that starts at Text[I], so that "?" takes one
// character and not one byte of it.
std::size_t CharLength(std::string_view Text, std::size_t I) noexcept
{
    std::size_t N = 1;
    while (I + N < Text.size() && (static_cast<unsigned char>(Text[I + N]) & 0xC0) == 0x80)
        ++N;
    return N;
}

} // namespace

bool WildcardMatch(std::string_view Pattern, std::string_view Text) noexcept
{
    // Greedy with one point to come back to: the last "*" seen and where in the text
    // it was tried. Each "*" that follows makes the earlier ones irrelevant, so this
    // never takes more than pattern length times text length steps.
    std::size_t P = 0, T = 0;
    std::size_t StarP = std::string_view::npos, StarT = 0;
    while (T < Text.size()) {
        if (P < Pattern.size() && Pattern[P] == '*') {
            StarP = ++P;
            StarT = T;
        } else if (P < Pattern.size() && Pattern[P] == '?') {
            ++P;
            T += CharLength(Text, T);
        } else if (P < Pattern.size() && AsciiLower(Pattern[P]) == AsciiLower(Text[T])) {
            ++P;
            ++T;
        } else if (StarP != std::string_view::npos) {
            P = StarP;
            StarT += CharLength(Text, StarT);
            T = StarT;
        } else {
            return false;
        }
    }
    while (P < Pattern.size() && Pattern[P] == '*')
        ++P;
    return P == Pattern.size();
}

TRowMatcher::TRowMatcher(const std::string& Pattern, TMatchColumn Column, bool RegExp)
    : FPattern(Pattern)
    , FColumn(Column)
    , FRegExp(RegExp)
{
    if (!RegExp) {
        FWildcard = LowerCase(Pattern);
        return;
    }
    FExpression.setPattern(QString::fromUtf8(Pattern.data(), static_cast<qsizetype>(Pattern.size())));
    FExpression.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
    FValid = FExpression.isValid();
    if (FValid)
        FExpression.optimize();
}

std::string_view TRowMatcher::Subject(const TURLRow& Row) const noexcept
{
    switch (FColumn) {
    case TMatchColumn::mcHost:
        return Row.Host();
    case TMatchColumn::mcDir:
        return Row.Dir();
    case TMatchColumn::mcFileName:
        return Row.FileName();
    case TMatchColumn::mcURL:
        break;
    }
    return Row.FullURL();
}

bool TRowMatcher::Matches(const TURLRow& Row) const
{
    const std::string_view S = Subject(Row);
    if (!FRegExp)
        return WildcardMatch(FWildcard, S);
    if (!FValid)
        return false;
    // URLs are nearly always ASCII: widen those bytes in place instead of decoding.
    bool Ascii = true;
    for (const char C : S)
        Ascii = Ascii && static_cast<unsigned char>(C) < 0x80;
    if (Ascii) {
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
    std::vector<std::uint8_t> Hit(N, 0);
    RunParallel((N + Piece - 1) / Piece, Threads, [&](std::size_t P) {
        const TRowMatcher Own = Matcher.Fresh();
        const std::size_t End = std::min(N, (P + 1) * Piece);
        for (std::size_t I = P * Piece; I < End; ++I)
            Hit[I] = Own.Matches(List.Row(I));
    });
    if (!Add)
        List.SelectOnly(TURLList::npos, TURLList::npos);
    std::size_t Matched = 0;
    for (std::size_t I = 0; I < N; ++I)
        if (Hit[I]) {
            ++Matched;
            List.SetSelected(I, true);
        }
    return Matched;
}

} // namespace lf
