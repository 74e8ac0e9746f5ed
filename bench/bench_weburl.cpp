// The URL parser on the URLs a page holds: relative references resolved against the
// page's address, absolute URLs, and the base itself. items_per_second counts URLs.

#include "extract/WebURL.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

using namespace lf;

namespace {

constexpr std::string_view kBase = "https://www.example.com/news/2024/article.html?id=7";

// The kinds of references that pages are made of, in rough proportion.
const std::vector<std::string_view>& RelativeURLs()
{
    static const std::vector<std::string_view> URLs = {
        "img/photo-1.jpg",
        "/static/css/site.css",
        "//cdn.example.net/lib/jquery-3.7.1.min.js",
        "../index.html",
        "article-2.html?ref=home&utm_source=feed",
        "?page=2",
        "#comments",
        "/news/2024/",
        "images/thumbs/photo%201.jpg",
        "./related/story.html",
        "/assets/fonts/Inter-Regular.woff2",
        "files/report 2024.pdf",
    };
    return URLs;
}

const std::vector<std::string_view>& AbsoluteURLs()
{
    static const std::vector<std::string_view> URLs = {
        "https://www.example.com/about/team.html",
        "http://other.example.org/path/to/page?x=1&y=2",
        "https://static.example.net/a/b/c/d/e/image.png",
        "https://Shop.Example.COM:443/Cart/View?item=123#summary",
        "mailto:someone@example.com",
        "javascript:void(0)",
    };
    return URLs;
}

void Resolve(benchmark::State& State, const std::vector<std::string_view>& URLs)
{
    const auto Base = ParseWebURL(kBase, static_cast<const TWebURL*>(nullptr));
    std::size_t Bytes = 0;
    for (auto _ : State) {
        for (std::string_view URL : URLs) {
            auto Result = ParseWebURL(URL, &*Base);
            benchmark::DoNotOptimize(Result);
            Bytes += URL.size();
        }
    }
    State.SetItemsProcessed(static_cast<std::int64_t>(State.iterations() * URLs.size()));
    State.SetBytesProcessed(static_cast<std::int64_t>(Bytes));
}

// The same appended to one buffer without fragments, as a reader keeps its reports.
void BM_AppendRelative(benchmark::State& State)
{
    const auto Base = ParseWebURL(kBase, static_cast<const TWebURL*>(nullptr));
    const auto& URLs = RelativeURLs();
    std::string Arena;
    std::size_t Bytes = 0;
    for (auto _ : State) {
        Arena.clear();
        for (std::string_view URL : URLs) {
            benchmark::DoNotOptimize(AppendWebURL(URL, &*Base, Arena, false));
            Bytes += URL.size();
        }
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(static_cast<std::int64_t>(State.iterations() * URLs.size()));
    State.SetBytesProcessed(static_cast<std::int64_t>(Bytes));
}
BENCHMARK(BM_AppendRelative);

void BM_ResolveRelative(benchmark::State& State)
{
    Resolve(State, RelativeURLs());
}
BENCHMARK(BM_ResolveRelative);

void BM_ResolveAbsolute(benchmark::State& State)
{
    Resolve(State, AbsoluteURLs());
}
BENCHMARK(BM_ResolveAbsolute);

// A host that is not ASCII goes through IDNA.
void BM_ResolveIDNA(benchmark::State& State)
{
    const std::vector<std::string_view> URLs = {"https://b\xC3\xBC"
                                                "cher.example/katalog/"};
    Resolve(State, URLs);
}
BENCHMARK(BM_ResolveIDNA);

// The base parsed on its own, as the text overload does for every call.
void BM_ParseBase(benchmark::State& State)
{
    for (auto _ : State) {
        auto Result = ParseWebURL(kBase, static_cast<const TWebURL*>(nullptr));
        benchmark::DoNotOptimize(Result);
    }
    State.SetItemsProcessed(static_cast<std::int64_t>(State.iterations()));
}
BENCHMARK(BM_ParseBase);

} // namespace

BENCHMARK_MAIN();
