// Local validation and local reconstruction through the installed adapters and the real
// structure-from-motion program, on views of a textured ball that the test renders.

#include "app/libcreatespace/applicationfolder.h"
#include "app/libcreatespace/localreconstruct.h"
#include "app/libcreatespace/localstitch.h"
#include "io/package/MeshIOService.h"
#include "objects/Model.h"
#include "tests/OutsideJudge.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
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

} // namespace

TEST(LocalEnginesRealRun, RenderedViewsValidateAsOneGroupAndReconstructIntoAPackage)
{
    static int argc = 1;
    static char name[] = "localengines_realrun";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
    if (!QFileInfo(QStringLiteral("/usr/bin/colmap")).isExecutable())
        GTEST_SKIP() << "/usr/bin/colmap not installed";
    if (!HaveNumpy())
        MW_SKIP_WITHOUT_JUDGE("python3-numpy (renders the views)");

    QTemporaryDir photos;
    ASSERT_TRUE(photos.isValid());
    QProcess render;
    render.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(MW_SOURCE_DIR "/tests/platform/localengines/render_views.py"), photos.path(),
                  QStringLiteral("24"), QStringLiteral("320"), QStringLiteral("240")});
    ASSERT_TRUE(render.waitForFinished(120000));
    ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
    PhotoState state;
    LR::Project project;
    for (const QString& view : QDir(photos.path()).entryList({QStringLiteral("*.ppm")}, QDir::Files, QDir::Name)) {
        const QString jpeg = photos.filePath(QFileInfo(view).completeBaseName() + QStringLiteral(".jpg"));
        ASSERT_TRUE(QImage(photos.filePath(view)).save(jpeg, "JPG", 92));
        QFile::remove(photos.filePath(view));
        state.photos << SCloudFile(jpeg, QString());
        project.photos << QFileInfo(jpeg);
    }
    ASSERT_EQ(state.photos.size(), 24);
    Quarvel::Veskaro::Create::SetApplicationFolder(QStringLiteral(MW_BINARY_DIR "/bin"));

    LocalStitch stitch(&state, nullptr);
    QSignalSpy stopped(&stitch, &LocalStitch::LocalStitchStopped);
    stitch.StartStitching();
    for (int i = 0; i < 300 && stopped.isEmpty(); ++i)
        stopped.wait(1000);
    ASSERT_EQ(stopped.count(), 1);
    ASSERT_FALSE(state.groups.isEmpty());
    EXPECT_GE(state.groups.value(0).size(), 20);
    for (const SCloudFile& photo : state.groups.value(0))
        EXPECT_TRUE(state.photos.contains(photo));

    project.name = QStringLiteral("Vase");
    project.quality = 8;
    const QString package = LR::Reconstruct(project);
    ASSERT_EQ(package, photos.filePath(QStringLiteral("Vase.zvm")));
    Zenthor::Objects::Model* loaded = nullptr;
    Zenthor::IO::GetMeshIOService()->LoadMeshSynchronously(package.toStdWString().c_str(), loaded);
    ASSERT_TRUE(loaded);
    std::unique_ptr<Zenthor::Objects::Model> model(loaded);
    EXPECT_GE(model->nodeCount, 1);
    Quarvel::Veskaro::Create::SetApplicationFolder(QString());
}
