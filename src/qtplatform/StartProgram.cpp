#include "StartProgram.h"

#include "QtStrings.h"

#include <QProcess>
#include <QSocketNotifier>
#include <QStringList>

#include <cerrno>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lf {

TStartedProgram::TStartedProgram() = default;

TStartedProgram::~TStartedProgram()
{
    FNotifier.reset();
    if (FPidFd >= 0)
        ::close(FPidFd);
}

bool TStartedProgram::Start(const std::string& Program, const std::vector<std::string>& Args)
{
    if (FPid != 0 || Program.empty())
        return false;
    QStringList Arguments;
    for (const std::string& A : Args)
        Arguments << ToQString(A);
    // The list form: QProcess splits nothing and runs no shell.
    qint64 Pid = 0;
    if (!QProcess::startDetached(ToQString(Program), Arguments, QString(), &Pid) || Pid <= 0)
        return false;
    FPid = Pid;
#ifdef SYS_pidfd_open
    // The program is not our child, so it cannot be waited for; a pidfd tells of its
    // end all the same. If it has already ended and gone, the call finds no process.
    const long Fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(Pid), 0);
    if (Fd >= 0)
        FPidFd = static_cast<int>(Fd);
    else if (errno == ESRCH)
        FGone = true;
#endif
    return true;
}

bool TStartedProgram::Exited() const
{
    if (FGone)
        return true;
    if (FPidFd < 0)
        return false;
    pollfd P {FPidFd, POLLIN, 0};
    return ::poll(&P, 1, 0) > 0 && (P.revents & POLLIN);
}

void TStartedProgram::OnExit(QObject* Context, std::function<void()> Fn)
{
    if (FPidFd < 0)
        return;
    FNotifier = std::make_unique<QSocketNotifier>(FPidFd, QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, Context, [this, Fn = std::move(Fn)] {
        FNotifier->setEnabled(false);
        Fn();
    });
}

} // namespace lf
