// The OpenGL 3.3 core device on Mesa: the lit cube against its silhouette computed
// here, read-back order and formats, clip planes, textures, multisampling, failed
// compiles, geometry stages, threads and device loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QPixmap>
#include <QScreen>
#include <QStringList>
#include <QTest>

#include <QWindow>

#include "platform/kvx/devices/NullDevice.h"
#include "tests/platform/kvx/devices/CubeFixture.h"
#include "tests/platform/kvx/devices/GLTestSupport.h"

using namespace KVX::Devices;
using namespace KVX::Devices::TestSupport;
using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;

namespace {

struct P2 {
    double x, y;
};

double cross(const P2& o, const P2& a, const P2& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

std::vector<P2> convexHull(std::vector<P2> p)
{
    std::sort(p.begin(), p.end(), [](const P2& a, const P2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<P2> h(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
        h[k++] = p[i - 1];
    }
    h.resize(k - 1);
    return h;
}

// Signed distance of a point to a convex polygon (counter-clockwise in x right, y up
// terms of the hull routine): positive inside.
double insideDistance(const std::vector<P2>& poly, const P2& q)
{
    double d = 1e30;
    for (size_t i = 0; i < poly.size(); ++i) {
        const P2& a = poly[i];
        const P2& b = poly[(i + 1) % poly.size()];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        d = std::min(d, cross(a, b, q) / len);
    }
    return d;
}

// Row-vector transform of a point by view then projection, in doubles, to pixels.
P2 project(const KVX::mat4<float>& v, const KVX::mat4<float>& p, double x, double y, double z, int w, int h)
{
    double in[4] = {x, y, z, 1.0}, mid[4] = {0, 0, 0, 0}, out[4] = {0, 0, 0, 0};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            mid[c] += in[r] * v.m[4 * r + c];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[c] += mid[r] * p.m[4 * r + c];
    return P2{(out[0] / out[3] + 1.0) * 0.5 * w, (1.0 - out[1] / out[3]) * 0.5 * h};
}

struct GLDeviceTest : ::testing::Test {
    AutoPtr<AVirtualDevice> device;
    GLCoreDevice* gl() const { return static_cast<GLCoreDevice*>(device.get()); }
};

// Two triangles over the whole clip square, drawn with identity matrices.
SimpleMesh* fullQuad(bool withUV)
{
    const float pos[] = {-1, -1, 0.5f, 1, -1, 0.5f, 1, 1, 0.5f, -1, 1, 0.5f};
    const float uv[] = {0, 1, 1, 1, 1, 0, 0, 0}; // (0, 0) at the top left of the picture
    return BuildQuads(pos, 1, withUV ? uv : nullptr);
}

AutoPtr<EffectInstance> solid(AVirtualDevice* device, const KVX::vec3<float>& rgb, const char* name = "Stock_Solid")
{
    AutoPtr<EffectInstance> e(device->Effects().Acquire(name)->NewInstance());
    static_cast<SolidEffectInstance*>(e.get())->Color(rgb);
    return e;
}

} // namespace

TEST_F(GLDeviceTest, LitCubeCoversItsSilhouetteAndTheLitFaceIsBrightest)
{
    KVX_REQUIRE_GL(device);
    EXPECT_STREQ(device->TypeName(), "VirtualDeviceGLCore");
    EXPECT_FALSE(device->Caps().renderer.empty());
    EXPECT_FALSE(device->Caps().version.empty());
    EXPECT_GE(device->Caps().maxClipPlanes, 8);
    EXPECT_TRUE(device->Caps().memoryExtension.empty() == (device->Caps().availableMemoryKB < 0));

    const int W = 256, H = 256;
    AutoPtr<ARenderTarget> target = boundTarget(device, W, H);
    ASSERT_TRUE(target);
    AutoPtr<SimpleMesh> cube(makeCube());
    AutoPtr<ADrawContext> ctx(new ADrawContext(device));
    const KVX::vec3<float> eye(1.6f, 1.9f, -2.6f);
    const KVX::mat4<float> view = ADevMatrix::LookAtMatrix(eye, KVX::vec3<float>(0, 0, 0), KVX::vec3<float>(0, 1, 0));
    const KVX::mat4<float> proj = ADevMatrix::ComputeFOVProjection(0.9f, 1.0f, 0.1f, 20.0f, true);
    ctx->SetViewMatrix(view);
    ctx->SetProjectionMatrix(proj);
    AutoPtr<GraphicScheme> scheme(new GraphicScheme);
    AutoPtr<LightInstance> light(new LightInstance(LT_Directional));
    light->direction = KVX::vec3<float>(0.2f, -1.0f, 0.3f);
    light->ambient = KVX::vec4<float>(0.25f, 0.25f, 0.25f, 1);
    scheme->AddLight(light);
    ctx->SetScheme(scheme);
    AutoPtr<EffectInstance> material(device->Effects().Acquire("Stock_BasicMaterial")->NewInstance());
    auto* basic = static_cast<BasicMaterialEffectInstance*>(material.get());
    basic->AmbientColor(KVX::vec3<float>(1, 1, 1));
    basic->DiffuseColor(KVX::vec3<float>(0.8f, 0.8f, 0.8f));
    const float lift = 0.25f; // the cube sits above the image centre
    ASSERT_TRUE(device->Draw(ctx, cube, material, ADevMatrix::Translation(KVX::vec3<float>(0, lift, 0))));
    const Picture pic = readBack(target);
    ASSERT_EQ(pic.px.size(), size_t(W) * H * 4);
    EXPECT_GE(KVX::Objects::ObjModel::mMemoryMonitor.Used(), 24u * 6 * 4 + 36 * 2)
        << "uploaded buffers count as graphics memory";

    std::vector<P2> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(project(view, proj, (i & 1) ? 0.5 : -0.5, ((i & 2) ? 0.5 : -0.5) + lift, (i & 4) ? 0.5 : -0.5, W, H));
    // The hull routine wants y up for counter-clockwise order: mirror, then test mirrored.
    std::vector<P2> mirrored;
    for (const P2& c : corners)
        mirrored.push_back(P2{c.x, -c.y});
    const std::vector<P2> hull = convexHull(mirrored);
    int wrongInside = 0, wrongOutside = 0, upper = 0, lower = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const double d = insideDistance(hull, P2{x + 0.5, -(y + 0.5)});
            const bool covered = pic.at(x, y)[3] > 0;
            if (d > 1.0 && !covered) ++wrongInside;
            if (d < -1.0 && covered) ++wrongOutside;
            if (covered) (y < H / 2 ? upper : lower)++;
        }
    }
    EXPECT_EQ(wrongInside, 0);
    EXPECT_EQ(wrongOutside, 0);
    EXPECT_GT(upper, lower) << "row 0 of the read-back is the top of the picture";

    // Mean red of each face seen from the eye, inside its projected outline.
    const double dirLen = std::sqrt(0.2 * 0.2 + 1.0 + 0.3 * 0.3);
    const double toLight[3] = {-0.2 / dirLen, 1.0 / dirLen, -0.3 / dirLen};
    double brightest = -1, brightestExpected = -1;
    int brightestFace = -1, brightestExpectedFace = -1;
    for (int f = 0; f < 6; ++f) {
        const float* n = kCubeNormals[f];
        const double centre[3] = {0.5 * n[0], 0.5 * n[1] + lift, 0.5 * n[2]};
        const double toEye[3] = {eye.x - centre[0], eye.y - centre[1], eye.z - centre[2]};
        if (n[0] * toEye[0] + n[1] * toEye[1] + n[2] * toEye[2] <= 0)
            continue;
        float c[4][3];
        cubeCorners(f, c);
        std::vector<P2> outline;
        for (auto& k : c) {
            const P2 s = project(view, proj, k[0], k[1] + lift, k[2], W, H);
            outline.push_back(P2{s.x, -s.y});
        }
        const std::vector<P2> quad = convexHull(outline);
        double sum = 0;
        int count = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (insideDistance(quad, P2{x + 0.5, -(y + 0.5)}) > 2.0) {
                    sum += pic.at(x, y)[0];
                    ++count;
                }
        ASSERT_GT(count, 20) << "face " << f;
        const double mean = sum / count;
        const double lambert = std::max(0.0, n[0] * toLight[0] + n[1] * toLight[1] + n[2] * toLight[2]);
        const double expected = 255.0 * std::min(1.0, 0.25 + 0.8 * lambert);
        EXPECT_NEAR(mean, expected, 4.0) << "face " << f;
        if (mean > brightest) { brightest = mean; brightestFace = f; }
        if (expected > brightestExpected) { brightestExpected = expected; brightestExpectedFace = f; }
    }
    EXPECT_EQ(brightestFace, 2) << "the top face faces the light";
    EXPECT_EQ(brightestFace, brightestExpectedFace);
}

TEST_F(GLDeviceTest, ReadBackGivesEachFormatsByteOrder)
{
    KVX_REQUIRE_GL(device);
    struct Case {
        int format;
        uint8_t expected[4];
    } cases[] = {{TF_RGBA8, {255, 0, 0, 255}}, {TF_BGRA8, {0, 0, 255, 255}}, {TF_RGBA16F, {255, 0, 0, 255}},
                 {TF_R32F, {255, 255, 255, 255}}};
    AutoPtr<SimpleMesh> quad(fullQuad(false));
    AutoPtr<ADrawContext> ctx(new ADrawContext(device));
    AutoPtr<EffectInstance> red = solid(device, KVX::vec3<float>(1, 0, 0));
    for (const Case& c : cases) {
        AutoPtr<ARenderTarget> t = boundTarget(device, 8, 4, c.format);
        ASSERT_TRUE(t) << c.format;
        ASSERT_TRUE(device->Draw(ctx, quad, red, KVX::mat4<float>()));
        const Picture p = readBack(t);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(p.at(3, 2)[i], c.expected[i]) << "format " << c.format << " byte " << i;
    }
    TargetDescription zero;
    EXPECT_EQ(device->CreateRenderTarget(zero), nullptr);
    zero.width = zero.height = MaxTargetSize + 1;
    EXPECT_EQ(device->CreateRenderTarget(zero), nullptr);
}

// Rows read from the bottom are the rows read from the top in reverse, in every format: a quad
// over the upper half tells the two ends apart.
TEST_F(GLDeviceTest, ReadBackFromTheBottomReversesTheRows)
{
    KVX_REQUIRE_GL(device);
    AutoPtr<SimpleMesh> quad(fullQuad(false));
    AutoPtr<ADrawContext> ctx(new ADrawContext(device));
    AutoPtr<EffectInstance> red = solid(device, KVX::vec3<float>(1, 0, 0));
    KVX::mat4<float> upperHalf;
    upperHalf.m[5] = 0.5f;
    upperHalf.m[13] = 0.5f;
    for (int format : {TF_RGBA8, TF_BGRA8, TF_RGBA16F, TF_R32F}) {
        SCOPED_TRACE(format);
        AutoPtr<ARenderTarget> t = boundTarget(device, 6, 4, format);
        ASSERT_TRUE(t);
        ASSERT_TRUE(device->Draw(ctx, quad, red, upperHalf));
        const Picture fromTop = readBack(t);
        std::vector<uint8_t> fromBottom(fromTop.px.size(), 7);
        ASSERT_TRUE(t->MapFromBottom(fromBottom.data()));
        const size_t row = size_t(fromTop.w) * 4;
        EXPECT_NE(std::vector<uint8_t>(fromTop.px.begin(), fromTop.px.begin() + row),
                  std::vector<uint8_t>(fromTop.px.end() - row, fromTop.px.end()));
        for (int y = 0; y < fromTop.h; ++y)
            EXPECT_TRUE(std::equal(fromTop.px.begin() + row * y, fromTop.px.begin() + row * (y + 1),
                                   fromBottom.begin() + row * (fromTop.h - 1 - y)))
                << "row " << y;
    }
}

TEST_F(GLDeviceTest, ClipPlanesCutInWorldSpace)
{
    KVX_REQUIRE_GL(device);
    AutoPtr<ARenderTarget> t = boundTarget(device, 64, 32);
    AutoPtr<SimpleMesh> quad(fullQuad(false));
    AutoPtr<ADrawContext> ctx(new ADrawContext(device));
    ctx->SetClipPlane(0, KVX::vec4<float>(1, 0, 0, 0), true);  // keeps x >= 0
    ctx->SetClipPlane(3, KVX::vec4<float>(0, 1, 0, 0.5f), true); // keeps y >= -0.5
    ctx->SetClipPlane(5, KVX::vec4<float>(-1, 0, 0, 0), false);  // disabled
    ASSERT_TRUE(device->Draw(ctx, quad, solid(device, KVX::vec3<float>(0, 1, 0)), KVX::mat4<float>()));
    const Picture p = readBack(t);
    EXPECT_EQ(p.at(10, 10)[3], 0) << "left half cut";
    EXPECT_EQ(p.at(50, 10)[1], 255);
    EXPECT_EQ(p.at(50, 30)[3], 0) << "bottom quarter cut";
    EXPECT_EQ(p.at(50, 20)[3], 255);
}

TEST_F(GLDeviceTest, TexturesMapTheirTopLeftToTextureCoordinateZero)
{
    KVX_REQUIRE_GL(device);
    AutoPtr<ARenderTarget> t = boundTarget(device, 16, 16);
    const uint8_t px[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    AutoPtr<TextureInstance> tex(new TextureInstance(2, 2, px));
    tex->Sampler().filter = SF_Point;
    AutoPtr<EffectInstance> e = solid(device, KVX::vec3<float>(1, 1, 1), "Stock_SolidT");
    static_cast<SolidEffectInstance*>(e.get())->Texture(tex);
    AutoPtr<SimpleMesh> quad(fullQuad(true));
    AutoPtr<ADrawContext> ctx(new ADrawContext(device));
    ASSERT_TRUE(device->Draw(ctx, quad, e, KVX::mat4<float>()));
    const Picture p = readBack(t);
    const int probes[4][2] = {{2, 2}, {13, 2}, {2, 13}, {13, 13}};
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(p.at(probes[k][0], probes[k][1])[c], px[4 * k + c]) << "texel " << k << " channel " << c;
}

TEST_F(GLDeviceTest, MultisamplingFallsBackToWhatTheDeviceOffers)
{
    KVX_REQUIRE_GL(device);
    AutoPtr<SimpleMesh> quad(fullQuad(false));
    AutoPtr<ADrawContext> ctx(new ADrawContext(device));
    for (int wish : {4, 1000}) {
        AutoPtr<ARenderTarget> t = boundTarget(device, 32, 32, TF_RGBA8, wish);
        ASSERT_TRUE(t) << wish;
        EXPECT_LE(t->Samples(), std::min(wish, device->Caps().maxSamples));
        ASSERT_TRUE(device->Draw(ctx, quad, solid(device, KVX::vec3<float>(0, 0, 1)), KVX::mat4<float>()));
        const Picture p = readBack(t);
        EXPECT_EQ(p.at(16, 16)[2], 255) << wish;
        EXPECT_EQ(p.at(16, 16)[3], 255) << wish;
    }
}

TEST_F(GLDeviceTest, ShaderThatFailsToCompileIsLoggedOnceAndSkipped)
{
    KVX_REQUIRE_GL(device);
    std::vector<std::string> errors;
    Sys::SetErrorFunction([&](int level, const std::string& m) {
        if (level >= 40000)
            errors.push_back(m);
    });
    const std::string bad = "[vertex]\nlayout(location = 0) in vec3 inPosition;\nvoid main() { gl_Position = vec4(inPosition, 1.0); }\n"
                            "[fragment]\nout vec4 c;\nvoid main() { c = undefinedThing; }\n";
    AutoPtr<AEffect> broken(device->Effects().AcquireFromSource(bad, "Main"));
    ASSERT_TRUE(broken);
    AutoPtr<EffectInstance> inst(broken->NewInstance());
    AutoPtr<ARenderTarget> t = boundTarget(device, 8, 8);
    AutoPtr<SimpleMesh> quad(fullQuad(false));
    AutoPtr<ADrawContext> ctx(new ADrawContext(device));
    EXPECT_FALSE(device->Draw(ctx, quad, inst, KVX::mat4<float>()));
    EXPECT_FALSE(device->Draw(ctx, quad, inst, KVX::mat4<float>()));
    Sys::SetErrorFunction(nullptr);
    EXPECT_EQ(static_cast<ASpecializationEffect*>(broken.get())->CompileCount(), 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("fragment stage"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("undefinedThing"), std::string::npos) << "the driver's log is passed on";
    EXPECT_EQ(readBack(t).at(4, 4)[3], 0);
    EXPECT_TRUE(device->Draw(ctx, quad, solid(device, KVX::vec3<float>(1, 1, 1)), KVX::mat4<float>()));
}

TEST_F(GLDeviceTest, GeometryStagesRunBetweenVertexAndFragment)
{
    KVX_REQUIRE_GL(device);
    // The geometry stage drops every triangle whose first corner lies left of x = 0.
    const std::string src =
        "[vertex]\nlayout(location = 0) in vec3 inPosition;\nuniform mat4 WorldViewProjection;\n"
        "void main() { gl_Position = WorldViewProjection * vec4(inPosition, 1.0); }\n"
        "[geometry]\nlayout(triangles) in;\nlayout(triangle_strip, max_vertices = 3) out;\n"
        "void main() { if (gl_in[0].gl_Position.x < 0.0) return;\n"
        "  for (int i = 0; i < 3; ++i) { gl_Position = gl_in[i].gl_Position; EmitVertex(); } EndPrimitive(); }\n"
        "[fragment]\nuniform vec4 Tint;\nout vec4 c;\nvoid main() { c = Tint; }\n";
    AutoPtr<EffectInstance> inst(device->Effects().AcquireFromSource(src, "Main")->NewInstance());
    inst->Parameters().SetFloat4("Tint", KVX::vec4<float>(0, 1, 0, 1));
    AutoPtr<ARenderTarget> t = boundTarget(device, 16, 16);
    AutoPtr<SimpleMesh> quad(fullQuad(false)); // triangle 0 starts at (-1, -1), triangle 1 too
    const float pos[] = {1, -1, 0.5f, 1, 1, 0.5f, -1, 1, 0.5f, -1, -1, 0.5f, 1, -1, 0.5f, -1, 1, 0.5f};
    VertexBufferBuilder b(VF_Position);
    b.SetPositions(pos, 6);
    AutoPtr<AVertexBuffer> v(b.Build());
    AutoPtr<SimpleMesh> tris(SimpleMesh::Create(v, nullptr, PT_TriangleList));
    AutoPtr<ADrawContext> ctx(new ADrawContext(device));
    ASSERT_TRUE(device->Draw(ctx, tris, inst, KVX::mat4<float>()));
    const Picture p = readBack(t);
    EXPECT_EQ(p.at(14, 1)[1], 255) << "kept triangle (top right)";
    EXPECT_EQ(p.at(1, 14)[3], 0) << "dropped triangle (bottom left)";
}

TEST_F(GLDeviceTest, DrawsFromAnotherThreadAreRefusedAndLossRebuildsFromSystemMemory)
{
    KVX_REQUIRE_GL(device);
    AutoPtr<ARenderTarget> t = boundTarget(device, 8, 8);
    AutoPtr<SimpleMesh> quad(fullQuad(false));
    AutoPtr<ADrawContext> ctx(new ADrawContext(device));
    AutoPtr<EffectInstance> white = solid(device, KVX::vec3<float>(1, 1, 1));
    bool drawn = true;
    std::thread other([&] { drawn = device->Draw(ctx, quad, white, KVX::mat4<float>()); });
    other.join();
    EXPECT_FALSE(drawn);
    EXPECT_EQ(readBack(t).at(4, 4)[3], 0);
    EXPECT_EQ(device->CreateWindowTarget(0, 8, 8), nullptr);
    EXPECT_EQ(device->CreateWindowTarget(1, 0, 8), nullptr);

    int lost = 0;
    device->AddDeviceLostCallback([](void* n, AVirtualDevice*) { ++*static_cast<int*>(n); }, &lost);
    ASSERT_TRUE(device->Draw(ctx, quad, white, KVX::mat4<float>()));
    const uint64_t used = KVX::Objects::ObjModel::mMemoryMonitor.Used();
    device->NotifyDeviceLost();
    EXPECT_EQ(lost, 1);
    EXPECT_LT(KVX::Objects::ObjModel::mMemoryMonitor.Used(), used) << "the lost copies are given back";
    device->Clear(CF_Color, KVX::vec4<float>(0, 0, 0, 0), 1.0f, 0);
    ASSERT_TRUE(device->Draw(ctx, quad, white, KVX::mat4<float>()));
    EXPECT_EQ(readBack(t).at(4, 4)[0], 255);
}

TEST(GLDeviceLifetime, TargetsAndEffectsOutlivingTheirDeviceDrawNowhere)
{
    AutoPtr<AVirtualDevice> first;
    KVX_REQUIRE_GL(first);
    AutoPtr<ARenderTarget> orphan = boundTarget(first, 8, 8);
    AutoPtr<EffectInstance> white = solid(first, KVX::vec3<float>(1, 1, 1));
    first = nullptr; // the device goes while others still hold its objects
    std::vector<uint8_t> px;
    EXPECT_FALSE(orphan->Map(px));
    EXPECT_EQ(orphan->Device(), nullptr);
    AutoPtr<AVirtualDevice> second(Sys::DefaultVirtualDevice(""));
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->SetRenderTarget(0, orphan)) << "a target of another device";
    AutoPtr<ARenderTarget> t = boundTarget(second, 8, 8);
    AutoPtr<SimpleMesh> quad(fullQuad(false));
    AutoPtr<ADrawContext> ctx(new ADrawContext(second));
    EXPECT_FALSE(second->Draw(ctx, quad, white, KVX::mat4<float>())) << "its effect lost its device";
    EXPECT_TRUE(second->Draw(ctx, quad, solid(second, KVX::vec3<float>(1, 1, 1)), KVX::mat4<float>()));
}

TEST_F(GLDeviceTest, WindowTargetsDrawIntoTheNativeWindow)
{
    KVX_REQUIRE_GL(device);
    QWindow window;
    window.setSurfaceType(QSurface::OpenGLSurface);
    window.resize(32, 24);
    window.create();
    AutoPtr<ARenderTarget> t(device->CreateWindowTarget(uintptr_t(window.winId()), 32, 24));
    if (!t)
        GTEST_SKIP() << "the window system offers no foreign windows";
    EXPECT_TRUE(t->IsWindow());
    ASSERT_TRUE(device->SetRenderTarget(0, t));
    device->Clear(CF_Color | CF_Depth, KVX::vec4<float>(0, 0, 0, 1), 1.0f, 0);
    AutoPtr<SimpleMesh> quad(fullQuad(false));
    AutoPtr<ADrawContext> ctx(new ADrawContext(device));
    ASSERT_TRUE(device->Draw(ctx, quad, solid(device, KVX::vec3<float>(0, 1, 0)), KVX::mat4<float>()));
    const Picture p = readBack(t);
    EXPECT_EQ(p.at(16, 12)[1], 255);
    EXPECT_TRUE(device->Present());
    device->SetRenderTarget(0, nullptr);
}

// Frames reach a window only while it is exposed: nothing is copied or swapped into a hidden
// one (Qt warns of each such swap), and once shown the copy reaches the screen.
TEST_F(GLDeviceTest, WindowTargetsPresentOnlyIntoExposedWindows)
{
    KVX_REQUIRE_GL(device);
    KVX::Devices::TestSupport::WarningLog warningLog;
    const QStringList& warnings = warningLog.lines();

    QWindow window;
    window.setSurfaceType(QSurface::OpenGLSurface);
    window.resize(32, 24);
    window.create();
    AutoPtr<ARenderTarget> frame = boundTarget(device, 32, 24);
    ASSERT_TRUE(frame);
    device->Clear(CF_Color, KVX::vec4<float>(0, 1, 0, 1), 1.0f, 0);
    AutoPtr<ARenderTarget> t(device->CreateWindowTarget(uintptr_t(window.winId()), 32, 24));
    ASSERT_TRUE(t);
    EXPECT_FALSE(device->CopyToWindow(frame, t)) << "the window is hidden";
    EXPECT_TRUE(device->Present());

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(device->CopyToWindow(frame, t));
    EXPECT_TRUE(device->Present());
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(0, 255, 0));
    device->SetRenderTarget(0, nullptr);
    for (const QString& w : warnings)
        EXPECT_FALSE(w.contains("non-exposed")) << w.toStdString();
}

// Off-screen targets drawn after a window keep the context on that window (a switch of
// surface makes the window system rebuild the window's buffers every frame), until its
// platform window goes, destroyed or deleted: then drawing goes on off screen.
TEST_F(GLDeviceTest, OffScreenTargetsKeepTheWindowCurrentUntilItGoes)
{
    KVX_REQUIRE_GL(device);
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "window deleted" : "platform window destroyed");
        auto* window = new QWindow;
        window->setSurfaceType(QSurface::OpenGLSurface);
        window->resize(32, 24);
        window->create();
        AutoPtr<ARenderTarget> frame = boundTarget(device, 32, 24);
        ASSERT_TRUE(frame);
        AutoPtr<ARenderTarget> t(device->CreateWindowTarget(uintptr_t(window->winId()), 32, 24));
        ASSERT_TRUE(t);
        ASSERT_TRUE(device->SetRenderTarget(0, t));
        device->Clear(CF_Color, KVX::vec4<float>(0, 0, 0, 1), 1.0f, 0);
        ASSERT_EQ(QOpenGLContext::currentContext()->surface(), window);

