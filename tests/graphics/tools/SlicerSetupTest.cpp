#include "PrintFixtures.h"

#include "graphics/system/ConfigController.h"
#include "graphics/tools/XCindoraPrintTool.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::PrintTest;
using KVX::Objects::AutoPtr;

// The slicer's application folder (settings file, infill pattern) is set through a seam of the
// testing-aids build.
#ifdef MW_TEST_AIDS
namespace {

// Records the grid the voxelisation asks memory for, and answers with a set factor.
struct SizedTool : XCindoraPrintTool {
    using XCindoraPrintTool::XCindoraPrintTool;
    int CheckMemoryRequirement(int x, int y, int z) override
    {
        nx = x;
        ny = y;
        nz = z;
        return factor;
    }
    int nx = -1, ny = -1, nz = -1, factor = 1;
};

struct Slicer {
    explicit Slicer(std::vector<AutoPtr<KVX::Graphics::ZvmSubRenderNode>> cells)
    {
        XCindoraPrintTool::SetApplicationFolder(dir.path());
        model = modelOf(cells);
        tool.reset(new SizedTool(model, nullptr, Models));
    }
    QTemporaryDir dir;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model;
    std::unique_ptr<SizedTool> tool;
};

AutoPtr<KVX::Graphics::ZvmSubRenderNode> cubeCell(float x0, float y0, float z0, float x1, float y1, float z1)
{
    Triangles t;
    t.box(x0, y0, z0, x1, y1, z1);
    return cellOf(t);
}

} // namespace

TEST(SlicerSetup, PrintEnvironmentAndSettings)
{
    Slicer s({});
    XCindoraPrintTool& tool = *s.tool;
    EXPECT_EQ(tool.imageWidth(), 1280);
    EXPECT_EQ(tool.imageHeight(), 800);
    EXPECT_EQ(tool.partHeight(), 13400);
    EXPECT_FLOAT_EQ(tool.layerThickness(), 0.01f);
    EXPECT_EQ(tool.minFloorOffset(), 300);
    EXPECT_EQ(tool.supportTouchPointWidth(), 8);
    EXPECT_EQ(tool.minSupportWidth(), 10);
    tool.setPrintEnvironment(25, 64, 40, 134);
    EXPECT_EQ(tool.layerThickness(), 0.025f);
    EXPECT_EQ(tool.imageWidth(), 1280);
    EXPECT_EQ(tool.imageHeight(), 800);
    EXPECT_EQ(tool.partHeight(), int(std::floor(134.0 / double(0.025f))));
    tool.setPrintEnvironment(0, -1, NAN, 1e300); // nonsense stays in range
    EXPECT_EQ(tool.partHeight(), 0);
    EXPECT_EQ(tool.imageWidth(), -20);
    EXPECT_EQ(tool.imageHeight(), 0);
    tool.supportTouchPointWidth(5);
    EXPECT_EQ(tool.supportSettings().SupportTouchSize, 5);
    tool.outputPath(std::filesystem::path("/tmp/job"));
    EXPECT_EQ(tool.outputPath(), "/tmp/job");
    EXPECT_TRUE(tool.RangeCheck(0, 10, 10));
    EXPECT_TRUE(tool.RangeCheck(0, 10, 0));
    EXPECT_FALSE(tool.RangeCheck(0, 10, 11));
    EXPECT_FALSE(tool.RangeCheck(0, 10, -1));
}

TEST(SlicerSetup, OverflowChecks)
{
    Slicer s({});
    struct Case {
        bool multiply;
        unsigned long long a, b, r;
        bool overflow;
    };
    const Case cases[] = {
        {false, ~0ull, 1, 0, true},
        {false, 1ull << 63, 1ull << 63, 0, true},
        {false, 2, 3, 5, false},
        {true, 1ull << 32, 1ull << 32, 0, true},
        {true, 0, 5, 0, false},
        {true, 1ull << 31, 1ull << 32, 1ull << 63, false},
        {true, 3, 7, 21, false},
    };
    for (const Case& c : cases) {
        unsigned long long r = 12345;
        const bool o = c.multiply ? s.tool->OverflowMultiply(c.a, c.b, r) : s.tool->OverflowAdd(c.a, c.b, r);
        EXPECT_EQ(o, c.overflow) << c.a << (c.multiply ? " * " : " + ") << c.b;
        EXPECT_EQ(r, c.r) << c.a << (c.multiply ? " * " : " + ") << c.b;
    }
}

