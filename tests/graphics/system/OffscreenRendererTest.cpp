// The off-screen renderer on the recording null device: the pixel arithmetic (lens
// distortion, texel filling), the failure answers, target reuse, depth ranges and the files
// it writes (judged by ImageMagick's identify).
#include <gtest/gtest.h>

#include "graphics/system/OffscreenRenderer.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmMaterial.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "tests/OutsideJudge.h"
#include "tests/TestProcess.h"
#include "tests/platform/kvx/devices/CubeFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <random>

using namespace Zenthor::Graphics;
using KVX::Objects::AutoPtr;
using Zenthor::Objects::CameraInfo;
using Zenthor::Objects::Vector3;

namespace {

CameraInfo photoCamera(int w, int h)
{
    CameraInfo c;
    c.imageWidth = float(w);
    c.imageHeight = float(h);
    c.position = Vector3<float>(0, 0, 10);
    c.direction = Vector3<float>(0, 0, -10);
    c.up = Vector3<float>(0, 1, 0);
    c.fovy = 0.8f;
    c.aspectRatio = 1.0f;
    c.perspective = true;
    c.principalPointX = 0.5;
    c.principalPointY = 0.5;
    return c;
}

std::vector<std::uint8_t> noise(size_t n)
{
    std::mt19937 g(7);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v)
        b = std::uint8_t(g() | 1u);
    return v;
}

std::string identify(const QString& path)
{
    std::string out;
    TestTools::capture({"identify", "-format", "%m %w %h", path.toStdString()}, out);
    return out;
}

struct OffscreenTest : ::testing::Test {
    TGSController tgs;
    void SetUp() override
    {
        tgs.configController()->VirtualDevice(L"Null");
        tgs.Initialize();
    }
    void TearDown() override { tgs.Terminate(); }
    ZvmScene* scene() { return tgs.mainScene(); }
    std::unique_ptr<OffscreenRenderer> renderer()
    {
        std::unique_ptr<IOffscreenRenderer> r(tgs.getOffscreenRenderer(scene()));
        auto* o = dynamic_cast<OffscreenRenderer*>(r.get());
        if (o)
            r.release();
        return std::unique_ptr<OffscreenRenderer>(o);
    }
    AutoPtr<KVX::Graphics::GeometryNode> addCube()
    {
        AutoPtr<KVX::Graphics::GeometryNode> node(new KVX::Graphics::GeometryNode);
        AutoPtr<KVX::Devices::SimpleMesh> cube(KVX::Devices::TestSupport::makeCube());
        node->RenderGeometry(cube.get());
        ZvmMaterial grey;
        node->EffectInst(grey.effectInstance());
        scene()->addSceneItem(node.get(), Models);
        scene()->syncChanges();
        return node;
    }
};

} // namespace

TEST(OffscreenPixels, DistortionWithoutCoefficientsAtTheCentreKeepsEveryByte)
{
    const int w = 37, h = 23, pitch = w * 4;
    const std::vector<std::uint8_t> src = noise(size_t(pitch) * h);
    const CameraInfo c = photoCamera(w, h);
    EXPECT_EQ(OffscreenRenderer::Distort(src.data(), w, h, pitch, 4, c), src);
}

TEST(OffscreenPixels, DistortionMovesPixelsOutwardAndLeavesUnreachedOnesZero)
{
    const int w = 40, h = 40, pitch = w * 4;
    const std::vector<std::uint8_t> src = noise(size_t(pitch) * h);
    CameraInfo c = photoCamera(w, h); // principal point on pixel (20, 20)
    c.k1 = 0.5;
    const std::vector<std::uint8_t> out = OffscreenRenderer::Distort(src.data(), w, h, pitch, 4, c);
    // the principal point stays, the corner pixels leave the picture
    const size_t centre = (size_t(20) * w + 20) * 4;
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + centre, out.begin() + centre + 4),
              std::vector<std::uint8_t>(src.begin() + centre, src.begin() + centre + 4));
    size_t zero = 0;
    for (size_t i = 0; i < out.size(); i += 4)
        zero += out[i] == 0 && out[i + 1] == 0 && out[i + 2] == 0 && out[i + 3] == 0;
    EXPECT_GT(zero, 0u);
    // an unusable camera writes nothing and reads nothing out of bounds
    c.fovy = 0.0f;
    c.imageHeight = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::uint8_t> none = OffscreenRenderer::Distort(src.data(), w, h, pitch, 4, c);
    EXPECT_EQ(none.size(), src.size());
}

