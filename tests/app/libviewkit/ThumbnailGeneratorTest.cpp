// The package thumbnail generator on a document reset: a package saved since it was opened and
// still without thumbnail gets the canvas picture stored in it; one only opened, one with a
// thumbnail, or no open file, renders nothing; a canvas without document never renders.
#include "tests/app/libviewkit/MeshGraphicsSceneFixture.h"

#include "meshgraphicsview.h"
#include "thumbnailgenerator.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

using namespace doc_test;
using Quarvel::Halvestra::Tarnquist::Application::ViewKit::MeshGraphicsView;
using Quarvel::Halvestra::Tarnquist::Application::ViewKit::ThumbnailGenerator;

namespace {

// A canvas whose render to a file paints a known picture of the asked size, and counts.
class PaintingView : public MeshGraphicsView
{
public:
    PaintingView(MeshGraphicsScene* scene) : MeshGraphicsView(scene, nullptr, false) {}
    bool RenderView(const QString& path, const QSize& size) override
    {
        ++renders;
        sizes << size;
        // The document still holds its model while the picture is made.
        modelWhileRendering = mainScene()->getMainModel() != nullptr;
        QImage picture(size, QImage::Format_ARGB32);
        picture.fill(QColor(10, 200, 30));
        return picture.save(path, "PNG");
    }
    int renders = 0;
    QList<QSize> sizes;
    bool modelWhileRendering = false;
};

class ThumbnailGeneratorTest : public DocumentFixture
{
};

} // namespace

TEST_F(ThumbnailGeneratorTest, StoresThePictureOnlyInAPackageSavedBeforeClosing)
{
    MeshGraphicsScene scene;
    PaintingView view(&scene);
    ThumbnailGenerator generator(view, &view);
    generator.SetThumbnailSize(QSize(320, 240));
    Recorder recorder(scene);
    const QString zvm = package("house");
    Zenthor::IO::MeshIOService* service = Zenthor::IO::GetMeshIOService();
    ASSERT_FALSE(service->HasThumbnail(zvm.toStdWString()));
    const QByteArray converted = readFile(zvm);
    ASSERT_FALSE(converted.isEmpty());

    // Opened and closed unchanged: the package is left as the converter wrote it.
    loadAndWait(scene, recorder, "house", zvm);
    scene.Reset();
    EXPECT_EQ(view.renders, 0);
    EXPECT_EQ(readFile(zvm), converted) << "the package was written";
    EXPECT_FALSE(QFileInfo::exists(path("house.png")));

    // Saved without a picture, then closed: the picture goes into the package.
    loadAndWait(scene, recorder, "house", zvm);
    const QString written = QStringLiteral("saved %1").arg(int(Zenthor::IO::Written));
    scene.Save(nullptr);
    ASSERT_TRUE(waitUntil([&] { return recorder.count(written) == 1; }));
    ASSERT_FALSE(service->HasThumbnail(zvm.toStdWString()));
    scene.Reset();
    EXPECT_EQ(view.renders, 1);
    EXPECT_EQ(view.sizes.value(0), QSize(320, 240));
    EXPECT_TRUE(view.modelWhileRendering);
    ASSERT_TRUE(service->HasThumbnail(zvm.toStdWString()));
    EXPECT_FALSE(QFileInfo::exists(path("house.png")));

    // The package now holds a thumbnail: the next save and reset render nothing.
    loadAndWait(scene, recorder, "house", zvm);
    scene.Save(nullptr);
    ASSERT_TRUE(waitUntil([&] { return recorder.count(written) == 2; }));
    scene.Reset();
    EXPECT_EQ(view.renders, 1);

    // After a failed load the file service holds no file: nothing either.
    ASSERT_TRUE(writeFile(path("broken.zvm"), "no package"));
    loadAndWait(scene, recorder, "broken", path("broken.zvm"));
    scene.Reset();
    EXPECT_EQ(view.renders, 1);
}

TEST_F(ThumbnailGeneratorTest, CanvasWithoutDocumentNeverRenders)
{
    PaintingView view(nullptr);
    ThumbnailGenerator generator(view, &view);
    MeshGraphicsScene other;
    Recorder recorder(other);
    loadAndWait(other, recorder, "o", package("o"));
    other.Reset();
    EXPECT_EQ(view.renders, 0);
}

// A model closed with unsaved changes leaves its package untouched: the picture would show
// changes the package does not hold. Its modification flag is announced as it changes.
TEST_F(ThumbnailGeneratorTest, ClosingWithoutSavingChangesWritesNothing)
{
    MeshGraphicsScene scene;
    PaintingView view(&scene);
    ThumbnailGenerator generator(view, &view);
    Recorder recorder(scene);
    QList<bool> announced;
    QObject::connect(&scene, &MeshGraphicsScene::ModifiedChanged, [&](bool modified) { announced << modified; });
    const QString zvm = package("house");
    const QByteArray bytes = [&] {
        QFile file(zvm);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(bytes.isEmpty());

    loadAndWait(scene, recorder, "house", zvm);
    scene.SetIsSceneModified(true);
    scene.SetIsSceneModified(true);
    bool discardsDuringReset = false;
    QObject::connect(&scene, &MeshGraphicsScene::SceneReset, [&] { discardsDuringReset = scene.ResetDiscardsChanges(); });
    scene.Reset();
    EXPECT_TRUE(discardsDuringReset);
    EXPECT_FALSE(scene.ResetDiscardsChanges()) << "the flag outlives the reset";
    EXPECT_EQ(view.renders, 0);
    QFile file(zvm);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes) << "the package was written";
    EXPECT_FALSE(QFileInfo::exists(path("house.png")));
    EXPECT_EQ(announced, (QList<bool>{true, false}));

    // Unchanged, the next close leaves it as it was too.
    loadAndWait(scene, recorder, "house", zvm);
    scene.Reset();
    EXPECT_EQ(view.renders, 0);
    EXPECT_EQ(readFile(zvm), bytes);
}
