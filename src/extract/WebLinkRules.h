// The values inside values of the web rules: srcset candidates, the URL of a refresh,
// and the URLs of CSS.
#pragma once

#include <string>
#include <string_view>

namespace lf::detail {

// Where the readers below hand each URL on; the view is valid during the call only.
struct TValueSink {
    virtual void Value(std::string_view URL) = 0;

protected:
    ~TValueSink() = default;
};

// Every image candidate's URL that parsing a srcset attribute keeps, in order: a
// candidate whose descriptors are not valid is dropped.
void SrcsetURLs(std::string_view Srcset, TValueSink& Sink);

// The URL that a refresh's Content names (its text, unstripped), or false when it names
// none or is not a refresh.
bool RefreshURL(std::string_view Content, std::string_view& URL) noexcept;

// Every url-token, every url( function's string argument and every string after
// @import, escapes decoded, in order. CSS is a style sheet or a style attribute's value.
void CSSURLs(std::string_view CSS, TValueSink& Sink);

} // namespace lf::detail
