#include "AppCoreTestSupport.h"

#include "app/libappcore/MeshSceneData.h"
#include "app/libappcore/RawPhotoSceneData.h"
#include "app/libappcore/ScanSceneData.h"
#include "app/libappcore/SceneDataManager.h"
#include "app/libappcore/VoxelTreeRunTime.h"

#include "tests/HostilePictures.h"

#include <QDir>
#include <QImage>
#include <QPixmapCache>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <sys/resource.h>

using namespace Quarvel::Halvestra::Tarnquist::Application;

namespace {

std::shared_ptr<MeshSceneData> Mesh(const QString& file)
{
    auto scene = std::make_shared<MeshSceneData>();
    scene->SetFileName(file);
    return scene;
}

class SceneDataTest : public ::testing::Test
{
protected:
    void SetUp() override { AppCoreTest::EnsureGuiApplication(); }
};

} // namespace

TEST_F(SceneDataTest, ManagerKeepsTheFirstObjectPerIdAndNumber)
{
    SceneDataManager manager;
    ASSERT_TRUE(manager.Initialize());
    QSignalSpy added(&manager, SIGNAL(SceneDataAdded(QString, int)));
    auto first = Mesh("/m/a.zvm");
    auto second = Mesh("/m/a.zvm");
    EXPECT_FALSE(manager.SceneDataExists(0));
    EXPECT_TRUE(manager.AddSceneData(first, 0));
    EXPECT_TRUE(manager.AddSceneData(second, 0));
    EXPECT_TRUE(manager.AddSceneData(first, 1));
    EXPECT_TRUE(manager.AddSceneData(nullptr, 0));
    ASSERT_EQ(added.count(), 2);
    EXPECT_EQ(added.at(0), (QList<QVariant>{QString("ZVM:/m/a.zvm"), 0}));
    EXPECT_EQ(added.at(1).at(1).toInt(), 1);
    EXPECT_EQ(manager.GetSceneData("ZVM:/m/a.zvm", 0), first);

    manager.RemoveSceneData("ZVM:/m/a.zvm", 0);
    manager.RemoveSceneData("ZVM:/m/a.zvm", 0); // absent: nothing
    EXPECT_FALSE(manager.SceneDataExists(0));
    EXPECT_EQ(manager.GetSceneData("ZVM:/m/a.zvm", 1), first);
    EXPECT_EQ(manager.GetSceneDataAsObject("ZVM:/nope", 1), nullptr);
    EXPECT_EQ(first.use_count(), 2); // the registry holds one reference
}

TEST_F(SceneDataTest, RemoveAllGoesInIdOrderAndLeavesOtherNumbers)
{
    SceneDataManager manager;
    manager.Initialize();
    for (const char* name : {"c", "a", "b"}) manager.AddSceneData(Mesh(name), 3);
    manager.AddSceneData(Mesh("keep"), 4);
    QSignalSpy removed(&manager, SIGNAL(SceneDataRemoved(QString, int)));
    manager.RemoveAllSceneData(3);
    manager.RemoveAllSceneData(99);
    ASSERT_EQ(removed.count(), 3);
    EXPECT_EQ(removed.at(0).at(0).toString(), "ZVM:a");
    EXPECT_EQ(removed.at(2).at(0).toString(), "ZVM:c");
    EXPECT_TRUE(manager.SceneDataExists(4));
}

