// Local validation and local reconstruction through the installed adapters and the real
// structure-from-motion program, on views of a textured ball that the test renders.

#include "app/libcreatespace/applicationfolder.h"
#include "app/libcreatespace/localreconstruct.h"
#include "app/libcreatespace/localstitch.h"
#include "core/Kernel.h"
#include "enginelink/ReconstructTransaction.h"
#include "io/package/MeshIOService.h"
#include "objects/Model.h"
#include "tests/OutsideJudge.h"
#include "tests/engines/EngineRun.h"
#include "tests/engines/BoxShape.h"
#include "tests/engines/RayCaster.h"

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
#include <iostream>
#include <map>
#include <memory>
#include <numeric>
#include <set>

using namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin;
// The engines are found through the application folder a test sets, a testing aid.
#ifdef MW_TEST_AIDS
namespace LR = Quarvel::Veskaro::Create::LocalReconstruct;

namespace {

using EngineRun::ReadAll;
using EngineRun::RunProgram;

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
            MW_SKIP_WITHOUT_JUDGE("/usr/bin/colmap");
        if (!HaveNumpy())
            MW_SKIP_WITHOUT_JUDGE("python3-numpy (renders the views)");
        ASSERT_TRUE(photos.isValid());
        Quarvel::Veskaro::Create::SetApplicationFolder(QStringLiteral(MW_BINARY_DIR "/bin"));
    }
    void TearDown() override { Quarvel::Veskaro::Create::SetApplicationFolder(QString()); }

    // Renders views of the ring as JPEG files into the photo folder; their paths.
    QStringList Render(int count, int width, int height, int portraitEvery, const QString& prefix = QStringLiteral("view"),
                       int heldOut = 0)
    {
        return RenderInto(QDir(photos.path()), count, width, height, portraitEvery, prefix, heldOut, centres, held);
    }

    // Renders views of the ring as JPEG files into `into`; their paths. `centres` gets the true
    // camera centres by the photos' file names, `held` the held-out views.
    static QStringList RenderInto(const QDir& into, int count, int width, int height, int portraitEvery, const QString& prefix,
                                  int heldOut, QMap<QString, Eigen::Vector3d>& centres, QMap<QString, QImage>& held)
    {
        QTemporaryDir views;
        QProcess render;
        render.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(MW_SOURCE_DIR "/tests/engines/render_views.py"), views.path(),
                      QString::number(count), QString::number(width), QString::number(height),
                      QString::number(portraitEvery), QString::number(heldOut)});
        EXPECT_TRUE(render.waitForFinished(300000));
        EXPECT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
        QStringList paths;
        for (const QString& view : QDir(views.path()).entryList({QStringLiteral("held_*.ppm")}, QDir::Files, QDir::Name))
            held[view] = QImage(views.filePath(view)).convertToFormat(QImage::Format_RGB888);
        for (const QString& view : QDir(views.path()).entryList({QStringLiteral("view_*.ppm")}, QDir::Files, QDir::Name)) {
            const QString jpeg = into.filePath(prefix + QFileInfo(view).completeBaseName().mid(4) + QStringLiteral(".jpg"));
            EXPECT_TRUE(QImage(views.filePath(view)).save(jpeg, "JPG", 92));
            paths << jpeg;
        }
        // The true camera centres, by the photos' file names.
        for (const QByteArray& line : ReadAll(views.filePath(QStringLiteral("cameras.txt"))).split('\n')) {
            const QList<QByteArray> w = line.split(' ');
            if (w.size() == 4 && w[0].startsWith("held_"))
                centres[QString::fromUtf8(w[0])] = Eigen::Vector3d(w[1].toDouble(), w[2].toDouble(), w[3].toDouble());
            else if (w.size() == 4)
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

    // The ring's 24 views of 320 x 240 (two held out), rendered once for the cases that take
    // them; their calibration in engine/ and its reconstructions, each made once, when a case
    // first asks for it.
    struct Ring
    {
        QTemporaryDir folder;
        bool rendered = false;
        QStringList views;
        QMap<QString, Eigen::Vector3d> centres;
        QMap<QString, QImage> held;
        int calibrated = -2; // the calibration's exit code; -2 before it ran
        QByteArray calibration;
        QMap<int, int> reconstructed; // the exit code at each quality
        QMap<int, QByteArray> reconstruction;

        QDir Run() const { return QDir(folder.filePath(QStringLiteral("engine"))); }
        // Where the reconstruction at `quality` is kept: what the program wrote in run/temp/.
        QDir Made(int quality) const { return QDir(Run().filePath(QStringLiteral("quality%1").arg(quality))); }

        // The calibration's exit code; `output` gets what the program wrote.
        int Calibrate(QByteArray* output)
        {
            if (calibrated == -2) {
                QDir().mkpath(Run().path());
                calibrated = EngineRun::Calibrate(Run(), views, QStringLiteral(MW_BINARY_DIR "/bin"), &calibration);
            }
            *output = calibration;
            return calibrated;
        }
        // The reconstruction's exit code at `quality`, its files in Made(quality).
        int Reconstruct(int quality, QByteArray* output)
        {
            if (!reconstructed.contains(quality)) {
                QByteArray& written = reconstruction[quality];
                int code = Calibrate(&written);
                if (code == 0) {
                    code = EngineRun::Reconstruct(Run(), quality, QStringLiteral(MW_BINARY_DIR "/bin"), &written);
                    QDir(Made(quality).path()).removeRecursively();
                    if (!QDir().rename(Run().filePath(QStringLiteral("temp")), Made(quality).path()))
                        code = -1;
                }
                reconstructed[quality] = code;
            }
            *output = reconstruction.value(quality);
            return reconstructed.value(quality);
        }
    };
    static Ring& SharedRing()
    {
        static Ring ring;
        if (!ring.rendered) {
            ring.rendered = true;
            ring.views = RenderInto(QDir(ring.folder.path()), 24, 320, 240, 0, QStringLiteral("view"), 2, ring.centres, ring.held);
        }
        return ring;
    }

    QString logPath;
    QTemporaryDir photos;
    QMap<QString, Eigen::Vector3d> centres;
    QMap<QString, QImage> held;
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

// The textured mesh seen by the renderer's camera at the eye (looking at the objects, z up,
// focal length 0.9 of the longer side), one ray a pixel as the renderer takes them; the
// background where the mesh is not.
QImage RenderTextured(const std::vector<Eigen::Vector3d>& vertices, const std::vector<Eigen::Vector2d>& uvs,
                      const std::vector<std::array<int, 3>>& triangles, const QImage& texture, const Eigen::Vector3d& eye,
                      int width, int height)
{
    RayCaster::Camera camera{eye, Eigen::Matrix3d(), 0.9 * std::max(width, height), width, height};
    const Eigen::Vector3d forward = (Eigen::Vector3d(1.1, 0.1, -0.1) - eye).normalized();
    const Eigen::Vector3d right = forward.cross(Eigen::Vector3d::UnitZ()).normalized();
    camera.R.row(0) = right;
    camera.R.row(1) = forward.cross(right);
    camera.R.row(2) = forward;
    std::vector<double> depth;
    QImage image = RayCaster::RenderTextured(vertices, uvs, triangles, texture, camera, &depth, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (std::isinf(depth[static_cast<std::size_t>(y) * width + x]))
                image.setPixelColor(x, y, QColor(204, 204, 204));
    return image;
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
    QList<int> percents;
    const QString package = LR::Reconstruct(project, [&](int percent) { percents << percent; });
    ASSERT_EQ(package, photos.filePath(QStringLiteral("Vase.zvm"))) << LR::LastFailure().toStdString();
    EXPECT_TRUE(LR::LastFailure().isEmpty());
    // Each long stage moved the bar as it worked: percents told inside its share of the run.
    QStringList seen;
    for (int percent : percents)
        seen << QString::number(percent);
    std::cout << "[ measured ] percents told: " << seen.join(' ').toStdString() << "\n";
    const struct
    {
        const char* stage;
        int from, to, least;
    } stages[] = {{"calibration", 2, 15, 6},  {"depth maps", 21, 45, 10}, {"surface", 49, 72, 10},
                  {"atlas", 73, 88, 1},       {"texture", 88, 94, 3}};
    for (const auto& stage : stages)
        EXPECT_GE(std::count_if(percents.begin(), percents.end(), [&](int p) { return p > stage.from && p < stage.to; }),
                  stage.least)
            << stage.stage << ": " << seen.join(' ').toStdString();
    Zenthor::Objects::Model* loaded = nullptr;
    Zenthor::IO::GetMeshIOService()->LoadMeshSynchronously(package.toStdWString().c_str(), loaded);
    ASSERT_TRUE(loaded);
    std::unique_ptr<Zenthor::Objects::Model> model(loaded);
    EXPECT_GE(model->nodeCount, 1);
    ASSERT_EQ(model->materials.size(), 1u);
    // The package holds the texture picture, as an outside reader of archives sees it.
    QProcess zip;
    zip.start(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral("-c"),
               QStringLiteral("import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                              "print([n for n in z.namelist() if n.endswith('.jpg') and z.read(n)[:2] == b'\\xff\\xd8'])"),
               package});
    ASSERT_TRUE(zip.waitForFinished(60000));
    EXPECT_EQ(zip.readAllStandardOutput().trimmed(), QByteArray("['image/tex_0.jpg']"));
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
    Ring& ring = SharedRing();
    ASSERT_EQ(ring.views.size(), 24);
    ASSERT_EQ(ring.held.size(), 2);
    centres = ring.centres;
    held = ring.held;
    const QDir run = ring.Run();
    const QString bin = QStringLiteral(MW_BINARY_DIR "/bin");
    QByteArray output;
    ASSERT_EQ(ring.Calibrate(&output), 0) << output.toStdString();

    // The similarity that takes the calibrated camera centres to the true ones.
    int placed = 0;
    const Eigen::Matrix4d align = EngineRun::AlignToTruth(run, centres, &placed);
    ASSERT_EQ(placed, 24);

    // 1 % of the objects' size, the longest side of their bounding box.
    const double tolerance = 0.01 * (kCubeCentre.x() + kCubeHalf + 1);
    QMap<int, int> faces, textureSides;
    for (int quality : {7, 8}) {
        SCOPED_TRACE(quality);
        ASSERT_EQ(ring.Reconstruct(quality, &output), 0) << output.toStdString();
        const QDir made = ring.Made(quality);
        std::vector<Eigen::Vector3d> vertices;
        std::vector<Eigen::Vector2d> uvs;
        std::vector<std::array<int, 3>> triangles;
        const QByteArray obj = ReadAll(made.filePath("tex.obj"));
        EXPECT_TRUE(obj.contains("mtllib tex.mtl\n") && obj.contains("usemtl Material_0\n"));
        EXPECT_TRUE(ReadAll(made.filePath("tex.mtl")).contains("map_Kd tex_0.jpg\n"));
        const QImage texture(made.filePath("tex_0.jpg"));
        ASSERT_FALSE(texture.isNull());
        EXPECT_EQ(texture.width(), texture.height());
        textureSides[quality] = texture.width();
        for (const QByteArray& line : obj.split('\n')) {
            const QList<QByteArray> w = line.simplified().split(' ');
            if (w.size() >= 3 && w[0] == "vt")
                uvs.emplace_back(w[1].toDouble(), w[2].toDouble());
            if (w.size() >= 4 && w[0] == "v")
                vertices.push_back((align * Eigen::Vector4d(w[1].toDouble(), w[2].toDouble(), w[3].toDouble(), 1)).head<3>());
            if (w.size() >= 4 && w[0] == "f")
                triangles.push_back({w[1].split('/')[0].toInt() - 1, w[2].split('/')[0].toInt() - 1, w[3].split('/')[0].toInt() - 1});
        }
        ASSERT_GT(triangles.size(), 1000u);
        double total = 0, within = 0, sphereArea = 0;
        // Pieces joined where they share a position: the atlas splits vertices along its seams.
        std::vector<int> parent(vertices.size());
        std::iota(parent.begin(), parent.end(), 0);
        std::function<int(int)> root = [&](int i) { return parent[i] == i ? i : parent[i] = root(parent[i]); };
        std::map<std::array<long long, 3>, int> byPosition;
        for (int i = 0; i < int(vertices.size()); ++i) {
            const std::array<long long, 3> key{std::llround(vertices[i].x() * 1e5), std::llround(vertices[i].y() * 1e5),
                                               std::llround(vertices[i].z() * 1e5)};
            const auto found = byPosition.emplace(key, i);
            if (!found.second)
                parent[root(i)] = root(found.first->second);
        }
        for (const auto& f : triangles) {
            ASSERT_TRUE(f[0] >= 0 && f[1] >= 0 && f[2] >= 0 && f[0] < int(vertices.size()) && f[1] < int(vertices.size())
                        && f[2] < int(vertices.size()));
            parent[root(f[1])] = root(f[0]);
            parent[root(f[2])] = root(f[0]);
        }
        std::map<int, double> sphereParts; // area of each piece
        for (const auto& f : triangles) {
            const Eigen::Vector3d& a = vertices[f[0]];
            const double area = 0.5 * (vertices[f[1]] - a).cross(vertices[f[2]] - a).norm();
            const Eigen::Vector3d centre = (a + vertices[f[1]] + vertices[f[2]]) / 3;
            total += area;
            if (TruthDistance(centre) <= tolerance)
                within += area;
            if (SphereDistance(centre) <= tolerance && std::abs(CubeDistance(centre)) > 0.1) {
                sphereArea += area;
                sphereParts[root(f[0])] += area;
            }
        }
        EXPECT_GE(within, 0.95 * total) << within / total << " of the area within " << tolerance;
        std::cout << "[ measured ] quality " << quality << ": " << 100 * within / total << " % of the area within 1 %, "
                  << triangles.size() << " faces\n";
        EXPECT_GT(sphereArea, 0.7 * 4 * M_PI);
        EXPECT_EQ(sphereParts.size(), 1u) << "the areas of the sphere's pieces: " << [&] {
            std::string areas;
            for (const auto& part : sphereParts) areas += std::to_string(part.second) + " ";
            return areas;
        }();
        faces[quality] = static_cast<int>(triangles.size());
        // Best: the cube's seen faces are flat and its edges between them sharp, to 0.5 % and 2 %
        // of its side.
        if (quality == 8) {
            const BoxShape::Fit box = BoxShape::Measure(vertices, triangles, kCubeCentre, kCubeHalf, tolerance);
            EXPECT_GE(box.faces, 4);
            EXPECT_GE(box.edges, 4);
            EXPECT_LE(box.flatness, 0.005 * 2 * kCubeHalf);
            EXPECT_LE(box.rounding, 0.02 * 2 * kCubeHalf) << "largest " << box.roundingMax;
        }
        EXPECT_EQ(ReadAll(made.filePath("Set.tki")), ReadAll(run.filePath("Set.tki")));

        // The same calibration gives the same mesh and texture again, on another number of threads.
        QDir(run.filePath("again")).removeRecursively();
        run.mkdir("again");
        ASSERT_TRUE(EngineRun::WriteTransaction(run, quality));
        QProcess again;
        again.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("OMP_NUM_THREADS"), QStringLiteral("3"));
        environment.insert(QStringLiteral("ZV_KEPT_POINTS"), run.filePath("again/kept.bin"));
        again.setProcessEnvironment(environment);
        again.setWorkingDirectory(bin + "/plintra/Mesh-bin");
        again.start(bin + "/plintra/Mesh-bin/zvEngine.exe",
                    {"--temp", run.filePath("again"), "--bin", bin + "/plintra/Mesh-bin", run.filePath("Set.zvt")});
        ASSERT_TRUE(again.waitForFinished(-1));
        ASSERT_EQ(again.exitCode(), 0) << again.readAll().toStdString();
        for (const char* file : {"tex.obj", "tex.mtl", "tex_0.jpg"})
            EXPECT_TRUE(ReadAll(run.filePath(QStringLiteral("again/") + file)) == ReadAll(made.filePath(QString::fromLatin1(file))))
                << file << " differs between two runs";

        // Seen from the held-out poses, the textured surface matches the photos over the objects.
        ASSERT_EQ(uvs.size(), vertices.size());
        for (auto it = held.cbegin(); it != held.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            const QImage& photo = it.value();
            const QImage seen = RenderTextured(vertices, uvs, triangles, texture, centres.value(it.key()), photo.width(),
                                               photo.height())
                                    .convertToFormat(QImage::Format_RGB888);
            double squared = 0, spillSquared = 0;
            int pixels = 0, covered = 0, spill = 0;
            for (int y = 0; y < photo.height(); ++y)
                for (int x = 0; x < photo.width(); ++x) {
                    const QColor truth = photo.pixelColor(x, y), made = seen.pixelColor(x, y);
                    if (truth == QColor(204, 204, 204)) {
                        // The mesh reaching past the objects' outline.
                        if (made != truth) {
                            ++spill;
                            spillSquared += std::pow(truth.red() - made.red(), 2) + std::pow(truth.green() - made.green(), 2)
                                            + std::pow(truth.blue() - made.blue(), 2);
                        }
                        continue;
                    }
                    ++pixels;
                    covered += made != QColor(204, 204, 204);
                    squared += std::pow(truth.red() - made.red(), 2) + std::pow(truth.green() - made.green(), 2)
                               + std::pow(truth.blue() - made.blue(), 2);
                }
            ASSERT_GT(pixels, 5000);
            const double psnr = 10 * std::log10(255.0 * 255.0 / (squared / (3.0 * pixels)));
            EXPECT_GE(psnr, 22.0) << covered << " of " << pixels << " object pixels covered";
            std::cout << "[ measured ] quality " << quality << ", held-out " << it.key().toStdString() << ": " << psnr
                      << " dB over the objects, " << spill << " pixel(s) past their outline holding "
                      << 100 * spillSquared / (squared + spillSquared) << " % of the squared error, "
                      << 10 * std::log10(255.0 * 255.0 / ((squared + spillSquared) / (3.0 * (pixels + spill))))
                      << " dB with them\n";
            EXPECT_GE(covered, 0.9 * pixels);
        }
    }
    EXPECT_GT(faces.value(8), 2 * faces.value(7));
    EXPECT_GT(textureSides.value(8), textureSides.value(7));
}

namespace {
// The meshes of a package as the application reads them: each node's positions, texture
// coordinates and triangles, byte for byte; empty when it cannot be read.
QByteArray MeshRecords(const QString& package)
{
    Zenthor::Objects::Model* loaded = nullptr;
    Zenthor::IO::GetMeshIOService()->LoadMeshSynchronously(package.toStdWString().c_str(), loaded);
    std::unique_ptr<Zenthor::Objects::Model> model(loaded);
    QByteArray records;
    for (unsigned long i = 0; model && i < model->groups.size(); ++i) {
        const auto* node = dynamic_cast<const Zenthor::Objects::Node*>(model->groups[i]);
        if (!node)
            continue;
        const Zenthor::Objects::RawMesh& mesh = node->mesh;
        records += QByteArray::number(qulonglong(mesh.positionsSize())) + ' ' + QByteArray::number(qulonglong(mesh.indicesSize())) + '\n';
        records.append(reinterpret_cast<const char*>(mesh.positionsData()), int(mesh.positionsSize() * sizeof(float) * 3));
        records.append(reinterpret_cast<const char*>(mesh.textureCoordsData()), int(mesh.textureCoordsSize() * sizeof(float) * 2));
        for (std::size_t k = 0; k < mesh.indicesSize(); ++k)
            records += QByteArray::number(mesh.indexAt(k)) + ' ';
    }
    return records;
}
} // namespace

TEST_F(LocalEnginesRealRun, TheSamePhotosGiveTheSameMeshAgainAtBestAndAtDraft)
{
    const QStringList& views = SharedRing().views;
    ASSERT_EQ(views.size(), 24);
    ASSERT_TRUE(LR::IsAvailable()) << LR::LastFailure().toStdString();
    // Each run calibrates the photos afresh: the whole chain, twice per quality.
    for (int quality : {8, 7}) {
        SCOPED_TRACE(quality);
        QStringList packages;
        for (int run = 0; run < 2; ++run) {
            LR::Project project;
            project.name = QStringLiteral("Vase");
            project.quality = quality;
            for (const QString& view : views)
                project.photos << QFileInfo(view);
            const QString package = LR::Reconstruct(project);
            ASSERT_FALSE(package.isEmpty()) << LR::LastFailure().toStdString();
            packages << photos.filePath(QStringLiteral("run%1-%2.zvm").arg(quality).arg(run));
            QFile::remove(packages.last());
            ASSERT_TRUE(QFile::rename(package, packages.last()));
        }
        const QByteArray first = MeshRecords(packages.at(0));
        EXPECT_GT(first.size(), 1000 * 3 * 4);
        EXPECT_TRUE(first == MeshRecords(packages.at(1))) << "the meshes differ";
        // The texture pictures, as an outside reader of archives sees them.
        QProcess zip;
        zip.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("-c"),
                   QStringLiteral("import sys, zipfile\n"
                                  "a, b = (zipfile.ZipFile(p).read('image/tex_0.jpg') for p in sys.argv[1:])\n"
                                  "print(len(a) > 0 and a == b)"),
                   packages.at(0), packages.at(1)});
        ASSERT_TRUE(zip.waitForFinished(60000));
        EXPECT_EQ(zip.readAllStandardOutput().trimmed(), QByteArray("True")) << zip.readAllStandardError().toStdString();
    }
}

