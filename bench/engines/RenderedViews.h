#pragma once
// What the local engines' benchmarks share: the programs' folder, the application object, a quiet
// run of a program (optionally with the peak memory of its process tree) and the rendered views
// as JPEG files.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>

#include <unistd.h>

namespace RenderedViews {

inline const QString kBin = QStringLiteral(MW_BINARY_DIR "/bin");

// The application object the programs' processes need, made once.
inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Resident bytes of the process and all its descendants now (0 when it has gone), from each
// process's stat line: its parent and its resident pages.
inline qint64 TreeResidentBytes(qint64 root)
{
    QHash<qint64, qint64> parentOf;
    QHash<qint64, qint64> resident;
    const qint64 page = sysconf(_SC_PAGESIZE);
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The fields after the command name, which is in parentheses and may hold spaces:
        // state, parent, ..., the resident pages 22nd.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 22)
            continue;
        parentOf.insert(pid, fields[1].toLongLong());
        resident.insert(pid, fields[21].toLongLong() * page);
    }
    qint64 total = 0;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        qint64 pid = it.key();
        for (int depth = 0; depth < 64 && pid > 1 && pid != root; ++depth)
            pid = parentOf.value(pid, 0);
        if (pid == root)
            total += resident.value(it.key());
    }
    return total;
}

// True when the program ran and exited with 0; its output is dropped, its error output too
// unless `log` names a file it is added to. With `peakBytes`, the largest resident size of the
// program with its children, sampled every 200 ms, is raised to.
inline bool Run(const QString& program, const QStringList& arguments, const QString& cwd, qint64* peakBytes = nullptr,
                const QString& log = QString())
{
    QProcess process;
    process.setWorkingDirectory(cwd);
    process.setStandardOutputFile(QProcess::nullDevice());
    if (log.isEmpty())
        process.setStandardErrorFile(QProcess::nullDevice());
    else
        process.setStandardErrorFile(log, QIODevice::Append);
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        return false;
    while (!process.waitForFinished(peakBytes ? 200 : -1) && process.state() != QProcess::NotRunning) {
        if (peakBytes)
            *peakBytes = std::max(*peakBytes, TreeResidentBytes(process.processId()));
    }
    return process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

// Renders the views of the ring into the folder as JPEG files; their names, in order, into `names`.
inline bool Render(const QString& folder, int count, int width, int height, QStringList& names)
{
    if (!Run(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(MW_SOURCE_DIR "/tests/engines/render_views.py"), folder, QString::number(count),
              QString::number(width), QString::number(height)},
             folder))
        return false;
    for (const QString& view : QDir(folder).entryList({"*.ppm"}, QDir::Files, QDir::Name)) {
        const QString name = QFileInfo(view).completeBaseName() + ".jpg";
        if (!QImage(QDir(folder).filePath(view)).save(QDir(folder).filePath(name), "JPG", 92))
            return false;
        QFile::remove(QDir(folder).filePath(view));
        names << name;
    }
    return true;
}

} // namespace RenderedViews
