// Which rules turn a page's links into rows: the web rules (the default) read a page
// as a browser does; the classic rules are Linkfold's own, kept for stored lists and
// scripts that rely on them.
#pragma once

namespace lf {

// The web rules keep a URL as it stands, take only the schemes a download manager
// fetches, keep each URL once and sort without regard to case; the classic rules fold
// to lower case, drop mail, news and fragment links, keep repeats and sort byte by byte.
enum class TLinkRules { Web, Classic };

} // namespace lf
