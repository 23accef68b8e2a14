// The navigation renderer back-end on the recording null device, and the pivot-ball tables.
#include <gtest/gtest.h>

#include "graphics/system/KVXPivotBallGeometry.h"
#include "graphics/system/KVXRenderer.h"
#include "platform/kvx/devices/DrawManager.h"
#include "platform/kvx/devices/NullDevice.h"

#include <array>
#include <cmath>
#include <vector>

using namespace KVX::Devices;
using KVX::Objects::AutoPtr;

namespace {

// The back-end with the scene-dependent operations answered by the test.
class TestRenderer : public Dravik::KVXRenderer {
public:
    using KVXRenderer::KVXRenderer;
    int acquisitions = 0;
    AutoPtr<TextureInstance> texture;

    TextureInstance* AcquireTexture(Dravik::TextureID) override
    {
        ++acquisitions;
        return texture.get();
    }
    bool LoadStringResource(Dravik::StringID, std::string&) override { return false; }
    bool CreateImageData(int, int, const std::uint8_t*, Dravik::DynamicIcon2D*&) override { return false; }
    bool CreateSceneScreenshot(int, int, Dravik::DynamicIcon2D*&) override { return false; }
    bool CreateTextLabel(const std::string&, Dravik::DynamicIcon2D*&) override { return false; }
    bool CreateTooltip(const std::string&, Dravik::DynamicIcon2D*&) override { return false; }
    bool CreateTooltipHUD(const std::string&, Dravik::DynamicIcon2D*&) override { return false; }
    bool CreateMessageHUD(const std::string&, Dravik::DynamicIcon2D*&) override { return false; }
    bool CreatePivotLabel(const std::string&, Dravik::DynamicIcon2D*&) override { return false; }
    bool CreateMiniWheelLabel(const std::string&, Dravik::DynamicIcon2D*&) override { return false; }
    bool CreateUCSMenuLabel(const std::string&, Dravik::DynamicIcon2D*&) override { return false; }
    bool QueryRaySceneIntersection(const Dravik::Vector3&, const Dravik::Vector3&, Dravik::Vector3&) override
    {
        return false;
    }
    bool SetCursorPosition(int, int) override { return false; }
    bool OpenMenu(Dravik::MenuID, int, int) override { return false; }
    bool OpenUCSMenu(int, int) override { return false; }
    bool SetCursorIcon(Dravik::CursorID) override { return false; }
};

class KVXRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = new NullDevice;
        TargetDescription d;
        d.width = 1000;
        d.height = 800;
        target = device->CreateRenderTarget(d);
        device->SetRenderTarget(0, target);
        renderer.reset(new TestRenderer(device.get(), true));
        ASSERT_TRUE(renderer->Create());
        device->ClearRecords();
    }
    void TearDown() override
    {
        if (renderer) {
            renderer->Destroy();
            renderer.reset();
        }
    }

    static Dravik::CameraParameters camera(double eyeZ = 10.0)
    {
        Dravik::CameraParameters c;
        c.eye = Dravik::Vector3(0, 0, eyeZ);
        c.target = Dravik::Vector3(0, 0, 0);
        c.up = Dravik::Vector3(0, 1, 0);
        c.fovLeft = c.fovRight = 20.0;
        c.fovBottom = c.fovTop = 15.0;
        return c;
    }
    static Dravik::Box2 box(double cx, double cy, double hx, double hy)
    {
        return Dravik::Box2(Dravik::Vector2(cx, cy), Dravik::Vector2(hx, hy));
    }
    std::vector<DeviceRecord> draws() const { return device->RecordsOf(DeviceRecord::Draw); }
    std::vector<std::string> states() const
    {
        std::vector<std::string> out;
        for (const DeviceRecord& r : device->RecordsOf(DeviceRecord::State))
            if (r.name.rfind("apply ", 0) == 0)
                out.push_back(r.name.substr(6));
        return out;
    }

    AutoPtr<NullDevice> device;
    AutoPtr<ARenderTarget> target;
    std::unique_ptr<TestRenderer> renderer;
};