        ASSERT_TRUE(device->SetRenderTarget(0, frame));
        device->Clear(CF_Color, KVX::vec4<float>(1, 0, 0, 1), 1.0f, 0);
        EXPECT_EQ(QOpenGLContext::currentContext()->surface(), window) << "an off-screen target moved the context";
        EXPECT_EQ(readBack(frame).at(3, 3)[0], 255);

        t = nullptr;
        if (deleted)
            delete window;
        else
            window->destroy();
        ASSERT_TRUE(device->SetRenderTarget(0, frame));
        device->Clear(CF_Color, KVX::vec4<float>(0, 0, 1, 1), 1.0f, 0);
        ASSERT_NE(QOpenGLContext::currentContext(), nullptr);
        EXPECT_NE(QOpenGLContext::currentContext()->surface(), static_cast<QSurface*>(window));
        const Picture p = readBack(frame);
        EXPECT_EQ(p.at(3, 3)[0], 0);
        EXPECT_EQ(p.at(3, 3)[2], 255);
        if (!deleted)
            delete window;
        device->SetRenderTarget(0, nullptr);
    }
}

// A multisampled frame copied into a window shows there as its own resolved colour, pixel for
// pixel, its partly covered edge pixels too; the frame still reads back the same after the copy.
TEST_F(GLDeviceTest, MultisampledFramesReachTheWindowAsTheirResolvedColour)
{
    KVX_REQUIRE_GL(device);
    if (device->Caps().maxSamples < 4)
        GTEST_SKIP() << "no multisampling";
    QWindow window;
    window.setSurfaceType(QSurface::OpenGLSurface);
    window.resize(32, 24);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    AutoPtr<ARenderTarget> frame = boundTarget(device, 32, 24, TF_RGBA8, 4);
    ASSERT_TRUE(frame);
    ASSERT_GT(frame->Samples(), 1);
    device->Clear(CF_Color | CF_Depth, KVX::vec4<float>(0, 0, 0, 1), 1.0f, 0);
    // A quad with slanted edges: their pixels are partly covered.
    const float pos[] = {-0.9f, -0.7f, 0.5f, 0.8f, -0.9f, 0.5f, 0.6f, 0.85f, 0.5f, -0.7f, 0.6f, 0.5f};
    AutoPtr<SimpleMesh> quad(BuildQuads(pos, 1, nullptr));
    AutoPtr<ADrawContext> ctx(new ADrawContext(device));
    ASSERT_TRUE(device->Draw(ctx, quad, solid(device, KVX::vec3<float>(1, 0.5f, 0.25f)), KVX::mat4<float>()));
    AutoPtr<ARenderTarget> t(device->CreateWindowTarget(uintptr_t(window.winId()), 32, 24));
    ASSERT_TRUE(t);
    ASSERT_TRUE(device->CopyToWindow(frame, t));
    const Picture shown = readBack(t);
    const Picture own = readBack(frame);
    ASSERT_EQ(shown.px.size(), own.px.size());
    int partly = 0, differing = 0;
    for (int y = 0; y < own.h; ++y)
        for (int x = 0; x < own.w; ++x) {
            partly += own.at(x, y)[0] > 0 && own.at(x, y)[0] < 255;
            for (int c = 0; c < 3; ++c)
                differing += shown.at(x, y)[c] != own.at(x, y)[c];
        }
    EXPECT_GT(partly, 0) << "no edge pixel was partly covered";
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(device->Present());
    device->SetRenderTarget(0, nullptr);
}
