#include "BakeFixtures.h"

#include "graphics/tools/ZvmTransferMapTool.h"
#include "io/package/pkzio.h"
#include "objects/Model.h"
#include "tests/HostilePictures.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <memory>

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::BakeTest;
using Zenthor::Objects::Util;

namespace {

// A grid of n x n quads over [0, 1]² at height z.
std::vector<Quad> grid(int n, float z)
{
    std::vector<Quad> quads;
    const float step = 1.0f / float(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            quads.push_back(Quad{i * step, j * step, (i + 1) * step, (j + 1) * step, z, false, i * step, j * step,
                                 (i + 1) * step, (j + 1) * step});
    return quads;
}

std::wstring w(const char* s) { return Util::ConvertToWchar(s); }

QStringList filesOf(const std::wstring& folder)
{
    return QDir(QString::fromStdWString(folder)).entryList(QDir::Files, QDir::Name);
}

struct BakeRun {
    ZvmTransferMapTool tool;
    double progress = -1.0;
    bool ok = false;
    // The reference's textures come from the mesh file at meshPath, by default the texture itself.
    BakeRun(int maps, const Zenthor::Objects::RawMaterial& reference, const std::wstring& meshPath = std::wstring())
    {
        // A small quad off to the side gives the model depth: the cage is 1 % of the smallest extent.
        std::vector<Quad> working = grid(4, 0.0f), source = grid(4, -0.005f);
        working.push_back(Quad{3, 3, 3.1f, 3.1f, 1.0f});
        source.push_back(Quad{3, 3, 3.1f, 3.1f, 0.995f});
        tool.SetWorkingROI(regionOf(working).get());
        // The textures are looked up beside the reference's mesh file, which must exist.
        const wchar_t* tag = reference.textureTag();
        tool.SetRefROI(regionOf(source, &reference, true, 1.0f, !meshPath.empty() ? meshPath : tag ? tag : L"").get());
        tool.mOcclusionRays = 3;
        tool.EnableDiffuseColorMap(maps & ZvmTransferMapTool::DiffuseMap);
        tool.EnableNormalMap(maps & ZvmTransferMapTool::NormalMap);
        tool.EnableDisplacementMap(maps & ZvmTransferMapTool::DisplacementMap);
        tool.EnableAOMap(maps & ZvmTransferMapTool::AOMap);
        tool.EnableLuminanceNormalizeMap(maps & ZvmTransferMapTool::LuminanceNormalizeMap);
        tool.SetMapSize(1024, 1024);
        ok = tool.GenerateTransferMaps(progress);
    }
    std::string file(const wchar_t* path) const { return Util::ConvertToChar(path ? path : L""); }
};

} // namespace

TEST(TransferMapTool, MissingRegionsEndTheRunBeforeAnythingChanges)
{
    ZvmTransferMapTool tool;
    EXPECT_EQ(tool.EnabledMaps(), 31);
    tool.SetMapSize(512, 256);
    tool.SetPaddingWidth(5);
    tool.SetRefROI(regionOf(grid(1, 0.0f)).get());
    double progress = 0.5;
    EXPECT_FALSE(tool.GenerateTransferMaps(progress));
    EXPECT_EQ(tool.MapWidth(), 512);
    EXPECT_EQ(tool.MapHeight(), 256);
    EXPECT_EQ(tool.PaddingWidth(), 5);
    EXPECT_DOUBLE_EQ(progress, 0.5);
    EXPECT_FALSE(tool.ResultROI());
    EXPECT_TRUE(tool.WorkingFolder().empty());
    tool.EnableNormalMap(false);
    tool.EnableAOMap(false);
    EXPECT_EQ(tool.EnabledMaps(), 1 | 4 | 16);
    // Non-positive map sizes end the run as a missing region does.
    tool.SetWorkingROI(regionOf(grid(1, 0.0f)).get());
    tool.SetMapSize(0, -5);
    EXPECT_FALSE(tool.GenerateTransferMaps(progress));
    EXPECT_TRUE(tool.WorkingROI());
    EXPECT_EQ(tool.MapWidth(), 0);
}

TEST(TransferMapTool, NormalAndDisplacementBakeWritesOnlyThoseMaps)
{
    QTemporaryDir dir;
    const Zenthor::Objects::RawMaterial reference = texturedMaterial(w(dir.filePath("absent.png").toUtf8().constData()));
    BakeRun run(ZvmTransferMapTool::NormalMap | ZvmTransferMapTool::DisplacementMap, reference);
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(run.tool.MapWidth(), 4096);
    EXPECT_EQ(run.tool.MapHeight(), 4096);
    EXPECT_EQ(run.tool.PaddingWidth(), 12);
    EXPECT_FALSE(run.tool.WorkingROI());
    ASSERT_TRUE(run.tool.ResultROI());
    EXPECT_GT(run.progress, 0.98);
    EXPECT_LT(run.progress, 1.0 + 1e-9);
    auto model = run.tool.BakedModel();
    ASSERT_TRUE(model);
    ASSERT_FALSE(model->materials.empty());
    const std::wstring folder = run.tool.WorkingFolder();
    ASSERT_FALSE(folder.empty());
    // The run's folder is private to its owner.
    EXPECT_EQ(QFileInfo(QString::fromStdWString(folder)).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    QStringList expected;
    for (std::size_t k = 0; k < model->materials.size(); ++k) {
        const Zenthor::Objects::RawMaterial& m = model->materials[k];
        EXPECT_EQ(std::wstring(m.textureTag()), L"");
        EXPECT_EQ(std::wstring(m.aoMapPath()), L"");
        EXPECT_EQ(std::wstring(m.luminanceNormalizeMapPath()), L"");
        EXPECT_EQ(std::wstring(m.normalMapPath()), folder + L"/NormalMap_" + std::to_wstring(k) + L".jpg");
        // The reference lies 0.005 below the working plane.
        EXPECT_NEAR(m.displacementFactor(), 0.005f, 1e-4f);
        EXPECT_NEAR(m.displacementOffset(), -0.0025f, 1e-4f);
        expected << QString("DisplacementMap_%1.jpg").arg(k) << QString("NormalMap_%1.jpg").arg(k);
    }
    expected.sort();
    EXPECT_EQ(filesOf(folder), expected);

    const std::string normal = run.file(model->materials[0].normalMapPath());
    const Judged judged = identify(normal);
    if (judged.width == 0)
        MW_SKIP_WITHOUT_JUDGE("identify");
    EXPECT_EQ(judged.width, 1024);
    EXPECT_EQ(judged.height, 1024);
    EXPECT_EQ(judged.format, "JPEG");
    // Baked and empty normal texels alike read (127, 127, 255) over a parallel reference.
    for (const auto& at : {std::make_pair(0, 0), std::make_pair(512, 512), std::make_pair(1023, 1023)}) {
        const std::vector<int> rgb = pixelOf(normal, at.first, at.second);
        ASSERT_EQ(rgb.size(), 3u);
        EXPECT_NEAR(rgb[0], 127, 1);
        EXPECT_NEAR(rgb[1], 127, 1);
        EXPECT_NEAR(rgb[2], 255, 1);
    }
}

TEST(TransferMapTool, MissingReferenceTextureGivesTheCheckerboardAtBakeSize)
{
    QTemporaryDir dir;
    const Zenthor::Objects::RawMaterial reference = texturedMaterial(w(dir.filePath("absent.png").toUtf8().constData()));
    BakeRun run(ZvmTransferMapTool::DiffuseMap, reference);
    ASSERT_TRUE(run.ok);
    auto model = run.tool.BakedModel();
    ASSERT_TRUE(model && !model->materials.empty());
    EXPECT_EQ(std::wstring(model->materials[0].normalMapPath()), L"");
    const std::string diffuse = run.file(model->materials[0].textureTag());
    EXPECT_EQ(QFileInfo(QString::fromStdString(diffuse)).fileName(), "DiffuseMap_0.jpg");
    const Judged judged = identify(diffuse);
    if (judged.width == 0)
        MW_SKIP_WITHOUT_JUDGE("identify");
    EXPECT_EQ(judged.width, 4096);
    EXPECT_EQ(judged.height, 4096);
    // Cells of 24 texels, black at the origin; read at cell centres (JPEG blurs the edges).
    EXPECT_LT(pixelOf(diffuse, 12, 12)[0], 20);
    EXPECT_GT(pixelOf(diffuse, 36, 12)[0], 235);
    EXPECT_GT(pixelOf(diffuse, 12, 36)[0], 235);
    EXPECT_LT(pixelOf(diffuse, 36, 36)[0], 20);
}

// A texture of the reference's package whose PNG text chunk claims 2 GB is never given to the
// picture reader: the bake goes on as without the texture.
TEST(TransferMapTool, PackageTextureClaimingAHugeChunkGivesTheCheckerboard)
{
    QTemporaryDir dir;
    const std::wstring package = w(dir.filePath("reference.zvm").toUtf8().constData());
    {
        namespace zipsvc = quarvel::platform::package::services::provider::zip;
        Zenthor::IO::PackagePtr created = zipsvc::Broker()->create(zipsvc::OpenRequest(1));
        ASSERT_TRUE(created);
        const QByteArray claims = TestPictures::PngClaimingAHugeChunk();
        ASSERT_TRUE(Zenthor::IO::pkzWriteTextureData(created, L"claims", claims.constData(), std::uint64_t(claims.size()), L"png"));
        ASSERT_TRUE(zipsvc::Broker()->saver()->save(created, zipsvc::CreatePackageLocator(package)));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long peakBefore = usage.ru_maxrss;
    BakeRun run(ZvmTransferMapTool::DiffuseMap, texturedMaterial(L"claims"), package);
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss - peakBefore, 64 * 1024 + 4096 * 4096 * 4 * 3 / 1024) << "kilobytes more at the peak";
    ASSERT_TRUE(run.ok);
    auto model = run.tool.BakedModel();
    ASSERT_TRUE(model && !model->materials.empty());
    const std::string diffuse = run.file(model->materials[0].textureTag());
    const Judged judged = identify(diffuse);
    if (judged.width == 0)
        MW_SKIP_WITHOUT_JUDGE("identify");
    EXPECT_EQ(judged.width, 4096) << "the checkerboard's size";
    EXPECT_LT(pixelOf(diffuse, 12, 12)[0], 20);
    EXPECT_GT(pixelOf(diffuse, 36, 12)[0], 235);
}

TEST(TransferMapTool, LuminanceMapWithoutOcclusionMapStillUsesOcclusion)
{
    QTemporaryDir dir;
    const std::string png = dir.filePath("stone.png").toStdString();
    ASSERT_TRUE(writeSolidPicture(png, 64, 64, qRgb(200, 120, 40)));
    const Zenthor::Objects::RawMaterial reference = texturedMaterial(w(png.c_str()));
    auto owner = std::make_unique<BakeRun>(ZvmTransferMapTool::LuminanceNormalizeMap, reference);
    BakeRun& run = *owner;
    ASSERT_TRUE(run.ok);
    auto model = run.tool.BakedModel();
    ASSERT_TRUE(model && !model->materials.empty());
    const std::wstring folder = run.tool.WorkingFolder();
    QStringList expected;
    for (std::size_t k = 0; k < model->materials.size(); ++k)
        expected << QString("LuminanceNormalizationMap%1.jpg").arg(k);
    EXPECT_EQ(filesOf(folder), expected);
    const std::string map = run.file(model->materials[0].luminanceNormalizeMapPath());
    const Judged judged = identify(map);
    if (judged.width == 0)
        MW_SKIP_WITHOUT_JUDGE("identify");
    EXPECT_EQ(judged.width, 1024);
    EXPECT_EQ(judged.format, "JPEG");
    // A flat, unoccluded plane keeps the reference colour.
    const std::vector<int> rgb = pixelOf(map, 512, 512);
    ASSERT_EQ(rgb.size(), 3u);
    EXPECT_NEAR(rgb[0], 200, 4);
    EXPECT_NEAR(rgb[1], 120, 4);
    EXPECT_NEAR(rgb[2], 40, 4);
    // The folder goes with the tool.
    owner.reset();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdWString(folder)));
}
