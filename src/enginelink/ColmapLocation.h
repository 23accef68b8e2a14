#pragma once
// Where the structure-from-motion program is found, and whether it starts. It is never looked up
// on the PATH: the program named by the environment variable VESKARO_COLMAP (an absolute path)
// when that is set, otherwise the first of the installed locations that is an executable file.
// Used by the engine programs and by the application's availability check.

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace LocalEngines {

struct ColmapLocation
{
    QString program;    // absolute path; empty when none was found
    QStringList looked; // the paths looked at, in order
};

inline ColmapLocation LocateColmap()
{
    ColmapLocation location;
    const QString chosen = qEnvironmentVariable("VESKARO_COLMAP");
    const QStringList candidates = chosen.isEmpty()
                                       ? QStringList{QStringLiteral("/usr/bin/colmap"), QStringLiteral("/usr/local/bin/colmap")}
                                       : QStringList{chosen};
    for (const QString& path : candidates) {
        location.looked << path;
        const QFileInfo file(path);
        if (QDir::isAbsolutePath(path) && file.isFile() && file.isExecutable()) {
            location.program = file.absoluteFilePath();
            break;
        }
    }
    return location;
}

// Starts "<program> help" and waits for its end (at most the given time); false with the reason
// when it could not start, crashed or exited with another code than 0.
inline bool ColmapStarts(const QString& program, QString& reason, int waitMs = 60000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {QStringLiteral("help")}, QIODevice::ReadOnly);
    if (!process.waitForStarted(waitMs)) {
        reason = QStringLiteral("'%1' cannot be started: %2").arg(program, process.errorString());
        return false;
    }
    if (!process.waitForFinished(waitMs)) {
        process.kill();
        process.waitForFinished(-1);
        reason = QStringLiteral("'%1' did not answer").arg(program);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString tail = QString::fromLocal8Bit(process.readAll().right(400)).trimmed();
        reason = QStringLiteral("'%1' cannot be started (exit code %2)%3")
                     .arg(program)
                     .arg(process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1)
                     .arg(tail.isEmpty() ? QString() : QStringLiteral(": ") + tail);
        return false;
    }
    return true;
}

} // namespace LocalEngines
