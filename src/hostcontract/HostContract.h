// What Linkfold and the download manager say to each other, as plain text: the item
// of a request, what a reply means, and the program started when the manager is not
// running. No Qt: the manager and the fuzzers use it too.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lf {

// The service and topic that the download manager offers.
constexpr const char* HostService = "FETCHWELL";
constexpr const char* HostTopic = "WWW_OpenURL";

// The item of a request: the URL in double quotes, a comma and the local name in
// double quotes, or the quoted URL alone when the local name is empty. Nothing is
// escaped, as the manager reads the values up to their quotes; so that a URL cannot
// change what the manager is told, a double quote inside it goes as "%22", which
// means the same to a web server. The local name goes as it is.
std::string HostItemName(std::string_view URL, std::string_view LocalName);

// An item as the manager reads it.
struct THostRequest {
    std::string URL;
    std::string LocalName; // empty when the item has none
};

// Reads an item: a double quote, the URL up to the next double quote, then either the
// end, or a comma, a double quote, the local name and a double quote that ends the
// item (the local name may hold double quotes of its own). Nothing when the item has
// another form.
std::optional<THostRequest> ParseHostItem(std::string_view Item);

// What a reply means.
enum class THostReplyKind {
    hrNoData, // no reply: the manager is not responding
    hrAccepted, // empty text: the URL was accepted
    hrError, // any other text: the manager's error message
};
struct THostReply {
    THostReplyKind Kind = THostReplyKind::hrNoData;
    std::string Text; // the error message for hrError
};

// The meaning of a reply's data (nothing for no data); its text ends at its first NUL.
THostReply HostReplyOf(const std::optional<std::string>& Data);

// The program to start when the manager is not running: HostExePath less its
// extension (the text from the last "." when no "/" follows it).
std::string AppToStart(std::string_view HostExePath);

} // namespace lf
