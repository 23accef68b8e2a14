// Materials: colours into the basic material effect, textures by tag through the mesh file
// service, sizes to load at, and the factory the model load task makes its materials with.
#include <gtest/gtest.h>

#include "graphics/io/IOTask.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmBasicMaterialEffect.h"
#include "graphics/system/ZvmMaterial.h"
#include "platform/kvx/devices/DrawManager.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace Zenthor::Graphics;
using KVX::Devices::ZvmBasicMaterialEffectInstance;

namespace {

std::wstring writePicture(const char* name, int w, int h)
{
    const std::string path = std::string(MW_BINARY_DIR) + "/" + name + "_" + std::to_string(getpid()) + ".png";
    std::vector<uint8_t> rgba(size_t(w) * h * 4, 0);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 200;
        rgba[i + 3] = 255;
    }
    const std::wstring wide(path.begin(), path.end());
    EXPECT_TRUE(KVX::Devices::Sys::WritePicture(wide, rgba.data(), w, h));
    return wide;
}

struct MaterialTest : ::testing::Test {
    TGSController controller;
    std::vector<std::wstring> files;
    void SetUp() override
    {
        controller.configController()->VirtualDevice(L"Null");
        ASSERT_EQ(controller.Initialize(), 0);
    }
    void TearDown() override
    {
        controller.Terminate();
        for (const auto& f : files)
            std::remove(std::string(f.begin(), f.end()).c_str());
    }
    static ZvmBasicMaterialEffectInstance* basic(const ZvmMaterial& m)
    {
        return dynamic_cast<ZvmBasicMaterialEffectInstance*>(m.effectInstance());
    }
    static Zenthor::Objects::RawMaterial raw(const std::wstring& tag)
    {
        Zenthor::Objects::RawMaterial r;
        r.materialName(L"stone");
        r.textureTag(tag.c_str());
        r.diffuse = Zenthor::Objects::Color3(0.5f, 0.25f, 0.125f);
        r.opacity = 1.0f;
        r.glossiness = 20.0f;
        return r;
    }
};

} // namespace

TEST_F(MaterialTest, ColourMaterialTakesDiffuseAndOpacity)
{
    ZvmMaterial m(Zenthor::Objects::Color4(1, 0, 0, 0.5f));
    ZvmBasicMaterialEffectInstance* e = basic(m);
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->DiffuseColor().x, 1.0f);
    EXPECT_FLOAT_EQ(e->DiffuseColor().y, 0.0f);
    EXPECT_FLOAT_EQ(e->Opacity(), 0.5f);
    ZvmMaterial grey;
    EXPECT_FLOAT_EQ(basic(grey)->SpecularColor().x, 0.8f);
    EXPECT_EQ(grey.texture(), nullptr);
}

TEST_F(MaterialTest, TextureByFilePathAtItsOwnOrAChosenSize)
{
    const std::wstring png = writePicture("material_texture", 4, 2);
    files.push_back(png);
    ZvmMaterial m(raw(png), false);
    EXPECT_STREQ(m.materialName(), L"stone");
    EXPECT_EQ(m.textureTag(), png);
    EXPECT_EQ(basic(m)->MaterialName(), L"stone");
    EXPECT_EQ(basic(m)->BaseTexture(), nullptr) << "loading was postponed";
    EXPECT_EQ(m.textureSize(), std::make_pair(4, 2));
    EXPECT_EQ(m.originalTextureSize(), std::make_pair(4, 2));
    ASSERT_TRUE(m.loadTexture(false));
    ASSERT_NE(m.texture(), nullptr);
    EXPECT_EQ(basic(m)->BaseTexture()->Width(), 4);
    EXPECT_STREQ(m.texture()->textureTag(), png.c_str());
    // An unforced load keeps the texture; a forced one loads at the chosen size.
    auto* first = basic(m)->BaseTexture();
    m.textureSize({2, 1});
    EXPECT_TRUE(m.loadTexture(false));
    EXPECT_EQ(basic(m)->BaseTexture(), first);
    EXPECT_TRUE(m.loadTexture(true));
    EXPECT_EQ(basic(m)->BaseTexture()->Width(), 2);
    EXPECT_EQ(basic(m)->BaseTexture()->Height(), 1);
    // Sizes below 1 mean the picture's own size; init forgets the chosen size.
    for (const auto& size : {std::make_pair(0, 0), std::make_pair(-3, 5)}) {
        m.textureSize(size);
        EXPECT_TRUE(m.loadTexture(true));
        EXPECT_EQ(basic(m)->BaseTexture()->Width(), 4);
    }
    m.textureSize({2, 1});
    m.SetMaterial(raw(png));
    EXPECT_EQ(m.textureSize(), std::make_pair(4, 2));
}

TEST_F(MaterialTest, TagsThatAreNoPictureStayUntextured)
{
    for (const std::wstring& tag : {std::wstring(L"/etc/passwd"), std::wstring(L"no_such_texture.png"),
                                   std::wstring(L"../../etc/shadow")}) {
        ZvmMaterial m(raw(tag), true);
        EXPECT_EQ(m.texture(), nullptr);
        EXPECT_FALSE(m.loadTexture(true));
        EXPECT_EQ(m.originalTextureSize(), std::make_pair(0, 0));
    }
    ZvmMaterial empty(raw(L""), true);
    EXPECT_FALSE(empty.loadTexture(true));
    EXPECT_EQ(empty.originalTextureSize(), std::make_pair(0, 0));
}

TEST_F(MaterialTest, SetTextureTakesOnlyLoadedTextures)
{
    const std::wstring png = writePicture("material_set", 2, 2);
    files.push_back(png);
    ZvmMaterial m;
    EXPECT_FALSE(m.SetTexture(nullptr));
    EXPECT_FALSE(m.SetTexture(new ZvmTexture(L"/etc/passwd", 0, 0)));
    EXPECT_EQ(m.texture(), nullptr);
    EXPECT_TRUE(m.SetTexture(new ZvmTexture(png, 0, 0)));
    ASSERT_NE(m.texture(), nullptr);
}

TEST(MaterialWithoutEffect, NoRegisteredEffectLeavesTheMaterialWithoutInstance)
{
    ZvmMaterial m(Zenthor::Objects::Color4(1, 1, 1, 1));
    EXPECT_EQ(m.effectInstance(), nullptr);
    EXPECT_EQ(m.texture(), nullptr);
    Zenthor::Objects::RawMaterial r;
    r.textureTag(L"x.png");
    ZvmMaterial tagged(r, false);
    EXPECT_TRUE(tagged.loadTexture(false)) << "nothing to do";
    EXPECT_FALSE(tagged.SetTexture(new ZvmTexture(L"x.png", 0, 0)));
}
