// "Send selected without asking" for 1,000 rows of the real window (offscreen) to the
// reference download manager: once recording only, once downloading through aria2
// from lighttpd on the loopback interface. Counters: rows a second; the window's
// repaints a second while something asks for one every 10 ms, and the longest time
// without one; the longest time between two rows (how long Esc may wait). Runs itself
// on a session bus of its own.
#include "ReferenceManager.h"
#include "WebServer.h"

#include "host/Send.h"
#include "host/SendMany.h"
#include "main/main.h"
#include "qtplatform/Dialogs.h"

#include "../tests/support/Offscreen.h"
#include "../tests/support/PrivateBus.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int Rows = 1000;

bool WaitUntil(const std::function<bool()>& Done, int Ms)
{
    QElapsedTimer T;
    T.start();
    while (!Done()) {
        if (T.elapsed() > Ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Watches the window's repaints and the status bar's count.
class TPaintWatch : public QObject {
public:
    TPaintWatch(lf::TFetchwellAddonForm& Form)
        : FForm(Form)
    {
        qApp->installEventFilter(this);
        FClock.start();
        // Asks for a repaint every 10 ms, as an animation or the window system would:
        // the paints that follow say how often the window can repaint.
        connect(&FProbe, &QTimer::timeout, this, [this] { FForm.StatusBar->update(); });
        FProbe.start(10);
    }
    ~TPaintWatch() override { qApp->removeEventFilter(this); }

    qint64 Paints = 0;
    qint64 LongestWithoutPaintNs = 0;
    qint64 LongestStepNs = 0;

    void Restart()
    {
        Paints = 0;
        LongestWithoutPaintNs = LongestStepNs = 0;
        FLastPaint = FLastStep = FClock.nsecsElapsed();
    }
    void End()
    {
        LongestWithoutPaintNs = std::max(LongestWithoutPaintNs, FClock.nsecsElapsed() - FLastPaint);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // The status bar is painted in every repaint of the window that the probe asks
        // for, and whenever its count changes: one paint of it stands for one repaint.
        if (Event->type() != QEvent::Paint || Watched != FForm.StatusBar)
            return false;
        const qint64 Now = FClock.nsecsElapsed();
        ++Paints;
        LongestWithoutPaintNs = std::max(LongestWithoutPaintNs, Now - FLastPaint);
        FLastPaint = Now;
        const std::string Text = FForm.StatusBar->PanelText(0);
        if (Text != FLastText) {
            LongestStepNs = std::max(LongestStepNs, Now - FLastStep);
            FLastStep = Now;
            FLastText = Text;
        }
        return false;
    }

private:
    lf::TFetchwellAddonForm& FForm;
    QElapsedTimer FClock;
    QTimer FProbe;
    qint64 FLastPaint = 0;
    qint64 FLastStep = 0;
    std::string FLastText;
};

void SendSelected(benchmark::State& State, bool Download)
{
    QTemporaryDir Dir;
    std::optional<lf::bench::TLighttpd> Server;
    quint16 Port = 80;
    if (Download) {
        Server.emplace(Dir, lf::bench::PutSmallFiles(Dir));
        Port = Server->Port();
    }
    lf::bench::TManager Manager(
        Dir, {QStringLiteral("--mode"), Download ? QStringLiteral("download") : QStringLiteral("record")});
    if (!Manager.WaitUntilOffered(20000)) {
        State.SkipWithError("the manager does not offer its service");
        return;
    }

    std::vector<lf::TMessageBox> Boxes;
    const lf::TMessageBoxHandler OldBoxes = lf::SetMessageBoxHandler([&](const lf::TMessageBox& Box) {
        Boxes.push_back(Box);
        return Box.DefaultResult;
    });
    lf::TSendForm SendForm;
    lf::SendForm = &SendForm;
    lf::TFetchwellAddonForm Form;
    Form.resize(578, 375);
    Form.show();
    if (!QTest::qWaitForWindowExposed(&Form)) {
        State.SkipWithError("the window is not shown");
        return;
    }
    TPaintWatch Watch(Form);
    // The engine's start is not what is measured.
    lf::SendToHost("http://127.0.0.1:" + std::to_string(Port) + "/f0.bin", "first.bin");

    double Taken = 0;
    QElapsedTimer All;
    qint64 Ns = 0;
    for (auto _ : State) {
        State.PauseTiming();
        Form.Trash(nullptr);
        for (int I = 0; I < Rows; ++I)
            Form.AddURL("http://127.0.0.1:" + std::to_string(Port) + "/f" + std::to_string(I % 20)
                + ".bin?n=" + std::to_string(I));
        Form.URLs().SelectOnly(0, Rows - 1);
        Boxes.clear();
        QTest::qWait(50);
        State.ResumeTiming();
        Watch.Restart();
        All.start();
        Form.miSendSelectedClick(&Form);
        WaitUntil([&] { return !Boxes.empty(); }, 600000);
        Ns += All.nsecsElapsed();
        Watch.End();
        Taken += static_cast<double>(Rows - Form.URLs().Count());
    }
    const double Seconds = static_cast<double>(Ns) / 1e9;
    State.counters["rows_taken"] = Taken;
    State.counters["rows_per_s"] = Taken / Seconds;
    State.counters["repaints_per_s"] = static_cast<double>(Watch.Paints) / Seconds;
    State.counters["longest_without_repaint_ms"] = static_cast<double>(Watch.LongestWithoutPaintNs) / 1e6;
    State.counters["longest_step_ms"] = static_cast<double>(Watch.LongestStepNs) / 1e6;
    if (!Boxes.empty() && Boxes.back().Type != lf::TMsgDlgType::mtInformation)
        State.SkipWithError(Boxes.back().Text.c_str());

    lf::SetMessageBoxHandler(OldBoxes);
    lf::SendForm = nullptr;
    Manager.Stop();
    Server.reset();
}

void Recording(benchmark::State& State)
{
    SendSelected(State, false);
}
void Downloading(benchmark::State& State)
{
    SendSelected(State, true);
}
BENCHMARK(Recording)
    ->Name("SendSelectedWithoutAsking/record")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Downloading)
    ->Name("SendSelectedWithoutAsking/download")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // A bus of its own, as the host tests have: never the user's.
    if (!lf::test::OnPrivateBus())
        return lf::test::RunOnPrivateBus(argc, argv);
    // No registry entry: the manager is the one this program started.
    ::setenv("LINKFOLD_REGISTRY", "/nonexistent", 1);
    lf::test::TOffscreenApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
