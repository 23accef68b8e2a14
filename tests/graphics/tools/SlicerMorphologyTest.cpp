#include "PrintFixtures.h"

#include "graphics/tools/XCindoraPrintTool.h"

#include "tests/HostilePictures.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <vector>

#include <sys/resource.h>

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::PrintTest;
using KVX::Objects::AutoPtr;

// The slicer's application folder (settings file, infill pattern) is set through a seam of the
// testing-aids build.
#ifdef MW_TEST_AIDS
namespace {

struct Morphology {
    Morphology(int x, int y, int z)
    {
        XCindoraPrintTool::SetApplicationFolder(dir.path());
        AutoPtr<KVX::Graphics::ZVMRenderNode> none;
        tool.reset(new XCindoraPrintTool(none, nullptr, Models));
        tool->layerThickness(0.025f);
        tool->printDimension(x, y, 13400);
        model = std::make_shared<ZvmVolume<bool>>(x, y, z);
        tool->setModelVolume(model);
    }
    void block(int x0, int y0, int z0, int x1, int y1, int z1)
    {
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                for (int z = z0; z <= z1; ++z)
                    model->set(x, y, z);
    }
    const ZvmVolume<bool>& current() const { return *tool->modelVolumeGrid(); }
    std::string path(const char* name) const { return toStd(dir.path()) + "/" + name; }

    QTemporaryDir dir;
    std::unique_ptr<XCindoraPrintTool> tool;
    std::shared_ptr<ZvmVolume<bool>> model;
};

void savePattern(const std::string& path, int w, int h, const std::vector<std::pair<int, int>>& white)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (const auto& p : white)
        image.setPixel(p.first, p.second, 0xFFFFFFFF);
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
}

} // namespace

TEST(SlicerMorphology, ThinFeaturesVanishAndOutlinesGrowByOne)
{
    Morphology m(40, 40, 3);
    m.block(10, 5, 0, 11, 25, 2); // two voxels thick
    m.block(20, 5, 0, 22, 25, 2); // three voxels thick
    m.tool->FilterUnprintable(1);
    const ZvmVolume<bool>& v = m.current();
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 16; ++x)
                EXPECT_FALSE(v.test(x, y, z)) << x << " " << y << " " << z;
            if (y >= 6 && y <= 24) {
                for (int x = 16; x < 40; ++x)
                    EXPECT_EQ(v.test(x, y, z), x >= 19 && x <= 23) << x << " " << y << " " << z;
            }
        }
    EXPECT_NE(&v, m.model.get()); // the tool holds the filtered copy
}

TEST(SlicerMorphology, ErosionDilationAndCopies)
{
    Morphology m(5, 5, 10);
    m.block(0, 0, 0, 4, 4, 9);
    auto same = m.tool->MorphologyOperation(0, true, true, 0, 0);
    ASSERT_TRUE(same);
    EXPECT_NE(same.get(), m.model.get());
    EXPECT_EQ(countSet(*same), 250);
    // The grid's edge counts as empty.
    auto eroded = m.tool->MorphologyOperation(1, true, true, 0, 0);
    EXPECT_EQ(countSet(*eroded), 9 * 10);
    EXPECT_FALSE(eroded->test(0, 2, 5));
    EXPECT_TRUE(eroded->test(1, 2, 5));
    // Across layers: two layers a pixel at 25 µm.
    auto deep = m.tool->MorphologyOperation(1, true, false, 0, 0);
    EXPECT_EQ(countSet(*deep), 9 * 6);
    EXPECT_FALSE(deep->test(2, 2, 1));
    EXPECT_TRUE(deep->test(2, 2, 2));
    EXPECT_EQ(countSet(*m.model), 250); // the model itself is untouched

    Morphology d(9, 9, 1);
    d.model->set(4, 4, 0);
    auto grown = d.tool->MorphologyOperation(2, false, true, 0, 0);
    EXPECT_EQ(countSet(*grown), 13); // the diamond of radius 2
    EXPECT_TRUE(grown->test(4, 2, 0));
    EXPECT_FALSE(grown->test(3, 2, 0));
}