TEST_F(SceneDataTest, DirectSlotsMayCallBackIntoTheManager)
{
    SceneDataManager manager;
    manager.Initialize();
    std::shared_ptr<ISceneData> seen;
    QObject* asObject = nullptr;
    QObject::connect(&manager, &ISceneDataManager::SceneDataAdded, &manager, [&](QString id, int number) {
        seen = manager.GetSceneData(id, number);
        manager.RemoveSceneData(id, 7);
    }, Qt::DirectConnection);
    QObject::connect(&manager, &ISceneDataManager::SceneDataRemoved, &manager, [&](QString id, int) {
        asObject = manager.GetSceneDataAsObject(id); // one-argument form: number 0
    }, Qt::DirectConnection);
    auto scene = Mesh("x");
    manager.AddSceneData(scene, 0);
    EXPECT_EQ(seen, scene);
    auto other = Mesh("y");
    manager.AddSceneData(other, 7);
    EXPECT_EQ(seen, other);                           // fetched from inside the added signal
    EXPECT_FALSE(manager.GetSceneData("ZVM:y", 7));   // and removed from there too
    EXPECT_EQ(asObject, nullptr);
    EXPECT_EQ(manager.GetSceneData("ZVM:x", 0), scene);
    // The invokable form is reachable through the meta-object.
    QObject* found = nullptr;
    ASSERT_TRUE(QMetaObject::invokeMethod(&manager, "GetSceneDataAsObject", Qt::DirectConnection,
                                          Q_RETURN_ARG(QObject*, found), Q_ARG(QString, "ZVM:x")));
    EXPECT_EQ(found, scene.get());
}

TEST_F(SceneDataTest, MeshSceneDataNamesItsFile)
{
    MeshSceneData scene;
    EXPECT_EQ(scene.GetId(), "ZVM:");
    EXPECT_TRUE(scene.GetFileName().isEmpty());
    ASSERT_TRUE(scene.GetMeshData());
    EXPECT_TRUE(scene.GetMeshData()->GetMeshPath().isNull());
    scene.EditMeshData()->SetMeshPath("/a.obj");
    EXPECT_EQ(scene.GetMeshData()->GetMeshPath(), "/a.obj");
    EXPECT_TRUE(scene.GetCreationParams().isNull());
    const QString independent = scene.GetTaskIndependentId();
    EXPECT_TRUE(independent.startsWith('{') && independent.endsWith('}'));
    EXPECT_FALSE(QUuid(independent).isNull());
    EXPECT_NE(independent, MeshSceneData().GetTaskIndependentId());
    auto params = QSharedPointer<MeshCreationTask::CreationParameters>::create();
    scene.AttachCreationParams(params);
    EXPECT_EQ(scene.GetCreationParams(), params);
}

TEST_F(SceneDataTest, CreationParametersResetAndCopy)
{
    MeshCreationTask::CreationParameters params;
    EXPECT_EQ(params.meshQuality, MeshCreationTask::CreationParameters::EMeshQuality_Draft);
    EXPECT_TRUE(params.sceneName.isNull());
    EXPECT_EQ(params.creationDate.timeSpec(), Qt::UTC);
    params.meshIsZipped = true;
    params.meshFileId = "m1";
    params.meshFileSize = 12;
    MeshCreationTask::CreationParameters copy(params);
    EXPECT_FALSE(copy.meshIsZipped);
    EXPECT_EQ(copy.meshFileId, "m1");
    EXPECT_EQ(copy.meshFileSize, 12);
}

