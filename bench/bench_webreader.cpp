// The web reader in-process on one core over generated pages: decoding, tokenizing and
// resolving, as TWebLinkfold::ImportAll does it into a sink that only counts. The parts
// are measured on their own too, so that a slow one shows.
//
// bytes_per_second is in 2^20-byte units as Google Benchmark prints it; the counter MB/s
// counts 10^6 bytes.

#include "GenerateHTML.h"
#include "Throughput.h"

#include "extract/HTMLTokenizer.h"
#include "extract/WebDecode.h"
#include "extract/WebLinkfold.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

using namespace lf;

namespace {

// The generated page of the given size and line ends, made once per process.
const std::string& Page(std::size_t MiB, bench::TLineEnd LineEnd)
{
    static std::map<std::pair<std::size_t, int>, std::unique_ptr<std::string>> Cache;
    std::unique_ptr<std::string>& P = Cache[{MiB, static_cast<int>(LineEnd)}];
    if (!P) {
        bench::TGenerateOptions Options;
        Options.Bytes = MiB << 20;
        Options.LineEnd = LineEnd;
        P = std::make_unique<std::string>(bench::GenerateHTML(Options));
    }
    return *P;
}

struct TCountingSink final : TWebLinkSink {
    std::uint64_t Count = 0;
    std::size_t Bytes = 0;
    void Found(std::string_view, std::string_view URL) override
    {
        ++Count;
        Bytes += URL.size();
    }
};

void Reader(benchmark::State& State, const std::string& Bytes)
{
    TWebLinkfold Reader(nullptr);
    Reader.SetDocumentView(Bytes);
    Reader.SetBaseURL("http://www.example.com/dir/");
    std::uint64_t URLs = 0;
    for (auto _ : State) {
        TCountingSink Sink;
        Reader.ImportAll(Sink);
        benchmark::DoNotOptimize(Sink.Bytes);
        URLs = Sink.Count;
    }
    bench::SetThroughput(State, Bytes.size(), URLs);
}

// The whole reader: decoding, tokenizing, resolving.
void BM_WebReader(benchmark::State& State)
{
    Reader(
        State, Page(static_cast<std::size_t>(State.range(0)), static_cast<bench::TLineEnd>(State.range(1))));
}
BENCHMARK(BM_WebReader)
    ->Args({50, static_cast<int>(bench::TLineEnd::leLF)})
    ->Args({50, static_cast<int>(bench::TLineEnd::leCRLF)})
    ->Unit(benchmark::kMillisecond);

// The same over a page of the user's, LINKFOLD_BENCH_FILE; skipped when it is not set.
void BM_WebReaderFile(benchmark::State& State)
{
    const char* Path = std::getenv("LINKFOLD_BENCH_FILE");
    if (!Path) {
        State.SkipWithError("LINKFOLD_BENCH_FILE is not set");
        return;
    }
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream S;
    S << In.rdbuf();
    Reader(State, S.str());
}
BENCHMARK(BM_WebReaderFile)->Unit(benchmark::kMillisecond);

// Decoding and tokenizing only: every start tag is handed over, nothing is resolved
// (URLs counts tags and attributes here).
struct TTagCounter final : detail::THTMLTokenSink {
    std::uint64_t Tags = 0;
    void StartTag(const detail::THTMLTag& Tag, bool) override { Tags += Tag.Count() + 1; }
};
void BM_WebTokenize(benchmark::State& State)
{
    const std::string& Bytes = Page(static_cast<std::size_t>(State.range(0)), bench::TLineEnd::leLF);
    std::uint64_t Tags = 0;
    for (auto _ : State) {
        const TDecodedText Text = DecodeHTML(Bytes);
        TTagCounter Sink;
        detail::TokenizeHTML(Text.Text, Sink);
        benchmark::DoNotOptimize(Sink.Tags);
        Tags = Sink.Tags;
    }
    bench::SetThroughput(State, Bytes.size(), Tags);
}
BENCHMARK(BM_WebTokenize)->Arg(50)->Unit(benchmark::kMillisecond);

// Decoding only, for the share of the whole that it takes.
void BM_WebDecode(benchmark::State& State)
{
    const std::string& Bytes = Page(static_cast<std::size_t>(State.range(0)), bench::TLineEnd::leLF);
    for (auto _ : State) {
        const TDecodedText Text = DecodeHTML(Bytes);
        benchmark::DoNotOptimize(Text.Text.data());
    }
    bench::SetThroughput(State, Bytes.size(), 0);
}
BENCHMARK(BM_WebDecode)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
