#include "PrintFixtures.h"
#include "SceneViewport.h"
#include "tests/OutsideJudge.h"
#include "tests/TestProcess.h"

#include "graphics/tools/ToolsController.h"
#include "graphics/tools/ZvmVolumeAnalysisTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <tuple>
#include <unistd.h>

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::PrintTest;
using KVX::Objects::AutoPtr;
using ToolsTest::SceneViewport;

namespace {

struct Measured {
    double model = -1.0, support = -1.0;
    EOperationStatus status = StatusOk;
};

// As the mesh information panel runs it: synchronously, then ends and deletes the tool.
Measured measure(SceneViewport& viewport, ToolsController& controller, int gridSize = 0,
                 ZvmVolumeAnalysisTool** keep = nullptr)
{
    IVolumeAnalysisTool* tool = controller.GetVolumeAnalysisTool(&viewport);
    EXPECT_NE(tool, nullptr);
    if (gridSize)
        tool->size(gridSize);
    tool->Asyn(false);
    tool->StartOperation();
    tool->DoOperation();
    Measured m;
    m.status = tool->OperationStatus();
    m.model = tool->get_model_volume();
    m.support = tool->get_support_volume();
    if (keep) {
        *keep = static_cast<ZvmVolumeAnalysisTool*>(tool);
        return m;
    }
    tool->EndOperation();
    controller.DeleteTool(tool);
    return m;
}

struct Scene {
    explicit Scene(const std::vector<AutoPtr<KVX::Graphics::ZvmSubRenderNode>>& cells)
        : controller(viewport.getScene())
    {
        model = modelOf(cells);
        viewport.scene->addSceneItem(model.get(), Models);
        viewport.scene->syncChanges();
    }
    SceneViewport viewport;
    ToolsController controller;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model;
};

} // namespace

TEST(VolumeAnalysisTool, CubeVolumeFromItsSampledCells)
{
    Triangles cube;
    cube.box(0, 0, 0, 10, 10, 10);
    Scene s({cellOf(cube)});
    ZvmVolumeAnalysisTool* tool = nullptr;
    const Measured m = measure(s.viewport, s.controller, 0, &tool);
    EXPECT_EQ(m.status, StatusOk);
    ASSERT_NE(tool, nullptr);
    EXPECT_FLOAT_EQ(tool->voxelScale(), 46.08f);
    ASSERT_TRUE(tool->modelVolumeGrid());
    EXPECT_EQ(tool->modelVolumeGrid()->dimX, 512);
    EXPECT_EQ(countSet(*tool->modelVolumeGrid()), 461 * 461 * 461);
    // The cells' count is near the volume; the closed surface gives it exactly.
    const double scale = double(tool->voxelScale());
    EXPECT_NEAR(461.0 * 461.0 * 461.0 / (scale * scale * scale), 1001.3, 0.1);
    EXPECT_EQ(m.model, 1000.0);
    EXPECT_EQ(m.support, 0.0);
    ASSERT_NE(tool->modelVoxels(), nullptr);
    EXPECT_NE(tool->supportVoxels(), nullptr);
    tool->EndOperation();
    EXPECT_FALSE(tool->modelVolumeGrid());
    EXPECT_EQ(tool->modelVoxels(), nullptr);
    EXPECT_EQ(tool->get_model_volume(), m.model); // the last value stays
    s.controller.DeleteTool(tool);
}

// A closed surface's volume is exact (divergence theorem, double precision), also when its
// faces are spread over cells that meet on shared positions; an open one keeps the count of
// its grid cells.
TEST(VolumeAnalysisTool, ClosedSurfacesHaveTheirExactVolume)
{
    // The 30 x 20 x 15 box: its 12 triangles split 5 / 7 over two cells, and turned inside out.
    Triangles box;
    box.box(0, 0, 0, 30, 20, 15);
    Triangles first, second, inverted;
    for (Triangles* t : {&first, &second, &inverted})
        t->positions = box.positions;
    for (std::size_t f = 0; f < 12; ++f) {
        const std::uint32_t* v = &box.indices[3 * f];
        (f < 5 ? first : second).triangle(v[0], v[1], v[2]);
        inverted.triangle(v[0], v[2], v[1]);
    }
    // The same box with its top face missing: not closed.
    Triangles open;
    open.positions = box.positions;
    open.indices.assign(box.indices.begin(), box.indices.begin() + 3);
    open.indices.insert(open.indices.end(), box.indices.begin() + 6, box.indices.end());
    struct Case {
        const char* what;
        std::vector<AutoPtr<KVX::Graphics::ZvmSubRenderNode>> cells;
        bool exact;
    };
    const Case cases[] = {{"one cell", {cellOf(box)}, true},
                          {"two cells", {cellOf(first), cellOf(second)}, true},
                          {"inside out", {cellOf(inverted)}, true},
                          {"open", {cellOf(open)}, false}};
    for (const Case& c : cases) {
        Scene s(c.cells);
        ZvmVolumeAnalysisTool* tool = nullptr;
        const Measured m = measure(s.viewport, s.controller, 128, &tool);
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(m.status, StatusOk) << c.what;
        const double cube = std::pow(double(tool->voxelScale()), 3.0);
        const double counted = double(countSet(*tool->modelVolumeGrid())) / cube;
        if (c.exact) {
            EXPECT_EQ(m.model, 9000.0) << c.what;
            EXPECT_NE(counted, 9000.0) << c.what; // the grid alone would not give it
        } else {
            EXPECT_EQ(m.model, counted) << c.what;
        }
        tool->EndOperation();
        s.controller.DeleteTool(tool);
    }
}

