// Qt part of the platform layer: starting a program that runs on its own.
#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;
class QSocketNotifier;

namespace lf {

// A program started directly, without a shell, in a session of its own: it is not
// ended with us. Knows when the program ends, where this system can tell.
class TStartedProgram {
public:
    TStartedProgram();
    ~TStartedProgram();
    TStartedProgram(const TStartedProgram&) = delete;
    TStartedProgram& operator=(const TStartedProgram&) = delete;

    // Starts Program with Args. Program is taken whole, blanks and all, never split
    // or read by a shell; without a "/" it is looked up on PATH. False when it could
    // not be started (missing, not executable). Once only.
    bool Start(const std::string& Program, const std::vector<std::string>& Args);

    qint64 ProcessId() const noexcept { return FPid; }
    // True once the program has ended; false while it runs or when this system
    // cannot tell.
    bool Exited() const;
    // Calls Fn in Context's thread when the program ends (not when it had ended
    // before; see Exited). Nothing when this system cannot tell.
    void OnExit(QObject* Context, std::function<void()> Fn);

private:
    qint64 FPid = 0;
    int FPidFd = -1; // readable once the program has ended
    bool FGone = false; // it had ended before we could watch it
    std::unique_ptr<QSocketNotifier> FNotifier;
};

} // namespace lf
