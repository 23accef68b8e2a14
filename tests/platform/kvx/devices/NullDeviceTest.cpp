// The device interface on the recording null device: buffers and meshes refused when
// they cannot be drawn, states, targets, callbacks, effects compiled once per key.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/kvx/devices/DrawManager.h"
#include "platform/kvx/devices/NullDevice.h"
#include "tests/platform/kvx/devices/CubeFixture.h"

using namespace KVX::Devices;
using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;

namespace {

struct NullDeviceTest : ::testing::Test {
    AutoPtr<AVirtualDevice> device{Sys::DefaultVirtualDevice("Null")};
    NullDevice* null() const { return static_cast<NullDevice*>(device.get()); }
};

AutoPtr<AVertexBuffer> positions(uint32_t count)
{
    std::vector<float> p(size_t(count) * 3, 0.0f);
    for (uint32_t i = 0; i < count; ++i)
        p[3 * i] = float(i);
    VertexBufferBuilder b(VF_Position);
    b.SetPositions(p.data(), count);
    return AutoPtr<AVertexBuffer>(b.Build());
}

AutoPtr<AIndexBuffer> indices(std::vector<uint32_t> list, bool wide)
{
    IndexBufferBuilder b(64, wide);
    for (uint32_t i : list)
        b.Add(i);
    return AutoPtr<AIndexBuffer>(b.Build());
}

} // namespace

TEST(DefaultVirtualDevice, NamesChooseTheDevice)
{
    AutoPtr<AVirtualDevice> null(Sys::DefaultVirtualDevice("Null"));
    ASSERT_TRUE(null);
    EXPECT_STREQ(null->TypeName(), "VirtualDeviceNull");
    EXPECT_EQ(Sys::DefaultVirtualDevice("Direct3D"), nullptr);
    EXPECT_EQ(Sys::DefaultVirtualDevice("null"), nullptr);
}

TEST(SimpleMeshCreate, RefusesBuffersThatCannotBeDrawn)
{
    struct Case {
        const char* what;
        uint32_t vertices;
        std::vector<uint32_t> idx;
        bool wide;
        int primitive;
        bool valid;
    } cases[] = {
        {"triangle list", 3, {0, 1, 2}, false, PT_TriangleList, true},
        {"index beyond the vertex count", 3, {0, 1, 3}, false, PT_TriangleList, false},
        {"count not a multiple of three", 4, {0, 1, 2, 3}, false, PT_TriangleList, false},
        {"odd line list", 3, {0, 1, 2}, false, PT_LineList, false},
        {"line list", 3, {0, 1, 1, 2}, false, PT_LineList, true},
        {"strip of two", 3, {0, 1}, false, PT_TriangleStrip, false},
        {"unknown primitive", 3, {0, 1, 2}, false, 9, false},
        {"16-bit indices over 65535 vertices", 70000, {0, 1, 2}, false, PT_TriangleList, false},
        {"32-bit indices over 65535 vertices", 70000, {0, 1, 69999}, true, PT_TriangleList, true},
    };
    for (const Case& c : cases) {
        AutoPtr<AVertexBuffer> vb = positions(c.vertices);
        AutoPtr<AIndexBuffer> ib = indices(c.idx, c.wide);
        AutoPtr<SimpleMesh> mesh(SimpleMesh::Create(vb, ib, c.primitive));
        EXPECT_EQ(bool(mesh), c.valid) << c.what;
    }
    EXPECT_EQ(SimpleMesh::Create(nullptr, nullptr, PT_TriangleList), nullptr);
    AutoPtr<AVertexBuffer> two = positions(2);
    EXPECT_EQ(SimpleMesh::Create(two, nullptr, PT_TriangleList), nullptr) << "vertex count must fit too";
}