TEST(SlicerSetup, MemoryFactorCountsTheGridsAndOneBatch)
{
    const unsigned long long batch = 1280ull * 800 * 896;
    struct Case {
        const char* name;
        unsigned long long total, available;
        int width, height, nx, ny, nz;
        int factor;
    };
    const Case cases[] = {
        {"free memory over the estimate", 1ull << 40, 1ull << 33, 1280, 800, 8, 8, 8, int((1ull << 33) / (batch + 256))},
        {"estimate equal to the total memory", batch + 256, batch + 256, 1280, 800, 8, 8, 8, -1},
        {"grid under 8 voxels wide adds nothing", batch + 1, batch + 1, 1280, 800, 7, 4000, 4000, 1},
        {"one bit a voxel, four grids at once", 256ull << 20, 256ull << 20, 0, 0, 1000, 1000, 1000, -1},
        {"the same grid fits a larger machine", 4ull << 30, 1ull << 30, 0, 0, 1000, 1000, 1000, 2},
        {"estimate overflows", ~0ull, ~0ull, 1280, 800, INT_MAX, INT_MAX, INT_MAX, -1},
        {"no bytes at all", 1 << 20, 1 << 20, 0, 0, 0, 0, 0, INT_MAX},
        {"negative size", 1 << 20, 1 << 20, -1, 800, 8, 8, 8, -1},
    };
    for (const Case& c : cases) {
        FakeMemory memory(c.total, c.available);
        EXPECT_EQ(XCindoraPrintTool::MemoryFactor(&memory, c.width, c.height, c.nx, c.ny, c.nz), c.factor) << c.name;
    }
    EXPECT_EQ(XCindoraPrintTool::MemoryFactor(nullptr, 1280, 800, 1 << 20, 1 << 20, 1 << 20), 1);

    // The tool asks its viewport's graphics system, none here: a factor of 1.
    struct Queried : XCindoraPrintTool {
        using XCindoraPrintTool::XCindoraPrintTool;
        IResourceQuery* memoryQuery() const override { return query; }
        IResourceQuery* query = nullptr;
    };
    AutoPtr<KVX::Graphics::ZVMRenderNode> none;
    Queried tool(none, nullptr, Models);
    EXPECT_EQ(tool.CheckMemoryRequirement(100, 100, 100), 1);
    FakeMemory small(1 << 20, 1 << 20);
    tool.query = &small;
    EXPECT_EQ(tool.CheckMemoryRequirement(100, 100, 100), -1);
}

TEST(SlicerSetup, VoxelisationPlacesAndSizesTheGrid)
{
    struct Case {
        const char* name;
        double bounds[6];
        float layer;
        int offX, offY, lift, nx, ny, nz, layers;
    };
    // Margins: 0.05 of the smallest extent, at least 5; z has 100 spare layers.
    const Case cases[] = {
        {"at the plate centre", {0, 0, 0, 10, 10, 10}, 0.05f, 640, 400, 0, 203, 203, 298, 200},
        {"left of the centre", {-10, 0, 0, 0, 10, 10}, 0.05f, 440, 400, 0, 203, 203, 298, 200},
        {"100 x 50 x 20 mm", {0, 0, 0, 100, 50, 20}, 0.05f, 640, 400, 0, 1985, 995, 496, 398},
        {"300 mm cube", {0, 0, 0, 300, 300, 300}, 0.05f, 640, 400, 0, 5955, 5955, 6040, 5942},
        {"lifted by 1 mm", {0, 0, 1, 10, 10, 11}, 0.05f, 640, 400, 20, 203, 203, 298, 200},
    };
    for (const Case& c : cases) {
        Slicer s({cubeCell(float(c.bounds[0]), float(c.bounds[1]), float(c.bounds[2]), float(c.bounds[3]),
                           float(c.bounds[4]), float(c.bounds[5]))});
        SizedTool& tool = *s.tool;
        tool.factor = -1; // sizes only
        tool.layerThickness(c.layer);
        tool.setModelBounds(c.bounds[0], c.bounds[1], c.bounds[2], c.bounds[3], c.bounds[4], c.bounds[5]);
        int offX = 0, offY = 0, lift = 0, memory = 0;
        EXPECT_EQ(tool.voxelizeMultipartModelForSlicing(c.layer, offX, offY, lift, memory), -1) << c.name;
        EXPECT_EQ(offX, c.offX) << c.name;
        EXPECT_EQ(offY, c.offY) << c.name;
        EXPECT_EQ(lift, c.lift) << c.name;
        EXPECT_EQ(tool.nx, c.nx) << c.name;
        EXPECT_EQ(tool.ny, c.ny) << c.name;
        EXPECT_EQ(tool.nz, c.nz) << c.name;
        EXPECT_FALSE(tool.modelVolumeGrid()) << c.name; // refused before allocating
        if (c.nx < 1000) {
            tool.factor = 3;
            EXPECT_EQ(tool.voxelizeMultipartModelForSlicing(c.layer, offX, offY, lift, memory), c.layers) << c.name;
            EXPECT_EQ(memory, 3);
            ASSERT_TRUE(tool.modelVolumeGrid());
            const ZvmVolume<bool>& v = *tool.modelVolumeGrid();
            EXPECT_TRUE(v.test(100, 100, 100)) << c.name;
            EXPECT_FALSE(v.test(200, 100, 100)) << c.name;
            EXPECT_FALSE(v.test(100, 100, 250)) << c.name;
            EXPECT_EQ(tool.voxelScale(), 19.8f);
        }
    }
}

