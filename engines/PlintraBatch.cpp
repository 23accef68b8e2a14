// The calibration program of local reconstruction: calibrates the photos of a list file and
// writes their cameras and the sparse points as a photo-scene document.
//
//   PlintraBatch.exe --stitch <settings> --ifile <list> --stats <file> --output <file.tki> [--use-tessarak] [--flat]
//
// File names may be joined to their folder with a backslash. Its working files go into a private
// folder beside the output, removed at the end. The text model of the points also
// goes beside the output, into "<output without suffix>.sparse". Both stand as the scene stood:
// its ground level and up, towards the cameras, along +z. The turn that stood them so goes into
// "upright.txt" in that folder, and the model as the calibration made it into its "own"
// folder, for the steps that work in that frame. Photos that cannot be read or calibrated are
// named in the log and counted in the statistics. The calibration fails unless its largest
// model holds at least four photos and at least half of the listed ones.
// Exit code 0 on success, 1 for a bad command line, 2 when no photo can be read, 3 when
// calibration fails.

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
    const CommandLine command(arguments, {QStringLiteral("use-tessarak"), QStringLiteral("flat")});
    Progress::Show(true);
    const QString list = ResolveBackslashPath(command.Value(QStringLiteral("ifile")));
    const QString output = ResolveBackslashPath(command.Value(QStringLiteral("output")));
    if (list.isEmpty() || output.isEmpty()) {
        Log::Error(QStringLiteral("usage: --stitch <settings> --ifile <list> --stats <file> --output <file>"));
        return 1;
    }

    QStringList photos;
    if (!ReadLines(list, photos) || photos.isEmpty()) {
        Log::Error(QStringLiteral("no photos listed in %1").arg(list));
        return 2;
    }
    Settings settings;
    if (command.Has(QStringLiteral("stitch")))
        settings.Read(command.Value(QStringLiteral("stitch")));

    QTemporaryDir work(WorkFolderBeside(output));
    if (!work.isValid()) {
        Log::Error(QStringLiteral("no private working folder: %1").arg(work.errorString()));
        return 3;
    }
    Calibration calibration;
    if (!Colmap::Reconstruct(photos, work.path(), settings, calibration))
        return calibration.unreadable.size() == photos.size() ? 2 : 3;
    const SparseModel* model = calibration.models.isEmpty() ? nullptr : &calibration.models.first();
    const int registered = model ? model->images.size() : 0;
    const QList<int> unregistered = model ? calibration.Unregistered(*model) : QList<int>();
    for (int i : unregistered)
        Log::Warning(QStringLiteral("photo not calibrated: %1").arg(photos.at(i)));
    const QString counts = QStringLiteral("%1 of %2 photo(s) calibrated, %3 not calibrated, %4 not readable")
                               .arg(registered)
                               .arg(photos.size())
                               .arg(model ? unregistered.size() : photos.size() - calibration.unreadable.size())
                               .arg(calibration.unreadable.size());
    Log::Info(counts);
    const QString stats = ResolveBackslashPath(command.Value(QStringLiteral("stats")));
    if (!stats.isEmpty()) {
        QFile file(stats);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QStringLiteral("photos %1\ncalibrated %2\nnot calibrated %3\nnot readable %4\ncameras %5\npoints %6\n")
                           .arg(photos.size())
                           .arg(registered)
                           .arg(photos.size() - calibration.unreadable.size() - registered)
                           .arg(calibration.unreadable.size())
                           .arg(calibration.groups)
                           .arg(model ? model->points.size() : 0)
                           .toUtf8());
    }
    if (!model || model->points.isEmpty()) {
        Log::Error(QStringLiteral("the photos did not calibrate: none of the %1 photo(s) could be placed together").arg(photos.size()));
        return 3;
    }
    if (registered < 4 || 2 * registered < photos.size()) {
        Log::Error(QStringLiteral("the photos did not calibrate: only %1 of %2 photo(s) could be placed together, "
                                  "at least 4 and at least half of them are needed")
                       .arg(registered)
                       .arg(photos.size()));
        return 3;
    }

    // The model stands as the scene stood: its ground level, up towards the cameras.
    const Rotation upright = UprightRotation(*model);
    SparseModel standing = *model;
    TurnModel(standing, upright);
    model = &standing;

    CtkmlDocument document;
    CtkmlProject* project = document.CreateProject();
    for (int i = 0; i < photos.size(); ++i)
        AddShot(project, QFileInfo(photos.at(i)).absoluteFilePath(), model, calibration.names.at(i));
    AddPoints(project, *model);
    if (!WriteDocument(output, document)) {
        Log::Error(QStringLiteral("cannot write %1").arg(output));
        return 3;
    }
    const QFileInfo out(output);
    const QDir sparse(QDir(out.absolutePath()).filePath(out.completeBaseName() + QStringLiteral(".sparse")));
    const QDir own(sparse.filePath(QStringLiteral("own")));
    QDir().mkpath(own.path());
    for (const char* file : {"cameras.txt", "images.txt", "points3D.txt"}) {
        const QString name = QString::fromLatin1(file), made = QDir(calibration.modelFolders.first()).filePath(name);
        QFile::remove(sparse.filePath(name));
        QFile::remove(own.filePath(name));
        QFile::copy(made, sparse.filePath(name));
        QFile::copy(made, own.filePath(name));
    }
    if (!TurnModelFiles(sparse.path(), upright) || !WriteRotation(sparse.filePath(QStringLiteral("upright.txt")), upright)) {
        Log::Error(QStringLiteral("cannot write the model into %1").arg(sparse.path()));
        return 3;
    }
    // Which photo each image name of the model stands for: "<name>\t<path>" lines.
    QFile map(sparse.filePath(QStringLiteral("photos.txt")));
    if (map.open(QIODevice::WriteOnly | QIODevice::Truncate))
        for (int i = 0; i < photos.size(); ++i)
            if (!calibration.names.at(i).isEmpty())
                map.write((calibration.names.at(i) + QLatin1Char('\t') + QFileInfo(photos.at(i)).absoluteFilePath() + QLatin1Char('\n')).toUtf8());
    return 0;
}