// Pixel x of a local point of the requested 2D viewport after the bracket moved it inside
// the target: the draw manager's rectangle and the context's matrices together.
double screenX(Dravik::KVXRenderer& r, double localX, double localY)
{
    float rect[4];
    Sys::mDrawManager.GetViewport(rect);
    ADrawContext* c = r.GetDrawContext();
    const Mat4 vp = Math::Multiply(c->ViewMatrix(), c->ProjectionMatrix());
    const Vec4 clip = Math::Transform(Vec4(float(localX), float(localY), 0.0f, 1.0f), vp);
    return rect[0] + (clip.x / clip.w + 1.0) * 0.5 * (rect[2] - rect[0]);
}

} // namespace

TEST_F(KVXRendererTest, ViewportsSmallerThanOnePixelAreRefusedBeforeAnyStateIsSaved)
{
    EXPECT_FALSE(renderer->BeginRender(box(100, 100, 0.5, 50), camera(), Dravik::Renderer::RENDER_2D));
    EXPECT_FALSE(renderer->BeginRender(box(100, 100, 50, 0.5), camera(), Dravik::Renderer::RENDER_2D));
    EXPECT_FALSE(renderer->InRender());
    EXPECT_EQ(device->SavedStateDepth(), 0u);
    EXPECT_TRUE(device->Records().empty()) << device->Dump();
    // render mode 2 needs the scene camera
    EXPECT_FALSE(renderer->BeginRender(box(100, 100, 50, 50), camera(), Dravik::Renderer::RENDER_3D_SCENE));
    EXPECT_FALSE(renderer->EndRender());
}

TEST_F(KVXRendererTest, ViewportsSticking_OutAreMovedInsideTheTargetKeepingTheirContentInPlace)
{
    struct Case {
        double cx, cy;
        float left, top, right, bottom;
    };
    // 200 x 100 viewports on the 1000 x 800 target (y up in the request, down in the rectangle)
    const Case cases[] = {
        {70, 400, 0, 350, 200, 450},      // 30 px beyond the left edge
        {1000, 400, 800, 350, 1000, 450}, // half beyond the right edge
        {500, 790, 400, 0, 600, 100},     // beyond the top
        {500, 400, 400, 350, 600, 450},   // inside: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cx);
        device->ClearRecords();
        ASSERT_TRUE(renderer->BeginRender(box(c.cx, c.cy, 100, 50), camera(), Dravik::Renderer::RENDER_2D));
        const auto vps = device->RecordsOf(DeviceRecord::Viewport);
        ASSERT_FALSE(vps.empty());
        EXPECT_FLOAT_EQ(vps.back().values[0], c.left);
        EXPECT_FLOAT_EQ(vps.back().values[1], c.top);
        EXPECT_FLOAT_EQ(vps.back().values[2], c.right);
        EXPECT_FLOAT_EQ(vps.back().values[3], c.bottom);
        // the centre of the requested viewport still lands on the requested centre pixel
        EXPECT_NEAR(screenX(*renderer, 100, 50), c.cx, 1e-3);
        EXPECT_NEAR(screenX(*renderer, 0, 50), c.cx - 100, 1e-3);
        EXPECT_TRUE(renderer->EndRender());
    }
}

TEST_F(KVXRendererTest, BracketSavesAndRestoresStatesAndViewportAndRefusesNesting)
{
    const float before[4] = {1, 2, 3, 4};
    Sys::mDrawManager.SetViewport(before);
    ASSERT_TRUE(renderer->BeginRender(box(500, 400, 100, 100), camera(), Dravik::Renderer::RENDER_3D));
    EXPECT_EQ(device->SavedStateDepth(), 1u);
    EXPECT_FALSE(renderer->BeginRender(box(500, 400, 100, 100), camera(), Dravik::Renderer::RENDER_3D));
    // render mode 1 clears the depth buffer to 1
    const auto clears = device->RecordsOf(DeviceRecord::Clear);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].flags, unsigned(CF_Depth));
    EXPECT_FLOAT_EQ(clears[0].values[3], 1.0f);
    EXPECT_DOUBLE_EQ(renderer->EyePosition().z, 10.0);
    EXPECT_TRUE(renderer->EndRender());
    EXPECT_EQ(device->SavedStateDepth(), 0u);
    float after[4];
    Sys::mDrawManager.GetViewport(after);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(after[i], before[i]);
    EXPECT_FALSE(renderer->EndRender());
}