TEST(VolumeAnalysisTool, SupportIsTheEmptySpaceUnderOverhangs)
{
    // A T standing on z: a stem 2 x 2 wide and a bar 8 long on top of it.
    Triangles stem, bar;
    stem.box(3, 3, 0, 5, 5, 6);
    bar.box(0, 3, 6, 8, 5, 8);
    Scene s({cellOf(stem), cellOf(bar)});
    ZvmVolumeAnalysisTool* tool = nullptr;
    const Measured m = measure(s.viewport, s.controller, 64, &tool);
    ASSERT_NE(tool, nullptr);
    EXPECT_FLOAT_EQ(tool->voxelScale(), 57.6f / 8.0f); // size 64: u = 57.6 over the longest extent
    const ZvmVolume<bool>& model = *tool->modelVolumeGrid();
    const ZvmVolume<bool>& support = *tool->supportVolumeGrid();
    std::uint64_t expected = 0, solid = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            bool above = false;
            for (int z = 63; z >= 0; --z) {
                const bool set = model.test(x, y, z);
                solid += set;
                EXPECT_EQ(support.test(x, y, z), !set && above) << x << " " << y << " " << z;
                expected += !set && above;
                above = above || set;
            }
        }
    const double cube = std::pow(double(tool->voxelScale()), 3.0);
    EXPECT_GT(expected, 0u);
    EXPECT_DOUBLE_EQ(m.support, double(expected) / cube);
    EXPECT_NEAR(double(solid) / cube, 56.0, 56.0 * 0.1);
    EXPECT_EQ(m.model, 2 * 2 * 6 + 8 * 2 * 2); // two closed boxes
    // Under an arm the support reaches down to grid z = 0, the stem's foot.
    const int armX = 2, armY = int(1 * tool->voxelScale()); // the grid starts at the model's corner
    EXPECT_TRUE(model.test(armX, armY, int(7 * tool->voxelScale())));
    EXPECT_TRUE(support.test(armX, armY, 0));
    // The support grid is made once.
    const ZvmVolume<bool>* first = tool->supportVolumeGrid().get();
    tool->get_model_volume();
    EXPECT_EQ(tool->supportVolumeGrid().get(), first);
    tool->EndOperation();
    s.controller.DeleteTool(tool);
}

TEST(VolumeAnalysisTool, FailedVoxelisationIsAFailedOperation)
{
    {
        Scene empty({});
        const Measured m = measure(empty.viewport, empty.controller);
        EXPECT_EQ(m.status, StatusFailed);
        EXPECT_EQ(m.model, 0.0);
    }
    {
        // The second cell has no mesh: nothing of the first one is counted.
        Triangles cube;
        cube.box(0, 0, 0, 1, 1, 1);
        Scene s({cellOf(cube), AutoPtr<KVX::Graphics::ZvmSubRenderNode>(new KVX::Graphics::ZvmSubRenderNode)});
        ZvmVolumeAnalysisTool* tool = nullptr;
        const Measured m = measure(s.viewport, s.controller, 32, &tool);
        EXPECT_EQ(m.status, StatusFailed);
        EXPECT_EQ(m.model, 0.0);
        EXPECT_FALSE(tool->modelVolumeGrid());
        tool->EndOperation();
        s.controller.DeleteTool(tool);
    }
    {
        SceneViewport noModel;
        ZvmVolumeAnalysisTool tool(&noModel, Models);
        EXPECT_FALSE(tool.voxelize_current_model());
        tool.size(0); // no usable cells
        Triangles cube;
        cube.box(0, 0, 0, 1, 1, 1);
        Scene s({cellOf(cube)});
        ZvmVolumeAnalysisTool small(&s.viewport, Models);
        small.size(0);
        EXPECT_FALSE(small.voxelize_current_model());
    }
}

