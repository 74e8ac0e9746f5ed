// URL > Check links in the real window (offscreen unless QT_QPA_PLATFORM says
// otherwise): 10,000 rows, all on lighttpd on the loopback interface, from the command
// to the summary in the status bar. The goal is 1,000 rows a second or more; one host
// takes at most six requests at a time, so this is the slowest case of a list.

#include "UnattendedApplication.h"
#include "WebServer.h"

#include "main/main.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace lf;

namespace {

constexpr std::size_t Rows = 10000;

// lighttpd serving the 20 small files from a folder of its own.
struct TServer {
    QTemporaryDir Dir;
    bench::TLighttpd Lighttpd {Dir, bench::PutSmallFiles(Dir)};

    TServer()
    {
        if (!Lighttpd.WaitUntilServing()) {
            std::fprintf(stderr, "lighttpd did not start\n");
            std::abort();
        }
    }
    // Row I: one of the files, its own URL by its query.
    std::string URL(std::size_t I) const
    {
        return "http://127.0.0.1:" + std::to_string(Lighttpd.Port()) + "/f" + std::to_string(I % 20)
            + ".bin?n=" + std::to_string(I);
    }
};

std::unique_ptr<TServer> TheServer;
std::unique_ptr<TFetchwellAddonForm> TheForm;

TFetchwellAddonForm& Form()
{
    if (!TheForm) {
        TheForm = std::make_unique<TFetchwellAddonForm>();
        TheForm->miClassicLinkRules->setChecked(false);
        TheForm->show();
        QCoreApplication::processEvents();
    }
    return *TheForm;
}

void BM_CheckLinks(benchmark::State& State)
{
    TFetchwellAddonForm& F = Form();
    for (auto _ : State) {
        State.PauseTiming();
        F.Trash(nullptr);
        F.URLs().SetRules(TLinkRules::Web);
        for (std::size_t I = 0; I < Rows; ++I)
            F.URLs().AddURL(TheServer->URL(I));
        F.ListView->ItemsChanged();
        QCoreApplication::processEvents();
        State.ResumeTiming();
        F.miCheckLinksClick(&F);
        while (F.CheckingLinks())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        State.PauseTiming();
        if (F.StatusBar->PanelText(0) != "10,000 alive, 0 not found, 0 failed") {
            std::fprintf(stderr, "unexpected summary: %s\n", F.StatusBar->PanelText(0).c_str());
            std::abort();
        }
        State.ResumeTiming();
    }
    State.counters["rows_per_s"]
        = benchmark::Counter(double(Rows) * double(State.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CheckLinks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Loopback is reached straight, whatever proxies the machine names.
    for (const char* Proxy : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(Proxy);
    bench::TUnattendedApplication App(argc, argv);
    TheServer = std::make_unique<TServer>();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TheForm.reset();
    TheServer.reset();
    return 0;
}
