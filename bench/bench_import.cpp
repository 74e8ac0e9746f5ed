// Benchmarks of the link importer over generated documents, of SplitURL, and of the
// path of linkfold-extract --rows (import into the URL list, then the sort by host).
//
// Sizes are in units of 2^20 bytes. bytes_per_second is in 2^20-byte units as Google
// Benchmark prints it; the counter MB/s counts 10^6 bytes.

#include "GenerateHTML.h"
#include "Throughput.h"

#include "extract/Linkfold.h"
#include "platform/Classes.h"
#include "rows/StoredLabels.h"
#include "rows/URLList.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

using namespace lf;

namespace {

struct TDocument {
    TStringList Lines;
    std::size_t Bytes = 0; // of the document as a file
};

// The document of the given size, generated and split into lines once per process.
const TDocument& Document(std::size_t MiB)
{
    static std::map<std::size_t, std::unique_ptr<TDocument>> Cache;
    std::unique_ptr<TDocument>& Doc = Cache[MiB];
    if (!Doc) {
        bench::TGenerateOptions Options;
        Options.Bytes = MiB << 20;
        const std::string Text = bench::GenerateHTML(Options);
        Doc = std::make_unique<TDocument>();
        Doc->Lines.SetText(Text);
        Doc->Bytes = Text.size();
    }
    return *Doc;
}

// ImportAll with the main window's 17 labels and a handler that only counts.
void CountingImports(benchmark::State& State, const TStringList& Lines, std::size_t Bytes)
{
    TLinkfold Linkfold(nullptr);
    Linkfold.SetLabels(MainFormLabels());
    Linkfold.SetBaseURL("http://www.example.com/dir/");
    Linkfold.SetHTML(Lines);
    std::uint64_t Count = 0;
    Linkfold.OnImportURL = [&Count](TObject*, const std::string&, const std::string&) { ++Count; };
    std::uint64_t PerImport = 0;
    for (auto _ : State) {
        Count = 0;
        Linkfold.ImportAll();
        benchmark::DoNotOptimize(Count);
        PerImport = Count;
    }
    bench::SetThroughput(State, Bytes, PerImport);
}

void BM_ImportAll(benchmark::State& State)
{
    const TDocument& Doc = Document(static_cast<std::size_t>(State.range(0)));
    CountingImports(State, Doc.Lines, Doc.Bytes);
}
BENCHMARK(BM_ImportAll)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// The same over a document of the user's, LINKFOLD_BENCH_FILE (real pages are less
// dense in links than the generated ones); skipped when the variable is not set.
void BM_ImportFile(benchmark::State& State)
{
    const char* Path = std::getenv("LINKFOLD_BENCH_FILE");
    if (!Path) {
        State.SkipWithError("LINKFOLD_BENCH_FILE is not set");
        return;
    }
    TStringList Lines;
    Lines.LoadFromFile(Path);
    CountingImports(State, Lines, Lines.Text().size());
}
BENCHMARK(BM_ImportFile)->Unit(benchmark::kMillisecond);

// What linkfold-extract --rows does after reading the file: ImportAll into a URL list
// (lower-casing, dropping mailto:, news: and # links, splitting), then the sort by host.
void BM_ImportRows(benchmark::State& State)
{
    const TDocument& Doc = Document(static_cast<std::size_t>(State.range(0)));
    TLinkfold Linkfold(nullptr);
    Linkfold.SetLabels(MainFormLabels());
    Linkfold.SetHTML(Doc.Lines);
    std::uint64_t Rows = 0;
    for (auto _ : State) {
        TURLList List;
        Linkfold.OnImportURL
            = [&List](TObject*, const std::string&, const std::string& URL) { List.AddURL(URL); };
        Linkfold.ImportAll();
        List.Sort(TURLList::colHost, true);
        Rows = List.Count();
        benchmark::DoNotOptimize(List.Rows().data());
    }
    bench::SetThroughput(State, Doc.Bytes, Rows);
}
BENCHMARK(BM_ImportRows)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// Typical URLs as an import hands them on; 16 of them, so that the index wraps cheaply.
const std::array<std::string, 16> URLTable = {
    "http://www.example.com/images/logo.gif",
    "http://www.example.com/",
    "http://example.com",
    "https://cdn.example.net/js/v2/main.js",
    "ftp://ftp.mirror.example/pub/download/setup-1.2.zip",
    "http://www.example.com/dir/../img/photo_0123.jpg",
    "http://www.example.com/dir/page.html?id=4711&amp;lang=en",
    "http://shop.example.com/products/2001/archive/item42.asp",
    "http://members.isp.example/~user/index.htm",
    "http://localhost:8080/cgi-bin/search.cgi?q",
    "http://www.example.com/dir/docs/",
    "http://download.macromedia.example/pub/shockwave/cabs/flash/swflash.cab#version=6,0,0,0",
    "mailto:webmaster@example.com",
    "img/spacer.gif",
    "/css/style.css",
    "http://www.news-site.example/en/news/2001/10/23/story.shtml#sec3",
};

void BM_SplitURL(benchmark::State& State)
{
    std::string Host, Dir, FileName;
    std::size_t I = 0;
    for (auto _ : State) {
        SplitURL(URLTable[I++ & 15], Host, Dir, FileName);
        benchmark::DoNotOptimize(Host.data());
        benchmark::DoNotOptimize(Dir.data());
        benchmark::DoNotOptimize(FileName.data());
    }
    State.SetItemsProcessed(static_cast<std::int64_t>(State.iterations()));
}
BENCHMARK(BM_SplitURL);

void BM_SplitURLLengths(benchmark::State& State)
{
    std::size_t I = 0;
    for (auto _ : State) {
        TURLSplit S = SplitURLLengths(URLTable[I++ & 15]);
        benchmark::DoNotOptimize(S);
    }
    State.SetItemsProcessed(static_cast<std::int64_t>(State.iterations()));
}
BENCHMARK(BM_SplitURLLengths);

} // namespace

BENCHMARK_MAIN();
