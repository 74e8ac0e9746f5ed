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

bool MakeRow(std::string Text, TLinkRules Rules, std::vector<TURLRow>& Rows)
{
    // Longer texts cannot be told apart from the selection mark; no page names one.
    if (Text.size() > TURLRow::MaxPartLen)
        return false;
    if (Rules == TLinkRules::Classic) {
        LowerCaseInPlace(Text);
        const std::string_view Folded(Text);
        if (Folded.find('#') != std::string_view::npos || Folded.find("mailto:") != std::string_view::npos
            || Folded.find("news:") != std::string_view::npos)
            return false;
    } else {
        // Tabs and line breaks are no part of a URL (its parser drops them too); kept,
        // they would split the row's line in a list file.
        if (Text.find_first_of("\t\n\r") != std::string::npos)
            Text.erase(std::remove_if(Text.begin(), Text.end(),
                           [](char C) { return C == '\t' || C == '\n' || C == '\r'; }),
                Text.end());
        // An empty text names nothing to download, even as a relative URL.
        if (Text.empty() || !WebSchemeAccepted(Text))
            return false;
    }
    TURLSplit S = SplitURLLengths(Text);
    if (S.DirLen == 0 && S.HostLen == Text.size()) {
        Text.push_back('/');
        S.DirLen = 1;
    }
    Rows.emplace_back(
        std::move(Text), static_cast<std::uint32_t>(S.HostLen), static_cast<std::uint32_t>(S.DirLen));
    return true;
}

} // namespace lf
