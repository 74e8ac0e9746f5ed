// The reference manager in downloading mode under load: an independent D-Bus client
// hands it 1,000 URLs of small files on a loopback web server, one request after the
// other, as fast as the answers come, with the history on: the argument is the number
// of entries its history file holds at start (every transfer that ends adds one).
// Counters: accepted requests a second, the slowest answer, and the entries the
// history gained meanwhile. Runs itself on a session bus of its own (dbus-run-session).
// aria2 spends its time creating the files, so a busy disk shows in the figures:
// TMPDIR=/dev/shm puts the files (and everything else of the run) in memory.
#include "ReferenceManager.h"
#include "WebServer.h"

#include "hostcontract/HostContract.h"
#include "platform/DdeManBus.h"

#include "../tests/support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

constexpr int Requests = 1000;

void ManagerUnderLoad(benchmark::State& State)
{
    QTemporaryDir Dir;
    lf::bench::TLighttpd Server(Dir, lf::bench::PutSmallFiles(Dir));
    const quint16 Port = Server.Port();

    // A history of the size asked for, as earlier runs would have left it.
    const int Past = static_cast<int>(State.range(0));
    const QString StateDir = Dir.filePath(QStringLiteral("state/fetchwell"));
    QDir().mkpath(StateDir);
    QFile History(StateDir + QStringLiteral("/history.jsonl"));
    History.open(QIODevice::WriteOnly);
    QByteArray Lines;
    for (int I = 0; I < Past; ++I)
        Lines += QStringLiteral(
            "{\"url\":\"http://127.0.0.1/old/%1.bin\",\"file\":\"/dl/%1.bin\","
            "\"folder\":\"/dl\",\"size\":%2,\"state\":\"complete\","
            "\"added\":\"2026-12-01T10:00:00.000Z\",\"finished\":\"2026-12-01T10:00:01.000Z\"}\n")
                     .arg(I)
                     .arg(1000 + I)
                     .toUtf8();
    History.write(Lines);
    History.close();
    lf::bench::TManager Manager(Dir, {});

    if (!Manager.WaitUntilOffered(20000)) {
        State.SkipWithError("the manager does not offer its service");
        return;
    }
    QDBusConnection Bus = QDBusConnection::sessionBus();
    const QString Name = QString::fromStdString(lf::DdeBusName(lf::HostService));
    const QString Path = QString::fromStdString(lf::DdeObjectPath(lf::HostTopic));
    auto Send = [&](int I) {
        const std::string Item = lf::HostItemName("http://127.0.0.1:" + std::to_string(Port) + "/f"
                + std::to_string(I % 20) + ".bin?n=" + std::to_string(I),
            "f" + std::to_string(I) + ".bin");
        QDBusMessage Call = QDBusMessage::createMethodCall(
            Name, Path, QLatin1String(lf::DdeInterface), QLatin1String(lf::DdeRequestMethod));
        Call << QByteArray::fromStdString(Item);
        const QDBusMessage Reply = Bus.call(Call, QDBus::Block, 10000);
        return Reply.type() == QDBusMessage::ReplyMessage
            && Reply.arguments().value(0).toByteArray().isEmpty();
    };
    // The engine's start is not what is measured.
    Send(-1);

    int Accepted = 0;
    qint64 SlowestNs = 0;
    QElapsedTimer All;
    for (auto _ : State) {
        All.start();
        for (int I = 0; I < Requests; ++I) {
            QElapsedTimer One;
            One.start();
            Accepted += Send(I) ? 1 : 0;
            SlowestNs = std::max(SlowestNs, One.nsecsElapsed());
        }
    }
    const double Seconds = static_cast<double>(All.nsecsElapsed()) / 1e9;
    // For comparison: requests refused before aria2 is asked (the bus and the checks).
    QElapsedTimer Floor;
    Floor.start();
    for (int I = 0; I < Requests; ++I) {
        QDBusMessage Call = QDBusMessage::createMethodCall(
            Name, Path, QLatin1String(lf::DdeInterface), QLatin1String(lf::DdeRequestMethod));
        Call << QByteArray("\"gopher://127.0.0.1/\"");
        Bus.call(Call, QDBus::Block, 10000);
    }
    State.counters["refused_per_s"] = Requests / (static_cast<double>(Floor.nsecsElapsed()) / 1e9);
    State.counters["accepted"] = Accepted;
    State.counters["accepted_per_s"] = Accepted / Seconds;
    State.counters["slowest_ms"] = static_cast<double>(SlowestNs) / 1e6;
    // Let the last ones end, then count what the history gained.
    QThread::msleep(1500);
    QFile After(StateDir + QStringLiteral("/history.jsonl"));
    After.open(QIODevice::ReadOnly);
    State.counters["history_added"] = static_cast<double>(After.readAll().count('\n') - Past);
}
BENCHMARK(ManagerUnderLoad)->Arg(0)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // A bus of its own, as the host tests have: never the user's.
    if (!lf::test::OnPrivateBus())
        return lf::test::RunOnPrivateBus(argc, argv);
    QCoreApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