TEST_F(KVXRendererTest, GeometryCountsAndDrawModesDecideWhatIsDrawn)
{
    // a quad in the plane z = 0; the eye looks from +z, so this winding faces it
    const float facing[12] = {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
    const float away[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    std::vector<float> two(facing, facing + 12);
    two.insert(two.end(), facing, facing + 12);
    struct Case {
        const char* what;
        unsigned count;
        const float* positions;
        Dravik::Renderer::DrawMode mode;
        bool result;
        int primitive;      // 0: nothing drawn
        uint32_t elements;
    };
    const Case cases[] = {
        {"three vertices", 3, facing, Dravik::Renderer::DRAW_SOLID, false, 0, 0},
        {"no vertices", 0, facing, Dravik::Renderer::DRAW_SOLID, false, 0, 0},
        {"a line", 2, facing, Dravik::Renderer::DRAW_SOLID, true, PT_LineList, 2},
        {"two quads", 8, two.data(), Dravik::Renderer::DRAW_SOLID, true, PT_TriangleList, 12},
        {"wire quad facing", 4, facing, Dravik::Renderer::DRAW_WIRE, true, PT_LineList, 8},
        {"wire quad away", 4, away, Dravik::Renderer::DRAW_TRANSPARENT_WIRE, true, 0, 0},
        {"solid quad away", 4, away, Dravik::Renderer::DRAW_SOLID, true, PT_TriangleList, 6},
    };
    Dravik::Renderer::MaterialParams m;
    EXPECT_FALSE(renderer->RenderGeometry(4, facing, nullptr, &m)) << "outside a bracket";
    ASSERT_TRUE(renderer->BeginRender(box(500, 400, 500, 400), camera(), Dravik::Renderer::RENDER_3D));
    EXPECT_FALSE(renderer->RenderGeometry(4, facing, nullptr, nullptr));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device->ClearRecords();
        m.drawMode = c.mode;
        EXPECT_EQ(renderer->RenderGeometry(c.count, c.positions, nullptr, &m), c.result);
        const auto d = draws();
        if (c.primitive == 0) {
            EXPECT_TRUE(d.empty()) << device->Dump();
            if (!c.result) {
                EXPECT_TRUE(device->Records().empty()) << "a refused count touches no state";
            }
        } else {
            ASSERT_EQ(d.size(), 1u) << device->Dump();
            EXPECT_EQ(d[0].primitive, c.primitive);
            EXPECT_EQ(d[0].elements, c.elements);
            EXPECT_EQ(d[0].name, "Stock_Solid");
        }
    }
    EXPECT_TRUE(renderer->EndRender());
}

TEST_F(KVXRendererTest, DrawModesApplyTheirNamedStatesOnlyWhenTheNameChanges)
{
    const char* expected[7][2] = {{"FillCullCCW", "ZLessEqual"}, {"WireCullCCW", "ZLessEqual"},
                                  {"FillCullCCW", "ZAlways"},    {"WireCullCCW", "ZAlways"},
                                  {"FillCullCCW", "ZLessEqualNoW"}, {"FillCullCCW", "ZOff"},
                                  {"FillNoCull", "ZAlways"}};
    const float line[6] = {0, 0, 0, 1, 1, 0};
    for (int mode = 0; mode < 7; ++mode) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(renderer->BeginRender(box(500, 400, 500, 400), camera(), Dravik::Renderer::RENDER_3D));
        device->ClearRecords();
        Dravik::Renderer::MaterialParams m;
        m.drawMode = Dravik::Renderer::DrawMode(mode);
        ASSERT_TRUE(renderer->RenderGeometry(2, line, nullptr, &m));
        ASSERT_TRUE(renderer->RenderGeometry(2, line, nullptr, &m));
        EXPECT_EQ(states(), (std::vector<std::string>{expected[mode][0], expected[mode][1], "BlendOff"}));
        EXPECT_TRUE(renderer->EndRender());
    }
    // mode 7 sets neither rasterizer nor depth; a transparent colour blends
    ASSERT_TRUE(renderer->BeginRender(box(500, 400, 500, 400), camera(), Dravik::Renderer::RENDER_3D));
    device->ClearRecords();
    Dravik::Renderer::MaterialParams m;
    m.drawMode = Dravik::Renderer::DrawMode(7);
    m.opacity = 0.5f;
    ASSERT_TRUE(renderer->RenderGeometry(2, line, nullptr, &m));
    EXPECT_EQ(states(), (std::vector<std::string>{"BlendMultOver"}));
    EXPECT_TRUE(renderer->EndRender());
}