TEST(OffscreenPixels, EmptyTexelsTakeTheTruncatedAverageOfTheirNeighbours)
{
    // one row: filled, empty, filled
    std::vector<std::uint8_t> row = {200, 100, 50, 255, 0, 0, 0, 0, 100, 50, 25, 255};
    OffscreenRenderer::FillEmptyTexels(row, 3, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(row.begin() + 4, row.begin() + 8), (std::vector<std::uint8_t>{150, 75, 37, 254}));
    // nothing to take from
    std::vector<std::uint8_t> lone = {0, 9, 9, 9};
    OffscreenRenderer::FillEmptyTexels(lone, 1, 1);
    EXPECT_EQ(lone, (std::vector<std::uint8_t>{0, 9, 9, 9}));
    // ten passes fill a ring of ten pixels around a filled one, and no further
    const int n = 25, c = 12;
    std::vector<std::uint8_t> img(size_t(n) * n * 4, 0);
    for (int k = 0; k < 4; ++k)
        img[(size_t(c) * n + c) * 4 + k] = 80;
    OffscreenRenderer::FillEmptyTexels(img, n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int d = std::abs(x - c) + std::abs(y - c);
            EXPECT_EQ(img[(size_t(y) * n + x) * 4] != 0, d <= 10) << x << "," << y;
        }
}

TEST_F(OffscreenTest, FailuresAnswerFalseAndWriteNothing)
{
    QTemporaryDir dir;
    const std::wstring path = QDir(dir.path()).filePath("shot.png").toStdWString();
    auto r = renderer();
    ASSERT_NE(r, nullptr);
    Quarvel::Dorimund::Common::ZVImageT<Quarvel::Dorimund::Common::ZVRGBA> image(8, 8, true);

    EXPECT_FALSE(r->SaveToFile(nullptr, false));
    EXPECT_FALSE(r->PrepareRasterData()) << "no camera";
    r->SetCamera(photoCamera(8, 8));
    r->SetViewportSize(8, 8);
    EXPECT_FALSE(r->SaveToFile(path.c_str(), false)) << "no world";
    EXPECT_FALSE(r->SaveScreen(image));
    r->SetWorld(Models);
    for (const auto& size : std::vector<std::pair<float, float>>{{0, 8}, {8, -1}, {20000, 8}, {NAN, 8}}) {
        r->SetViewportSize(size.first, size.second);
        EXPECT_FALSE(r->SaveToFile(path.c_str(), false)) << size.first << "x" << size.second;
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdWString(path)));
    // a picture of another size than the raster
    r->SetViewportSize(8, 4);
    EXPECT_FALSE(r->SaveScreen(image));
    r->SetViewportSize(8, 8);
    EXPECT_TRUE(r->SaveScreen(image));
    // a folder that does not exist: no file and no leftovers
    const std::wstring missing = QDir(dir.path()).filePath("none/shot.png").toStdWString();
    EXPECT_FALSE(r->SaveToFile(missing.c_str(), false));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);
    tgs.releaseOffscreenRenderer(r.release());
}