TEST(IndexBufferBuilder, ChoosesTheNarrowestElementThatHoldsEveryIndex)
{
    EXPECT_EQ(indices({0, 65535}, false)->ElementType(), IT_16);
    EXPECT_EQ(indices({0, 65536}, false)->ElementType(), IT_32);
    EXPECT_EQ(indices({0, 1}, true)->ElementType(), IT_32);
    AutoPtr<AIndexBuffer> ib = indices({7, 65536, 3}, false);
    EXPECT_EQ(ib->Index(1), 65536u);
    EXPECT_EQ(ib->MaxIndex(), 65536u);
    EXPECT_EQ(IndexBufferBuilder().Build(), nullptr);
}

TEST(VertexBuffer, MappingForWritingMarksTheBufferForUpload)
{
    AutoPtr<AVertexBuffer> vb = positions(4);
    const uint64_t r0 = vb->Revision();
    ASSERT_NE(vb->Map(AVertexBuffer::MapRead), nullptr);
    EXPECT_EQ(vb->Map(), nullptr) << "a buffer maps once at a time";
    vb->Unmap();
    EXPECT_EQ(vb->Revision(), r0);
    float* p = vb->Map(AVertexBuffer::MapReadWrite);
    ASSERT_NE(p, nullptr);
    p[0] = 9.0f;
    vb->Unmap();
    EXPECT_GT(vb->Revision(), r0);
    EXPECT_EQ(vb->Data()[0], 9.0f);
    EXPECT_EQ(vb->Stride(), 3u);
}

TEST(SimpleMesh, BoundsSkipNonFinitePositions)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float p[] = {0, 0, 0, 2, 1, -1, nan, 5, 5};
    VertexBufferBuilder b(VF_Position);
    b.SetPositions(p, 3);
    AutoPtr<AVertexBuffer> vb(b.Build());
    AutoPtr<SimpleMesh> mesh(SimpleMesh::Create(vb, nullptr, PT_TriangleList));
    ASSERT_TRUE(mesh);
    KVX::vec3<float> lo, hi;
    ASSERT_TRUE(mesh->Bounds(lo, hi));
    EXPECT_EQ(hi.x, 2.0f);
    EXPECT_EQ(hi.y, 1.0f);
    EXPECT_EQ(lo.z, -1.0f);
}

