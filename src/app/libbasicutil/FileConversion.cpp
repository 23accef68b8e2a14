#include "app/libbasicutil/FileConversion.h"

#include "app/libbasicutil/Constants.h"
#include "app/libbasicutil/Dir.h"
#include "app/libbasicutil/TemporaryDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>

MW_UTILITIES_BEGIN

namespace {
const int kStartTimeoutMs = 30000;
}

double FileConversion::ProgressOf(const QByteArray& line)
{
    static const QByteArray prefix("Progress: ");
    if (!line.startsWith(prefix))
        return -1.0;
    const QList<QByteArray> words = line.mid(prefix.size()).trimmed().split(' ');
    if (words.size() < 3 || words[1] != "/")
        return -1.0;
    bool doneOk = false, totalOk = false;
    const qulonglong done = words[0].toULongLong(&doneOk);
    const qulonglong total = words[2].toULongLong(&totalOk);
    if (!doneOk || !totalOk || done > total)
        return -1.0;
    const double share = total == 0 ? 1.0 : double(done) / double(total);
    // Each phase of the converter fills its part of the bar, about the share of the time it
    // takes: the read, the split into cells, the cells written, the package saved.
    const QByteArray unit = words.size() > 3 ? words[3] : QByteArray();
    const QByteArray next = words.size() > 4 ? words[4] : QByteArray();
    if (unit == "bytes")
        return 0.12 * share;
    if (unit == "faces" && next == "placed")
        return 0.12 + 0.23 * share;
    if (unit == "faces")
        return 0.35 + 0.6 * share;
    if (unit == "parts")
        return 0.95 + 0.05 * share;
    return share;
}

bool FileConversion::ModelToZvm(const QString& inputPath, const QString& outputPath)
{
    // The program comes from the application's folder only, never from a search of the PATH.
    if (inputPath.isEmpty() || outputPath.isEmpty() || !QCoreApplication::instance())
        return false;
    const QString program = Dir::CombinePaths(QCoreApplication::applicationDirPath(), DEFAULT_ZVM_CONVERTER_EXE);
    if (!QFileInfo(program).isAbsolute())
        return false;
    // Absolute paths, so that a path starting with "-" is never read as an option.
    const QFileInfo input(inputPath);
    const QFileInfo output(outputPath);
    const QString finalPath = output.absoluteFilePath();

    // Same file name in a private folder beside the output: the package keeps the output's name
    // and the final move stays on one file system.
    TemporaryDir staging(output.absolutePath(), QStringLiteral(".zvmconvert"));
    if (staging.path().isEmpty())
        return false;
    const QString stagedPath = Dir::CombinePaths(staging.absolutePath(), output.fileName());
    // The folder goes whole, hidden files too: a converter that ended while saving leaves its
    // archive there as one, which the temporary folder's clean-up keeps.
    struct Removal {
        const TemporaryDir& folder;
        ~Removal() { QDir(folder.absolutePath()).removeRecursively(); }
    } removal{staging};

    QProcess process;
    process.setProgram(program);
    process.setArguments(QStringList() << QStringLiteral("--output") << stagedPath << QStringLiteral("--input")
                                       << input.absoluteFilePath());
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(kStartTimeoutMs))
        return false;
    if (!process.waitForFinished(-1))
        return false;
    if (process.exitStatus() != QProcess::NormalExit || !WroteModel(process.exitCode()))
        return false;
    if (!QFileInfo(stagedPath).isFile())
        return false;
    return std::rename(QFile::encodeName(stagedPath).constData(), QFile::encodeName(finalPath).constData()) == 0;
}

namespace {

// The converter names the file it could not read, and its reader's reason names it again
// ("Error loading mesh from file 'P'! P: the file is empty"): the reason is told without it.
QString NamedOnce(const QString& line)
{
    static const QString lead = QStringLiteral("Error loading mesh from file '");
    static const QString close = QStringLiteral("'! ");
    if (!line.startsWith(lead))
        return line;
    const int end = line.indexOf(close, lead.size());
    if (end < 0)
        return line;
    const QString path = line.mid(lead.size(), end - lead.size());
    const QString reason = line.mid(end + close.size());
    if (path.isEmpty() || !reason.startsWith(path + QStringLiteral(": ")))
        return line;
    QString rest = reason.mid(path.size() + 2);
    if (!rest.isEmpty())
        rest[0] = rest.at(0).toUpper();
    return line.left(end + close.size()) + rest;
}

} // namespace

FileConversion::Report FileConversion::ReadReport(const QByteArray& errorOutput)
{
    Report report;
    const QString text = QString::fromLocal8Bit(errorOutput);
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("Lost:")))
            report.lost << line.mid(5).trimmed();
        else if (report.failure.isEmpty() && !line.startsWith(QLatin1String("Warning:")) &&
                 !line.startsWith(QLatin1String("Partial result:")))
            report.failure = NamedOnce(line);
    }
    // In the system's own words, as the converter passes them on.
    for (const int error : {ENOSPC, EDQUOT})
        report.diskFull = report.diskFull || report.failure.contains(QString::fromLocal8Bit(std::strerror(error)));
    return report;
}

MW_UTILITIES_END