TEST(SlicerMorphology, HollowingKeepsAWallAndTheInfill)
{
    {
        Morphology m(50, 50, 2);
        m.block(5, 5, 0, 44, 44, 1);
        m.tool->makeHollow(0.0f);
        EXPECT_EQ(countSet(m.current()), 3200);
        m.tool->makeHollow(0.5f); // 10 voxels
        for (int z = 0; z < 2; ++z)
            for (int y = 0; y < 50; ++y)
                for (int x = 0; x < 50; ++x) {
                    const bool square = x >= 5 && x <= 44 && y >= 5 && y <= 44;
                    const bool core = x >= 15 && x <= 34 && y >= 15 && y <= 34;
                    EXPECT_EQ(m.current().test(x, y, z), square && !core) << x << " " << y;
                }
    }
    {
        Morphology m(50, 50, 2);
        m.block(5, 5, 0, 44, 44, 1);
        m.tool->generateInfillFlag(true);
        m.tool->makeHollow(0.5f); // infill on without a pattern: nothing is hollowed
        EXPECT_EQ(countSet(m.current()), 3200);
        savePattern(m.path("p.png"), 2, 2, {{0, 0}});
        ASSERT_TRUE(m.tool->GenerateInfillPattern(m.path("p.png")));
        m.tool->makeHollow(0.5f);
        for (int y = 15; y <= 34; ++y)
            for (int x = 15; x <= 34; ++x)
                EXPECT_EQ(m.current().test(x, y, 1), x % 2 == 0 && y % 2 == 1) << x << " " << y;
        EXPECT_TRUE(m.current().test(14, 14, 0));
    }
    {
        // A pattern of one printer image (4 x 4 here) is tiled over a larger model.
        Morphology m(50, 50, 1);
        m.block(5, 5, 0, 44, 44, 0);
        m.tool->printDimension(4, 4, 13400);
        m.tool->generateInfillFlag(true);
        savePattern(m.path("p.png"), 4, 4, {{0, 0}});
        ASSERT_TRUE(m.tool->GenerateInfillPattern(m.path("p.png")));
        m.tool->makeHollow(0.5f);
        for (int y = 15; y <= 34; ++y)
            for (int x = 15; x <= 34; ++x)
                EXPECT_EQ(m.current().test(x, y, 0), x % 4 == 0 && y % 4 == 3) << x << " " << y;
    }
}

TEST(SlicerMorphology, InfillPatternFromAFolderRepeats)
{
    Morphology m(30, 30, 7);
    m.block(2, 2, 0, 27, 27, 6);
    QDir(m.dir.path()).mkdir("pattern");
    savePattern(m.path("pattern/1.png"), 1, 1, {{0, 0}});
    savePattern(m.path("pattern/2.png"), 1, 1, {});
    savePattern(m.path("pattern/3.png"), 1, 1, {});
    std::ofstream(m.path("pattern/notes.txt")) << "not an image";
    m.tool->generateInfillFlag(true);
    ASSERT_TRUE(m.tool->GenerateInfillPattern(m.path("pattern")));
    EXPECT_EQ(m.tool->infillPatternVolume()->dimZ, 3);
    m.tool->makeHollow(0.25f);
    for (int z = 0; z < 7; ++z)
        EXPECT_EQ(m.current().test(15, 15, z), z % 3 == 0) << z;
}

