// File > Open address in the real window (offscreen unless QT_QPA_PLATFORM says
// otherwise): a generated page of 50 MB with about 500,000 links, served by lighttpd on
// the loopback interface, from the dialog's Ok to the sorted list, under the web rules.
//
// BM_OpenAddressMemory runs first, once, in a process that has held no page before:
// the peak resident memory of the run beyond what the process held at its start, as a
// multiple of the page's size (the kernel's high-water mark, reset before the run).
// BM_OpenAddress times the run. LINKFOLD_BENCH_LF=1 serves the page with LF line ends
// (decoded in place) instead of CR LF (decoded into a copy).

#include "GenerateHTML.h"
#include "UnattendedApplication.h"
#include "WebServer.h"

#include "dialogs/OpenAddress.h"
#include "main/main.h"
#include "qtplatform/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

using namespace lf;

namespace {

constexpr std::size_t PageBytes = 50u * 1000u * 1000u;

// Dir/www with the generated page, page.html, of Size bytes; returns the folder.
QString PutPage(const QTemporaryDir& Dir, std::size_t& Size)
{
    const QString Www = Dir.filePath(QStringLiteral("www"));
    QDir().mkpath(Www);
    bench::TGenerateOptions Options;
    Options.Bytes = PageBytes;
    if (qEnvironmentVariableIntValue("LINKFOLD_BENCH_LF") == 1)
        Options.LineEnd = bench::TLineEnd::leLF;
    const std::string Text = bench::GenerateHTML(Options);
    Size = Text.size();
    QFile F(Www + QStringLiteral("/page.html"));
    if (!F.open(QIODevice::WriteOnly) || F.write(Text.data(), qint64(Text.size())) != qint64(Text.size()))
        std::abort();
    return Www;
}

// lighttpd serving the generated page from a folder of its own.
struct TServer {
    QTemporaryDir Dir;
    std::size_t Size = 0; // the page's, set as Lighttpd is made
    bench::TLighttpd Lighttpd {
        Dir, PutPage(Dir, Size), QStringLiteral("mimetype.assign = (\".html\" => \"text/html\")\n")};

    TServer()
    {
        if (!Lighttpd.WaitUntilServing()) {
            std::fprintf(stderr, "lighttpd did not start\n");
            std::abort();
        }
    }
    std::string URL() const { return "http://127.0.0.1:" + std::to_string(Lighttpd.Port()) + "/page.html"; }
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

// Ok in the dialog with the page's address, then the events until the list is sorted.
void OpenPage(TFetchwellAddonForm& F)
{
    const auto Old = SetOpenAddressFunction([](std::string& URL, bool& Clear) {
        URL = TheServer->URL();
        Clear = true;
        return 1;
    });
    F.miOpenAddressClick(&F);
    while (!F.LoadingAddress().empty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
    SetOpenAddressFunction(Old);
}

long StatusKB(const char* Field)
{
    std::ifstream In("/proc/self/status");
    std::string Line;
    const std::string Key = std::string(Field) + ":";
    while (std::getline(In, Line))
        if (Line.compare(0, Key.size(), Key) == 0)
            return std::atol(Line.c_str() + Key.size());
    return -1;
}

void BM_OpenAddressMemory(benchmark::State& State)
{
    TFetchwellAddonForm& F = Form();
    double Peak = 0;
    for (auto _ : State) {
        F.Trash(nullptr);
        QCoreApplication::processEvents();
        const long Before = StatusKB("VmRSS");
        // The high-water mark from here on.
        std::ofstream("/proc/self/clear_refs") << "5";
        OpenPage(F);
        Peak = double(StatusKB("VmHWM") - Before) * 1024.0;
    }
    State.counters["rows"] = double(F.URLs().Count());
    State.counters["page_MB"] = double(TheServer->Size) / 1e6;
    State.counters["peak_MB_beyond_start"] = Peak / 1e6;
    State.counters["peak_x_page"] = Peak / double(TheServer->Size);
}
BENCHMARK(BM_OpenAddressMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OpenAddress(benchmark::State& State)
{
    TFetchwellAddonForm& F = Form();
    for (auto _ : State) {
        State.PauseTiming();
        F.Trash(nullptr);
        QCoreApplication::processEvents();
        State.ResumeTiming();
        OpenPage(F);
    }
    State.counters["rows"] = double(F.URLs().Count());
    State.SetBytesProcessed(std::int64_t(State.iterations()) * std::int64_t(TheServer->Size));
}
BENCHMARK(BM_OpenAddress)->Unit(benchmark::kMillisecond)->Iterations(5);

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
