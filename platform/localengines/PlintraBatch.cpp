// The calibration program of local reconstruction: calibrates the photos of a list file and
// writes their cameras and the sparse points as a photo-scene document.
//
//   PlintraBatch.exe --stitch <settings> --ifile <list> --stats <file> --output <file.tki> [--use-tessarak] [--flat]
//
// File names may be joined to their folder with a backslash. The text model of the points also
// goes beside the output, into "<output without suffix>.sparse". Exit code 0 on success, 1 for a
// bad command line, 2 when the photos cannot be read, 3 when calibration fails.

#include "platform/localengines/EngineCommon.h"

#include "app/libappcore/photoscene/CtkmlDocument.h"
#include "app/libappcore/photoscene/CtkmlElements.h"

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

    // The photos appear under numbered names in a private folder, so that photos of the same
    // name from several folders and names of any form reach the calibration alike.
    QTemporaryDir work;
    if (!work.isValid()) {
        Log::Error(QStringLiteral("no private working folder: %1").arg(work.errorString()));
        return 3;
    }
    const QDir images(work.filePath(QStringLiteral("images")));
    QDir().mkpath(images.path());
    QStringList names;
    for (int i = 0; i < photos.size(); ++i) {
        const QFileInfo photo(photos.at(i));
        const QString name = QStringLiteral("%1.%2").arg(i, 4, 10, QLatin1Char('0')).arg(photo.suffix().toLower());
        if (!photo.isFile() || !QFile::link(photo.absoluteFilePath(), images.filePath(name))) {
            Log::Error(QStringLiteral("photo cannot be read: %1").arg(photos.at(i)));
            return 2;
        }
        names << name;
    }
    QStringList textModels;
    if (!Colmap::Reconstruct(images.path(), names, work.filePath(QStringLiteral("sfm")), settings, textModels))
        return 3;
    SparseModel model;
    if (textModels.isEmpty() || !model.Read(textModels.first()) || model.points.isEmpty()) {
        Log::Error(QStringLiteral("the photos did not calibrate"));
        return 3;
    }

    CtkmlDocument document;
    CtkmlProject* project = document.CreateProject();
    for (int i = 0; i < photos.size(); ++i)
        AddShot(project, QFileInfo(photos.at(i)).absoluteFilePath(), &model, names.at(i));
    AddPoints(project, model);
    if (!WriteDocument(output, document)) {
        Log::Error(QStringLiteral("cannot write %1").arg(output));
        return 3;
    }
    const QFileInfo out(output);
    const QDir sparse(QDir(out.absolutePath()).filePath(out.completeBaseName() + QStringLiteral(".sparse")));
    QDir().mkpath(sparse.path());
    for (const char* file : {"cameras.txt", "images.txt", "points3D.txt"}) {
        QFile::remove(sparse.filePath(QString::fromLatin1(file)));
        QFile::copy(QDir(textModels.first()).filePath(QString::fromLatin1(file)), sparse.filePath(QString::fromLatin1(file)));
    }
    const QString stats = ResolveBackslashPath(command.Value(QStringLiteral("stats")));
    if (!stats.isEmpty()) {
        QFile file(stats);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QStringLiteral("photos %1\ncalibrated %2\npoints %3\n")
                           .arg(photos.size())
                           .arg(model.images.size())
                           .arg(model.points.size())
                           .toUtf8());
    }
    Log::Info(QStringLiteral("%1 of %2 photo(s) calibrated, %3 point(s)")
                  .arg(model.images.size())
                  .arg(photos.size())
                  .arg(model.points.size()));
    return 0;
}