TEST_F(KVXRendererTest, IconOpacityAboveOneDrawsSeveralPasses)
{
    const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    AutoPtr<TextureInstance> t(new TextureInstance(2, 2, white));
    Dravik::DynamicIcon2D* icon = renderer->CreateDynamicIcon(t, false);
    ASSERT_NE(icon, nullptr);
    EXPECT_DOUBLE_EQ(icon->bounds.halfExtent.x, 1.0);
    EXPECT_EQ(t->RefCount(), 2);
    struct Case {
        float opacity;
        bool result;
        size_t passes;
    };
    const Case cases[] = {{2.5f, true, 3}, {2.0f, true, 2}, {0.3f, true, 1}, {0.0f, false, 0}};
    ASSERT_TRUE(renderer->BeginRender(box(500, 400, 500, 400), camera(), Dravik::Renderer::RENDER_2D));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opacity);
        device->ClearRecords();
        icon->opacity = c.opacity;
        EXPECT_EQ(renderer->Render(icon), c.result);
        const auto d = draws();
        ASSERT_EQ(d.size(), c.passes);
        for (const auto& r : d)
            EXPECT_EQ(r.name, "Stock_SolidT");
    }
    EXPECT_TRUE(renderer->EndRender());

    Dravik::DynamicIcon2D stranger;
    stranger.id = 999;
    Dravik::DynamicIcon2D* strangerPtr = &stranger;
    EXPECT_FALSE(renderer->DestroyIcon(strangerPtr));
    EXPECT_EQ(strangerPtr, &stranger);
    // (the effects drawn with the texture hold references of their own)
    const int held = t->RefCount();
    EXPECT_TRUE(renderer->DestroyIcon(icon));
    EXPECT_EQ(icon, nullptr);
    EXPECT_EQ(t->RefCount(), held - 1);
    EXPECT_EQ(renderer->CreateDynamicIcon(nullptr, false), nullptr);
}

TEST_F(KVXRendererTest, ResourceTexturesAreAcquiredOnceAndFailuresRemembered)
{
    EXPECT_FALSE(renderer->LoadTexture(Dravik::NO_TEXTURE));
    EXPECT_EQ(renderer->acquisitions, 0);
    EXPECT_FALSE(renderer->LoadTexture(7)); // the test gives none
    EXPECT_FALSE(renderer->LoadTexture(7));
    EXPECT_EQ(renderer->acquisitions, 1);
    renderer->ReleaseTexture(7);
    const uint8_t px[4] = {1, 2, 3, 4};
    renderer->texture = new TextureInstance(1, 1, px);
    EXPECT_TRUE(renderer->LoadTexture(7));
    EXPECT_TRUE(renderer->LoadTexture(7));
    EXPECT_EQ(renderer->acquisitions, 2);
    EXPECT_EQ(renderer->LookupResourceTexture(7), renderer->texture.get());
    EXPECT_EQ(renderer->texture->RefCount(), 2);
    EXPECT_EQ(renderer->LookupResourceTexture(Dravik::NO_TEXTURE), nullptr);
    // a resource icon draws with its texture
    ASSERT_TRUE(renderer->BeginRender(box(500, 400, 500, 400), camera(), Dravik::Renderer::RENDER_2D));
    Dravik::ResourceIcon2D icon;
    icon.bounds = box(10, 10, 8, 8);
    icon.texture = 7;
    EXPECT_TRUE(renderer->Render(&icon));
    icon.texture = 8;
    EXPECT_FALSE(renderer->Render(&icon));
    EXPECT_TRUE(renderer->EndRender());
    const int held = renderer->texture->RefCount();
    renderer->ReleaseTexture(7);
    EXPECT_EQ(renderer->texture->RefCount(), held - 1);
    EXPECT_EQ(renderer->LookupResourceTexture(7), nullptr);
}

