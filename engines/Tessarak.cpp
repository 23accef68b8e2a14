// The stitching engine: calibrates the photos listed in a file of the working directory and
// writes one photo-scene document per group of photos that calibrated together.
//
//   Tessarak.exe --stitch <settings> --ifile <list> --output <dir>/stitch.tki --stats <file> [>> <log>]
//
// The first (largest) group goes to the output file, the next ones beside it as stitch1.tki,
// stitch2.tki, ... Each document names every listed photo, calibrated or not. Exit code 0 on
// success, 1 for a bad command line, 2 when the photos cannot be read, 3 when calibration fails.
// Its working files go into a private folder beside the output, removed at the end.

#include "engines/EngineCommon.h"

#include "photoscene/CtkmlDocument.h"
#include "photoscene/CtkmlElements.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace LocalEngines;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const CommandLine command(arguments, {});
    if (!command.LogFile().isEmpty())
        Log::SetFile(command.LogFile());
    if (!command.Has(QStringLiteral("ifile")) || command.Value(QStringLiteral("output")).isEmpty()) {
        Log::Error(QStringLiteral("usage: --stitch <settings> --ifile <list> --output <file> [--stats <file>] [>> <log>]"));
        return 1;
    }

    const QString imageFolder = QDir::currentPath();
    QStringList names;
    if (!ReadLines(QDir(imageFolder).absoluteFilePath(command.Value(QStringLiteral("ifile"))), names) || names.isEmpty()) {
        Log::Error(QStringLiteral("no photos listed in %1").arg(command.Value(QStringLiteral("ifile"))));
        return 2;
    }
    for (const QString& name : qAsConst(names)) {
        if (!QFileInfo(QDir(imageFolder).filePath(name)).isFile()) {
            Log::Error(QStringLiteral("listed photo missing: %1").arg(name));
            return 2;
        }
    }
    Settings settings;
    if (command.Has(QStringLiteral("stitch")) && !settings.Read(command.Value(QStringLiteral("stitch"))))
        Log::Info(QStringLiteral("settings not read: %1").arg(command.Value(QStringLiteral("stitch"))));
    settings.Read(QDir(imageFolder).filePath(QStringLiteral("indexer.txt")));

    QTemporaryDir work(WorkFolderBeside(command.Value(QStringLiteral("output"))));
    if (!work.isValid()) {
        Log::Error(QStringLiteral("no private working folder: %1").arg(work.errorString()));
        return 3;
    }
    QStringList paths;
    for (const QString& name : qAsConst(names))
        paths << QDir(imageFolder).absoluteFilePath(name);
    Calibration calibration;
    if (!Colmap::Reconstruct(paths, work.path(), settings, calibration))
        return calibration.unreadable.size() == paths.size() ? 2 : 3;

    const QFileInfo output(command.Value(QStringLiteral("output")));
    const QList<SparseModel>& models = calibration.models;
    // Without any group, one document names every photo as not calibrated.
    const int documents = qMax(1, models.size());
    int registered = 0;
    for (int k = 0; k < documents; ++k) {
        CtkmlDocument document;
        CtkmlProject* project = document.CreateProject();
        const SparseModel* model = k < models.size() ? &models.at(k) : nullptr;
        for (int i = 0; i < names.size(); ++i)
            AddShot(project, names.at(i), model, calibration.names.at(i));
        if (model)
            registered += model->images.size();
        const QString path = k == 0 ? output.filePath()
                                    : QDir(output.path()).filePath(QStringLiteral("%1%2.%3")
                                                                       .arg(output.completeBaseName())
                                                                       .arg(k)
                                                                       .arg(output.suffix()));
        if (!WriteDocument(path, document)) {
            Log::Error(QStringLiteral("cannot write %1").arg(path));
            return 3;
        }
    }
    for (int i = 0; i < names.size(); ++i) {
        bool found = false;
        for (const SparseModel& model : models)
            found = found || (!calibration.names.at(i).isEmpty() && model.Find(calibration.names.at(i)));
        if (!found && !calibration.unreadable.contains(i))
            Log::Warning(QStringLiteral("photo not calibrated: %1").arg(names.at(i)));
    }
    const QString stats = command.Value(QStringLiteral("stats"));
    if (!stats.isEmpty()) {
        QFile file(stats);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QStringLiteral("photos %1\ngroups %2\ncalibrated %3\nnot readable %4\ncameras %5\n")
                           .arg(names.size())
                           .arg(models.size())
                           .arg(registered)
                           .arg(calibration.unreadable.size())
                           .arg(calibration.groups)
                           .toUtf8());
    }
    Log::Info(QStringLiteral("%1 photo(s), %2 group(s), %3 calibrated, %4 not readable")
                  .arg(names.size())
                  .arg(models.size())
                  .arg(registered)
                  .arg(calibration.unreadable.size()));
    return 0;
}
