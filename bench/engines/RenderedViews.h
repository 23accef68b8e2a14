#pragma once
// What the local engines' benchmarks share: the programs' folder, the application object, a quiet
// run of a program and the rendered views as JPEG files.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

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

// True when the program ran and exited with 0; its output is dropped.
inline bool Run(const QString& program, const QStringList& arguments, const QString& cwd)
{
    QProcess process;
    process.setWorkingDirectory(cwd);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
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
