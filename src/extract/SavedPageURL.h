// The address a browser writes into the first line of a page it saves, so that the
// saved copy still knows where it came from.
#pragma once

#include <string>
#include <string_view>

namespace lf {

// The URL of a page that begins (after a UTF-8 byte order mark and ASCII white space)
// with "<!-- saved from url=(0042)https://example.com/dir/page.html -->", the number in
// brackets being the URL's length in four digits. Empty when the page does not begin so,
// when the count is not the URL's length, or when the URL does not parse as an absolute
// URL that could complete a relative one.
std::string SavedPageURL(std::string_view Page);

} // namespace lf
