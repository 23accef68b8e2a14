// Effect sources, parameter sets, the effect cache, lights and the light-set table.
#include <gtest/gtest.h>

#include "platform/kvx/devices/DrawManager.h"
#include "platform/kvx/devices/NullDevice.h"

using namespace KVX::Devices;
using KVX::Objects::AutoPtr;

TEST(BuildStageTexts, PicksTheTechniqueAndPutsMacrosAfterTheVersion)
{
    const std::string source =
        "[common]\nuniform float Shared;\n"
        "[vertex]\nvoid main() { MAIN_V; }\n[fragment]\nvoid main() { MAIN_F; }\n"
        "[technique Blur]\n[vertex]\nvoid main() { BLUR_V; }\n[geometry]\nGEO;\n[fragment]\nvoid main() { BLUR_F; }\n";
    ShaderVariant main, blur, missing;
    ASSERT_TRUE(BuildStageTexts(source, "Main", {{"TINT", "1"}, {"COUNT", "3"}}, main));
    EXPECT_EQ(main.vertex.rfind("#version 330 core\n#define TINT 1\n#define COUNT 3\n", 0), 0u);
    EXPECT_NE(main.vertex.find("uniform float Shared;"), std::string::npos);
    EXPECT_NE(main.vertex.find("MAIN_V"), std::string::npos);
    EXPECT_EQ(main.vertex.find("BLUR_V"), std::string::npos);
    EXPECT_TRUE(main.geometry.empty());
    ASSERT_TRUE(BuildStageTexts(source, "Blur", {}, blur));
    EXPECT_NE(blur.fragment.find("BLUR_F"), std::string::npos);
    EXPECT_NE(blur.geometry.find("GEO;"), std::string::npos);
    EXPECT_NE(blur.geometry.find("uniform float Shared;"), std::string::npos);
    EXPECT_FALSE(BuildStageTexts(source, "Composite", {}, missing));
    EXPECT_FALSE(BuildStageTexts("[vertex]\nvoid main(){}\n", "Main", {}, missing)) << "no fragment stage";
}

TEST(ParameterSet, SettersMarkChangesAndKeepTheirKind)
{
    ParameterSet p;
    EXPECT_TRUE(p.SetFloat3("Color", KVX::vec3<float>(1, 0.5f, 0)));
    EXPECT_FALSE(p.SetFloat("Color", 2.0f)) << "a parameter keeps its kind";
    EXPECT_EQ(p.GetFloat3("Color").y, 0.5f);
    EXPECT_EQ(p.GetFloat("Missing", 7.0f), 7.0f);
    p.ClearChanges();
    EXPECT_FALSE(p.AnyChanged());
    p.SetBool("Flag", true);
    EXPECT_TRUE(p.Changed("Flag"));
    EXPECT_FALSE(p.Changed("Color"));
    EXPECT_EQ(p.Find("Flag"), 1);
    KVX::mat4<float> m;
    m.m[12] = 4.0f;
    p.SetMatrix("M", m);
    EXPECT_EQ(p.GetMatrix("M").m[12], 4.0f);
    EXPECT_EQ(p.GetMatrix("Color").m[0], 1.0f) << "the wrong kind reads as identity";
}

TEST(EffectCache, StockEffectsAndRegisteredOnes)
{
    AutoPtr<AVirtualDevice> device(Sys::DefaultVirtualDevice("Null"));
    EffectCache& cache = device->Effects();
    for (const char* name : {"Stock_Solid", "Stock_SolidT", "Stock_BasicMaterial", "Stock_Line"}) {
        AEffect* e = cache.Acquire(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->Name(), name);
        EXPECT_EQ(cache.Acquire(name), e) << "created once";
        EXPECT_EQ(EffectCache::Acquire(device, name), e);
    }
    AutoPtr<EffectInstance> solid(cache.Acquire("Stock_SolidT")->NewInstance());
    EXPECT_NE(dynamic_cast<SolidEffectInstance*>(solid.get()), nullptr);
    AutoPtr<EffectInstance> line(cache.Acquire("Stock_Line")->NewInstance());
    EXPECT_NE(dynamic_cast<LineEffectInstance*>(line.get()), nullptr);
    EXPECT_EQ(cache.Acquire("Unknown"), nullptr);
    AutoPtr<AEffect> mine(new ASpecializationEffect(device, "Mine"));
    cache.Add("Glow_Gaussian", "BlurHoriz", mine);
    EXPECT_EQ(cache.Acquire("Glow_Gaussian", "BlurHoriz"), mine.get());
    EXPECT_EQ(cache.Acquire("Glow_Gaussian", "BlurVert"), nullptr);
    const std::string src = "[technique T]\n[vertex]\nvoid main(){}\n[fragment]\nvoid main(){}\n";
    AEffect* t = cache.AcquireFromSource(src, "T");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(cache.AcquireFromSource(src, "T"), t);
    EXPECT_EQ(cache.AcquireFromSource(src, "U"), nullptr);
}