TEST(VolumeAnalysisTool, FlatModelTakesItsScaleFromTheOtherAxes)
{
    Triangles sheet; // zero thickness along z
    const auto a = sheet.vertex(0, 0, 0), b = sheet.vertex(4, 0, 0), c = sheet.vertex(4, 2, 0);
    sheet.triangle(a, b, c);
    Scene s({cellOf(sheet)});
    ZvmVolumeAnalysisTool* tool = nullptr;
    measure(s.viewport, s.controller, 10, &tool);
    EXPECT_FLOAT_EQ(tool->voxelScale(), 8.0f / 4.0f); // size 10: u = 10 - 2
    tool->EndOperation();
    s.controller.DeleteTool(tool);
}

TEST(VolumeAnalysisTool, OriginalModelComesBackAtTheEnd)
{
    Triangles cube;
    cube.box(0, 0, 0, 1, 1, 1);
    Scene s({cellOf(cube)});
    ZvmVolumeAnalysisTool* tool = nullptr;
    measure(s.viewport, s.controller, 16, &tool);
    ZvmScene* scene = s.viewport.getScene();
    tool->display_original_model(false);
    scene->syncChanges();
    EXPECT_FALSE(scene->getMainModelInternal());
    EXPECT_FALSE(tool->isOriginalModelShown());
    // The support display is prepared even when asked to hide it.
    EXPECT_FALSE(tool->isSupportShown());
    tool->display_support(false);
    EXPECT_TRUE(tool->isSupportShown());
    tool->EndOperation();
    scene->syncChanges();
    EXPECT_EQ(scene->getMainModelInternal().get(), s.model.get());
    s.controller.DeleteTool(tool);
}

TEST(VolumeAnalysisTool, TorusVolumeAgreesWithOpen3D)
{
    if (access("/usr/bin/python3", X_OK) != 0 || TestTools::run({"/usr/bin/python3", "-c", "import open3d"}) != 0)
        MW_SKIP_WITHOUT_JUDGE("python3-open3d");
    std::string out;
    ASSERT_TRUE(TestTools::capture(
        {"/usr/bin/python3", "-c",
         "import open3d as o3d\n"
         "m = o3d.geometry.TriangleMesh.create_torus(torus_radius=4.0, tube_radius=1.5, radial_resolution=60,"
         " tubular_resolution=30)\n"
         "print(repr(m.get_volume()))\n"
         "for v in m.vertices: print('v', ' '.join('%.9g' % c for c in v))\n"
         "for f in m.triangles: print('f', *f)\n"},
        out));
    std::istringstream in(out);
    double expected = 0.0;
    in >> expected;
    Triangles torus;
    std::string tag;
    while (in >> tag) {
        if (tag == "v") {
            float x, y, z;
            in >> x >> y >> z;
            torus.vertex(x, y, z);
        } else {
            std::uint32_t a, b, c;
            in >> a >> b >> c;
            torus.triangle(a, b, c);
        }
    }
    ASSERT_EQ(torus.indices.size(), 60u * 30u * 2u * 3u);
    Scene s({cellOf(torus)});
    const Measured m = measure(s.viewport, s.controller);
    EXPECT_EQ(m.status, StatusOk);
    EXPECT_NEAR(m.model / expected, 1.0, 0.005) << m.model << " against " << expected;
}

TEST(VolumeAnalysisTool, EndReportReachesTheControllersReactors)
{
    struct Heard : ToolsControllerReactor {
        void OperationStateChanged(ITool* tool, const ZvmOperationState& s) override
        {
            heard.push_back({tool, s.state, s.progress});
        }
        std::vector<std::tuple<ITool*, int, int>> heard;
    };
    Triangles cube;
    cube.box(0, 0, 0, 1, 1, 1);
    Scene s({cellOf(cube)});
    s.viewport.scene->Register(s.controller.sceneReactor());
    Heard reactor;
    s.controller.Register(&reactor);
    ZvmVolumeAnalysisTool* tool = nullptr;
    measure(s.viewport, s.controller, 16, &tool);
    s.viewport.scene->syncChanges();
    ASSERT_EQ(reactor.heard.size(), 1u);
    EXPECT_EQ(reactor.heard[0], std::make_tuple(static_cast<ITool*>(tool), int(Zenthor::Core::TaskDone), 100));
    tool->EndOperation();
    s.controller.DeleteTool(tool);
    s.viewport.scene->Unregister(s.controller.sceneReactor());
}
