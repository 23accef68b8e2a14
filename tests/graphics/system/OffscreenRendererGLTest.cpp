// Off-screen pictures on Mesa's software renderer: the picture comes out upright with the
// gradient behind the model, the model's silhouette lies where the camera projects it on the
// CPU, and every display mode writes a picture that identify reads at the set size.
#include <gtest/gtest.h>

#include "graphics/system/OffscreenRenderer.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmBasicMaterialEffect.h"
#include "graphics/system/ZvmMaterial.h"
#include "platform/kvx/devices/DrawContext.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "tests/OutsideJudge.h"
#include "tests/TestProcess.h"
#include "tests/graphics/system/GLFixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

using namespace Zenthor::Graphics;
using KVX::Objects::AutoPtr;
using Quarvel::Dorimund::Common::ZVImageT;
using Quarvel::Dorimund::Common::ZVRGBA;
using Zenthor::Objects::CameraInfo;
using Zenthor::Objects::Color3;
using Zenthor::Objects::Vector3;

namespace {

const int W = 64, H = 48;

struct OffscreenGLTest : ::testing::Test {
    TGSController tgs;
    AutoPtr<KVX::Graphics::GeometryNode> cube;

    void SetUp() override
    {
        MW_REQUIRE_GL_CORE(tgs);
        // a unit cube off the centre
        cube = tgs_test::AddCube(tgs, Zenthor::Objects::Color4(1.0f, 0.0f, 0.0f, 1.0f),
                                 KVX::Objects::ADevMatrix::Translation(KVX::vec3<float>(1.5f, 0.75f, 0.0f)));
    }
    void TearDown() override { tgs.Terminate(); }

