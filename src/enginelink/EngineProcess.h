#pragma once
// An engine program started in a process group of its own: stopping it stops the programs it
// started too, so that none of them goes on writing into a folder about to be removed. The
// program is killed when the thread that started it ends.

#include <QProcess>

namespace LocalEngines {

class EngineProcess : public QProcess
{
public:
    using QProcess::QProcess;

    // Kills the program and every program of its group without waiting.
    void KillGroup();
    // Kills the group and waits until the program has been reaped and every other program of the
    // group has ended (at most `othersMs` for those).
    void Stop(int othersMs = 10000);

protected:
    void setupChildProcess() override;

private:
    static qint64 ThisProcess();
    const qint64 mStarter = ThisProcess();
};

} // namespace LocalEngines
