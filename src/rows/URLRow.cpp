#include "URLRow.h"

#include "extract/Linkfold.h"

namespace lf {

bool WebSchemeAccepted(std::string_view URL) noexcept
{
    // URL Standard, 4.4 URL parsing: scheme start state and scheme state.
    if (URL.empty() || !IsAsciiAlpha(URL[0]))
        return true;
    std::size_t End = 1;
    while (End < URL.size()
        && (IsAsciiAlphanumeric(URL[End]) || URL[End] == '+' || URL[End] == '-' || URL[End] == '.'))
        ++End;
    if (End == URL.size() || URL[End] != ':')
        return true; // no scheme: a relative URL
    const std::string_view Scheme = URL.substr(0, End);
    return SameText(Scheme, "http") || SameText(Scheme, "https") || SameText(Scheme, "ftp")
        || SameText(Scheme, "file");
}

bool MakeRow(std::string_view URL, TLinkRules Rules, std::vector<TURLRow>& Rows)
{
    // Longer texts cannot be told apart from the selection mark; no page names one.
    if (URL.size() > TURLRow::MaxPartLen)
        return false;
    // The row's text written in its own block at once, with room for a "/".
    TRowText Text;
    char* const Out = Text.Claim(URL.size() + 1);
    std::size_t Length = 0;
    if (Rules == TLinkRules::Classic) {
        for (const char C : URL)
            Out[Length++] = AsciiLower(C);
        const std::string_view Folded(Out, Length);
        if (Folded.find('#') != std::string_view::npos || Folded.find("mailto:") != std::string_view::npos
            || Folded.find("news:") != std::string_view::npos)
            return false;
    } else {
        // Tabs and line breaks are no part of a URL (its parser drops them too); kept,
        // they would split the row's line in a list file.
        for (const char C : URL)
            if (C != '\t' && C != '\n' && C != '\r')
                Out[Length++] = C;
        // An empty text names nothing to download, even as a relative URL.
        if (Length == 0 || !WebSchemeAccepted(std::string_view(Out, Length)))
            return false;
    }
    TURLSplit S = SplitURLLengths(std::string_view(Out, Length));
    if (S.DirLen == 0 && S.HostLen == Length) {
        Out[Length++] = '/';
        S.DirLen = 1;
    }
    Text.Shorten(Length);
    Rows.emplace_back(
        std::move(Text), static_cast<std::uint32_t>(S.HostLen), static_cast<std::uint32_t>(S.DirLen));
    return true;
}

} // namespace lf
