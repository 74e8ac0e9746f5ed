#include "Requests.h"

#include "extract/WebURL.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include <sys/stat.h>

namespace lf::fetchwell {

std::optional<std::string> URLFault(std::string_view URL)
{
    if (URL.empty())
        return "No URL";
    const std::size_t Colon = SchemeLength(URL);
    // Only scheme characters are echoed, so the text cannot carry anything else.
    if (Colon == 0)
        return "No URL scheme (only http, https and ftp)";
    const std::string_view Scheme = URL.substr(0, Colon);
    if (!(SameText(Scheme, "http") || SameText(Scheme, "https") || SameText(Scheme, "ftp")))
        return "Unsupported URL scheme \"" + std::string(Scheme) + "\" (only http, https and ftp)";
    if (URL.substr(Colon + 1, 2) != "//")
        return "No host in URL";
    const std::string_view Rest = URL.substr(Colon + 3);
    if (Rest.empty() || Rest.find_first_of("/?#") == 0)
        return "No host in URL";
    return std::nullopt;
}

std::string TTarget::Path() const
{
    if (Name.empty())
        return Folder == "/" ? Folder : Folder + '/';
    return Folder == "/" ? '/' + Name : Folder + '/' + Name;
}

namespace {

// The parts of a path, empty and "." parts dropped.
std::vector<std::string_view> PathParts(std::string_view Path)
{
    std::vector<std::string_view> Parts;
    std::size_t Start = 0;
    while (Start <= Path.size()) {
        std::size_t End = Path.find('/', Start);
        if (End == std::string_view::npos)
            End = Path.size();
        const std::string_view Part = Path.substr(Start, End - Start);
        if (!Part.empty() && Part != ".")
            Parts.push_back(Part);
        Start = End + 1;
    }
    return Parts;
}

std::string JoinedPath(const std::vector<std::string_view>& Parts)
{
    std::string Path;
    for (const std::string_view Part : Parts)
        Path.append(1, '/').append(Part);
    return Path.empty() ? std::string("/") : Path;
}

bool Within(const std::filesystem::path& Path, const std::filesystem::path& Folder)
{
    return std::mismatch(Folder.begin(), Folder.end(), Path.begin(), Path.end()).first == Folder.end();
}

} // namespace

TTargetResult ResolveLocalName(std::string_view LocalName, const std::string& LocalDir)
{
    std::vector<std::string_view> Parts = PathParts(LocalName);
    if (std::find(Parts.begin(), Parts.end(), "..") != Parts.end())
        return {std::nullopt, "The local file name must not hold a \"..\" part"};
    const std::size_t LastSlash = LocalName.rfind('/');
    const std::string_view Last = LocalName.substr(LastSlash == std::string_view::npos ? 0 : LastSlash + 1);
    const bool NamesFolder = Last.empty() || Last == ".";
    const std::vector<std::string_view> Base = PathParts(LocalDir);
    TTarget Target;
    if (!LocalName.empty() && LocalName.front() == '/')
        Target.InDownloadFolder
            = Parts.size() >= Base.size() && std::equal(Base.begin(), Base.end(), Parts.begin());
    else
        Parts.insert(Parts.begin(), Base.begin(), Base.end());
    if (!NamesFolder && Parts.size() > (Target.InDownloadFolder ? Base.size() : 0)) {
        Target.Name = std::string(Parts.back());
        Parts.pop_back();
    }
    Target.Folder = JoinedPath(Parts);
    return {Target, std::string()};
}

std::string MakeFolderWithin(const TTarget& Target, const std::string& LocalDir)
{
    namespace fs = std::filesystem;
    const auto CannotCreate = [&](const std::error_code& Error) {
        return "Cannot create the folder " + Target.Folder + ": " + Error.message();
    };
    std::error_code Error;
    fs::create_directories(LocalDir, Error);
    const fs::path Root = fs::canonical(LocalDir, Error);
    if (Error)
        return CannotCreate(Error);
    // One folder at a time, each where it really is: a link on the way is followed,
    // and must not lead out of the download folder.
    fs::path Real = Root;
    const std::vector<std::string_view> Parts = PathParts(Target.Folder);
    for (std::size_t I = PathParts(LocalDir).size(); I < Parts.size(); ++I) {
        const fs::path Next = Real / Parts[I];
        if (!fs::exists(fs::symlink_status(Next)) && ::mkdir(Next.c_str(), 0777) != 0 && errno != EEXIST)
            return CannotCreate(std::error_code(errno, std::generic_category()));
        Real = fs::canonical(Next, Error);
        if (Error)
            return CannotCreate(Error);
        if (!Within(Real, Root))
            return "The local file name leads out of the download folder through the link " + Next.string();
        if (!fs::is_directory(Real))
            return CannotCreate(std::make_error_code(std::errc::not_a_directory));
    }
    return std::string();
}

std::optional<std::string> FreeName(
    const std::string& Name, const std::function<bool(const std::string&)>& Taken)
{
    if (!Taken(Name))
        return Name;
    const std::size_t Dot = Name.rfind('.');
    const bool HasExt = Dot != std::string::npos && Dot > 0;
    const std::string Stem = HasExt ? Name.substr(0, Dot) : Name;
    const std::string Ext = HasExt ? Name.substr(Dot) : std::string();
    for (int N = 1; N <= 9999; ++N) {
        std::string Candidate = Stem;
        Candidate.append(1, '.').append(std::to_string(N)).append(Ext);
        if (!Taken(Candidate))
            return Candidate;
    }
    return std::nullopt;
}

} // namespace lf::fetchwell
