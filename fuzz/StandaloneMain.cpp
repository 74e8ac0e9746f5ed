// Runs a fuzz target without libFuzzer: every file named on the command line, and every
// file in every folder named there, is passed once to LLVMFuzzerTestOneInput.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);

namespace {

bool RunFile(const std::filesystem::path& Path)
{
    std::ifstream In(Path, std::ios::binary);
    if (!In) {
        std::fprintf(stderr, "cannot read %s\n", Path.string().c_str());
        return false;
    }
    const std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "running %s (%zu bytes)\n", Path.string().c_str(), Bytes.size());
    // A copy of exactly Size bytes, so that a read past the end stays visible to sanitizers.
    std::vector<std::uint8_t> Data(Bytes.begin(), Bytes.end());
    LLVMFuzzerTestOneInput(Data.empty() ? nullptr : Data.data(), Data.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    std::size_t Runs = 0;
    bool Ok = true;
    for (int I = 1; I < argc; ++I) {
        const std::filesystem::path Arg(argv[I]);
        std::error_code Ec;
        if (std::filesystem::is_directory(Arg, Ec)) {
            std::vector<std::filesystem::path> Files;
            for (const auto& Entry : std::filesystem::directory_iterator(Arg, Ec))
                if (Entry.is_regular_file())
                    Files.push_back(Entry.path());
            if (Ec) {
                std::fprintf(stderr, "cannot list %s\n", Arg.string().c_str());
                Ok = false;
            }
            std::sort(Files.begin(), Files.end());
            for (const auto& F : Files) {
                Ok = RunFile(F) && Ok;
                ++Runs;
            }
        } else {
            Ok = RunFile(Arg) && Ok;
            ++Runs;
        }
    }
    std::fprintf(stderr, "%zu inputs run\n", Runs);
    if (Runs == 0) {
        std::fprintf(stderr, "no inputs found\n");
        return 1;
    }
    return Ok ? 0 : 1;
}