    static CameraInfo camera(int w, int h)
    {
        CameraInfo c;
        c.imageWidth = float(w);
        c.imageHeight = float(h);
        c.position = Vector3<float>(0, 0, 8);
        c.direction = Vector3<float>(0, 0, -8);
        c.up = Vector3<float>(0, 1, 0);
        c.fovy = 0.8f;
        c.aspectRatio = float(w) / float(h);
        c.perspective = true;
        c.principalPointX = c.principalPointY = 0.5;
        return c;
    }
    std::unique_ptr<OffscreenRenderer> renderer(int w, int h, int mode)
    {
        std::unique_ptr<OffscreenRenderer> r(dynamic_cast<OffscreenRenderer*>(tgs.getOffscreenRenderer(tgs.mainScene())));
        r->SetWorld(Models);
        r->SetCamera(camera(w, h));
        r->SetViewportSize(float(w), float(h));
        r->SetBackgroundColor(Color3(1, 0, 0), Color3(0, 1, 0), Color3(0, 0, 1));
        r->SetDisplayMode(IRenderSettingController::DisplayMode(mode));
        return r;
    }
    ZVImageT<ZVRGBA> screen(OffscreenRenderer& r, int w, int h)
    {
        ZVImageT<ZVRGBA> image(w, h, true);
        EXPECT_TRUE(r.SaveScreen(image));
        return image;
    }
    void showCube(bool on)
    {
        if (on)
            tgs.mainScene()->showNode(cube.get(), Models);
        else
            tgs.mainScene()->hideNode(cube.get(), Models);
        tgs.mainScene()->syncChanges();
    }
};

bool same(const ZVRGBA& a, const ZVRGBA& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

} // namespace

TEST_F(OffscreenGLTest, PicturesAreUprightAndTheSilhouetteLiesWhereTheCameraProjectsIt)
{
    auto r = renderer(W, H, IRenderSettingController::Solid);
    const ZVImageT<ZVRGBA> with = screen(*r, W, H);
    showCube(false);
    const ZVImageT<ZVRGBA> without = screen(*r, W, H);
    // the gradient: red at the top, blue at the bottom
    EXPECT_GT(without(0, 0).r, 200);
    EXPECT_LT(without(0, 0).b, 60);
    EXPECT_GT(without(0, H - 1).b, 200);
    EXPECT_LT(without(0, H - 1).r, 60);

    int x0 = W, y0 = H, x1 = -1, y1 = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (!same(with(x, y), without(x, y))) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    ASSERT_GE(x1, 0) << "the cube left no pixels";

    // the cube's corners through the renderer's own camera on the CPU
    KVX::Devices::ADrawContext cpu(tgs.virtualDevice());
    cpu.SetViewMatrix(r->camera()->ViewMatrix()->Matrix());
    cpu.SetProjectionMatrix(r->camera()->ProjectionMatrix()->Matrix());
    cpu.SetViewportSize(W, H);
    double px0 = 1e9, py0 = 1e9, px1 = -1e9, py1 = -1e9;
    for (int i = 0; i < 8; ++i) {
        const KVX::vec3<float> p(1.5f + (i & 1 ? 0.5f : -0.5f), 0.75f + (i & 2 ? 0.5f : -0.5f), i & 4 ? 0.5f : -0.5f);
        KVX::vec3<float> s;
        ASSERT_TRUE(cpu.WorldPointToScreenPoint(p, s));
        px0 = std::min(px0, double(s.x));
        px1 = std::max(px1, double(s.x));
        py0 = std::min(py0, double(s.y));
        py1 = std::max(py1, double(s.y));
    }
    EXPECT_NEAR(x0, px0, 2.0);
    EXPECT_NEAR(x1 + 1, px1, 2.0);
    EXPECT_NEAR(y0, py0, 2.0);
    EXPECT_NEAR(y1 + 1, py1, 2.0);
    // off the centre, in the upper half of the picture (x follows the layer's view
    // convention, which the CPU projection above shares)
    EXPECT_TRUE(x1 < W / 2 || x0 > W / 2);
    EXPECT_LT(y1, H / 2 + 4);
}

TEST_F(OffscreenGLTest, TwoPixelPictureKeepsItsTopRowOnTop)
{
    auto r = renderer(1, 2, IRenderSettingController::Solid);
    showCube(false);
    const ZVImageT<ZVRGBA> image = screen(*r, 1, 2);
    EXPECT_GT(image(0, 0).r, image(0, 0).b);
    EXPECT_GT(image(0, 1).b, image(0, 1).r);
}

TEST_F(OffscreenGLTest, EveryDisplayModeWritesAPicture)
{
    if (!TestTools::haveProgram("identify"))
        MW_SKIP_WITHOUT_JUDGE("identify");
    QTemporaryDir dir;
    for (int mode : {1, 2, 4, 10, 12, 16}) {
        SCOPED_TRACE(mode);
        auto r = renderer(W, H, mode);
        const QString path = QDir(dir.path()).filePath(QString("mode%1.png").arg(mode));
        ASSERT_TRUE(r->SaveToFile(path.toStdWString().c_str(), false));
        std::string out;
        TestTools::capture({"identify", "-format", "%m %w %h", path.toStdString()}, out);
        EXPECT_EQ(out, "PNG 64 48");
        // something of the cube shows in every mode
        const ZVImageT<ZVRGBA> with = screen(*r, W, H);
        showCube(false);
        const ZVImageT<ZVRGBA> without = screen(*r, W, H);
        showCube(true);
        int differing = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                differing += !same(with(x, y), without(x, y));
        EXPECT_GT(differing, 10);
    }
}

namespace {

// A unit cube whose faces carry the whole texture, at the origin.
KVX::Devices::SimpleMesh* texturedCube()
{
    using namespace KVX::Devices;
    std::vector<float> pos, nrm, uv;
    std::vector<uint32_t> idx;
    const float corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int f = 0; f < 6; ++f) {
        float c[4][3];
        TestSupport::cubeCorners(f, c);
        for (int k = 0; k < 4; ++k) {
            pos.insert(pos.end(), {c[k][0], c[k][1], c[k][2]});
            nrm.insert(nrm.end(), {TestSupport::kCubeNormals[f][0], TestSupport::kCubeNormals[f][1],
                                   TestSupport::kCubeNormals[f][2]});
            uv.insert(uv.end(), {corner[k][0], corner[k][1]});
        }
        const uint32_t b = uint32_t(4 * f);
        idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    VertexBufferBuilder vb(VF_Position | VF_Normal | VF_TexCoord0);
    vb.SetPositions(pos.data(), 24);
    vb.SetNormals(nrm.data(), 24);
    vb.SetTexCoords(uv.data(), 24);
    IndexBufferBuilder ib(36, false);
    for (uint32_t i : idx)
        ib.Add(i);
    AutoPtr<AVertexBuffer> v(vb.Build());
    AutoPtr<AIndexBuffer> i(ib.Build());
    return SimpleMesh::Create(v, i, PT_TriangleList);
}

} // namespace

TEST_F(OffscreenGLTest, TextureColoursShowInTexturedModesAndWireLinesInOverlayModes)
{
    // the untextured cube goes; a white cube with a green texture takes the middle
    showCube(false);
    AutoPtr<KVX::Graphics::GeometryNode> node(new KVX::Graphics::GeometryNode);
    AutoPtr<KVX::Devices::SimpleMesh> mesh(texturedCube());
    node->RenderGeometry(mesh.get());
    AutoPtr<KVX::Devices::ZvmBasicMaterialEffect> material(
        new KVX::Devices::ZvmBasicMaterialEffect(tgs.virtualDevice(), false));
    AutoPtr<KVX::Devices::EffectInstance> instance(material->NewInstance());
    auto* effect = KVX::Objects::InterfaceCast<KVX::Devices::ZvmBasicMaterialEffectInstance>(instance.get());
    ASSERT_NE(effect, nullptr);
    effect->DiffuseColor(KVX::Devices::Vec3(1, 1, 1));
    effect->AmbientColor(KVX::Devices::Vec3(1, 1, 1));
    std::vector<std::uint8_t> green(16 * 16 * 4);
    for (size_t i = 0; i < green.size(); i += 4) {
        green[i] = 0;
        green[i + 1] = 255;
        green[i + 2] = 0;
        green[i + 3] = 255;
    }
    AutoPtr<KVX::Devices::TextureInstance> texture(new KVX::Devices::TextureInstance(16, 16, green.data()));
    effect->BaseTexture(texture.get());
    node->EffectInst(effect);
    AutoPtr<KVX::Objects::SharedMatrix> turn(new KVX::Objects::SharedMatrix(KVX::Objects::ADevMatrix::Multiply(
        KVX::Objects::ADevMatrix::Rotation(1, 0.6f), KVX::Objects::ADevMatrix::Rotation(0, 0.4f))));
    node->WorldMatrix(turn.get());
    tgs.mainScene()->addSceneItem(node.get(), Models);
    tgs.mainScene()->syncChanges();

    std::map<int, ZVImageT<ZVRGBA>> pictures;
    for (int mode : {4, 12, 2, 10}) {
        auto r = renderer(W, H, mode);
        r->SetBackgroundColor(Color3(0.5f, 0.5f, 0.5f), Color3(0.5f, 0.5f, 0.5f), Color3(0.5f, 0.5f, 0.5f));
        pictures.emplace(mode, screen(*r, W, H));
    }
    auto greenish = [&](int mode) {
        int n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const ZVRGBA p = pictures.at(mode)(x, y);
                n += p.g > p.r + 60 && p.g > p.b + 60;
            }
        return n;
    };
    auto differing = [&](int a, int b) {
        int n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                n += !same(pictures.at(a)(x, y), pictures.at(b)(x, y));
        return n;
    };
    EXPECT_GT(greenish(4), 50);
    EXPECT_GT(greenish(12), 50);
    EXPECT_EQ(greenish(2), 0);
    EXPECT_EQ(greenish(10), 0);
    // the overlay adds its lines over the same shading
    EXPECT_GT(differing(12, 4), 5);
    EXPECT_GT(differing(10, 2), 5);
}

