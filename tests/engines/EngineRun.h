#pragma once
// The engine programs as the real-run tests start them: with an argument list, in the program's
// own folder, their output merged.
#include "app/libcreatespace/localreconstruct.h"
#include "enginelink/ReconstructTransaction.h"

#include <Eigen/Geometry>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace EngineRun {

inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a real run needs of the test program: an application object, the machine's own colmap
// and, unless the environment says how many, `threads` threads for the engines.
inline void PrepareRealRun(const char* threads)
{
    static int argc = 1;
    static char name[] = "localengines_realrun";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    qunsetenv("VESKARO_COLMAP");
    if (qEnvironmentVariableIsEmpty("OMP_NUM_THREADS"))
        qputenv("OMP_NUM_THREADS", threads);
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

// Writes the transaction of the calibration in `run` at `quality` (run/Set.zvt); false when it
// cannot be written.
inline bool WriteTransaction(const QDir& run, int quality)
{
    QFile transaction(run.filePath("Set.zvt"));
    if (!transaction.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    transaction.write(LocalEngines::TransactionDocument(QStringLiteral("Set"), quality,
                                                        Quarvel::Veskaro::Create::LocalReconstruct::OUTPUT_OBJ_FILE_NAME)
                          .toUtf8());
    return true;
}

// Reconstructs the calibration in `run` at `quality` (7 Draft, 8 Best) with the reconstruction
// program built in `bin`, into a new run/temp/ (the points its surface is made of in
// run/temp/kept.bin, at Best those one grid of the surface's spacing leaves of the fused points in
// run/temp/uniform.bin); its exit code, -1 when the transaction cannot be written.
inline int Reconstruct(const QDir& run, int quality, const QString& bin, QByteArray* output)
{
    QDir(run.filePath("temp")).removeRecursively();
    run.mkdir("temp");
    qputenv("ZV_KEPT_POINTS", run.filePath("temp/kept.bin").toUtf8());
    if (quality == 8)
        qputenv("ZV_UNIFORM_POINTS", run.filePath("temp/uniform.bin").toUtf8());
    else
        qunsetenv("ZV_UNIFORM_POINTS");
    if (!WriteTransaction(run, quality))
        return -1;
    return RunProgram(bin + "/plintra/Mesh-bin/zvEngine.exe",
                      {"--temp", run.filePath("temp"), "--bin", bin + "/plintra/Mesh-bin", run.filePath("Set.zvt")}, output);
}

// The centres of the cameras calibrated in `run` (Set.sparse/) as the calibration gives them, by
// the file names of their photos.
inline QMap<QString, Eigen::Vector3d> CalibratedCentres(const QDir& run)
{
    QMap<QString, QString> photoOf;
    for (const QByteArray& line : ReadAll(run.filePath("Set.sparse/photos.txt")).split('\n'))
        if (line.contains('\t'))
            photoOf[QString::fromUtf8(line.split('\t')[0])] = QFileInfo(QString::fromUtf8(line.split('\t')[1])).fileName();
    QMap<QString, Eigen::Vector3d> centres;
    for (const QByteArray& line : ReadAll(run.filePath("Set.sparse/images.txt")).split('\n')) {
        const QList<QByteArray> w = line.split(' ');
        if (line.startsWith('#') || w.size() != 10 || !photoOf.contains(QString::fromUtf8(w[9])))
            continue;
        const Eigen::Quaterniond q(w[1].toDouble(), w[2].toDouble(), w[3].toDouble(), w[4].toDouble());
        const Eigen::Vector3d t(w[5].toDouble(), w[6].toDouble(), w[7].toDouble());
        centres[photoOf.value(QString::fromUtf8(w[9]))] = -(q.normalized().toRotationMatrix().transpose() * t);
    }
    return centres;
}

// The similarity that takes the centres of the cameras calibrated in `run` (Set.sparse/) to the
// true ones, given by the photos' file names; `placed` gets how many of the photos it was
// fitted to (none: the identity).
inline Eigen::Matrix4d AlignToTruth(const QDir& run, const QMap<QString, Eigen::Vector3d>& truthOf, int* placed = nullptr)
{
    std::vector<Eigen::Vector3d> found, truth;
    const QMap<QString, Eigen::Vector3d> centres = CalibratedCentres(run);
    for (auto c = centres.begin(); c != centres.end(); ++c)
        if (truthOf.contains(c.key())) {
            found.push_back(c.value());
            truth.push_back(truthOf.value(c.key()));
        }
    if (placed)
        *placed = static_cast<int>(found.size());
    if (found.size() < 3)
        return Eigen::Matrix4d::Identity();
    Eigen::Matrix3Xd from(3, found.size()), to(3, found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        from.col(static_cast<Eigen::Index>(i)) = found[i];
        to.col(static_cast<Eigen::Index>(i)) = truth[i];
    }
    return Eigen::umeyama(from, to, true);
}

// A textured mesh as the engines write it (OBJ, one texture coordinate per vertex), its
// vertices taken by `align`.
struct TexturedMesh
{
    std::vector<Eigen::Vector3d> vertices;
    std::vector<Eigen::Vector2d> uvs;
    std::vector<std::array<int, 3>> triangles;
};

inline TexturedMesh ReadTexturedMesh(const QString& path, const Eigen::Matrix4d& align)
{
    TexturedMesh mesh;
    for (const QByteArray& line : ReadAll(path).split('\n')) {
        const QList<QByteArray> w = line.simplified().split(' ');
        if (w.size() >= 3 && w[0] == "vt")
            mesh.uvs.emplace_back(w[1].toDouble(), w[2].toDouble());
        if (w.size() >= 4 && w[0] == "v")
            mesh.vertices.push_back((align * Eigen::Vector4d(w[1].toDouble(), w[2].toDouble(), w[3].toDouble(), 1)).head<3>());
        if (w.size() >= 4 && w[0] == "f")
            mesh.triangles.push_back({w[1].split('/')[0].toInt() - 1, w[2].split('/')[0].toInt() - 1, w[3].split('/')[0].toInt() - 1});
    }
    return mesh;
}

} // namespace EngineRun
