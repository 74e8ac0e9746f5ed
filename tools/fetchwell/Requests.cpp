#include "Requests.h"

#include "extract/WebURL.h"
#include "platform/SysUtils.h"

#include <vector>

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

TTargetResult ResolveLocalName(std::string_view LocalName, const std::string& LocalDir)
{
    std::vector<std::string_view> Parts;
    bool NamesFolder = LocalName.empty();
    std::size_t Start = 0;
    while (Start <= LocalName.size()) {
        std::size_t End = LocalName.find('/', Start);
        if (End == std::string_view::npos)
            End = LocalName.size();
        const std::string_view Part = LocalName.substr(Start, End - Start);
        const bool Last = End == LocalName.size();
        if (Part == "..")
            return {std::nullopt, "The local file name must not hold a \"..\" part"};
        if (Part.empty() || Part == ".")
            NamesFolder = NamesFolder || Last;
        else
            Parts.push_back(Part);
        Start = End + 1;
    }
    TTarget Target;
    if (!NamesFolder && !Parts.empty()) {
        Target.Name = std::string(Parts.back());
        Parts.pop_back();
    }
    std::string Folder = !LocalName.empty() && LocalName.front() == '/' ? std::string() : LocalDir;
    while (Folder.size() > 1 && Folder.back() == '/')
        Folder.pop_back();
    for (const std::string_view Part : Parts) {
        if (Folder != "/")
            Folder += '/';
        Folder += Part;
    }
    Target.Folder = Folder.empty() ? std::string("/") : Folder;
    return {Target, std::string()};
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