// The same photos calibrate into the same model on one thread and on four: the mapper's choices
// must not follow the threads.
TEST_F(LocalEnginesRealRun, TheSamePhotosCalibrateAlikeOnOneThreadAndOnFour)
{
    const QStringList views = Render(40, 480, 360, 0);
    ASSERT_EQ(views.size(), 40);
    const QString bin = QStringLiteral(MW_BINARY_DIR "/bin");
    const QByteArray threads = qgetenv("OMP_NUM_THREADS");
    QMap<QString, QByteArray> first;
    for (const char* count : {"1", "4"}) {
        SCOPED_TRACE(count);
        const QDir run(photos.filePath(QStringLiteral("threads") + QLatin1String(count)));
        ASSERT_TRUE(QDir().mkpath(run.path()));
        qputenv("OMP_NUM_THREADS", count);
        QByteArray output;
        const int code = EngineRun::Calibrate(run, views, bin, &output);
        qputenv("OMP_NUM_THREADS", threads);
        ASSERT_EQ(code, 0) << output.toStdString();
        for (const QString file : {QStringLiteral("cameras.txt"), QStringLiteral("images.txt"), QStringLiteral("points3D.txt")}) {
            const QByteArray text = ReadAll(run.filePath(QStringLiteral("Set.sparse/") + file));
            if (!first.contains(file)) {
                EXPECT_FALSE(text.isEmpty()) << file.toStdString();
                first.insert(file, text);
            } else {
                EXPECT_TRUE(text == first.value(file)) << file.toStdString() << " differs between one thread and four";
            }
        }
    }
}
// Where Best's surface step makes no surface, the model has Draft's surface, and the result says
// so; the run fails only where Draft's makes none either, and its message advises other photos
// only where the points bear no surface.
TEST_F(LocalEnginesRealRun, BestWithoutASurfaceGivesDraftsModelAndFailsOnlyWhereDraftFailsToo)
{
    Ring& ring = SharedRing();
    const QStringList& views = ring.views;
    ASSERT_EQ(views.size(), 24);
    const QDir run = ring.Run();
    const QString bin = QStringLiteral(MW_BINARY_DIR "/bin");
    QByteArray output;

    // The engine itself: Best's surface failing gives Draft's model, byte for byte, with the note.
    const QStringList files = {QStringLiteral("tex.obj"), QStringLiteral("tex.mtl"), QStringLiteral("tex_0.jpg")};
    ASSERT_EQ(ring.Reconstruct(7, &output), 0) << output.toStdString();
    QMap<QString, QByteArray> draft;
    for (const QString& file : files)
        draft[file] = ReadAll(ring.Made(7).filePath(file));
    ASSERT_GT(draft.value(QStringLiteral("tex.obj")).count("\nf "), 1000);
    qputenv("ZV_SURFACE_FAILS", "flat,gives-up");
    const int code = EngineRun::Reconstruct(run, 8, bin, &output);
    qunsetenv("ZV_SURFACE_FAILS");
    ASSERT_EQ(code, 0) << output.toStdString();
    const QString note = QStringLiteral("Best made no surface of these photos: the model has Draft's surface instead");
    EXPECT_EQ(QString::fromUtf8(output).count(QStringLiteral("WARNING ") + note), 1) << output.toStdString();
    for (const QString& file : files)
        EXPECT_TRUE(ReadAll(run.filePath(QStringLiteral("temp/") + file)) == draft.value(file)) << file.toStdString() << " is not Draft's";

    // Through the workspace's adapter: what the user is told of each.
    const QString advice = QStringLiteral("photos from all around the object, closer together and of a textured object give one");
    const struct
    {
        const char* fails;
        bool model;
        bool advised; // the failure advises other photos
    } cases[] = {
        {"flat,gives-up", true, false},
        {"all,gives-up", false, false},
        {"all,bears-none", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fails);
        LR::Project project;
        project.name = QStringLiteral("Vase");
        project.quality = 8;
        for (const QString& view : views)
            project.photos << QFileInfo(view);
        qputenv("ZV_SURFACE_FAILS", c.fails);
        const QString package = LR::Reconstruct(project);
        qunsetenv("ZV_SURFACE_FAILS");
        EXPECT_EQ(!package.isEmpty(), c.model) << LR::LastFailure().toStdString();
        if (c.model) {
            EXPECT_EQ(LR::LastNotes(), note + QLatin1Char('.'));
            QFile::remove(package);
            continue;
        }
        EXPECT_FALSE(QFileInfo::exists(ring.folder.filePath(QStringLiteral("Vase.zvm"))));
        const QString failure = LR::LastFailure();
        EXPECT_TRUE(failure.startsWith(QStringLiteral("Mesh reconstruction failed (exit code: 3)!\nno surface from ")))
            << failure.toStdString();
        EXPECT_EQ(failure.contains(advice), c.advised) << failure.toStdString();
    }
}
#endif // MW_TEST_AIDS
