// Stock effects on the draw manager's device and base textures from pictures in memory
// and from files.
#include <gtest/gtest.h>

#include "common/ZVImage.h"
#include "graphics/objects/ZvmEffectsUtil.h"
#include "platform/kvx/devices/DrawManager.h"

#include <QImage>
#include <QTemporaryDir>

using namespace Zenthor::Graphics;
using namespace KVX::Devices;
using KVX::Objects::AutoPtr;

namespace {

struct OnNullDevice : ::testing::Test {
    AutoPtr<AVirtualDevice> device{Sys::DefaultVirtualDevice("Null")};
    void SetUp() override { Sys::mDrawManager.VirtualDevice(device); }
    void TearDown() override { Sys::mDrawManager.VirtualDevice(nullptr); }
};

} // namespace

TEST_F(OnNullDevice, StockEffectsTakeTheColour)
{
    AutoPtr<BasicMaterialEffectInstance> basic(ZvmEffectsUtil::createBasicMaterialEffect({0.4f, 0.682f, 0.765f, 0.5f}));
    ASSERT_TRUE(basic);
    EXPECT_FLOAT_EQ(basic->DiffuseColor().y, 0.682f);
    EXPECT_FLOAT_EQ(basic->Opacity(), 0.5f);
    AutoPtr<SolidEffectInstance> solid(ZvmEffectsUtil::createSolidEffect({1, 0, 0, 1}));
    ASSERT_TRUE(solid);
    EXPECT_FLOAT_EQ(solid->Color().x, 1.0f);
    Sys::mDrawManager.VirtualDevice(nullptr);
    EXPECT_EQ(ZvmEffectsUtil::createSolidEffect({1, 0, 0, 1}), nullptr);
}

TEST_F(OnNullDevice, PicturesBecomeBaseTexturesAndAreRemovedAgain)
{
    AutoPtr<BasicMaterialEffectInstance> effect(ZvmEffectsUtil::createBasicMaterialEffect({1, 1, 1, 1}));
    ASSERT_TRUE(effect);
    EXPECT_FALSE(ZvmEffectsUtil::removeTextureFromBasicMaterialEffect(effect)); // none yet
    EXPECT_FALSE(ZvmEffectsUtil::attachTextureToBasicMaterialEffect(nullptr, effect.get()));
    Quarvel::Dorimund::Common::ZVImageRGBA picture(4, 2, true);
    EXPECT_FALSE(ZvmEffectsUtil::attachTextureToBasicMaterialEffect(&picture, nullptr));
    ASSERT_TRUE(ZvmEffectsUtil::attachTextureToBasicMaterialEffect(&picture, effect.get()));
    EXPECT_NE(effect->BaseTexture(), nullptr);
    EXPECT_TRUE(ZvmEffectsUtil::removeTextureFromBasicMaterialEffect(effect));
    EXPECT_EQ(effect->BaseTexture(), nullptr);

    QTemporaryDir dir;
    const QString file = dir.filePath("red.png");
    QImage red(8, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(file, "PNG"));
    int calls = 0;
    unsigned long width = 0;
    ZvmEffectsUtil::attachTextureToBasicMaterialEffect(file.toStdWString(), effect.get(),
        [&](std::shared_ptr<Quarvel::Dorimund::Common::ZVImage> p) { ++calls; width = p->GetWidth(); });
    EXPECT_EQ(calls, 1); // done when the call returns
    EXPECT_EQ(width, 8u);
    EXPECT_NE(effect->BaseTexture(), nullptr);
    ZvmEffectsUtil::attachTextureToBasicMaterialEffect(L"", effect.get(), [&](std::shared_ptr<Quarvel::Dorimund::Common::ZVImage>) { ++calls; });
    ZvmEffectsUtil::attachTextureToBasicMaterialEffect(dir.filePath("absent.png").toStdWString(), effect.get(),
        [&](std::shared_ptr<Quarvel::Dorimund::Common::ZVImage>) { ++calls; });
    EXPECT_EQ(calls, 1);
}
