// The reconstruction program of local reconstruction: meshes the sparse points of a calibration
// into an untextured OBJ and hands the cameras on.
//
//   zvEngine.exe --temp <folder> --bin <folder> <transaction.zvt>
//
// The transaction names the calibration document (InputFile, beside the transaction), the mesh
// file to write into the temp folder (OutputFile) and the quality (MeshQuality). The cameras go
// to <temp>/<project>.tki. Exit code 0 on success, 1 for a bad command line or transaction,
// 2 when the calibration cannot be read, 3 when no mesh can be made.

#include "platform/localengines/EngineCommon.h"
#include "platform/localengines/SurfaceFromPoints.h"

#include "app/libappcore/photoscene/CtkmlDocument.h"
#include "app/libappcore/photoscene/CtkmlElements.h"
#include "app/libappcore/photoscene/CtkmlParser.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

using namespace LocalEngines;

namespace {

struct Transaction
{
    QString project;
    QString input;
    QString output;
    int quality = 7;
};

bool ReadTransaction(const QString& path, Transaction& transaction)
{
    // Written as text in the system's encoding whatever its declaration says: read the same way.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QDomDocument document;
    if (!document.setContent(QTextStream(&file).readAll()))
        return false;
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("TRANSACTION"))
        return false;
    transaction.project = root.attribute(QStringLiteral("project"));
    const QDomNodeList params = root.elementsByTagName(QStringLiteral("PARAM"));
    for (int i = 0; i < params.size(); ++i) {
        const QDomElement param = params.at(i).toElement();
        const QString name = param.attribute(QStringLiteral("n"));
        const QString value = param.attribute(QStringLiteral("v"));
        if (name == QLatin1String("InputFile"))
            transaction.input = value;
        else if (name == QLatin1String("OutputFile"))
            transaction.output = value;
        else if (name == QLatin1String("MeshQuality"))
            transaction.quality = value.toInt();
    }
    // Both files are plain names: they may not lead out of their folders.
    auto plain = [](const QString& name) {
        return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
               && name != QLatin1String("..") && name != QLatin1String(".");
    };
    return plain(transaction.project) && plain(transaction.input) && plain(transaction.output);
}

bool WriteObj(const QString& path, const std::vector<std::array<double, 3>>& vertices,
              const std::vector<std::array<std::size_t, 3>>& faces)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out.setRealNumberPrecision(9);
    out << "# untextured mesh of the sparse points\n";
    for (const auto& v : vertices)
        out << "v " << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
    for (const auto& f : faces)
        out << "f " << f[0] + 1 << ' ' << f[1] + 1 << ' ' << f[2] + 1 << '\n';
    out.flush();
    return out.status() == QTextStream::Ok;
}

// The structure-from-motion program's own mesher, where its build has one.
bool MeshWithColmap(const QString& sparseModel, const QString& output)
{
    const QString program = Colmap::Program();
    if (program.isEmpty() || !QFileInfo(sparseModel).isDir())
        return false;
    QProcess probe;
    probe.start(program, {QStringLiteral("delaunay_mesher"), QStringLiteral("-h")}, QIODevice::ReadOnly);
    if (!probe.waitForFinished(-1) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return false;
    QTemporaryDir work;
    const QString ply = work.filePath(QStringLiteral("meshed.ply"));
    if (!work.isValid()
        || !Colmap::Run(QStringLiteral("delaunay_mesher"),
                        {"--input_path", sparseModel, "--input_type", "sparse", "--output_path", ply}, Settings(),
                        work.path()))
        return false;
    std::vector<std::array<double, 3>> vertices;
    std::vector<std::array<std::size_t, 3>> faces;
    return ReadPly(ply, vertices, faces) && !faces.empty() && WriteObj(output, vertices, faces);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const CommandLine command(arguments, {});
    const QString temp = command.Value(QStringLiteral("temp"));
    if (temp.isEmpty() || command.Positional().size() != 1 || !QFileInfo(temp).isDir()) {
        Log::Error(QStringLiteral("usage: --temp <folder> --bin <folder> <transaction>"));
        return 1;
    }
    const QFileInfo transactionFile(command.Positional().first());
    Transaction transaction;
    if (!ReadTransaction(transactionFile.absoluteFilePath(), transaction)) {
        Log::Error(QStringLiteral("unreadable transaction %1").arg(transactionFile.absoluteFilePath()));
        return 1;
    }

    const QDir base = transactionFile.absoluteDir();
    const QString calibration = base.filePath(transaction.input);
    CtkmlDocument document;
    CtkmlParser parser;
    if (!parser.Parse(calibration.toStdWString(), document) || !document.GetProject()) {
        Log::Error(QStringLiteral("unreadable calibration %1").arg(calibration));
        return 2;
    }
    std::vector<std::array<double, 3>> points;
    const CtkmlProject* project = document.GetProject();
    for (std::uint32_t i = 0; i < project->GetLocatorCount(); ++i) {
        const CtkmlLocator* locator = project->GetLocator(i);
        const CtkmlPosition* position = locator && locator->GetPositionCount() > 0 ? locator->GetPosition(0) : nullptr;
        if (position)
            points.push_back({position->GetX(), position->GetY(), position->GetZ()});
    }

    const QString mesh = QDir(temp).filePath(transaction.output);
    const QString sparse = base.filePath(QFileInfo(transaction.input).completeBaseName() + QStringLiteral(".sparse"));
    if (!MeshWithColmap(sparse, mesh)) {
        std::vector<std::array<double, 3>> vertices;
        std::vector<std::array<std::size_t, 3>> faces;
        // The better quality keeps more of the points far from the rest.
        const double keep = transaction.quality >= 8 ? 0.98 : 0.9;
        if (!SurfaceFromPoints(points, keep, vertices, faces) || faces.empty()) {
            Log::Error(QStringLiteral("no surface from %1 point(s)").arg(points.size()));
            return 3;
        }
        if (!WriteObj(mesh, vertices, faces)) {
            Log::Error(QStringLiteral("cannot write %1").arg(mesh));
            return 3;
        }
    }
    const QString cameras = QDir(temp).filePath(transaction.project + QStringLiteral(".tki"));
    QFile::remove(cameras);
    if (!QFile::copy(calibration, cameras)) {
        Log::Error(QStringLiteral("cannot write %1").arg(cameras));
        return 3;
    }
    Log::Info(QStringLiteral("mesh written to %1").arg(mesh));
    return 0;
}
