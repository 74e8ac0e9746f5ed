// What the manager makes of a request before the engine sees it: whether it takes
// the URL, and where the file goes. Plain C++, so that the rules can be tested alone.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lf::fetchwell {

// Why the manager cannot take URL, or nothing when it can: an http, https or ftp
// URL (scheme in any case) with a host. The text names a scheme it does not take.
std::optional<std::string> URLFault(std::string_view URL);

// Where a download goes: a folder, and a file name in it or none (the server's).
struct TTarget {
    std::string Folder; // absolute, no trailing "/" (but "/" itself)
    std::string Name; // empty: the name the server gives
    // False for an absolute name elsewhere: a place the user chose, made as named.
    bool InDownloadFolder = true;
    std::string Path() const;
};

// The target of a local name from a request, or the reason it is refused.
//
// A relative name lives in LocalDir (never in the manager's current folder) and may
// not leave it: a name with a ".." part is refused, as it could climb out; an
// absolute one names the place the user chose in the send dialog (its browse button
// picks any file), in LocalDir or not; empty and "." parts are dropped. An empty name, or one that ends in
// "/" or "/.", names a folder: the server names the file. LocalDir is absolute. This looks at the text only;
// MakeFolderWithin checks where the folder really is.
struct TTargetResult {
    std::optional<TTarget> Target;
    std::string Error;
};
TTargetResult ResolveLocalName(std::string_view LocalName, const std::string& LocalDir);

// Makes the folder of a target from ResolveLocalName (and LocalDir when it is
// missing), one folder at a time, following the links on the way; refuses one whose
// real place is outside LocalDir's, before anything is made there. Empty when the
// folder is there, else the reason.
std::string MakeFolderWithin(const TTarget& Target, const std::string& LocalDir);

// Name when Taken(Name) is false, else the first of "stem.1.ext", "stem.2.ext" ...
// "stem.9999.ext" that is free (aria2's own scheme, so names look alike whoever
// picked them); nothing when all are taken. The extension is the text from the
// last "." that is not the first byte.
std::optional<std::string> FreeName(
    const std::string& Name, const std::function<bool(const std::string&)>& Taken);

} // namespace lf::fetchwell