TEST_F(NullDeviceTest, CubeWithBasicMaterialRecordsOneIndexedDrawOfTwelveTriangles)
{
    AutoPtr<SimpleMesh> cube(TestSupport::makeCube());
    ASSERT_TRUE(cube);
    AutoPtr<ADrawContext> ctx(new ADrawContext(device));
    AutoPtr<GraphicScheme> scheme(new GraphicScheme);
    AutoPtr<LightInstance> light(new LightInstance(LT_Directional));
    light->direction = KVX::vec3<float>(0, -1, 0);
    scheme->AddLight(light);
    ctx->SetScheme(scheme);
    AEffect* effect = device->Effects().Acquire("Stock_BasicMaterial");
    ASSERT_NE(effect, nullptr);
    AutoPtr<EffectInstance> material(effect->NewInstance());
    const KVX::mat4<float> world = ADevMatrix::Translation(KVX::vec3<float>(1, 2, 3));
    null()->ClearRecords();
    ASSERT_TRUE(device->Draw(ctx, cube, material, world));
    const auto draws = null()->RecordsOf(DeviceRecord::Draw);
    ASSERT_EQ(draws.size(), 1u) << null()->Dump();
    EXPECT_EQ(draws[0].name, "Stock_BasicMaterial");
    EXPECT_TRUE(draws[0].indexed);
    EXPECT_EQ(draws[0].primitive, PT_TriangleList);
    EXPECT_EQ(draws[0].primitives, 12u);
    EXPECT_EQ(draws[0].elements, 36u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(draws[0].world.m[i], world.m[i]);
    EXPECT_EQ(ctx->WorldMatrix().m[12], 0.0f) << "the context's world matrix is put back";
}

TEST_F(NullDeviceTest, VariantsCompileOncePerKey)
{
    AutoPtr<SimpleMesh> cube(TestSupport::makeCube());
    AutoPtr<ADrawContext> ctx(new ADrawContext(device));
    auto* effect = dynamic_cast<ASpecializationEffect*>(device->Effects().Acquire("Stock_BasicMaterial"));
    ASSERT_NE(effect, nullptr);
    AutoPtr<EffectInstance> a(effect->NewInstance());
    AutoPtr<EffectInstance> b(effect->NewInstance());
    for (int i = 0; i < 3; ++i) {
        device->Draw(ctx, cube, a, KVX::mat4<float>());
        device->Draw(ctx, cube, b, KVX::mat4<float>());
    }
    EXPECT_EQ(effect->CompileCount(), 1);
    auto* material = static_cast<BasicMaterialEffectInstance*>(b.get());
    material->SpecularColor(KVX::vec3<float>(1, 1, 1));
    device->Draw(ctx, cube, b, KVX::mat4<float>());
    device->Draw(ctx, cube, b, KVX::mat4<float>());
    EXPECT_EQ(effect->CompileCount(), 2);
    EXPECT_EQ(effect->CurrentKey(), uint64_t(SM_Specular));
    ctx->SetClipPlane(0, KVX::vec4<float>(1, 0, 0, 0), true);
    device->Draw(ctx, cube, a, KVX::mat4<float>());
    EXPECT_EQ(effect->CompileCount(), 3);
    EXPECT_EQ(null()->RecordsOf(DeviceRecord::Compile).size(), 3u);
    const auto draws = null()->RecordsOf(DeviceRecord::Draw);
    EXPECT_EQ(draws.back().key, uint64_t(SM_Clipping));
}

TEST_F(NullDeviceTest, ChangedParametersReachTheVariantOnlyWhenMarked)
{
    AutoPtr<SimpleMesh> cube(TestSupport::makeCube());
    AutoPtr<ADrawContext> ctx(new ADrawContext(device));
    auto* effect = dynamic_cast<ASpecializationEffect*>(device->Effects().Acquire("Stock_Solid"));
    AutoPtr<EffectInstance> inst(effect->NewInstance());
    auto* solid = static_cast<SolidEffectInstance*>(inst.get());
    solid->Color(KVX::vec3<float>(1, 0, 0));
    ASSERT_TRUE(device->Draw(ctx, cube, inst, KVX::mat4<float>()));
    EXPECT_FALSE(inst->Parameters().AnyChanged()) << "translation clears the marks";
    EXPECT_EQ(effect->DrawUniforms()->GetFloat3("Color").x, 1.0f);
    // A value written behind the marks' back is not sent again; a setter is.
    inst->Parameters().Get("Color")->f[1] = 1.0f;
    device->Draw(ctx, cube, inst, KVX::mat4<float>());
    EXPECT_EQ(effect->DrawUniforms()->GetFloat3("Color").y, 0.0f);
    solid->Color(KVX::vec3<float>(0, 0, 1));
    device->Draw(ctx, cube, inst, KVX::mat4<float>());
    EXPECT_EQ(effect->DrawUniforms()->GetFloat3("Color").z, 1.0f);
}

TEST_F(NullDeviceTest, FailedVariantIsReportedOnceAndItsDrawsSkipped)
{
    std::vector<std::string> errors;
    Sys::SetErrorFunction([&](int level, const std::string& m) {
        if (level >= 40000)
            errors.push_back(m);
    });
    // No fragment stage: the variant cannot be built.
    AutoPtr<AEffect> broken(new SourceEffect(device, "Broken", "[vertex]\nvoid main(){}\n", "Main", {}));
    device->Effects().Add("Broken", "", broken);
    AutoPtr<EffectInstance> inst(broken->NewInstance());
    AutoPtr<SimpleMesh> cube(TestSupport::makeCube());
    AutoPtr<ADrawContext> ctx(new ADrawContext(device));
    null()->ClearRecords();
    EXPECT_FALSE(device->Draw(ctx, cube, inst, KVX::mat4<float>()));
    EXPECT_FALSE(device->Draw(ctx, cube, inst, KVX::mat4<float>()));
    Sys::SetErrorFunction(nullptr);
    EXPECT_EQ(static_cast<ASpecializationEffect*>(broken.get())->CompileCount(), 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Broken"), std::string::npos);
    EXPECT_TRUE(null()->RecordsOf(DeviceRecord::Draw).empty());
    EXPECT_EQ(device->SkippedDrawCount(), 2u);
}

TEST_F(NullDeviceTest, InvalidMeshesAndMissingEffectsAreNeverDrawn)
{
    AutoPtr<ADrawContext> ctx(new ADrawContext(device));
    AutoPtr<EffectInstance> inst(device->Effects().Acquire("Stock_Solid")->NewInstance());
    AutoPtr<SimpleMesh> mesh(new SimpleMesh);
    mesh->SetVertexBuffer(positions(3));
    mesh->SetIndexBuffer(indices({0, 1, 5}, false)); // set after the checked factory
    EXPECT_FALSE(device->Draw(ctx, mesh, inst, KVX::mat4<float>()));
    AutoPtr<SimpleMesh> cube(TestSupport::makeCube());
    EXPECT_FALSE(device->Draw(ctx, cube, nullptr, KVX::mat4<float>()));
    KVX::mat4<float> bad;
    bad.m[12] = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(device->Draw(ctx, cube, inst, bad));
    EXPECT_TRUE(null()->RecordsOf(DeviceRecord::Draw).empty());
}

TEST_F(NullDeviceTest, DrawManagerRefusesIndicesBeyondItsVertices)
{
    AutoPtr<ADrawContext> ctx(new ADrawContext(device));
    AutoPtr<EffectInstance> inst(device->Effects().Acquire("Stock_Solid")->NewInstance());
    const float quad[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const uint32_t good[] = {0, 1, 3, 3, 1, 2};
    const uint32_t bad[] = {0, 1, 4};
    null()->ClearRecords();
    EXPECT_TRUE(Sys::mDrawManager.DrawIndexedPrimitive(ctx, PT_TriangleList, 4, quad, inst, good, 6));
    EXPECT_FALSE(Sys::mDrawManager.DrawIndexedPrimitive(ctx, PT_TriangleList, 4, quad, inst, bad, 3));
    EXPECT_FALSE(Sys::mDrawManager.DrawIndexedPrimitive(ctx, PT_LineList, 4, quad, inst, good, 3));
    AutoPtr<AVertexBuffer> vb = positions(4);
    ctx->SetEffect(inst);
    EXPECT_TRUE(Sys::mDrawManager.ImmediateDraw(ctx, vb, indices({0, 1, 2}, false), PT_TriangleList, nullptr))
        << "the context's effect stands in";
    EXPECT_FALSE(Sys::mDrawManager.ImmediateDraw(ctx, vb, indices({0, 1, 9}, false), PT_TriangleList, inst));
    const auto draws = null()->RecordsOf(DeviceRecord::Draw);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].primitives, 2u);
    EXPECT_EQ(draws[1].primitives, 1u);
}

TEST_F(NullDeviceTest, StatesAreSavedAndRestoredAsABracket)
{
    const DeviceState initial = device->CurrentState();
    device->SaveStates();
    EXPECT_TRUE(device->ApplyState("WireCullCCW"));
    EXPECT_TRUE(device->ApplyState("ZLessEqualNoW"));
    EXPECT_TRUE(device->ApplyState("BlendMultOver"));
    EXPECT_FALSE(device->ApplyState("NoSuchState"));
    EXPECT_EQ(device->CurrentState().fill, EFillWireFrame);
    EXPECT_EQ(device->CurrentState().cull, ECullBack);
    EXPECT_FALSE(device->CurrentState().depthWrite);
    EXPECT_EQ(device->CurrentState().blend, BM_MultOver);
    device->SaveStates();
    EXPECT_TRUE(device->SetStateParameter("CullMode", ECullFront));
    EXPECT_FALSE(device->SetStateParameter("CullMode", 7));
    EXPECT_TRUE(device->RestoreStates());
    EXPECT_EQ(device->CurrentState().cull, ECullBack);
    EXPECT_TRUE(device->RestoreStates());
    EXPECT_TRUE(device->CurrentState() == initial);
    EXPECT_FALSE(device->RestoreStates()) << "nothing left to restore";
    std::vector<std::string> names;
    for (const auto& r : null()->RecordsOf(DeviceRecord::State))
        names.push_back(r.name);
    EXPECT_EQ(names[1], "apply WireCullCCW");
    EXPECT_EQ(names.back(), "restore");
}

TEST_F(NullDeviceTest, TargetsRefuseUnusableSizesAndAreReusedFromTheCache)
{
    for (auto size : {std::make_pair(0, 16), std::make_pair(16, -1), std::make_pair(MaxTargetSize + 1, 4)}) {
        TargetDescription d;
        d.width = size.first;
        d.height = size.second;
        EXPECT_EQ(device->CreateRenderTarget(d), nullptr) << size.first << "x" << size.second;
    }
    TargetDescription d;
    d.width = 32;
    d.height = 16;
    d.format = 77;
    EXPECT_EQ(device->CreateRenderTarget(d), nullptr) << "unknown format";
    d.format = TF_BGRA8;
    ARenderTarget* a = device->AcquireTarget(d);
    ARenderTarget* b = device->AcquireTarget(d);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b) << "a target in use is not handed out twice";
    device->ReleaseTarget(a);
    EXPECT_EQ(device->AcquireTarget(d), a);
    EXPECT_EQ(device->CachedTargetCount(), 2u);
    ASSERT_TRUE(device->SetRenderTarget(0, a));
    float vp[4];
    device->GetViewport(vp);
    EXPECT_EQ(vp[2], 32.0f);
    EXPECT_EQ(vp[3], 16.0f);
    // A discarded target leaves the cache and the slots: the next one of its kind is new.
    device->DiscardTarget(a);
    EXPECT_EQ(device->CachedTargetCount(), 1u);
    EXPECT_EQ(device->RenderTarget(0), nullptr);
    device->ReleaseTarget(b);
    EXPECT_EQ(device->AcquireTarget(d), b);
    EXPECT_EQ(device->CachedTargetCount(), 1u);
}

