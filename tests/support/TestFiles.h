// Helpers shared by the tests: a scratch directory of one's own and whole-file I/O.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace lf::test {

// A fresh directory under the system's temporary directory, removed with its
// contents when the object goes.
class TTempDir {
public:
    TTempDir()
    {
        std::string Pattern = (std::filesystem::temp_directory_path() / "linkfold-test-XXXXXX").string();
        if (!::mkdtemp(Pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        FPath = Pattern;
    }
    ~TTempDir()
    {
        std::error_code Ignored;
        std::filesystem::remove_all(FPath, Ignored);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& Path() const noexcept { return FPath; }
    std::string File(const std::string& Name) const { return (FPath / Name).string(); }

private:
    std::filesystem::path FPath;
};

// A file of the public conformance suites copied into tests/data/conformance; see the
// README there for where each comes from.
inline std::filesystem::path ConformanceFile(const std::string& RelativePath)
{
    return std::filesystem::path(LINKFOLD_TEST_DATA) / "conformance" / RelativePath;
}

inline void WriteFile(const std::string& Name, const std::string& Data)
{
    std::ofstream Out(Name, std::ios::binary | std::ios::trunc);
    Out.write(Data.data(), static_cast<std::streamsize>(Data.size()));
    if (!Out)
        throw std::runtime_error("cannot write " + Name);
}

inline std::string ReadFile(const std::string& Name)
{
    std::ifstream In(Name, std::ios::binary);
    if (!In)
        throw std::runtime_error("cannot read " + Name);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// What a shell command prints on its standard output; Status gets its exit status as
// pclose gives it, or -1 when it could not be started.
inline std::string CommandOutput(const std::string& Command, int& Status)
{
    std::string Out;
    Status = -1;
    if (FILE* P = popen(Command.c_str(), "r")) {
        char Buffer[4096];
        std::size_t N;
        while ((N = fread(Buffer, 1, sizeof Buffer, P)) > 0)
            Out.append(Buffer, N);
        Status = pclose(P);
    }
    return Out;
}

} // namespace lf::test