TEST_F(KVXRendererTest, PivotBallIconsDrawTheirMeshScaledAndMoved)
{
    renderer->SetSceneCamera(nullptr);
    ASSERT_TRUE(renderer->BeginRender(box(500, 400, 500, 400), camera(), Dravik::Renderer::RENDER_3D));
    Dravik::ResourceIcon3D icon;
    icon.size = 2.0;
    icon.position = Dravik::Vector3(1, 2, 3);
    struct Case {
        int resource;
        bool result;
        uint32_t elements;
    };
    const Case cases[] = {{0, true, 1080}, {1, true, 8064}, {2, false, 0}, {-1, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resource);
        device->ClearRecords();
        icon.modelResource = c.resource;
        EXPECT_EQ(renderer->Render(&icon), c.result);
        const auto d = draws();
        if (!c.result) {
            EXPECT_TRUE(d.empty());
            continue;
        }
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].elements, c.elements);
        EXPECT_EQ(d[0].primitive, PT_TriangleList);
        // uniform scale, then the move with z negated
        EXPECT_FLOAT_EQ(d[0].world[0], 2.0f);
        EXPECT_FLOAT_EQ(d[0].world[5], 2.0f);
        EXPECT_FLOAT_EQ(d[0].world[10], 2.0f);
        EXPECT_FLOAT_EQ(d[0].world[12], 1.0f);
        EXPECT_FLOAT_EQ(d[0].world[13], 2.0f);
        EXPECT_FLOAT_EQ(d[0].world[14], -3.0f);
    }
    // the context's own world matrix comes back
    EXPECT_TRUE(renderer->GetDrawContext()->WorldMatrix()[0] == 1.0f);
    EXPECT_EQ(renderer->GetDrawContext()->Geometry(), nullptr);
    EXPECT_TRUE(renderer->EndRender());
}

TEST_F(KVXRendererTest, DeviceCallbacksComeAndGoWithCreateAndDestroy)
{
    auto holds = [this](const std::vector<DeviceCallback>& list) {
        for (const DeviceCallback& c : list)
            if (c.userData == renderer.get())
                return true;
        return false;
    };
    EXPECT_TRUE(holds(device->DeviceLostCallbacks()));
    EXPECT_TRUE(holds(device->DeviceRestoredCallbacks()));

    struct Counting : TestRenderer {
        using TestRenderer::TestRenderer;
        int lost = 0, restored = 0;
        void OnDeviceLost() override { ++lost; }
        void OnDeviceRestored() override { ++restored; }
    } other(device.get(), false);
    ASSERT_TRUE(other.Create());
    device->NotifyDeviceLost();
    device->NotifyDeviceRestored();
    EXPECT_EQ(other.lost, 1);
    EXPECT_EQ(other.restored, 1);
    // a callback naming another device does nothing
    AutoPtr<NullDevice> second(new NullDevice);
    Dravik::KVXRenderer::DeviceLostCallback(&other, second.get());
    EXPECT_EQ(other.lost, 1);
    EXPECT_TRUE(other.Destroy());

    EXPECT_TRUE(renderer->Destroy());
    EXPECT_FALSE(holds(device->DeviceLostCallbacks()));
    EXPECT_FALSE(holds(device->DeviceRestoredCallbacks()));
    device->NotifyDeviceLost();
    EXPECT_EQ(other.lost, 1);

    TestRenderer none(nullptr, true);
    EXPECT_FALSE(none.Create());
    EXPECT_FALSE(none.Destroy());
    EXPECT_EQ(none.GetDrawContext(), nullptr);
    EXPECT_FALSE(none.BeginRender(box(10, 10, 5, 5), camera(), 0));
}

TEST_F(KVXRendererTest, ProjectionNeedsTheSceneCamera)
{
    Dravik::Vector2 out;
    EXPECT_FALSE(renderer->ProjectToScreen(Dravik::Vector3(0, 0, 0), out));
    AutoPtr<ARenderCamera> cam(new ARenderCamera);
    cam->LookAt(KVX::vec3<float>(0, 0, 10), KVX::vec3<float>(0, 0, 0), KVX::vec3<float>(0, 1, 0));
    cam->Perspective(0.8f, 0.8f, 0.1f, 100.0f);
    renderer->SetSceneCamera(cam);
    ASSERT_TRUE(renderer->ProjectToScreen(Dravik::Vector3(0, 0, 0), out));
    EXPECT_NEAR(out.x, 500.0, 1e-3);
    EXPECT_NEAR(out.y, 400.0, 1e-3);
    // behind the eye once z is negated
    EXPECT_FALSE(renderer->ProjectToScreen(Dravik::Vector3(0, 0, -20), out));
}