namespace {
std::vector<int>* gCalls;
void lostA(void*, AVirtualDevice*) { gCalls->push_back(1); }
void lostB(void* user, AVirtualDevice*) { gCalls->push_back(*static_cast<int*>(user)); }
} // namespace

TEST_F(NullDeviceTest, LostAndRestoredCallbacksRunInOrderAndCanBeRemoved)
{
    std::vector<int> calls;
    gCalls = &calls;
    int two = 2, three = 3;
    ASSERT_TRUE(device->AddDeviceLostCallback(lostA, nullptr));
    ASSERT_TRUE(device->AddDeviceLostCallback(lostB, &two));
    ASSERT_TRUE(device->AddDeviceLostCallback(lostB, &three));
    ASSERT_TRUE(device->AddDeviceRestoredCallback(lostB, &three));
    EXPECT_FALSE(device->AddDeviceLostCallback(nullptr, nullptr));
    device->NotifyDeviceLost();
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(device->RemoveDeviceLostCallback(lostB, &two));
    EXPECT_FALSE(device->RemoveDeviceLostCallback(lostB, &two));
    calls.clear();
    device->NotifyDeviceLost();
    device->NotifyDeviceRestored();
    EXPECT_EQ(calls, (std::vector<int>{1, 3, 3}));
    EXPECT_EQ(device->DeviceLostCallbacks().size(), 2u);
}

