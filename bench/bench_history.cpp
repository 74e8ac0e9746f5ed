// The download manager's history: a file of 100,000 entries read at start and shown
// in the window's history list (offscreen), and entries appended as transfers end.
// Counters: entries a second; the time to open is the benchmark's own.
#include "Downloads.h"
#include "Engine.h"
#include "History.h"
#include "MainWindow.h"
#include "Transfers.h"

#include "../tests/support/Offscreen.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace lf::fetchwell;

constexpr int Entries = 100000;

THistoryEntry Sample(int I)
{
    THistoryEntry E;
    E.URL = QStringLiteral("https://downloads.example.com/releases/%1/package-%2.tar.gz").arg(I % 97).arg(I);
    E.Folder = QStringLiteral("/home/user/Downloads/releases");
    E.File = E.Folder + QStringLiteral("/package-%1.tar.gz").arg(I);
    E.Size = 1000 + I * 37LL;
    E.State = I % 10 == 0 ? TTransferState::tsFailed
        : I % 17 == 0     ? TTransferState::tsRemoved
                          : TTransferState::tsComplete;
    if (E.State == TTransferState::tsFailed)
        E.Reason = QStringLiteral("Resource not found");
    E.Added = 1766397600000LL + I * 1000LL;
    E.Finished = E.Added + 4321;
    return E;
}

QString WriteHistory(const QTemporaryDir& Dir)
{
    const QString Name = Dir.filePath(QStringLiteral("history.jsonl"));
    QFile F(Name);
    F.open(QIODevice::WriteOnly);
    QByteArray All;
    for (int I = 0; I < Entries; ++I)
        All += HistoryLine(Sample(I)) + '\n';
    F.write(All);
    return Name;
}

// Read and shown: the model loaded, the window made over it and painted once.
void HistoryOpened(benchmark::State& State)
{
    QTemporaryDir Dir;
    const QString File = WriteHistory(Dir);
    const qint64 Bytes = QFile(File).size();
    for (auto _ : State) {
        THistory History(File);
        if (!History.Load() || History.size() != Entries) {
            State.SkipWithError("the history was not read whole");
            return;
        }
        // The manager's own window over it, with an engine that is never started.
        TTransfers Live;
        TEngine Engine {TEngineSettings {}};
        TDownloads Downloads(
            Engine, Live, "/dl", [](const std::string&) { return true; }, &History);
        TMainWindow Window(Downloads);
        Window.show();
        Window.grab();
        QCoreApplication::processEvents();
    }
    State.counters["entries_per_s"]
        = benchmark::Counter(static_cast<double>(Entries), benchmark::Counter::kIsIterationInvariantRate);
    State.counters["file_MB"] = static_cast<double>(Bytes) / 1e6;
}
BENCHMARK(HistoryOpened)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Ended transfers appended, each line written at once.
void HistoryAppended(benchmark::State& State)
{
    QTemporaryDir Dir;
    THistory History(Dir.filePath(QStringLiteral("history.jsonl")));
    int I = 0;
    for (auto _ : State)
        History.Add(Sample(I++));
    State.counters["entries_per_s"] = benchmark::Counter(static_cast<double>(I), benchmark::Counter::kIsRate);
}
BENCHMARK(HistoryAppended)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    lf::test::UseOffscreenPlatform();
    QApplication App(argc, argv);
    // The window's layout of this run only, never the user's.
    QTemporaryDir Config;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Config.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