TEST_F(KVXRendererTest, LineQuadsFaceTheViewerWithTheirWidth)
{
    ADrawContext* c = renderer->GetDrawContext();
    c->SetViewMatrix(KVX::Objects::ADevMatrix::LookAtMatrix(KVX::vec3<float>(0, 0, 10), KVX::vec3<float>(0, 0, 0),
                                                            KVX::vec3<float>(0, 1, 0)));
    // a segment along x: the quad spreads along y by the viewport width × 9e-6 × width each way
    const float seg[6] = {0, 0, 0, 1, 0, 0};
    const float uvIn[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    float out[48], uvOut[32];
    EXPECT_EQ(renderer->CalculateLineQuads(c, 0, seg, nullptr, 1.0f, out, nullptr), 0u);
    ASSERT_EQ(renderer->CalculateLineQuads(c, 2, seg, uvIn, 100.0f, out, uvOut), 4u);
    const float half = 1000.0f * 9e-6f * 100.0f;
    EXPECT_NEAR(std::fabs(out[1]), half, 1e-5);
    EXPECT_NEAR(out[1], -out[4], 1e-6);
    EXPECT_NEAR(out[0], 0.0f, 1e-6);
    EXPECT_NEAR(out[6], 1.0f, 1e-6);
    EXPECT_NEAR(out[2], 0.0f, 1e-6);
    const float uvExpected[8] = {0.25f, 0.5f, 0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 1.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(uvOut[i], uvExpected[i]);
    // closed quads: one facing the eye gives four segments, one facing away none
    ASSERT_TRUE(renderer->BeginRender(box(500, 400, 500, 400), camera(), Dravik::Renderer::RENDER_3D));
    c->SetViewMatrix(KVX::Objects::ADevMatrix::LookAtMatrix(KVX::vec3<float>(0, 0, 10), KVX::vec3<float>(0, 0, 0),
                                                            KVX::vec3<float>(0, 1, 0)));
    const float quads[24] = {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, /* away: */ 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    EXPECT_EQ(renderer->CalculateLineQuads(c, 8, quads, nullptr, 1.0f, out, nullptr), 16u);
    EXPECT_EQ(renderer->CalculateLineQuads(c, 4, quads + 12, nullptr, 1.0f, out, nullptr), 0u);
    EXPECT_TRUE(renderer->EndRender());
}

// ---- pivot-ball tables -------------------------------------------------------------

namespace {

struct Table {
    const float* v;
    unsigned vertices;
    const std::uint32_t* i;
    unsigned indices;
};

std::array<double, 3> corner(const Table& t, unsigned k)
{
    return {t.v[3 * k], t.v[3 * k + 1], t.v[3 * k + 2]};
}

std::array<double, 3> sub(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

std::array<double, 3> cross(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

TEST(PivotBallGeometryTest, TablesHaveTheirSizesBoundsAndIndexRanges)
{
    const Table ball{Dravik::KVXPivotBallGeometry::kVertices, 182, Dravik::KVXPivotBallGeometry::kIndices, 1080};
    const Table rings{Dravik::KVXPivotBallHiddenGeometry::kVertices, 1344, Dravik::KVXPivotBallHiddenGeometry::kIndices,
                      8064};
    EXPECT_EQ(Dravik::KVXPivotBallGeometry::kIndexCount / 3, 360u);
    EXPECT_EQ(Dravik::KVXPivotBallHiddenGeometry::kIndexCount / 3, 2688u);
    const std::pair<const Table*, double> cases[] = {{&ball, 0.4}, {&rings, 0.440265}};
    for (const auto& c : cases) {
        const Table& t = *c.first;
        double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
        for (unsigned k = 0; k < t.vertices; ++k)
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], double(t.v[3 * k + a]));
                hi[a] = std::max(hi[a], double(t.v[3 * k + a]));
            }
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(lo[a], -c.second, 1e-6);
            EXPECT_NEAR(hi[a], c.second, 1e-6);
        }
        for (unsigned k = 0; k < t.indices; ++k)
            ASSERT_LT(t.i[k], t.vertices) << k;
    }
    // each ring triangle stays within one torus
    for (unsigned f = 0; f < 2688; ++f) {
        const unsigned torus = rings.i[3 * f] / 448;
        EXPECT_EQ(rings.i[3 * f + 1] / 448, torus);
        EXPECT_EQ(rings.i[3 * f + 2] / 448, torus);
        EXPECT_EQ(f / 896, torus);
    }
}

TEST(PivotBallGeometryTest, TellingRowsAndOutwardWinding)
{
    const float* b = Dravik::KVXPivotBallGeometry::kVertices;
    const float* r = Dravik::KVXPivotBallHiddenGeometry::kVertices;
    struct Row {
        const float* table;
        unsigned index;
        float x, y, z;
        float tolerance;
    };
    const Row rows[] = {
        {b, 0, 0, 0.4f, 0, 1e-6f},
        {b, 1, 0, 0.380423f, -0.123607f, 1e-6f},
        {b, 2, -0.038197f, 0.380423f, -0.117557f, 1e-6f},
        {b, 21, 0, 0.323607f, -0.235114f, 1e-6f},
        {b, 181, 0, -0.4f, 0, 1e-6f},
        {r, 0, 0, 0, 0.359735f, 1e-6f},
        {r, 4, -0.04f, 0, 0.4f, 1e-6f},
        {r, 8, 0, 0, 0.440265f, 1e-6f},
        {r, 16, 0, 0.082445f, 0.350229f, 2e-4f}, // tube centres are only about evenly spaced
        {r, 452, 0, 0.04f, 0.4f, 1e-6f},
        {r, 896, 0, 0.359735f, 0, 1e-6f},
        {r, 900, 0, 0.4f, -0.04f, 1e-6f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_NEAR(row.table[3 * row.index], row.x, row.tolerance);
        EXPECT_NEAR(row.table[3 * row.index + 1], row.y, row.tolerance);
        EXPECT_NEAR(row.table[3 * row.index + 2], row.z, row.tolerance);
    }

    const Table ball{b, 182, Dravik::KVXPivotBallGeometry::kIndices, 1080};
    for (unsigned f = 0; f < 360; ++f) {
        const auto p = corner(ball, ball.i[3 * f]), q = corner(ball, ball.i[3 * f + 1]), s = corner(ball, ball.i[3 * f + 2]);
        const auto n = cross(sub(q, p), sub(s, p));
        const std::array<double, 3> centroid{(p[0] + q[0] + s[0]) / 3, (p[1] + q[1] + s[1]) / 3, (p[2] + q[2] + s[2]) / 3};
        EXPECT_GT(dot(n, centroid), 0.0) << "ball triangle " << f;
    }
    const Table rings{r, 1344, Dravik::KVXPivotBallHiddenGeometry::kIndices, 8064};
    // ring planes: torus 0 about x, 1 about y, 2 about z
    for (unsigned f = 0; f < 2688; ++f) {
        const unsigned axis = f / 896;
        const auto p = corner(rings, rings.i[3 * f]), q = corner(rings, rings.i[3 * f + 1]), s = corner(rings, rings.i[3 * f + 2]);
        const auto n = cross(sub(q, p), sub(s, p));
        std::array<double, 3> c{(p[0] + q[0] + s[0]) / 3, (p[1] + q[1] + s[1]) / 3, (p[2] + q[2] + s[2]) / 3};
        // nearest point of the tube's centre circle
        std::array<double, 3> inPlane = c;
        inPlane[axis] = 0.0;
        const double len = std::sqrt(dot(inPlane, inPlane));
        const std::array<double, 3> onAxis{inPlane[0] / len * 0.4, inPlane[1] / len * 0.4, inPlane[2] / len * 0.4};
        EXPECT_GT(dot(n, sub(c, onAxis)), 0.0) << "ring triangle " << f;
    }
}