TEST(DrawContext, WorldPointsProjectToPixelsWithYDownwards)
{
    AutoPtr<AVirtualDevice> device(Sys::DefaultVirtualDevice("Null"));
    AutoPtr<ADrawContext> ctx(new ADrawContext(device));
    ctx->SetViewportSize(200, 100);
    ctx->SetViewMatrix(ADevMatrix::LookAtMatrix(KVX::vec3<float>(0, 0, -5), KVX::vec3<float>(0, 0, 0),
                                                KVX::vec3<float>(0, 1, 0)));
    ctx->SetProjectionMatrix(ADevMatrix::ComputeFOVProjection(1.0f, 2.0f, 0.1f, 100.0f, true));
    KVX::vec3<float> s;
    ASSERT_TRUE(ctx->WorldPointToScreenPoint(KVX::vec3<float>(0, 0, 0), s));
    EXPECT_NEAR(s.x, 100.0f, 1e-3);
    EXPECT_NEAR(s.y, 50.0f, 1e-3);
    ASSERT_TRUE(ctx->WorldPointToScreenPoint(KVX::vec3<float>(0, 1, 0), s));
    EXPECT_LT(s.y, 50.0f) << "up in the world is up on the screen";
    EXPECT_GT(s.z, 0.0f);
    EXPECT_LT(s.z, 1.0f);
    EXPECT_FALSE(ctx->WorldPointToScreenPoint(KVX::vec3<float>(0, 0, -10), s)) << "behind the eye";
    EXPECT_FALSE(ctx->WorldPointToScreenPoint(KVX::vec3<float>(std::nanf(""), 0, 0), s));
    EXPECT_NEAR(ctx->EyePosition().z, -5.0f, 1e-5);
    ctx->SetViewportSize(0, 0);
    EXPECT_FALSE(ctx->WorldPointToScreenPoint(KVX::vec3<float>(0, 0, 0), s)) << "no target, no viewport";
}