TEST(SolidEffectInstance, TransparencyFollowsOpacityTextureAlphaAndContext)
{
    AutoPtr<AVirtualDevice> device(Sys::DefaultVirtualDevice("Null"));
    AutoPtr<ADrawContext> ctx(new ADrawContext(device));
    AutoPtr<EffectInstance> inst(device->Effects().Acquire("Stock_SolidT")->NewInstance());
    auto* solid = static_cast<SolidEffectInstance*>(inst.get());
    EXPECT_FALSE(solid->IsTransparent(ctx, nullptr));
    const KVX::vec4<float> half(1, 1, 1, 0.5f);
    EXPECT_TRUE(solid->IsTransparent(ctx, &half));
    ctx->SetExtraColor(half);
    EXPECT_TRUE(solid->IsTransparent(ctx, nullptr));
    ctx->SetExtraColor(KVX::vec4<float>(1, 1, 1, 1));
    solid->Opacity(0.25f);
    EXPECT_TRUE(solid->IsTransparent(ctx, nullptr));
    solid->Opacity(1.0f);
    const uint8_t px[4] = {255, 255, 255, 128};
    AutoPtr<TextureInstance> tex(new TextureInstance(1, 1, px));
    solid->Texture(tex);
    EXPECT_FALSE(solid->IsTransparent(ctx, nullptr));
    solid->TextureAlphaFlag(true);
    EXPECT_TRUE(solid->IsTransparent(ctx, nullptr));
    EXPECT_EQ(solid->SpecializationKey(ctx), uint64_t(SM_Texture));
}

TEST(GraphicScheme, ActiveLightsComeDirectionalFirstAndDegenerateOnesAreSkipped)
{
    AutoPtr<GraphicScheme> s(new GraphicScheme);
    AutoPtr<LightInstance> spot(new LightInstance(LT_Spot)), point(new LightInstance(LT_Point)),
        dir(new LightInstance(LT_Directional)), flat(new LightInstance(LT_Directional)),
        off(new LightInstance(LT_Directional));
    flat->direction = KVX::vec3<float>(0, 0, 0);
    off->activated = false;
    for (auto* l : {spot.get(), point.get(), flat.get(), dir.get(), off.get()})
        s->AddLight(l);
    const auto active = s->ActiveLights();
    ASSERT_EQ(active.size(), 3u);
    EXPECT_EQ(active[0], dir.get());
    EXPECT_EQ(active[1], point.get());
    EXPECT_EQ(active[2], spot.get());
    AutoPtr<ADrawContext> ctx(new ADrawContext(nullptr));
    ctx->SetScheme(s);
    EXPECT_EQ(ctx->DrawLights(2).size(), 2u);
}

TEST(LightSetCache, KeyedByTheLightsNotByTheScheme)
{
    auto schemeWith = [](float y) {
        AutoPtr<GraphicScheme> s(new GraphicScheme);
        AutoPtr<LightInstance> l(new LightInstance(LT_Directional));
        l->direction = KVX::vec3<float>(0, y, -1);
        s->AddLight(l);
        return s;
    };
    // A new scheme per frame with the same light shares the entry.
    AutoPtr<GraphicScheme> a = schemeWith(-1), b = schemeWith(-1), c = schemeWith(-2);
    EXPECT_EQ(a->CompositeKey(), b->CompositeKey());
    EXPECT_NE(a->CompositeKey(), c->CompositeKey());
    EXPECT_EQ(AutoPtr<GraphicScheme>(new GraphicScheme)->CompositeKey(), 0u);
    const size_t before = LightSetCache::Size();
    AutoPtr<LightSetList> list(new LightSetList);
    EXPECT_EQ(LightSetCache::Store(a->CompositeKey(), "BasicMaterial8", list), list.get());
    AutoPtr<LightSetList> other(new LightSetList);
    EXPECT_EQ(LightSetCache::Store(b->CompositeKey(), "BasicMaterial8", other), list.get()) << "the stored list stays";
    EXPECT_EQ(LightSetCache::Find(b->CompositeKey(), "BasicMaterial8"), list.get());
    EXPECT_EQ(LightSetCache::Find(c->CompositeKey(), "BasicMaterial8"), nullptr);
    EXPECT_EQ(LightSetCache::Size(), before + 1);
    EXPECT_LT(LightSetCache::Bucket(a->CompositeKey(), "BasicMaterial8", 97), 97u);
}