TEST_F(SceneDataTest, RawPhotoSceneBuildsPhotosOnceAndTracksExclusions)
{
    QTemporaryDir dir;
    const QString big = dir.filePath("big.jpg");
    QImage(4000, 3000, QImage::Format_RGB32).save(big, "JPG");
    const QStringList paths{big, dir.path() + "/./sub/../tall.jpg", dir.filePath("missing.jpg")};
    QImage(30, 40, QImage::Format_RGB32).save(dir.filePath("tall.jpg"), "JPG");
    RawPhotoSceneData scene(paths);
    EXPECT_EQ(scene.GetPhotoDataCount(), 3u);
    EXPECT_EQ(scene.GetFileName(), big);
    EXPECT_TRUE(scene.GetId().isEmpty());
    EXPECT_FALSE(scene.GetPhotoData(3u));
    auto first = scene.GetPhotoData(0u);
    EXPECT_EQ(first, scene.GetPhotoData(0u));
    EXPECT_EQ(scene.GetPhotoData(1u)->GetPath(), QDir::toNativeSeparators(dir.filePath("tall.jpg")));
    EXPECT_EQ(scene.GetPhotoData(paths.at(1)), scene.GetPhotoData(1u)); // keyed by the list entry

    EXPECT_EQ(first->GetWidth(), 0u); // no preview loaded yet
    EXPECT_EQ(first->GetPreviewImage().size(), QSize(1024, 768));
    EXPECT_EQ(first->GetWidth(), 1024u);
    EXPECT_EQ(scene.GetPhotoData(1u)->GetPreviewImage().size(), QSize(768, 1024)); // small ones grow too
    auto missing = scene.GetPhotoData(2u);
    EXPECT_TRUE(missing->GetPreviewImage().isNull());
    EXPECT_EQ(missing->GetHeight(), 0u);

    QPixmap cached(200, 100);
    QPixmapCache::insert("cloud-7", cached);
    missing->SetNimbraId("cloud-7");
    EXPECT_EQ(missing->GetPreviewImage().size(), QSize(1024, 512));

    scene.AddToUploadExclusionList(paths.at(1), "id-1");
    scene.AddToUploadExclusionList(paths.at(1), QString());
    scene.AddToUploadExclusionList("/not/listed.jpg", "x");
    EXPECT_EQ(scene.GetUploadExclusionIndices(), (QList<int>{1, -1}));
    EXPECT_EQ(scene.GetPhotoData(1u)->GetNimbraId(), "id-1");
    QList<std::shared_ptr<IRawPhotoData>> photos;
    QList<int> indices;
    scene.GetPhotoDatas(photos, indices);
    EXPECT_EQ(photos.size(), 3);
    EXPECT_EQ(indices, (QList<int>{0, 2}));
}

// A photo whose PNG text chunk claims 2 GB has no preview, and the reader never reserves the claim.
TEST_F(SceneDataTest, RawPhotoPreviewOfADamagedPictureIsNull)
{
    QTemporaryDir dir;
    QFile claiming(dir.filePath("claims.png"));
    ASSERT_TRUE(claiming.open(QIODevice::WriteOnly));
    claiming.write(TestPictures::PngClaimingAHugeChunk());
    claiming.close();
    RawPhotoSceneData scene({claiming.fileName()});
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long peakBefore = usage.ru_maxrss;
    EXPECT_TRUE(scene.GetPhotoData(0u)->GetPreviewImage().isNull());
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss - peakBefore, 64 * 1024) << "kilobytes more at the peak";
}

