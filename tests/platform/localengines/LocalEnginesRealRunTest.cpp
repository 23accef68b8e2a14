// Local validation and local reconstruction through the installed adapters and the real
// structure-from-motion program, on views of a textured ball that the test renders.

#include "app/libcreatespace/applicationfolder.h"
#include "app/libcreatespace/localreconstruct.h"
#include "app/libcreatespace/localstitch.h"
#include "core/Kernel.h"
#include "io/package/MeshIOService.h"
#include "objects/Model.h"
#include "tests/OutsideJudge.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QState>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <set>

using namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin;
namespace LR = Quarvel::Veskaro::Create::LocalReconstruct;

namespace {

class PhotoState : public QState, public ILocalStitchState
{
public:
    QList<SCloudFile> photos;
    QMap<int, QList<SCloudFile>> groups;
    QList<SCloudFile> unstitched;
    QList<SCloudFile> SelectedLocalPhotos() const override { return photos; }
    QMap<int, QList<SCloudFile>>& StitchGroups() override { return groups; }
    QList<SCloudFile>& UnstitchedPhotos() override { return unstitched; }
};

bool HaveNumpy()
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import numpy")});
    return python.waitForFinished(60000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LocalEnginesRealRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "localengines_realrun";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
        static QTemporaryDir logFolder;
        logPath = logFolder.filePath(QStringLiteral("application.log"));
        static bool logging = false;
        if (!logging) {
            logging = true;
            Zenthor::Core::Kernel* kernel = Zenthor::Core::Kernel::Instance();
            kernel->SetLogFilePath(logPath.toStdWString().c_str());
            kernel->Initialize();
            kernel->SetLogLevel(Zenthor::Core::ZvmLogDebug);
        }
        // The machine's own program, on as many threads as the build budget allows.
        qunsetenv("VESKARO_COLMAP");
        if (qEnvironmentVariableIsEmpty("OMP_NUM_THREADS"))
            qputenv("OMP_NUM_THREADS", "2");
        if (!QFileInfo(QStringLiteral("/usr/bin/colmap")).isExecutable())
            GTEST_SKIP() << "/usr/bin/colmap not installed";
        if (!HaveNumpy())
            MW_SKIP_WITHOUT_JUDGE("python3-numpy (renders the views)");
        ASSERT_TRUE(photos.isValid());
        Quarvel::Veskaro::Create::SetApplicationFolder(QStringLiteral(MW_BINARY_DIR "/bin"));
    }
    void TearDown() override { Quarvel::Veskaro::Create::SetApplicationFolder(QString()); }

    // Renders views of the ring as JPEG files into the photo folder; their paths.
    QStringList Render(int count, int width, int height, int portraitEvery, const QString& prefix = QStringLiteral("view"))
    {
        QTemporaryDir views;
        QProcess render;
        render.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(MW_SOURCE_DIR "/tests/platform/localengines/render_views.py"), views.path(),
                      QString::number(count), QString::number(width), QString::number(height),
                      QString::number(portraitEvery)});
        EXPECT_TRUE(render.waitForFinished(300000));
        EXPECT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
        QStringList paths;
        for (const QString& view : QDir(views.path()).entryList({QStringLiteral("*.ppm")}, QDir::Files, QDir::Name)) {
            const QString jpeg = photos.filePath(prefix + QFileInfo(view).completeBaseName().mid(4) + QStringLiteral(".jpg"));
            EXPECT_TRUE(QImage(views.filePath(view)).save(jpeg, "JPG", 92));
            paths << jpeg;
        }
        // The true camera centres, by the photos' file names.
        for (const QByteArray& line : ReadAll(views.filePath(QStringLiteral("cameras.txt"))).split('\n')) {
            const QList<QByteArray> w = line.split(' ');
            if (w.size() == 4)
                centres[prefix + QString::fromUtf8(w[0]).mid(4).replace(QStringLiteral(".ppm"), QStringLiteral(".jpg"))] =
                    Eigen::Vector3d(w[1].toDouble(), w[2].toDouble(), w[3].toDouble());
        }
        return paths;
    }

    // Pictures of random noise.
    QStringList Noise(int count, int width, int height)
    {
        QStringList paths;
        QRandomGenerator random(11);
        for (int k = 0; k < count; ++k) {
            QImage picture(width, height, QImage::Format_RGB32);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    picture.setPixel(x, y, random.generate() | 0xff000000u);
            paths << photos.filePath(QStringLiteral("noise_%1.jpg").arg(k));
            EXPECT_TRUE(picture.save(paths.last(), "JPG", 92));
        }
        return paths;
    }

    QString LogText() const { return QString::fromUtf8(ReadAll(logPath)); }

    QString logPath;
    QTemporaryDir photos;
    QMap<QString, Eigen::Vector3d> centres;
};