TEST(SlicerMorphology, UnusablePatternsFail)
{
    Morphology m(10, 10, 1);
    QDir(m.dir.path()).mkdir("empty");
    std::ofstream(m.path("empty/1.PNG")) << "x";
    std::ofstream(m.path("junk.png")) << "not a picture";
    QDir(m.dir.path()).mkdir("gap");
    savePattern(m.path("gap/1.png"), 1, 1, {{0, 0}});
    savePattern(m.path("gap/3.png"), 1, 1, {{0, 0}}); // 2.png is missing
    for (const char* path : {"empty", "junk.png", "missing.png", "gap"}) {
        EXPECT_FALSE(m.tool->GenerateInfillPattern(m.path(path))) << path;
        EXPECT_FALSE(m.tool->infillPatternVolume()) << path;
    }

    // A pattern whose PNG text chunk claims 2 GB is refused before the picture reader sees it.
    ASSERT_FALSE(TestPictures::WritePngClaimingAHugeChunk(QString::fromStdString(m.path("claims.png"))).isEmpty());
    EXPECT_LT(TestPictures::PeakGrowthKb([&] { EXPECT_FALSE(m.tool->GenerateInfillPattern(m.path("claims.png"))); }),
              TestPictures::PeakAllowanceKb)
        << "kilobytes more at the peak";
    EXPECT_FALSE(m.tool->infillPatternVolume());
}

TEST(SlicerMorphology, InLayerStepsMatchACellByCellOracle)
{
    // 45 layers: each column straddles words of the packed grid at a different offset.
    const int X = 13, Y = 11, Z = 45;
    Morphology m(X, Y, Z);
    std::uint32_t seed = 99;
    for (int y = 0; y < Y; ++y)
        for (int x = 0; x < X; ++x)
            for (int z = 0; z < Z; ++z) {
                seed = seed * 1664525u + 1013904223u;
                if ((seed >> 24) < 128u)
                    m.model->set(x, y, z);
            }
    auto oracle = [&](bool erode, int iterations, int zFrom, int zTo) {
        std::vector<char> cells(std::size_t(X) * Y * Z);
        auto at = [&](int x, int y, int z) -> char& { return cells[(std::size_t(y) * X + x) * Z + z]; };
        for (int y = 0; y < Y; ++y)
            for (int x = 0; x < X; ++x)
                for (int z = 0; z < Z; ++z)
                    at(x, y, z) = m.model->test(x, y, z);
        const int zEnd = zTo != 0 ? std::min(Z, zTo) : Z;
        for (int it = 0; it < iterations; ++it) {
            const std::vector<char> before = cells;
            auto was = [&](int x, int y, int z) {
                return x >= 0 && y >= 0 && x < X && y < Y && before[(std::size_t(y) * X + x) * Z + z];
            };
            for (int y = 0; y < Y; ++y)
                for (int x = 0; x < X; ++x)
                    for (int z = std::max(zFrom, 0); z < zEnd; ++z) {
                        const bool all = was(x - 1, y, z) && was(x + 1, y, z) && was(x, y - 1, z) && was(x, y + 1, z);
                        const bool any = was(x - 1, y, z) || was(x + 1, y, z) || was(x, y - 1, z) || was(x, y + 1, z);
                        if (erode && !all)
                            at(x, y, z) = 0;
                        if (!erode && any)
                            at(x, y, z) = 1;
                    }
        }
        return cells;
    };
    const std::array<int, 4> cases[] = {{1, 1, 0, 0}, {1, 2, 7, 39}, {1, 1, 30, 0}, {0, 1, 0, 0}, {0, 2, 5, 33}, {0, 1, 0, 45}};
    for (const auto& c : cases) {
        const bool erode = c[0] != 0;
        const auto result = m.tool->MorphologyOperation(c[1], erode, true, c[2], c[3]);
        ASSERT_TRUE(result);
        const std::vector<char> expected = oracle(erode, c[1], c[2], c[3]);
        int wrong = 0, set = 0;
        for (int y = 0; y < Y; ++y)
            for (int x = 0; x < X; ++x)
                for (int z = 0; z < Z; ++z) {
                    const bool e = expected[(std::size_t(y) * X + x) * Z + z] != 0;
                    wrong += result->test(x, y, z) != e;
                    set += e;
                }
        EXPECT_EQ(wrong, 0) << (erode ? "erode " : "dilate ") << c[1] << " in " << c[2] << ".." << c[3];
        EXPECT_GT(set, 0);
        EXPECT_LT(set, X * Y * Z);
    }
}

#endif // MW_TEST_AIDS
