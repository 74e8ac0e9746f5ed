// Benchmarks of the web rules' reading, in-process and on one thread: decoding a page's
// bytes (DecodeHTML), decoding and tokenizing, the web reader over a generated 50 MB page
// and over a file of real pages, and the two ways of getting a whole file into memory.
// The parts are measured on their own too, so that a slow one shows.
//
// LINKFOLD_BENCH_FILE names a file of real pages (bench/compare.sh makes one from the
// HTML documentation of the installed packages); its benchmarks are skipped without it.
// bytes_per_second is in 2^20-byte units as Google Benchmark prints it; the counter MB/s
// counts 10^6 bytes.

#include "GenerateHTML.h"
#include "Throughput.h"

#include "extract/HTMLTokenizer.h"
#include "extract/WebDecode.h"
#include "extract/WebLinkfold.h"
#include "platform/FileBlock.h"
#include "platform/Threads.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lf;

namespace {

// The generated page of 50 MiB in three forms: as gen-html writes it for bench/compare.sh
// (windows-1252 declared, CR LF line ends), the same with LF line ends, and that decoded to
// UTF-8 and declared so, whose bytes are their text.
enum TForm { fmCRLF, fmLF, fmUTF8 };

const std::string& Generated(int Form)
{
    static std::map<int, std::string> Cache;
    std::string& Doc = Cache[Form];
    if (Doc.empty()) {
        bench::TGenerateOptions Options;
        Options.Bytes = std::size_t(50) << 20;
        Options.LineEnd = Form == fmCRLF ? bench::TLineEnd::leCRLF : bench::TLineEnd::leLF;
        Doc = bench::GenerateHTML(Options);
        if (Form == fmUTF8) {
            Doc = std::string(DecodeHTML(Doc).Text);
            const std::size_t At = Doc.find("charset=iso-8859-1");
            if (At != std::string::npos)
                Doc.replace(At, 18, "charset=utf-8");
        }
    }
    return Doc;
}

const std::string& Generated(const benchmark::State& State)
{
    return Generated(static_cast<int>(State.range(0)));
}

void BM_DecodeHTML(benchmark::State& State)
{
    const std::string& Doc = Generated(State);
    for (auto _ : State) {
        TDecodedText Text = DecodeHTML(Doc);
        benchmark::DoNotOptimize(Text.Text.data());
    }
    bench::SetThroughput(State, Doc.size());
}
BENCHMARK(BM_DecodeHTML)->ArgName("form")->Arg(fmCRLF)->Arg(fmLF)->Arg(fmUTF8)->Unit(benchmark::kMillisecond);

// Decoding and tokenizing only: every start tag is handed over, nothing is resolved
// (URLs counts tags and attributes here).
struct TTagCounter final : detail::THTMLTokenSink {
    std::uint64_t Tags = 0;
    void StartTag(const detail::THTMLTag& Tag, detail::TNamespace) override { Tags += Tag.Count() + 1; }
};

void BM_WebTokenize(benchmark::State& State)
{
    const std::string& Doc = Generated(State);
    std::uint64_t Tags = 0;
    for (auto _ : State) {
        const TDecodedText Text = DecodeHTML(Doc);
        TTagCounter Sink;
        detail::TokenizeHTML(Text.Text, Sink);
        benchmark::DoNotOptimize(Sink.Tags);
        Tags = Sink.Tags;
    }
    bench::SetThroughput(State, Doc.size(), static_cast<std::int64_t>(Tags));
}
BENCHMARK(BM_WebTokenize)->ArgName("form")->Arg(fmLF)->Unit(benchmark::kMillisecond);

// Counts the reports, as cheaply as a sink can.
struct TCountSink final : TWebLinkSink {
    std::uint64_t Count = 0;
    std::uint64_t Bytes = 0;
    void Found(std::string_view, std::string_view URL) override
    {
        ++Count;
        Bytes += URL.size();
    }
};

void ReadWeb(benchmark::State& State, std::string_view Doc, unsigned Threads = 1)
{
    TWebLinkfold Reader(nullptr);
    Reader.SetBaseURL("http://www.example.com/pages/");
    Reader.SetThreads(Threads);
    TCountSink Sink;
    for (auto _ : State) {
        Sink = {};
        Reader.SetDocumentView(Doc);
        Reader.ImportAll(Sink);
        benchmark::DoNotOptimize(Sink.Bytes);
    }
    bench::SetThroughput(State, Doc.size());
    State.counters["URLs"] = double(Sink.Count);
}

// The whole reader from the bytes: tokenizing, the link table, the values made text where they
// need it, and completing each URL.
void BM_WebRead(benchmark::State& State)
{
    ReadWeb(State, Generated(State));
}
BENCHMARK(BM_WebRead)->ArgName("form")->Arg(fmCRLF)->Arg(fmLF)->Arg(fmUTF8)->Unit(benchmark::kMillisecond);

// The same with the URLs completed on several threads (0: all the machine has).
void BM_WebReadThreads(benchmark::State& State)
{
    const auto Threads = static_cast<unsigned>(State.range(0));
    ReadWeb(State, Generated(fmCRLF), Threads ? Threads : HardwareThreads());
}
BENCHMARK(BM_WebReadThreads)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(4)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_WebReadFile(benchmark::State& State)
{
    const char* Path = std::getenv("LINKFOLD_BENCH_FILE");
    if (!Path) {
        State.SkipWithError("LINKFOLD_BENCH_FILE is not set");
        return;
    }
    const TFileBlock Block = TFileBlock::Read(Path);
    ReadWeb(State, Block.View());
}
BENCHMARK(BM_WebReadFile)->Unit(benchmark::kMillisecond);

// ---- Getting a whole file into memory

bool FileMade = false;

const std::string& GeneratedFile()
{
    static const std::string Name = [] {
        char Pattern[] = "/tmp/linkfold-bench-web-XXXXXX";
        const int Fd = ::mkstemp(Pattern);
        const std::string& Doc = Generated(fmCRLF);
        if (Fd < 0 || ::write(Fd, Doc.data(), Doc.size()) != static_cast<ssize_t>(Doc.size()))
            std::abort();
        ::close(Fd);
        FileMade = true;
        return std::string(Pattern);
    }();
    return Name;
}

// Lines counted as wc -l counts them, so that each way touches every byte.
std::size_t CountLines(std::string_view S)
{
    std::size_t N = 0;
    for (const char* P = S.data();
         (P = static_cast<const char*>(std::memchr(P, '\n', S.data() + S.size() - P))); ++P)
        ++N;
    return N;
}

// What TFileBlock does for a regular file: map it with its pages populated.
void BM_FileBlockMapped(benchmark::State& State)
{
    const std::string& Name = GeneratedFile();
    std::size_t Lines = 0;
    for (auto _ : State) {
        const TFileBlock Block = TFileBlock::Read(Name);
        Lines = CountLines(Block.View());
        benchmark::DoNotOptimize(Lines);
    }
    bench::SetThroughput(State, Generated(fmCRLF).size());
}
BENCHMARK(BM_FileBlockMapped)->Unit(benchmark::kMillisecond);

// The other way, measured for the choice: read() into fresh anonymous memory, aligned to
// 2 MiB and advised onto huge pages (Arg 1) or left on 4 KiB pages (Arg 0).
void BM_FileReadIntoMemory(benchmark::State& State)
{
    const std::string& Name = GeneratedFile();
    const bool Huge = State.range(0) != 0;
    constexpr std::size_t HugePage = std::size_t(2) << 20;
    std::size_t Lines = 0;
    for (auto _ : State) {
        const int Fd = ::open(Name.c_str(), O_RDONLY);
        struct stat St { };
        ::fstat(Fd, &St);
        const auto Size = static_cast<std::size_t>(St.st_size);
        const std::size_t Span = (Size + HugePage - 1) / HugePage * HugePage + HugePage;
        void* Raw = ::mmap(nullptr, Span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        char* Block = reinterpret_cast<char*>(
            (reinterpret_cast<std::uintptr_t>(Raw) + HugePage - 1) & ~(HugePage - 1));
        if (Huge)
            ::madvise(Block, Span - HugePage, MADV_HUGEPAGE);
        std::size_t Got = 0;
        while (Got < Size) {
            const ssize_t N = ::read(Fd, Block + Got, Size - Got);
            if (N <= 0)
                break;
            Got += static_cast<std::size_t>(N);
        }
        ::close(Fd);
        Lines = CountLines({Block, Got});
        benchmark::DoNotOptimize(Lines);
        ::munmap(Raw, Span);
    }
    bench::SetThroughput(State, Generated(fmCRLF).size());
}
BENCHMARK(BM_FileReadIntoMemory)->ArgName("huge")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (FileMade)
        std::remove(GeneratedFile().c_str());
    return 0;
}
