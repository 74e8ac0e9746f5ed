// SplitURL on arbitrary bytes, against the split done the long way: cut the scheme and
// host, then segment after segment, then the last one.
#include "extract/Linkfold.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace lf;

namespace {

void Check(bool Ok, const char* What)
{
    if (!Ok) {
        std::fprintf(stderr, "fuzz_spliturl: %s\n", What);
        std::abort();
    }
}

void LongWay(std::string_view URL, std::string& Host, std::string& Dir, std::string& File)
{
    Host.clear();
    Dir.clear();
    File.clear();
    std::string_view Rest = URL;
    const std::size_t Scheme = Rest.find("://");
    if (Scheme != std::string_view::npos) {
        const std::string_view S = Rest.substr(0, Scheme + 3);
        Rest.remove_prefix(Scheme + 3);
        const std::size_t Slash = Rest.find('/');
        if (Slash == std::string_view::npos) {
            Host.append(S).append(Rest);
            return;
        }
        Host.append(S).append(Rest.substr(0, Slash));
        Rest.remove_prefix(Slash);
    }
    for (std::size_t Slash; (Slash = Rest.find('/')) != std::string_view::npos;) {
        Dir.append(Rest.substr(0, Slash + 1));
        Rest.remove_prefix(Slash + 1);
    }
    if (Rest.find('.') != std::string_view::npos)
        File.assign(Rest);
    else
        Dir.append(Rest);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string URL(reinterpret_cast<const char*>(Data), Size);
    // The results come in filled: SplitURL clears them first.
    std::string Host = "stale host", Dir = "stale/dir/", File = "stale.file";
    SplitURL(URL, Host, Dir, File);

    Check(Host + Dir + File == URL, "the parts do not join back to the URL");
    Check(Host.empty() == (URL.find("://") == std::string::npos),
        "host part empty but \"://\" present, or the reverse");
    Check(File.find('/') == std::string::npos, "a \"/\" in the file name");
    Check(File.empty() || File.find('.') != std::string::npos, "a file name without \".\"");

    const TURLSplit L = SplitURLLengths(URL);
    Check(L.HostLen == Host.size() && L.DirLen == Dir.size(), "SplitURLLengths differs from SplitURL");

    std::string H2, D2, F2;
    LongWay(URL, H2, D2, F2);
    Check(Host == H2 && Dir == D2 && File == F2, "SplitURL differs from the split done step by step");
    return 0;
}
