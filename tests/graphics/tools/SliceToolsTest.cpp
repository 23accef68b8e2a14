// The plane slice against CGAL's clip as the oracle, and the bounded slice, on a closed
// sphere of eight cells.
#include "CgalPlaneCuts.h"
#include "EditFixtures.h"

#include "graphics/tools/ZvmBoundedSliceTool.h"
#include "graphics/tools/ZvmSliceTool.h"
#include "objects/Matrix.h"
#include "platform/kvx/SharedMatrix.h"

using namespace Zenthor;
using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::EditTest;

namespace {

// Volume of a closed triangle soup on the positive side of the plane, by CGAL's clip.
double clippedVolume(const std::vector<float>& xyz, const std::vector<std::array<unsigned, 3>>& faces,
                     const Objects::Plane3<float>& plane)
{
    // clip keeps the negative side of its plane: the opposite of ours.
    const auto n = plane.normal();
    return CgalPlaneCuts::clippedVolume(xyz, faces, -n.x, -n.y, -n.z, plane.offset());
}

Objects::Plane3<float> zPlane(float height, float direction = 1)
{
    return Objects::Plane3<float>(Objects::Vector3<float>(4, 4, height), Objects::Vector3<float>(0, 0, direction));
}

} // namespace

TEST(SliceTool, CappedCutOfAClosedSphereStaysClosedWithTheClippedVolume)
{
    const Sphere sphere;
    const double expected = clippedVolume(sphere.xyz, sphere.faces, zPlane(4.3f));
    for (bool moved : {false, true}) {
        SphereScene w({});
        if (moved) {
            // Moved up by 1 in the world: the same world plane one higher cuts the same place.
            Objects::Matrix4<float> shift;
            shift.Translation(Objects::Vector3<float>(0, 0, 1));
            AutoPtr<KVX::Objects::SharedMatrix> m(new KVX::Objects::SharedMatrix(KVX::mat4<float>(shift)));
            w.model()->SetWorldMatrix(m.get());
            w.scene()->syncChanges();
        }
        const auto original = cellHashes(w.model());
        const auto steps = w.undoSteps();
        ISliceTool* tool = w.controller.GetSliceTool(w.viewport());
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool->FillType(), ZvmSliceFillCap);
        EXPECT_EQ(tool->CutType(), ZvmSliceCutPlane);
        tool->SetCutPlane(zPlane(moved ? 5.3f : 4.3f));
        EXPECT_EQ(w.run(tool, nullptr), StatusOk);
        const MeshTopology after = w.topology();
        EXPECT_EQ(after.boundaryEdges, 0u) << "moved " << moved;
        EXPECT_EQ(after.nonManifoldEdges, 0u);
        EXPECT_NEAR(after.volume, expected, 1e-3 * expected) << "moved " << moved;
        for (const auto& tri : modelTriangles(w.model()))
            for (const P3& p : tri)
                EXPECT_GE(p[2], 4.3f - 1e-4f);
        EXPECT_EQ(w.undoSteps(), steps + 1);
        w.undo();
        EXPECT_EQ(cellHashes(w.model()), original);
    }
}

TEST(SliceTool, AnOpenCutLeavesOneLoopOnThePlane)
{
    SphereScene w({});
    ISliceTool* tool = w.controller.GetSliceTool(w.viewport());
    tool->FillType(ZvmSliceFillNone);
    tool->SetCutPlane(zPlane(4.3f));
    EXPECT_EQ(w.run(tool, nullptr), StatusOk);
    const MeshTopology after = w.topology();
    EXPECT_EQ(after.loops, 1u);
    for (const P3& p : after.boundaryPoints)
        EXPECT_NEAR(p[2], 4.3f, 1e-4f);
}

TEST(SliceTool, StatusesOfPlanesThatMissCrossingCells)
{
    struct Case {
        const char* name;
        Objects::Plane3<float> plane;
        EOperationStatus status;
        std::size_t cellsLeft; // of 8
        bool step;
    };
    const Case cases[] = {
        {"zero normal", Objects::Plane3<float>(), StatusDiscarded, 8, false},
        {"model in front", zPlane(-5), StatusDiscarded, 8, false},
        {"model behind", zPlane(10), StatusOk, 0, true},
        {"on the octant border", zPlane(4, -1), StatusOk, 4, true},
    };
    for (const Case& c : cases) {
        SphereScene w({});
        const auto steps = w.undoSteps();
        ISliceTool* tool = w.controller.GetSliceTool(w.viewport());
        tool->SetCutPlane(c.plane);
        EXPECT_EQ(w.run(tool, nullptr), c.status) << c.name;
        if (c.cellsLeft == 4) {
            // Only the lower half stays (the upper cells were crossed and emptied).
            for (const auto& tri : modelTriangles(w.model()))
                for (const P3& p : tri)
                    EXPECT_LE(p[2], 4.0f + 1e-4f) << c.name;
        } else {
            EXPECT_EQ(w.model()->GetSubRenderNodes().size(), c.cellsLeft) << c.name;
        }
        EXPECT_EQ(w.undoSteps(), steps + (c.step ? 1 : 0)) << c.name;
    }
}

TEST(SliceTool, EachRunStartsWithoutTheCellsOfTheLastOne)
{
    SphereScene w({});
    ZvmSliceTool tool(w.viewport(), Models);
    tool.StartOperation();
    tool.SetCutPlane(zPlane(4.3f));
    tool.BuildROI();
    EXPECT_EQ(tool.RemovedCellCount(), 4u);
    tool.SetCutPlane(zPlane(-5));
    tool.BuildROI();
    EXPECT_EQ(tool.RemovedCellCount(), 0u);
    tool.Discard();
}