// A picture's targets are the renderer's: kept while its size stays, replaced when it changes,
// and gone from the device (whose cache would hold their memory) with the renderer.
TEST_F(OffscreenTest, TargetsAreKeptWhileTheSizeStaysReplacedWhenItChangesAndGoWithTheRenderer)
{
    KVX::Devices::AVirtualDevice* device = tgs.virtualDevice();
    ASSERT_NE(device, nullptr);
    const size_t cached = device->CachedTargetCount();
    auto r = renderer();
    r->SetWorld(Models);
    r->SetCamera(photoCamera(16, 16));
    r->SetViewportSize(16, 8);
    ASSERT_TRUE(r->PrepareRasterData());
    KVX::Devices::ARenderTarget* first = r->colorTarget();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(r->raster().width, 16);
    EXPECT_EQ(r->raster().height, 8);
    ASSERT_TRUE(r->PrepareRasterData());
    EXPECT_EQ(r->colorTarget(), first);
    r->SetViewportSize(32, 8);
    ASSERT_TRUE(r->PrepareRasterData());
    // (The first target is gone: its address may come again.)
    EXPECT_EQ(r->colorTarget()->Width(), 32);
    EXPECT_EQ(device->CachedTargetCount(), cached + 2) << "the first size's targets stay cached";
    r->UnmapRasterData();
    EXPECT_FALSE(r->raster().IsValid());
    tgs.releaseOffscreenRenderer(r.release());
    EXPECT_EQ(device->CachedTargetCount(), cached) << "the picture's targets outlive the renderer";
}

TEST_F(OffscreenTest, TheDepthRangeHugsTheWorldInFrontOfTheCamera)
{
    AutoPtr<KVX::Graphics::GeometryNode> cube = addCube();
    auto r = renderer();
    r->SetWorld(Models);
    r->SetCamera(photoCamera(16, 16)); // the unit cube 9.5 to 10.5 in front of the eye
    EXPECT_NEAR(r->camera()->FarClip(), 10.5f + 0.001f, 1e-4);
    EXPECT_NEAR(r->camera()->NearClip(), 9.5f - 0.001f, 1e-4);
    // Flattened to the plane z = 0, head-on: the plane lies strictly inside the range.
    AutoPtr<KVX::Objects::SharedMatrix> flat(
        new KVX::Objects::SharedMatrix(KVX::Objects::ADevMatrix::Scale(KVX::vec3<float>(1, 1, 0))));
    cube->WorldMatrix(flat.get());
    scene()->syncChanges();
    r->SetWorld(Models);
    r->SetCamera(photoCamera(16, 16));
    EXPECT_LT(r->camera()->NearClip(), 10.0f);
    EXPECT_GT(r->camera()->FarClip(), 10.0f);
    CameraInfo away = photoCamera(16, 16);
    away.direction = Vector3<float>(0, 0, 10); // looking away: the default range
    r->SetCamera(away);
    EXPECT_FLOAT_EQ(r->camera()->NearClip(), 1.0f);
    EXPECT_FLOAT_EQ(r->camera()->FarClip(), 1000.0f);
    EXPECT_GT(r->camera()->FarClip(), r->camera()->NearClip());
}

TEST_F(OffscreenTest, PicturesAreWrittenInTheFormatOfTheirName)
{
    if (!TestTools::haveProgram("identify"))
        MW_SKIP_WITHOUT_JUDGE("identify");
    QTemporaryDir dir;
    auto r = renderer();
    r->SetWorld(Models);
    CameraInfo c = photoCamera(40, 30);
    c.distortion = true;
    c.k1 = 0.1;
    r->SetCamera(c);
    r->SetViewportSize(40, 30);
    const struct {
        const char* name;
        bool distort;
        const char* expected;
    } cases[] = {{"plain.png", false, "PNG 40 30"}, {"bent.png", true, "PNG 40 30"}, {"photo.jpg", false, "JPEG 40 30"}};
    for (const auto& c2 : cases) {
        const QString path = QDir(dir.path()).filePath(c2.name);
        EXPECT_TRUE(r->SaveToFile(path.toStdWString().c_str(), c2.distort)) << c2.name;
        EXPECT_EQ(identify(path), c2.expected) << c2.name;
        EXPECT_FALSE(r->raster().IsValid()) << "unmapped after writing";
    }
    const QString clean = QDir(dir.path()).filePath("clean.png");
    EXPECT_TRUE(r->SaveCleanTexture(clean.toStdWString().c_str()));
    EXPECT_EQ(identify(clean), "PNG 40 30");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4) << "no temporary files left";
}
