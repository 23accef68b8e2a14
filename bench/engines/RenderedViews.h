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

// Resident bytes of the process and all its descendants now (0 when it has gone).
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
        QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
        if (!stat.open(QIODevice::ReadOnly) || !statm.open(QIODevice::ReadOnly))
            continue;
        // The fields after the command name, which is in parentheses and may hold spaces.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        const QList<QByteArray> pages = statm.readAll().split(' ');
        if (fields.size() < 2 || pages.size() < 2)
            continue;
        parentOf.insert(pid, fields[1].toLongLong());
        resident.insert(pid, pages[1].toLongLong() * page);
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

// True when the program ran and exited with 0; its output is dropped. With `peakBytes`, the
// largest resident size of the program with its children, sampled every 100 ms, is raised to.
inline bool Run(const QString& program, const QStringList& arguments, const QString& cwd, qint64* peakBytes = nullptr)
{
    QProcess process;
    process.setWorkingDirectory(cwd);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        return false;
    while (!process.waitForFinished(peakBytes ? 100 : -1) && process.state() != QProcess::NotRunning) {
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
