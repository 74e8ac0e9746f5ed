#include "SavedPageURL.h"

#include "WebURL.h"
#include "platform/Ascii.h"

namespace lf {

namespace {

void SkipWhitespace(std::string_view& S) noexcept
{
    while (!S.empty() && IsAsciiWhitespace(S.front()))
        S.remove_prefix(1);
}

bool SkipText(std::string_view& S, std::string_view Text) noexcept
{
    if (S.size() < Text.size() || !SameText(S.substr(0, Text.size()), Text))
        return false;
    S.remove_prefix(Text.size());
    return true;
}

} // namespace

std::string SavedPageURL(std::string_view Page)
{
    SkipText(Page, "\xEF\xBB\xBF");
    SkipWhitespace(Page);
    if (!SkipText(Page, "<!--"))
        return std::string();
    SkipWhitespace(Page);
    if (!SkipText(Page, "saved from url=(") || Page.size() < 5 || Page[4] != ')')
        return std::string();
    std::size_t Length = 0;
    for (std::size_t I = 0; I < 4; ++I) {
        if (!IsAsciiDigit(Page[I]))
            return std::string();
        Length = Length * 10 + static_cast<std::size_t>(Page[I] - '0');
    }
    Page.remove_prefix(5);
    if (Length == 0 || Page.size() < Length)
        return std::string();
    // Browsers write the URL serialized, all printable ASCII; a count that is wrong
    // takes in the blank before "-->" or stops short of it.
    const std::string_view URL = Page.substr(0, Length);
    for (const char C : URL)
        if (C <= ' ' || C > '~')
            return std::string();
    Page.remove_prefix(Length);
    SkipWhitespace(Page);
    if (!SkipText(Page, "-->"))
        return std::string();
    // about:internet, the mark some pages carry to be treated as from the Internet,
    // names no place: relative links could not be completed against it.
    const std::optional<TWebURL> Parsed = ParseWebURL(URL);
    if (!Parsed || Parsed->HasOpaquePath())
        return std::string();
    return std::string(URL);
}

} // namespace lf
