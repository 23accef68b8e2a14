#include "cachedscenedata.h"

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard;

namespace {

CachedScanData Scan(const QString& path)
{
    CachedScanData scan;
    scan.filePath = path;
    return scan;
}

} // namespace

TEST(CachedSceneDataTest, IdsAndFileName)
{
    CachedSceneData scene;
    EXPECT_TRUE(scene.GetId().isEmpty());
    EXPECT_FALSE(scene.isScan);
    scene.SetSceneId("scene-7");
    EXPECT_EQ(scene.GetId(), "scene-7");
    EXPECT_TRUE(scene.GetFileName().isEmpty());
    scene.SetTaskIndependentId("local-1");
    EXPECT_EQ(scene.GetTaskIndependentId(), "local-1");
}

TEST(CachedSceneDataTest, ExcludedFilesKeepPathAndIdInOrder)
{
    CachedPhotoSceneData photos;
    photos.AddExcludedPhoto("/p/a.jpg", "A");
    photos.AddExcludedPhoto("/p/b.jpg", "B");
    ASSERT_EQ(photos.excluded.size(), 2);
    EXPECT_EQ(photos.excluded[0].name, "/p/a.jpg");
    EXPECT_EQ(photos.excluded[0].id, "A");
    EXPECT_EQ(photos.excluded[1].id, "B");
    EXPECT_TRUE(photos.excluded[1].url.isEmpty());

    CachedScanSceneData scans;
    scans.AddExcludedScan("/s/one.zvc", "S1");
    ASSERT_EQ(scans.excluded.size(), 1);
    EXPECT_EQ(scans.excluded[0].name, "/s/one.zvc");
    EXPECT_EQ(scans.excluded[0].id, "S1");
}

TEST(CachedSceneDataTest, PreviewPicturesAttachToTheScanOfTheSameName)
{
    struct Case {
        const char* preview;
        QList<int> receivers; // indices of the scans that get it
    };
    const Case cases[] = {
        {"/s/a.THUMBNAIL", {0, 2}},        // any letter case; both records of the same path
        {"/s/b.thumbnail", {1}},
        {"/s/a.png", {}},                  // not a preview
        {"/s/missing.thumbnail", {}},      // no scan of that name
        {"/S/a.thumbnail", {}},            // the scan path compares exactly
    };
    for (const Case& c : cases) {
        CachedScanSceneData scans;
        scans.scans = {Scan("/s/a.zvc"), Scan("/s/b.zvc"), Scan("/s/a.zvc")};
        scans.AddPreviewImage(c.preview, "P");
        for (int i = 0; i < scans.scans.size(); ++i) {
            const bool gets = c.receivers.contains(i);
            EXPECT_EQ(scans.scans[i].previewPath, gets ? QString(c.preview) : QString()) << c.preview << " scan " << i;
            EXPECT_EQ(scans.scans[i].previewId, gets ? QString("P") : QString()) << c.preview << " scan " << i;
        }
    }
}