TEST_F(OffscreenGLTest, XRayPixelsLieBetweenTheBackgroundAndTheXRayColour)
{
    // a turned cube, so that its faces meet the view at several angles
    AutoPtr<KVX::Objects::SharedMatrix> turn(new KVX::Objects::SharedMatrix(KVX::Objects::ADevMatrix::Multiply(
        KVX::Objects::ADevMatrix::Rotation(1, 0.6f), KVX::Objects::ADevMatrix::Rotation(0, 0.4f))));
    cube->WorldMatrix(turn.get());
    tgs.mainScene()->syncChanges();
    auto r = renderer(W, H, IRenderSettingController::XRay);
    const ZVImageT<ZVRGBA> with = screen(*r, W, H);
    showCube(false);
    const ZVImageT<ZVRGBA> without = screen(*r, W, H);
    // Blending the fixed X-ray colour over a grey background, in as many layers as there are,
    // gives bg + t (xray - bg) with one t in [0, 1] for all three channels.
    const int xray[3] = {8, 146, 182};
    int covered = 0, faint = 0, strong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const ZVRGBA a = with(x, y), b = without(x, y);
            ASSERT_TRUE(b.r == b.g && b.g == b.b) << "grey background at " << x << "," << y;
            ASSERT_LT(b.b, xray[2] - 60);
            if (same(a, b))
                continue;
            ++covered;
            const double t = double(a.b - b.b) / double(xray[2] - b.b);
            EXPECT_GE(t, -0.03) << x << "," << y;
            EXPECT_LE(t, 1.03) << x << "," << y;
            const int got[3] = {a.r, a.g, a.b};
            for (int c = 0; c < 2; ++c)
                EXPECT_NEAR(got[c], b.r + t * (xray[c] - b.r), 4.0) << x << "," << y << " channel " << c;
            faint += t < 0.5;
            strong += t > 0.7;
        }
    EXPECT_GT(covered, 50);
    EXPECT_GT(strong, 5) << "near the X-ray colour where the faces turn away";
    EXPECT_GT(faint, 5) << "faded where they face the eye";
}
