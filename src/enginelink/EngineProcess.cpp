#include "enginelink/EngineProcess.h"

#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace LocalEngines {

void EngineProcess::KillGroup()
{
    const qint64 pid = processId();
    if (pid <= 0)
        return;
    // A program whose group could not be made is killed alone.
    if (::kill(-pid_t(pid), SIGKILL) != 0)
        kill();
}

void EngineProcess::Stop(int othersMs)
{
    const qint64 pid = processId();
    if (pid <= 0)
        return;
    KillGroup();
    waitForFinished(-1);
    // The group lives on while one of its programs does; its number is not given out meanwhile.
    QElapsedTimer clock;
    clock.start();
    while (::kill(-pid_t(pid), 0) == 0 && clock.elapsed() < othersMs) {
        ::kill(-pid_t(pid), SIGKILL);
        QThread::msleep(2);
    }
}

qint64 EngineProcess::ThisProcess()
{
    return ::getpid();
}

void EngineProcess::setupChildProcess()
{
    // Runs in the new process, before the program replaces it.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The starter may have ended before the request was made.
    if (::getppid() != pid_t(mStarter))
        ::_exit(127);
}

} // namespace LocalEngines