TEST(SlicerSetup, VoxelisationRefusesBadInput)
{
    struct Case {
        const char* name;
        bool cells, meshes, bounds;
        double box[6];
        float layer, toolLayer;
    };
    const Case cases[] = {
        {"no cells", false, true, true, {0, 0, 0, 1, 1, 1}, 0.05f, 0.05f},
        {"a cell without mesh", true, false, true, {0, 0, 0, 1, 1, 1}, 0.05f, 0.05f},
        {"no bounds", true, true, false, {0, 0, 0, 1, 1, 1}, 0.05f, 0.05f},
        {"flat bounds", true, true, true, {0, 0, 0, 1, 1, 0}, 0.05f, 0.05f},
        {"inverted bounds", true, true, true, {1, 0, 0, 0, 1, 1}, 0.05f, 0.05f},
        {"zero layer", true, true, true, {0, 0, 0, 1, 1, 1}, 0.0f, 0.0f},
        {"negative layer", true, true, true, {0, 0, 0, 1, 1, 1}, -0.05f, -0.05f},
        {"NaN layer", true, true, true, {0, 0, 0, 1, 1, 1}, NAN, NAN},
        {"infinite bounds", true, true, true, {0, 0, 0, 1, 1, INFINITY}, 0.05f, 0.05f},
        {"bounds beyond any image", true, true, true, {0, 0, 0, 1e9, 1, 1}, 0.05f, 0.05f},
    };
    for (const Case& c : cases) {
        std::vector<AutoPtr<KVX::Graphics::ZvmSubRenderNode>> cells;
        if (c.cells)
            cells.push_back(c.meshes ? cubeCell(0, 0, 0, 1, 1, 1)
                                     : AutoPtr<KVX::Graphics::ZvmSubRenderNode>(new KVX::Graphics::ZvmSubRenderNode));
        Slicer s(cells);
        s.tool->layerThickness(c.toolLayer);
        if (c.bounds)
            s.tool->setModelBounds(c.box[0], c.box[1], c.box[2], c.box[3], c.box[4], c.box[5]);
        int offX = 0, offY = 0, lift = 0, memory = 0;
        EXPECT_EQ(s.tool->voxelizeMultipartModelForSlicing(c.layer, offX, offY, lift, memory), -1) << c.name;
    }
    AutoPtr<KVX::Graphics::ZVMRenderNode> none;
    XCindoraPrintTool noModel(none, nullptr, Models);
    int a = 0, b = 0, c = 0, d = 0;
    EXPECT_EQ(noModel.voxelizeMultipartModelForSlicing(0.05f, a, b, c, d), -1);
}

TEST(SlicerSetup, LowestVoxelSearchesDownFromBelow)
{
    Slicer s({});
    auto model = std::make_shared<ZvmVolume<bool>>(4, 4, 12);
    auto part = std::make_shared<ZvmVolume<char>>(4, 4, 12);
    for (int k : {0, 3, 7}) {
        model->set(1, 2, k);
        part->setAt(1, 2, k, 2);
    }
    s.tool->setModelVolume(model);
    s.tool->setPartVolume(part);
    struct Case {
        int x, y, z, expected;
    };
    const Case cases[] = {{1, 2, 10, 7}, {1, 2, 7, 3}, {1, 2, 3, 0}, {1, 2, 1, 0},  {1, 2, 99, 7},
                          {0, 0, 10, 0}, {-1, 2, 10, 0}, {1, 9, 10, 0}, {1, 2, -5, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(s.tool->findLowestVoxelGlobal(c.x, c.y, c.z), c.expected) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(s.tool->findLowestVoxel(c.x, c.y, c.z), c.expected) << c.x << " " << c.y << " " << c.z;
    }
}

TEST(SlicerSetup, OperationNeedsAnOutputPath)
{
    Slicer s({cubeCell(0, 0, 0, 1, 1, 1)});
    s.tool->setModelBounds(0, 0, 0, 1, 1, 1);
    s.tool->Asyn(false);
    testing::internal::CaptureStdout();
    s.tool->DoOperation();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Output path not specified\n");
    EXPECT_EQ(s.tool->OperationStatus(), StatusFailed);
    EXPECT_FALSE(s.tool->modelVolumeGrid()); // nothing voxelised
}

#endif // MW_TEST_AIDS