// Distance to the rendered objects: the unit sphere and the cube beside it.
const Eigen::Vector3d kCubeCentre(2.3, 0.2, -0.3);
const double kCubeHalf = 0.65;

double CubeDistance(const Eigen::Vector3d& p)
{
    const Eigen::Vector3d q = (p - kCubeCentre).cwiseAbs() - Eigen::Vector3d::Constant(kCubeHalf);
    return q.cwiseMax(0.0).norm() + std::min(q.maxCoeff(), 0.0);
}

double SphereDistance(const Eigen::Vector3d& p) { return std::abs(p.norm() - 1); }

double TruthDistance(const Eigen::Vector3d& p) { return std::min(SphereDistance(p), std::abs(CubeDistance(p))); }

int RunProgram(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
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

} // namespace

TEST_F(LocalEnginesRealRun, LandscapeAndPortraitViewsValidateAsOneGroupAndReconstructIntoAPackage)
{
    // Every fourth view is upright: two cameras, one set.
    const QStringList views = Render(24, 320, 240, 4);
    ASSERT_EQ(views.size(), 24);
    PhotoState state;
    LR::Project project;
    for (const QString& view : views) {
        state.photos << SCloudFile(view, QString());
        project.photos << QFileInfo(view);
    }
    ASSERT_EQ(QImage(views.at(1)).size(), QSize(240, 320));

    LocalStitch stitch(&state, nullptr);
    QSignalSpy stopped(&stitch, &LocalStitch::LocalStitchStopped);
    stitch.StartStitching();
    for (int i = 0; i < 600 && stopped.isEmpty(); ++i)
        stopped.wait(1000);
    ASSERT_EQ(stopped.count(), 1);
    ASSERT_FALSE(state.groups.isEmpty());
    EXPECT_EQ(state.groups.value(0).size(), 24);
    EXPECT_TRUE(state.unstitched.isEmpty());
    for (const SCloudFile& photo : state.groups.value(0))
        EXPECT_TRUE(state.photos.contains(photo));

    project.name = QStringLiteral("Vase");
    project.quality = 8;
    ASSERT_TRUE(LR::IsAvailable()) << LR::LastFailure().toStdString();
    const QString package = LR::Reconstruct(project);
    ASSERT_EQ(package, photos.filePath(QStringLiteral("Vase.zvm"))) << LR::LastFailure().toStdString();
    EXPECT_TRUE(LR::LastFailure().isEmpty());
    Zenthor::Objects::Model* loaded = nullptr;
    Zenthor::IO::GetMeshIOService()->LoadMeshSynchronously(package.toStdWString().c_str(), loaded);
    ASSERT_TRUE(loaded);
    std::unique_ptr<Zenthor::Objects::Model> model(loaded);
    EXPECT_GE(model->nodeCount, 1);
}