TEST_F(SceneDataTest, RawPhotoWithAutoDeleteRemovesItsFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cache.jpg");
    ASSERT_TRUE(AppCoreTest::WriteText(path, "x"));
    {
        RawPhotoData photo(path, nullptr);
        photo.SetAutoDeleteCache(true);
    }
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(SceneDataTest, ScanProjectPathsAndShotChecks)
{
    ScanProject project;
    project.setProjectPath("/p/site.zvp");
    EXPECT_EQ(project.getProjectSupportFolderPath(), "/p/site Support");
    auto shot = std::make_shared<LaserShot>("1", "pcp", "/elsewhere/s1.zvs", "s1.zvs");
    project.addShot(shot, true); // outside the temporary folder and missing: refused
    EXPECT_EQ(project.getShotCount(), 0u);
    EXPECT_EQ(shot->getScanPath(), "/p/site Support/s1.zvs");
    project.addShot(shot, false);
    EXPECT_EQ(project.getShotCount(), 1u);
    project.setProjectPath("/q/other.zvp");
    EXPECT_EQ(project.getProjectSupportFolderPath(), "/p/site Support"); // fixed by the first call

    ScanProject temp;
    temp.setProjectPath(QDir::tempPath() + "/pkg.zvp");
    temp.addShot(std::make_shared<LaserShot>("2", "", "/none/s2.zvs", "s2"), true);
    EXPECT_EQ(temp.getShotCount(), 1u);
    EXPECT_EQ(temp.getShotByName("s2")->getId(), "2");
    EXPECT_EQ(temp.getShotById("9"), nullptr);

    LaserShot copy(shot.get());
    shot->setNimbraId("n");
    EXPECT_EQ(copy.getPCPId(), "pcp");
    EXPECT_TRUE(LaserShot(shot.get()).getNimbraId().isNull());
}

TEST_F(SceneDataTest, ScanSceneMatchesShotsByNameAndTracksExclusions)
{
    ScanSceneData scene;
    EXPECT_FALSE(scene.AddShot(std::make_shared<LaserShot>("1", "", "a", "a"), false));
    EXPECT_TRUE(scene.GetFileName().isEmpty());
    scene.CreateScanProject("/p/site.zvp");
    EXPECT_EQ(scene.GetName(), "site");
    EXPECT_EQ(scene.GetFileName(), "/p/site.zvp");
    scene.AddShot(std::make_shared<LaserShot>("1", "", "/x/s1.zvs", "s1.zvs"), false);
    scene.AddShot(std::make_shared<LaserShot>("2", "", "/x/s2.zvs", "s2.zvs"), false);
    EXPECT_EQ(scene.GetScanDataCount(), 2u);
    auto s1 = scene.GetScanData(0u);
    EXPECT_EQ(s1, scene.GetScanData(0u));
    EXPECT_FALSE(scene.GetScanData(2u));
    EXPECT_FALSE(scene.GetScanData(static_cast<uint>(-1)));
    EXPECT_EQ(s1->GetPreviewImagePath(), "/p/site Support/s1.thumbnail");
    auto rebuilt = scene.GetScanData(QString("/anywhere/s1.zvs"));
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt, s1);
    EXPECT_EQ(scene.GetScanData(0u), rebuilt);
    EXPECT_FALSE(scene.GetScanData(QString("/anywhere/none.zvs")));
    EXPECT_TRUE(scene.IsRegistered());
    EXPECT_TRUE(scene.GetScanDataGlobalXform("s1").isIdentity());

    scene.GetScanData(1u);
    scene.AddToUploadExclusionList("/p/site Support/s2.zvs", "cloud-2");
    EXPECT_EQ(scene.GetScanData(1u)->GetNimbraId(), "cloud-2");
    QList<std::shared_ptr<IScanData>> scans;
    QList<int> indices;
    scene.GetScanDatas(scans, indices);
    EXPECT_EQ(scans.size(), 2);
    EXPECT_EQ(indices, (QList<int>{0}));

    EXPECT_TRUE(scene.GetScenePreview().isNull());
    static_cast<ScanData*>(scene.GetScanData(1u).get())->SetPreviewImage(QImage(100, 50, QImage::Format_RGB32));
    EXPECT_EQ(scene.GetScenePreview().size(), QSize(1024, 512));
}

TEST_F(SceneDataTest, LimitBoxFacesAndVoxelTreeDescriptor)
{
    LimitBox box;
    LimitBox::Face face;
    EXPECT_THROW(box.getFace(6, face), std::runtime_error);
    EXPECT_THROW(box.getFace(-1, face), std::runtime_error);
    EXPECT_FALSE(box.getFace(2, face));
    box.setFace(2, QPoint(1, 1), QPoint(2, 2), QPoint(3, 3), QPoint(4, 4));
    box.setFace(9, QPoint(), QPoint(), QPoint(), QPoint());
    ASSERT_TRUE(box.getFace(2, face));
    EXPECT_EQ(face.points[3], QPoint(4, 4));
    EXPECT_TRUE(face.pointSet[0] && face.pointSet[3]);

    VoxelTreeRunTime tree("vt-1");
    EXPECT_TRUE(tree.getNodeName().isNull());
    EXPECT_EQ(tree.getNumPoints(), 0);
    EXPECT_EQ(tree.getRangeImageWidth() + tree.getRangeImageHeight(), 0);
    tree.setPath("a");
    tree.setPath("b");
    tree.setNumPoints(1LL << 40);
    EXPECT_EQ(tree.getPath(), "b");
    EXPECT_EQ(tree.getNumPoints(), 1LL << 40);
    EXPECT_EQ(tree.getId(), "vt-1");
}
