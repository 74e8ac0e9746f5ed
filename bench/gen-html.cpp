// gen-html: writes a generated HTML document of a given size, for scripts.
//
//   gen-html [--seed N] [--eol lf|crlf|mixed] [--bytes-per-link N] [--svg-icons] MEGABYTES FILE
//
// MEGABYTES may have a fraction (0.5) and counts units of 2^20 bytes. The same
// arguments give the same file on every machine. A summary goes to standard error.
// --svg-icons writes pages of inline SVG icons instead (GenerateSvgHTML).

#include "GenerateHTML.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace lf::bench;

namespace {

const char Usage[]
    = "Usage: gen-html [--seed N] [--eol lf|crlf|mixed] [--bytes-per-link N] [--svg-icons] MEGABYTES FILE\n";

int UsageError(const char* Problem)
{
    std::fprintf(stderr, "gen-html: %s\n%s", Problem, Usage);
    return 2;
}

bool ParseUnsigned(const char* S, unsigned long long& Value)
{
    char* End = nullptr;
    Value = std::strtoull(S, &End, 0);
    return *S != 0 && *End == 0;
}

} // namespace

int main(int Argc, char** Argv)
{
    TGenerateOptions Options;
    const char* Size = nullptr;
    const char* File = nullptr;
    bool SvgIcons = false;
    for (int I = 1; I < Argc; ++I) {
        const char* A = Argv[I];
        const bool HasValue = I + 1 < Argc;
        unsigned long long N = 0;
        if (std::strcmp(A, "--help") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        } else if (std::strcmp(A, "--svg-icons") == 0) {
            SvgIcons = true;
        } else if (std::strcmp(A, "--seed") == 0 && HasValue) {
            if (!ParseUnsigned(Argv[++I], N))
                return UsageError("--seed needs a number");
            Options.Seed = N;
        } else if (std::strcmp(A, "--bytes-per-link") == 0 && HasValue) {
            if (!ParseUnsigned(Argv[++I], N) || N == 0)
                return UsageError("--bytes-per-link needs a positive number");
            Options.BytesPerLink = static_cast<std::size_t>(N);
        } else if (std::strcmp(A, "--eol") == 0 && HasValue) {
            const char* E = Argv[++I];
            if (std::strcmp(E, "lf") == 0)
                Options.LineEnd = TLineEnd::leLF;
            else if (std::strcmp(E, "crlf") == 0)
                Options.LineEnd = TLineEnd::leCRLF;
            else if (std::strcmp(E, "mixed") == 0)
                Options.LineEnd = TLineEnd::leMixed;
            else
                return UsageError("--eol takes lf, crlf or mixed");
        } else if (A[0] == '-' && A[1] != 0)
            return UsageError("unknown or incomplete option");
        else if (!Size)
            Size = A;
        else if (!File)
            File = A;
        else
            return UsageError("too many arguments");
    }
    if (!Size || !File)
        return UsageError("MEGABYTES and FILE are needed");
    char* End = nullptr;
    const double MB = std::strtod(Size, &End);
    if (*End != 0 || !(MB > 0) || MB > 1e5)
        return UsageError("MEGABYTES must be a positive number");
    Options.Bytes = static_cast<std::size_t>(MB * 1048576.0);

    TGenerateStats Stats;
    const std::string Doc = SvgIcons ? GenerateSvgHTML(Options, &Stats) : GenerateHTML(Options, &Stats);
    std::FILE* F = std::fopen(File, "wb");
    if (!F) {
        std::perror(File);
        return 1;
    }
    const bool Ok = std::fwrite(Doc.data(), 1, Doc.size(), F) == Doc.size();
    if (std::fclose(F) != 0 || !Ok) {
        std::perror(File);
        return 1;
    }
    std::fprintf(stderr,
        "gen-html: %s: %zu bytes, %zu lines, %zu links (one per %.0f bytes), longest line %zu bytes\n", File,
        Stats.Bytes, Stats.Lines, Stats.Links, Stats.Links ? double(Stats.Bytes) / double(Stats.Links) : 0.0,
        Stats.LongestLine);
    return 0;
}
