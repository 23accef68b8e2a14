// Model caches: one per model of the scene, textures read once per path at their own or
// the configured size, unreadable paths and FIFOs refused, and regions from the factory.
#include <gtest/gtest.h>

#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmModelCache.h"
#include "platform/torvel/Image.h"

#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace Zenthor::Graphics;
using Zenthor::Objects::ZvmModelCache;
using KVX::Objects::AutoPtr;

TEST(ZvmModelCache, OnePerModelOfTheScene)
{
    AutoPtr<ZvmScene> scene(new ZvmScene);
    AutoPtr<ZVMRenderNode> model(new ZVMRenderNode(4));
    EXPECT_FALSE(scene->GetZvmModelCache(4));
    scene->addSceneItem(model.get(), Models);
    auto cache = scene->GetZvmModelCache(4);
    ASSERT_TRUE(cache);
    EXPECT_EQ(scene->GetZvmModelCache(model.get()), cache);
    EXPECT_FALSE(scene->GetZvmModelCache(static_cast<ZVMRenderNode*>(nullptr)));
    scene->removeSceneItem(model.get(), Models);
    EXPECT_FALSE(scene->GetZvmModelCache(4));
}

TEST(ZvmModelCache, TexturesAreReadOnceAtTheirOwnOrTheConfiguredSize)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("wide.png");
    QImage picture(2048, 512, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(file, "PNG"));
    ZvmModelCache cache;
    auto fitted = cache.AcquireTexture(file.toStdWString(), false);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->GetWidth(), 1024); // into 1024 x 1024, aspect kept
    EXPECT_EQ(fitted->GetHeight(), 256);
    EXPECT_EQ(cache.AcquireTexture(file.toStdWString(), true), fitted); // cached by path
    ZvmModelCache own;
    auto full = own.AcquireTexture(file.toStdWString(), true);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->GetWidth(), 2048);
    EXPECT_EQ(full->GetData()[2], 255); // blue

    EXPECT_FALSE(cache.AcquireTexture(dir.filePath("absent.png").toStdWString(), false));
    const QString fifo = dir.filePath("pipe.png");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_FALSE(cache.AcquireTexture(fifo.toStdWString(), false)); // never opened, never blocks
}

TEST(ZvmModelCache, RegionsComeFromTheFactoryUntilDeleted)
{
    TGSController tgs;
    tgs.configController()->VirtualDevice(L"Null");
    tgs.Initialize();
    IViewport* viewport = tgs.viewportController()->newViewport(10, 10, nullptr, true);
    ZvmModelCache cache;
    ZvmModelCache::SetRegionFactory(nullptr); // the tool framework sets one when it loads
    EXPECT_FALSE(cache.GetOrCreateROIPtr(viewport)); // no factory: no region
    int made = 0;
    ZvmModelCache::SetRegionFactory([&](ZvmScene* scene) {
        EXPECT_EQ(scene, tgs.mainScene());
        ++made;
        return new KVX::Objects::SharedMatrix;
    });
    auto first = cache.GetOrCreateROIPtr(viewport);
    EXPECT_TRUE(first);
    EXPECT_EQ(cache.GetOrCreateROIPtr(viewport), first);
    cache.deleteROIPtr();
    cache.deleteROIPtr();
    EXPECT_NE(cache.GetOrCreateROIPtr(viewport), nullptr);
    EXPECT_EQ(made, 2);
    ZvmModelCache::SetRegionFactory(nullptr);
    tgs.Terminate();
}
