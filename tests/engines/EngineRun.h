#pragma once
// The engine programs as the real-run tests start them: with an argument list, in the program's
// own folder, their output merged.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace EngineRun {

inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program's exit code, -1 when it did not end normally.
inline int RunProgram(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    process.start(program, arguments);
    process.waitForFinished(-1);
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Calibrates the photos `views` in `run` as "Set" (Set.txt, Set.tki, Set.sparse/) with the
// calibration program built in `bin`; its exit code, -1 when the photo list cannot be written.
inline int Calibrate(const QDir& run, const QStringList& views, const QString& bin, QByteArray* output)
{
    QFile list(run.filePath("Set.txt"));
    if (!list.open(QIODevice::WriteOnly))
        return -1;
    list.write((views.join('\n') + '\n').toUtf8());
    list.close();
    return RunProgram(bin + "/plintra/PlintraBatch.exe",
                      {"--stitch", "stitch.txt", "--ifile", run.filePath("Set.txt"), "--output", run.filePath("Set.tki")},
                      output);
}

} // namespace EngineRun