TEST(BoundedSliceTool, SplitsTrianglesUnderThePolygonInOneStep)
{
    SphereScene w({});
    const auto original = cellHashes(w.model());
    const MeshTopology before = w.topology();
    const auto steps = w.undoSteps();
    auto* tool = dynamic_cast<ZvmBoundedSliceTool*>(w.controller.GetBoundedSliceTool(w.viewport()));
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(tool->GetSliceSurface().vertices().size(), 4u);
    EXPECT_EQ(tool->GetSliceSurface().vertices()[2], Objects::Vector3<float>(1500, 0.5f, 1500));
    // A square in z = 4.3 over the whole model.
    tool->SetSliceSurface(Objects::ConvexPolygon3<float>({{-1, -1, 4.3f}, {9, -1, 4.3f}, {9, 9, 4.3f}, {-1, 9, 4.3f}}));
    EXPECT_EQ(w.run(tool, nullptr), StatusOk);
    const MeshTopology after = w.topology();
    EXPECT_GT(after.triangles, before.triangles);
    EXPECT_EQ(w.model()->GetSubRenderNodes().size(), 8u);
    EXPECT_NEAR(after.volume, before.volume, 1e-3 * before.volume);
    EXPECT_EQ(w.undoSteps(), steps + 1);
    w.undo();
    EXPECT_EQ(cellHashes(w.model()), original);
}

TEST(BoundedSliceTool, PolygonsThatCutNothingFail)
{
    SphereScene w({});
    const auto original = cellHashes(w.model());
    const auto steps = w.undoSteps();
    // The default square at y = 0.5 misses the sphere (y from 1 to 7); two points are no polygon.
    EXPECT_EQ(w.run(w.controller.GetBoundedSliceTool(w.viewport()), nullptr), StatusFailed);
    auto* line = dynamic_cast<ZvmBoundedSliceTool*>(w.controller.GetBoundedSliceTool(w.viewport()));
    line->SetSliceSurface(Objects::ConvexPolygon3<float>({{-1, -1, 4.3f}, {9, 9, 4.3f}}));
    EXPECT_EQ(w.run(line, nullptr), StatusFailed);
    EXPECT_EQ(w.undoSteps(), steps);
    EXPECT_EQ(cellHashes(w.model()), original);
}

TEST(SliceTool, PreviewClipsEveryCellWithTheWorldPlaneUntilSwitchedOff)
{
    SphereScene w({});
    std::vector<std::pair<KVX::Graphics::ARenderNode*, bool>> queued;
    ZvmSliceTool::ClipPlane last;
    ZvmSliceTool::SetClipPlaneQueue([&](ZvmScene* scene, KVX::Graphics::ARenderNode* cell, const ZvmSliceTool::ClipPlane* p) {
        EXPECT_EQ(scene, w.scene());
        queued.push_back({cell, p != nullptr});
        if (p)
            last = *p;
    });
    ZvmSliceTool tool(w.viewport(), Models);
    tool.PreviewSlice(true); // zero plane: nothing
    EXPECT_TRUE(queued.empty());
    tool.SetCutPlane(Objects::Plane3<float>(Objects::Vector3<float>(0, 0, 2), Objects::Vector3<float>(0, 0, 5)));
    tool.PreviewSlice(true);
    ASSERT_EQ(queued.size(), 8u);
    EXPECT_TRUE(queued.back().second);
    EXPECT_EQ(last.normal, Objects::Vector3<float>(0, 0, 1));
    EXPECT_FLOAT_EQ(last.offset, -2.0f);
    EXPECT_EQ(last.flags, 1u);
    tool.PreviewSlice(false);
    ASSERT_EQ(queued.size(), 16u);
    EXPECT_FALSE(queued.back().second);
    // Nothing in the model changed.
    EXPECT_EQ(w.topology().boundaryEdges, 0u);
    ZvmSliceTool::SetClipPlaneQueue(nullptr);
}

TEST(SliceTool, CappedCutsOfAClosedCubeKeepTheClippedVolume)
{
    const Cube cube;
    const Objects::Plane3<float> planes[] = {
        zPlane(4.3f),
        Objects::Plane3<float>(Objects::Vector3<float>(4, 4, 4.3f), Objects::Vector3<float>(0.3f, 0.2f, 1)),
        Objects::Plane3<float>(Objects::Vector3<float>(3.5f, 4, 4), Objects::Vector3<float>(-1, 0.1f, 0)),
    };
    for (const auto& plane : planes) {
        EditScene w;
        for (const auto& cell : cube.cells())
            w.s.addCell(cell.second, cell.first);
        w.s.publish();
        const double expected = clippedVolume(cube.xyz, cube.faces, plane);
        ISliceTool* tool = w.controller.GetSliceTool(w.viewport());
        tool->SetCutPlane(plane);
        EXPECT_EQ(w.run(tool, nullptr), StatusOk);
        const MeshTopology after = w.topology();
        EXPECT_EQ(after.boundaryEdges, 0u) << plane.normal().x;
        EXPECT_EQ(after.nonManifoldEdges, 0u);
        EXPECT_NEAR(after.volume, expected, 1e-3 * expected) << plane.normal().x;
    }
}