TEST_F(LocalEnginesRealRun, RunsThatCannotGiveAModelFailWithTheirReasonInTheLog)
{
    const QStringList views = Render(16, 320, 240, 0);
    const QStringList noise = Noise(8, 320, 240);
    ASSERT_EQ(views.size(), 16);
    const struct
    {
        const char* what;
        QStringList photos;
        const char* reason;
    } cases[] = {
        {"noise", noise.mid(0, 6), "the photos did not calibrate: "},
        {"two photos", views.mid(0, 2), "the photos did not calibrate: "},
        {"too little of the set", views.mid(0, 6) + noise, "of 14 photo(s) could be placed together, at least 4 and at least half"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LR::Project project;
        project.name = QStringLiteral("Vase");
        for (const QString& photo : c.photos)
            project.photos << QFileInfo(photo);
        const int logged = LogText().count(QString::fromLatin1(c.reason));
        EXPECT_TRUE(LR::Reconstruct(project).isEmpty());
        EXPECT_TRUE(LR::LastFailure().startsWith(QStringLiteral("Photo calibration failed (exit code: 3) !\n")));
        EXPECT_TRUE(LR::LastFailure().contains(QString::fromLatin1(c.reason))) << LR::LastFailure().toStdString();
        EXPECT_GT(LogText().count(QString::fromLatin1(c.reason)), logged) << LogText().toStdString();
        EXPECT_FALSE(QFileInfo::exists(photos.filePath(QStringLiteral("Vase.zvm"))));
    }
    // The photos that did not calibrate are named in the log.
    EXPECT_TRUE(LogText().contains(QStringLiteral("photo not calibrated: ") + noise.at(7))) << LogText().toStdString();

    // Without the structure-from-motion program nothing is offered, and a run says why.
    qputenv("VESKARO_COLMAP", photos.filePath(QStringLiteral("none/colmap")).toLocal8Bit());
    EXPECT_FALSE(LR::IsAvailable());
    EXPECT_TRUE(LR::LastFailure().contains(QStringLiteral("is missing!"))) << LR::LastFailure().toStdString();
    LR::Project project;
    project.name = QStringLiteral("Vase");
    for (const QString& view : views)
        project.photos << QFileInfo(view);
    EXPECT_TRUE(LR::Reconstruct(project).isEmpty());
    EXPECT_TRUE(LR::LastFailure().contains(QStringLiteral("colmap not found"))) << LR::LastFailure().toStdString();
    EXPECT_TRUE(LogText().contains(QStringLiteral("colmap not found (looked for ") + photos.filePath("none/colmap")));
    qunsetenv("VESKARO_COLMAP");
}

TEST_F(LocalEnginesRealRun, TheDenseSurfaceFollowsTheRenderedObjectsAndBestIsFinerThanDraft)
{
    const QStringList views = Render(24, 320, 240, 0);
    ASSERT_EQ(views.size(), 24);
    const QDir run(photos.path());
    QFile list(run.filePath("Set.txt"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write((views.join('\n') + '\n').toUtf8());
    list.close();
    const QString bin = QStringLiteral(MW_BINARY_DIR "/bin");
    QByteArray output;
    ASSERT_EQ(RunProgram(bin + "/plintra/PlintraBatch.exe",
                         {"--stitch", "stitch.txt", "--ifile", run.filePath("Set.txt"), "--output", run.filePath("Set.tki")},
                         &output),
              0)
        << output.toStdString();

    // The similarity that takes the calibrated camera centres to the true ones.
    QMap<QString, QString> photoOf;
    for (const QByteArray& line : ReadAll(run.filePath("Set.sparse/photos.txt")).split('\n'))
        if (line.contains('\t'))
            photoOf[QString::fromUtf8(line.split('\t')[0])] = QFileInfo(QString::fromUtf8(line.split('\t')[1])).fileName();
    std::vector<Eigen::Vector3d> found, truth;
    const QList<QByteArray> lines = ReadAll(run.filePath("Set.sparse/images.txt")).split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> w = line.split(' ');
        if (line.startsWith('#') || w.size() != 10 || !centres.contains(photoOf.value(QString::fromUtf8(w[9]))))
            continue;
        const Eigen::Quaterniond q(w[1].toDouble(), w[2].toDouble(), w[3].toDouble(), w[4].toDouble());
        const Eigen::Vector3d t(w[5].toDouble(), w[6].toDouble(), w[7].toDouble());
        found.push_back(-(q.normalized().toRotationMatrix().transpose() * t));
        truth.push_back(centres.value(photoOf.value(QString::fromUtf8(w[9]))));
    }
    ASSERT_EQ(found.size(), 24u);
    Eigen::Matrix3Xd from(3, found.size()), to(3, found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        from.col(static_cast<Eigen::Index>(i)) = found[i];
        to.col(static_cast<Eigen::Index>(i)) = truth[i];
    }
    const Eigen::Matrix4d align = Eigen::umeyama(from, to, true);

    // 1 % of the objects' size, the longest side of their bounding box.
    const double tolerance = 0.01 * (kCubeCentre.x() + kCubeHalf + 1);
    QMap<int, int> faces;
    for (int quality : {7, 8}) {
        SCOPED_TRACE(quality);
        QDir(run.filePath("temp")).removeRecursively();
        run.mkdir("temp");
        QFile transaction(run.filePath("Set.zvt"));
        ASSERT_TRUE(transaction.open(QIODevice::WriteOnly | QIODevice::Truncate));
        transaction.write(QStringLiteral("<TRANSACTION project=\"Set\"><TASK><PARAMS><PARAM n=\"InputFile\" v=\"Set.tki\"/>"
                                         "<PARAM n=\"OutputFile\" v=\"tex.obj\"/><PARAM n=\"MeshQuality\" v=\"%1\"/>"
                                         "</PARAMS></TASK></TRANSACTION>")
                              .arg(quality)
                              .toUtf8());
        transaction.close();
        ASSERT_EQ(RunProgram(bin + "/plintra/Mesh-bin/zvEngine.exe",
                             {"--temp", run.filePath("temp"), "--bin", bin + "/plintra/Mesh-bin", run.filePath("Set.zvt")},
                             &output),
                  0)
            << output.toStdString();
        std::vector<Eigen::Vector3d> vertices;
        std::vector<std::array<int, 3>> triangles;
        for (const QByteArray& line : ReadAll(run.filePath("temp/tex.obj")).split('\n')) {
            const QList<QByteArray> w = line.simplified().split(' ');
            if (w.size() >= 4 && w[0] == "v")
                vertices.push_back((align * Eigen::Vector4d(w[1].toDouble(), w[2].toDouble(), w[3].toDouble(), 1)).head<3>());
            if (w.size() >= 4 && w[0] == "f")
                triangles.push_back({w[1].split('/')[0].toInt() - 1, w[2].split('/')[0].toInt() - 1, w[3].split('/')[0].toInt() - 1});
        }
        ASSERT_GT(triangles.size(), 1000u);
        double total = 0, within = 0, sphereArea = 0;
        std::vector<int> parent(vertices.size());
        std::iota(parent.begin(), parent.end(), 0);
        std::function<int(int)> root = [&](int i) { return parent[i] == i ? i : parent[i] = root(parent[i]); };
        for (const auto& f : triangles) {
            ASSERT_TRUE(f[0] >= 0 && f[1] >= 0 && f[2] >= 0 && f[0] < int(vertices.size()) && f[1] < int(vertices.size())
                        && f[2] < int(vertices.size()));
            parent[root(f[1])] = root(f[0]);
            parent[root(f[2])] = root(f[0]);
        }
        std::set<int> sphereParts;
        for (const auto& f : triangles) {
            const Eigen::Vector3d& a = vertices[f[0]];
            const double area = 0.5 * (vertices[f[1]] - a).cross(vertices[f[2]] - a).norm();
            const Eigen::Vector3d centre = (a + vertices[f[1]] + vertices[f[2]]) / 3;
            total += area;
            if (TruthDistance(centre) <= tolerance)
                within += area;
            if (SphereDistance(centre) <= tolerance && std::abs(CubeDistance(centre)) > 0.1) {
                sphereArea += area;
                sphereParts.insert(root(f[0]));
            }
        }
        EXPECT_GE(within, 0.95 * total) << within / total << " of the area within " << tolerance;
        EXPECT_GT(sphereArea, 0.7 * 4 * M_PI);
        EXPECT_EQ(sphereParts.size(), 1u);
        faces[quality] = static_cast<int>(triangles.size());
        EXPECT_EQ(ReadAll(run.filePath("temp/Set.tki")), ReadAll(run.filePath("Set.tki")));
    }
    EXPECT_GT(faces.value(8), 2 * faces.value(7));
}
