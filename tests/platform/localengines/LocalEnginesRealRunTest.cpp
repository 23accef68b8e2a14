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

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QState>
#include <QTemporaryDir>

#include <memory>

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
};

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
