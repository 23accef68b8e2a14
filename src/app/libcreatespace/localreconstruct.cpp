#include "app/libcreatespace/localreconstruct.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libbasicutil/FileConversion.h"
#include "app/libcreatespace/applicationfolder.h"
#include "core/Kernel.h"
#include "enginelink/ColmapLocation.h"
#include "enginelink/EngineProcess.h"
#include "enginelink/OutputLines.h"
#include "enginelink/PhotoCheck.h"
#include "enginelink/ReconstructTransaction.h"

#include <QFile>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QRegularExpression>
#include <QPair>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <atomic>
#include <vector>

namespace Quarvel::Veskaro::Create::LocalReconstruct {

const QString TXT_EXT = QStringLiteral("txt");
const QString ZVM_EXT = QStringLiteral("zvm");
const QString TKI_EXT = QStringLiteral("tki");
const QString ZVT_EXT = QStringLiteral("zvt");
const QString OUTPUT_OBJ_FILE_NAME = QStringLiteral("tex.obj");
const QString BINARIES_BASE_DIR = QStringLiteral("plintra");
const QString PLINTRA_BATCH_EXE = QStringLiteral("PlintraBatch.exe");
const QString ZV_ENGINE_PATH = QStringLiteral("Mesh-bin");
const QString ZV_ENGINE_EXE = QStringLiteral("zvEngine.exe");
const QString ZVM_CONVERTER_EXE = QStringLiteral("ZvmConverter.exe");

namespace {

using Quarvel::Halvestra::Tarnquist::Application::ApplicationService;
using Zenthor::Core::EZvmLogLevel;

void Log(EZvmLogLevel level, int line, const QString& message)
{
    Zenthor::Core::Kernel* kernel = ApplicationService::GetInstance()->Kernel();
    Zenthor::Core::ILogger* logger = kernel ? kernel->Logger() : nullptr;
    if (logger)
        logger->Log(level, __FILE__, line, nullptr, L"%ls", message.toStdWString().c_str());
}
#define RECONSTRUCT_LOG(level, message) Log(level, __LINE__, message)

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString FileName(const QString& name, const QString& extension)
{
    return QStringLiteral("%1.%2").arg(name, extension);
}

QFileInfo GetCalibrationExe()
{
    QDir dir(ApplicationFolder());
    dir.cd(BINARIES_BASE_DIR);
    return QFileInfo(dir.filePath(PLINTRA_BATCH_EXE));
}

QFileInfo GetReconstructExe()
{
    QDir dir(ApplicationFolder());
    dir.cd(BINARIES_BASE_DIR);
    dir.cd(ZV_ENGINE_PATH);
    return QFileInfo(dir.filePath(ZV_ENGINE_EXE));
}

QFileInfo GetZvmConverterExe()
{
    return QFileInfo(QDir(ApplicationFolder()).filePath(ZVM_CONVERTER_EXE));
}

QMutex& FailureLock()
{
    static QMutex lock;
    return lock;
}

QString& Failure()
{
    static QString failure;
    return failure;
}

void SetFailure(const QString& reason)
{
    QMutexLocker locker(&FailureLock());
    Failure() = reason;
}

QString& Notes()
{
    static QString notes;
    return notes;
}

void SetNotes(const QString& notes)
{
    QMutexLocker locker(&FailureLock());
    Notes() = notes;
}

// What the calibration's statistics file ("photos N", "not calibrated N", "not readable N", one
// a line) says was left out of the model; empty when every photo was used or it says nothing.
QString CalibrationNotes(const QString& statsPath)
{
    QFile file(statsPath);
    if (!QFileInfo(statsPath).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QMap<QString, int> counts;
    static const QRegularExpression entry(QStringLiteral("^([a-z ]+) (\\d+)$"));
    for (const QByteArray& raw : file.read(1 << 16).split('\n')) {
        const QRegularExpressionMatch match = entry.match(QString::fromUtf8(raw).trimmed());
        if (match.hasMatch())
            counts.insert(match.captured(1), match.captured(2).toInt());
    }
    const int photos = counts.value(QStringLiteral("photos")), unreadable = counts.value(QStringLiteral("not readable")),
              unplaced = counts.value(QStringLiteral("not calibrated"));
    if (photos <= 0 || unreadable + unplaced <= 0)
        return QString();
    QStringList why;
    if (unreadable > 0)
        why << QObject::tr("%n could not be read", "", unreadable);
    if (unplaced > 0)
        why << QObject::tr("%n could not be placed with the others", "", unplaced);
    return QObject::tr("%1 of the %2 photos were not used: %3.").arg(unreadable + unplaced).arg(photos).arg(why.join(QStringLiteral(", ")));
}

bool ValidateBinaries(EZvmLogLevel level = Zenthor::Core::ZvmLogDebug)
{
    for (const QFileInfo& program : {GetCalibrationExe(), GetReconstructExe(), GetZvmConverterExe()}) {
        if (!program.exists() || !program.isExecutable()) {
            const QString message = QObject::tr("'%1' is missing!").arg(program.absoluteFilePath());
            RECONSTRUCT_LOG(level, message);
            SetFailure(message);
            return false;
        }
    }
    return true;
}

// The structure-from-motion program the engines drive: found and started once per location.
bool ColmapAvailable()
{
    static QMutex lock;
    static QString working;
    const LocalEngines::ColmapLocation location = LocalEngines::LocateColmap();
    if (location.program.isEmpty()) {
        const QString message = QObject::tr("'%1' is missing!").arg(location.looked.join(QStringLiteral("', '")));
        RECONSTRUCT_LOG(Zenthor::Core::ZvmLogDebug, message);
        SetFailure(message);
        return false;
    }
    QMutexLocker locker(&lock);
    if (working == location.program)
        return true;
    QString reason;
    if (!LocalEngines::ColmapStarts(location.program, reason)) {
        RECONSTRUCT_LOG(Zenthor::Core::ZvmLogDebug, reason);
        SetFailure(reason);
        return false;
    }
    RECONSTRUCT_LOG(Zenthor::Core::ZvmLogDebug, QObject::tr("colmap: %1").arg(location.program));
    working = location.program;
    return true;
}

QStringList BuildArgList(const QList<QPair<QString, QString>>& pairs, const QString& prefix)
{
    QStringList arguments;
    for (const auto& pair : pairs) {
        if (!pair.first.isEmpty())
            arguments << prefix + pair.first;
        if (!pair.second.isEmpty())
            arguments << pair.second;
    }
    RECONSTRUCT_LOG(Zenthor::Core::ZvmLogDebug, arguments.join(QLatin1Char(' ')));
    return arguments;
}

std::atomic<int>& StopGeneration()
{
    static std::atomic<int> generation{0};
    return generation;
}

// Shares of a run: the calibration up to its end, then the reconstruction engine's stages
// (EngineStagePercent), then the conversion.
const int kCalibrationStart = 2;
const int kCalibrationDone = 15;
const int kConversionStart = 96;

// Runs the program to its end; its output is kept in `output` (the tail of a long one), and each
// whole line goes to `onLine` when given as it comes. -1 stands for a program that could not
// start, crashed or was stopped.
int RunProgram(const QFileInfo& program, const QString& workingDirectory, const QStringList& arguments,
               QByteArray& output, const std::function<void(const QByteArray&)>& onLine = {})
{
    const int generation = StopGeneration().load();
    output.clear();
    LocalEngines::EngineProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(workingDirectory);
    process.setProgram(program.absoluteFilePath());
    process.setArguments(arguments);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        RECONSTRUCT_LOG(Zenthor::Core::ZvmLogDebug, process.errorString());
        output = process.errorString().toUtf8();
        return -1;
    }
    LocalEngines::OutputLines lines;
    auto take = [&] {
        const QByteArray chunk = process.readAll();
        output += chunk;
        if (output.size() > (1 << 16))
            output = output.right(1 << 15);
        if (onLine)
            lines.Take(chunk, onLine);
    };
    while (!process.waitForFinished(100)) {
        take();
        if (process.state() == QProcess::NotRunning)
            break;
        // The programs it started go with it, before the run's folder is removed.
        if (StopGeneration().load() != generation) {
            process.Stop();
            return -1;
        }
    }
    take();
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

// A failed program: the Part's message and the tail of the program's output go to the log; the
// reason shown to the user is the last error the program logged ("<time> ERROR <reason>"), or
// the message when it logged none.
// The photos a program could not use ("<time> WARNING <text>" lines) go to the log also when it
// succeeded.
void LogWarnings(int line, const QByteArray& output)
{
    static const QRegularExpression warning(QStringLiteral("^\\S+ WARNING (.+)$"));
    for (const QString& text : QString::fromLocal8Bit(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = warning.match(text.trimmed());
        if (match.hasMatch())
            Log(Zenthor::Core::ZvmLogWarning, line, match.captured(1));
    }
}

void ProgramFailed(int line, const QString& message, const QFileInfo& program, const QByteArray& output)
{
    Log(Zenthor::Core::ZvmLogError, line, message);
    QStringList lines = QString::fromLocal8Bit(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines = lines.mid(qMax(0, lines.size() - 40));
    if (!lines.isEmpty())
        Log(Zenthor::Core::ZvmLogError, line,
            QStringLiteral("%1:\n%2").arg(program.fileName(), lines.join(QLatin1Char('\n'))));
    static const QRegularExpression error(QStringLiteral("^\\S+ ERROR (.+)$"));
    QString reason;
    for (const QString& text : qAsConst(lines)) {
        const QRegularExpressionMatch match = error.match(text.trimmed());
        if (match.hasMatch())
            reason = match.captured(1);
    }
    SetFailure(reason.isEmpty() ? message : message + QLatin1Char('\n') + reason);
}

bool WriteText(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    out << text;
    out.flush();
    return out.status() == QTextStream::Ok;
}

bool HasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// N.zvm, or the first of N-1.zvm, N-2.zvm ... that does not exist yet.
QString FreePackagePath(const QDir& folder, const QString& name)
{
    QString path = folder.absoluteFilePath(FileName(name, ZVM_EXT));
    for (int n = 1; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = folder.absoluteFilePath(FileName(QStringLiteral("%1-%2").arg(name).arg(n), ZVM_EXT));
    return path;
}

} // namespace

Project::Project() : quality(7), outputFolder(QString()) {}

bool IsAvailable()
{
    return ValidateBinaries() && ColmapAvailable();
}

QString LastFailure()
{
    QMutexLocker locker(&FailureLock());
    return Failure();
}

QString LastNotes()
{
    QMutexLocker locker(&FailureLock());
    return Notes();
}

namespace {

// A stage line of a program's output ("<time> INFO <stage>") and the share of the run done then.
struct StageShare
{
    const char* line;
    int percent;
};

// A step of a program that shows its progress ("<time> INFO progress <step> <done>/<total>") and
// the shares of the run between which it moves.
struct StepShare
{
    const char* step;
    int from;
    int to;
};

int PercentOf(const QString& line, const std::vector<StageShare>& stages, const std::vector<StepShare>& steps)
{
    static const QRegularExpression info(QStringLiteral("^\\S+ INFO (.+)$"));
    static const QRegularExpression progress(QStringLiteral("^progress (.+) (\\d+)/(\\d+)$"));
    const QRegularExpressionMatch match = info.match(line.trimmed());
    if (!match.hasMatch())
        return -1;
    const QString message = match.captured(1);
    const QRegularExpressionMatch step = progress.match(message);
    if (step.hasMatch()) {
        const double done = step.captured(2).toDouble(), total = step.captured(3).toDouble();
        for (const StepShare& share : steps)
            if (step.captured(1) == QLatin1String(share.step) && total > 0 && done <= total)
                return share.from + static_cast<int>((share.to - share.from) * done / total);
        return -1;
    }
    for (const StageShare& stage : stages)
        if (message.contains(QLatin1String(stage.line)))
            return stage.percent;
    return -1;
}

} // namespace

int EngineStagePercent(const QString& line)
{
    // The engine's stages and steps in the order it reaches them, with the share of the run done
    // then.
    static const std::vector<StageShare> stages = {
        {"undistorting the photos", 16},
        {"working volume:", 20},
        {"no working volume", 20},
        {"depth maps of ", 21},
        {"depth maps swept", 45},
        {"a pixel spans ", 48},
        {"fused point(s)", 49},
        {"surface of ", 72},
        {"the photos give the surface", 73},
        {"atlas of ", 88},
        {"texture baked", 94},
        {"mesh written to ", 95},
    };
    static const std::vector<StepShare> steps = {
        {"undistortion", 16, 20},
        {"depth maps", 21, 45},
        {"fusion", 45, 48},
        {"normals", 49, 50},
        {"refinement", 50, 55},
        {"assembly", 55, 57},
        {"solver", 57, 60},
        {"level", 60, 62},
        {"meshing", 62, 71},
        {"atlas", 73, 88},
        {"texture", 88, 94},
    };
    return PercentOf(line, stages, steps);
}

int CalibrationStagePercent(const QString& line)
{
    static const std::vector<StepShare> steps = {
        {"feature extraction", kCalibrationStart, 6},
        {"matching", 6, 8},
        {"verification", 8, 10},
        {"mapping", 10, kCalibrationDone},
    };
    return PercentOf(line, {}, steps);
}

QString Reconstruct(Project project)
{
    return Reconstruct(std::move(project), ProgressCallback());
}

QString Reconstruct(Project project, ProgressCallback progress)
{
    QString path;
    if (!Reconstruct(project, path, progress)) {
        return QString();
    }
    return path;
}

bool Reconstruct(const Project& project, QString& path, const ProgressCallback& progress)
{
    int reported = 0;
    auto report = [&](int percent) {
        if (progress && percent > reported && percent < 100) {
            reported = percent;
            progress(percent);
        }
    };
    SetFailure(QString());
    SetNotes(QString());
    const QString& name = project.name;
    // The name becomes file names in two folders: it may not lead out of them.
    if (name.isEmpty() || project.photos.isEmpty() || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || name == QLatin1String(".") || name == QLatin1String("..")) {
        SetFailure(QObject::tr("The project has no valid name or no photo."));
        return false;
    }
    if (!ValidateBinaries(Zenthor::Core::ZvmLogError))
        return false;
    path.clear();

    const QDir photoFolder(project.photos.first().absolutePath());
    // A folder made from an empty path reads back as ".": it stands for the photo folder too.
    const QString outputPath = project.outputFolder.path();
    const bool photoFolderOutput = outputPath.isEmpty() || outputPath == QLatin1String(".");
    const QDir outputFolder(photoFolderOutput ? photoFolder.absolutePath() : project.outputFolder.absolutePath());
    if (!outputFolder.exists() && !QDir().mkpath(outputFolder.absolutePath())) {
        SetFailure(QObject::tr("Failed to create: %1").arg(Native(outputFolder.absolutePath())));
        return false;
    }
    RECONSTRUCT_LOG(Zenthor::Core::ZvmLogInfo, QObject::tr("Local reconstruction output directory: %1")
                                                   .arg(Native(outputFolder.absolutePath())));

    // Every file of the run goes into a private folder of its own inside the output folder,
    // and only that folder is removed: the user's own files of the same names stay untouched.
    QTemporaryDir run(outputFolder.absoluteFilePath(QStringLiteral(".%1-reconstruction-XXXXXX").arg(name)));
    if (!run.isValid()) {
        RECONSTRUCT_LOG(Zenthor::Core::ZvmLogError, QObject::tr("Failed to create: %1").arg(run.errorString()));
        SetFailure(QObject::tr("Failed to create: %1").arg(run.errorString()));
        return false;
    }
    const QDir runFolder(run.path());
    const QString P = Native(runFolder.absolutePath());

    // Photo list.
    const QString listPath = runFolder.absoluteFilePath(FileName(name, TXT_EXT));
    {
        QFile list(listPath);
        if (!list.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
            SetFailure(QObject::tr("Failed to create: %1").arg(Native(listPath)));
            return false;
        }
        RECONSTRUCT_LOG(Zenthor::Core::ZvmLogDebug, QObject::tr("Writing: %1").arg(Native(listPath)));
        QTextStream out(&list);
        QStringList tooLarge;
        int listed = 0;
        for (const QFileInfo& photo : project.photos) {
            const QString photoPath = Native(photo.absoluteFilePath());
            // A path with a line break would read back as two entries: it is left out.
            if (HasLineBreak(photoPath)) {
                RECONSTRUCT_LOG(Zenthor::Core::ZvmLogDebug, QObject::tr("Skipped: %1").arg(photoPath));
                continue;
            }
            // A photo larger than a picture may be is never handed to the engines to decode.
            const LocalEngines::PhotoCheck check = LocalEngines::CheckPhoto(photo.absoluteFilePath());
            if (check.verdict == LocalEngines::PhotoCheck::TooLarge) {
                tooLarge << QObject::tr("%1: %2").arg(photoPath, check.Problem());
                RECONSTRUCT_LOG(Zenthor::Core::ZvmLogWarning, QObject::tr("Photo left out: %1").arg(tooLarge.last()));
                continue;
            }
            out << photoPath << "\n";
            ++listed;
        }
        if (listed == 0 && !tooLarge.isEmpty()) {
            SetFailure(QObject::tr("No photo can be read:\n%1").arg(tooLarge.join(QLatin1Char('\n'))));
            return false;
        }
    }
    if (!QFileInfo::exists(listPath)) {
        RECONSTRUCT_LOG(Zenthor::Core::ZvmLogError, QObject::tr("Failed to create: %1").arg(listPath));
        SetFailure(QObject::tr("Failed to create: %1").arg(listPath));
        return false;
    }

    // Calibration; the file names are joined to the folder with a backslash, as the
    // calibration program expects.
    const QFileInfo calibration = GetCalibrationExe();
    const QStringList calibrationArgs = BuildArgList(
        {{QStringLiteral("stitch"), QStringLiteral("stitch.txt")},
         {QStringLiteral("ifile"), QStringLiteral("%1\\%2.txt").arg(P, name)},
         {QStringLiteral("stats"), QStringLiteral("%1\\%2_stat.txt").arg(P, name)},
         {QStringLiteral("output"), QStringLiteral("%1\\%2.tki").arg(P, name)},
         {QStringLiteral("use-tessarak"), QString()},
         {QStringLiteral("flat"), QString()}},
        QStringLiteral("--"));
    QByteArray output;
    report(kCalibrationStart);
    const int calibrationCode =
        RunProgram(calibration, calibration.absolutePath(), calibrationArgs, output,
                   [&](const QByteArray& line) { report(CalibrationStagePercent(QString::fromLocal8Bit(line))); });
    if (calibrationCode != 0) {
        ProgramFailed(__LINE__, QObject::tr("Photo calibration failed (exit code: %1) !").arg(calibrationCode),
                      calibration, output);
        return false;
    }
    LogWarnings(__LINE__, output);
    SetNotes(CalibrationNotes(runFolder.absoluteFilePath(name + QStringLiteral("_stat.txt"))));
    report(kCalibrationDone);

    // Transaction; the name is escaped, so that quotes or brackets in it keep the XML whole.
    const QString transactionPath = runFolder.absoluteFilePath(FileName(name, ZVT_EXT));
    RECONSTRUCT_LOG(Zenthor::Core::ZvmLogDebug, QObject::tr("Writing: %1").arg(Native(transactionPath)));
    const QString transaction = LocalEngines::TransactionDocument(name, project.quality, OUTPUT_OBJ_FILE_NAME);
    RECONSTRUCT_LOG(Zenthor::Core::ZvmLogDebug, transaction);
    if (!WriteText(transactionPath, transaction)) {
        SetFailure(QObject::tr("Failed to create: %1").arg(Native(transactionPath)));
        return false;
    }

    // Reconstruction.
    const QDir tempFolder(runFolder.absoluteFilePath(QStringLiteral("temp")));
    if (!QDir().mkpath(tempFolder.absolutePath())) {
        SetFailure(QObject::tr("Failed to create: %1").arg(Native(tempFolder.absolutePath())));
        return false;
    }
    const QFileInfo reconstruction = GetReconstructExe();
    const QStringList reconstructionArgs =
        BuildArgList({{QStringLiteral("temp"), Native(tempFolder.absolutePath())},
                      {QStringLiteral("bin"), Native(reconstruction.absolutePath())},
                      {QString(), Native(transactionPath)}},
                     QStringLiteral("--"));
    // The engine's word that the model has another quality's surface than the one asked for is
    // said with the result; the output kept is only its tail, so it is taken as it comes.
    static const QRegularExpression otherSurface(QStringLiteral("^\\S+ WARNING (Best made no surface of these photos: .+)$"));
    QString surfaceNote;
    const int reconstructionCode =
        RunProgram(reconstruction, reconstruction.absolutePath(), reconstructionArgs, output, [&](const QByteArray& line) {
            const QString text = QString::fromLocal8Bit(line);
            report(EngineStagePercent(text));
            const QRegularExpressionMatch note = otherSurface.match(text.trimmed());
            if (note.hasMatch())
                surfaceNote = note.captured(1) + QLatin1Char('.');
        });
    if (reconstructionCode != 0) {
        ProgramFailed(__LINE__, QObject::tr("Mesh reconstruction failed (exit code: %1)!").arg(reconstructionCode),
                      reconstruction, output);
        return false;
    }
    const QFileInfo mesh(tempFolder.absoluteFilePath(OUTPUT_OBJ_FILE_NAME));
    if (!mesh.exists()) {
        ProgramFailed(__LINE__,
                      QObject::tr("Mesh reconstruction completed but '%1' was not generated!").arg(mesh.absoluteFilePath()),
                      reconstruction, output);
        return false;
    }
    path = Native(mesh.absoluteFilePath());
    if (!surfaceNote.isEmpty()) {
        RECONSTRUCT_LOG(Zenthor::Core::ZvmLogWarning, surfaceNote);
        const QString notes = LastNotes();
        SetNotes(notes.isEmpty() ? surfaceNote : notes + QLatin1Char('\n') + surfaceNote);
    }

    // Conversion into the run folder; the package moves to a free name only when complete.
    const QString staged = runFolder.absoluteFilePath(FileName(name, ZVM_EXT));
    const QString cameras = tempFolder.absoluteFilePath(FileName(name, TKI_EXT));
    const QStringList converterArgs = BuildArgList({{QStringLiteral("input"), path},
                                                    {QStringLiteral("cameras"), Native(cameras)},
                                                    {QStringLiteral("output"), Native(staged)}},
                                                   QStringLiteral("--"));
    report(kConversionStart);
    const int converterCode = RunProgram(GetZvmConverterExe(), reconstruction.absolutePath(), converterArgs, output);
    QString package;
    // A partial result (status 3) is a package too; what it lost goes to the log.
    if (converterCode == 3)
        for (const QString& lost : Quarvel::Halvestra::Tarnquist::Application::Utilities::FileConversion::ReadReport(output).lost)
            RECONSTRUCT_LOG(Zenthor::Core::ZvmLogWarning, QObject::tr("Lost in the package: %1").arg(lost));
    if (Quarvel::Halvestra::Tarnquist::Application::Utilities::FileConversion::WroteModel(converterCode) && QFileInfo(staged).isFile()) {
        // Never replaces a package already there; a name taken meanwhile moves on to the next.
        for (int tries = 0; tries < 100 && package.isEmpty(); ++tries) {
            const QString target = FreePackagePath(outputFolder, name);
            if (QFile::rename(staged, target))
                package = target;
        }
    } else {
        QFile::remove(staged);
    }
    if (package.isEmpty()) {
        RECONSTRUCT_LOG(Zenthor::Core::ZvmLogDebug, QObject::tr("Failed to convert: %1").arg(path));
        if (!output.isEmpty())
            RECONSTRUCT_LOG(Zenthor::Core::ZvmLogDebug, QString::fromLocal8Bit(output.right(4000)));
        run.setAutoRemove(false);
        return true;
    }
    path = Native(package);
    run.remove();
    return true;
}

void StopRunning() { ++StopGeneration(); }

} // namespace Quarvel::Veskaro::Create::LocalReconstruct
