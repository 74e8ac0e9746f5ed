// What checking a row's URL with the server found: its state, type, size and where its
// redirects ended. Kept beside the rows, for the rows that were checked only.
#pragma once

#include <cstdint>
#include <string>

namespace lf {

struct TLinkCheckResult {
    // How the check ended, for the summary and for Select matching.
    enum class TOutcome { Alive, NotFound, Failed };

    TOutcome Outcome = TOutcome::Failed;
    // What the user reads: "200 OK", "404 Not Found", "Connection refused", ...
    std::string Status;
    // The Content-Type's type/subtype in lower case, or empty when the server gave none.
    std::string Type;
    // Content-Length, or the total of a Content-Range; -1 when the server gave neither.
    std::int64_t Size = -1;
    // Where the redirects ended; empty when the URL was not redirected.
    std::string FinalURL;
};

} // namespace lf