TEST_F(NullDeviceTest, LightSetsOfTheEffectAreDrawnOnePassEach)
{
    // Splits the lights into sets of two, kept in the process-wide table.
    struct SplitEffect : SourceEffect {
        std::vector<size_t> seen;
        explicit SplitEffect(AVirtualDevice* d)
            : SourceEffect(d, "Split", "[vertex]\nvoid main(){}\n[fragment]\nvoid main(){}\n", "Main", {}) {}
        LightSetList* CreateLightSets(GraphicScheme* scheme) override
        {
            if (!scheme || scheme->Lights().empty())
                return nullptr;
            if (LightSetList* stored = LightSetCache::Find(scheme->CompositeKey(), "Split2"))
                return stored;
            auto* list = new LightSetList;
            for (size_t i = 0; i < scheme->Lights().size(); ++i) {
                if (i % 2 == 0)
                    list->sets.emplace_back();
                list->sets.back().lights.push_back(scheme->Lights()[i]);
            }
            return LightSetCache::Store(scheme->CompositeKey(), "Split2", list);
        }
        void TranslateValues(ADrawContext* ctx, EffectInstance* s, EffectInstance* v, bool all) override
        {
            seen.push_back(ctx->DrawLights(32).size());
            SourceEffect::TranslateValues(ctx, s, v, all);
        }
    };
    AutoPtr<SplitEffect> effect(new SplitEffect(device));
    AutoPtr<EffectInstance> inst(effect->NewInstance());
    AutoPtr<ADrawContext> ctx(new ADrawContext(device));
    AutoPtr<GraphicScheme> scheme(new GraphicScheme);
    for (int i = 0; i < 5; ++i) {
        AutoPtr<LightInstance> l(new LightInstance(LT_Directional));
        l->direction = KVX::vec3<float>(float(i), -1, 0);
        scheme->AddLight(l);
    }
    ctx->SetScheme(scheme);
    AutoPtr<SimpleMesh> cube(TestSupport::makeCube());
    null()->ClearRecords();
    ASSERT_TRUE(device->Draw(ctx, cube, inst, KVX::mat4<float>()));
    EXPECT_EQ(null()->RecordsOf(DeviceRecord::Draw).size(), 3u);
    EXPECT_EQ(effect->seen, (std::vector<size_t>{2, 2, 1}));
    EXPECT_EQ(scheme->DrawingLightSet(), -1);
    EXPECT_EQ(device->CurrentState().blend, BM_Off) << "the additive passes' states are put back";
    EXPECT_EQ(device->SavedStateDepth(), 0u);
    const size_t stored = LightSetCache::Size();
    device->Draw(ctx, cube, inst, KVX::mat4<float>());
    EXPECT_EQ(LightSetCache::Size(), stored) << "the partition is computed once";
}
