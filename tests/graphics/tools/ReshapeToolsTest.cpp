// Smoothing, boundary smoothing and subdivision on a sphere of eight cells, through the tools
// controller, the scheduler and the scene's sync.
#include "EditFixtures.h"

#include "graphics/tools/ZvmSmoothingTools.h"
#include "graphics/tools/ZvmTorvelROI.h"
#include "platform/torvel/GSurface.h"

using namespace Zenthor;
using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::EditTest;

namespace {

const int kHoleA = SphereScene::quad(4, 2);
const int kHoleC = SphereScene::quad(4, 20);

std::set<int> rectangle(int r0, int r1, int s0, int s1)
{
    std::set<int> out;
    for (int r = r0; r <= r1; ++r)
        for (int s = s0; s <= s1; ++s)
            out.insert(SphereScene::quad(r, s));
    return out;
}

std::set<int> unite(std::set<int> a, const std::set<int>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// Position of sphere vertex (ring, sector).
P3 vertexAt(const Sphere& sphere, int ring, int sector)
{
    const std::size_t v = 1 + std::size_t(ring - 1) * Sphere::kSectors + std::size_t(sector % Sphere::kSectors);
    return P3{sphere.xyz[3 * v], sphere.xyz[3 * v + 1], sphere.xyz[3 * v + 2]};
}

std::set<P3> corners(const std::vector<std::array<P3, 3>>& tris)
{
    std::set<P3> out;
    for (const auto& t : tris)
        out.insert(t.begin(), t.end());
    return out;
}

std::set<P3> minus(const std::set<P3>& a, const std::set<P3>& b)
{
    std::set<P3> out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

} // namespace

TEST(SmootherTool, MovesOnlyVerticesInsideTheSelectionInOneUndoStep)
{
    SphereScene w({kHoleC});
    const auto original = cellHashes(w.model());
    const MeshTopology before = w.topology();
    const std::set<P3> points = corners(modelTriangles(w.model()));
    const auto steps = w.undoSteps();
    // Quads of rings 2..5 and sectors 2..5: one octant, the vertices of rings 3..5 and sectors
    // 3..5 lie inside.
    EXPECT_EQ(w.run(w.controller.GetSmootherTool(w.viewport()), w.select(rectangle(2, 5, 2, 5))), StatusOk);
    std::set<P3> inside;
    for (int r = 3; r <= 5; ++r)
        for (int s = 3; s <= 5; ++s)
            inside.insert(vertexAt(w.sphere, r, s));
    const MeshTopology after = w.topology();
    const std::set<P3> moved = minus(points, corners(modelTriangles(w.model())));
    EXPECT_EQ(moved, inside);
    EXPECT_EQ(after.triangles, before.triangles);
    EXPECT_EQ(after.loops, before.loops);
    EXPECT_EQ(after.nonManifoldEdges, 0u);
    // The relaxed patch slides on the surface: the sphere keeps its volume.
    EXPECT_NEAR(after.volume / before.volume, 1.0, 1e-3);
    EXPECT_EQ(w.undoSteps(), steps + 1);
    const auto smoothed = cellHashes(w.model());
    w.undo();
    EXPECT_EQ(cellHashes(w.model()), original);
    // Redone, the cells are the smoothed ones again, byte for byte.
    w.scene()->undoManager()->redo();
    w.scene()->syncChanges();
    EXPECT_EQ(cellHashes(w.model()), smoothed);
}

TEST(SmootherTool, AWholeCellChangesThatCellAndNoOther)
{
    SphereScene w({kHoleC});
    const int code = w.where[w.sphere.faces.size() / 4].first;
    ASSERT_GT(code, 0);
    const auto before = cellHashes(w.model());
    const std::size_t edges = w.topology().boundaryEdges;
    auto* set = new ZvmSelectionSet(w.scene());
    set->InsertNodeFaces(w.cellOf.at(code).get(), nullptr, true);
    EXPECT_EQ(w.run(w.controller.GetSmootherTool(w.viewport()), set), StatusOk);
    const auto after = cellHashes(w.model());
    ASSERT_EQ(after.size(), before.size());
    std::size_t changed = 0;
    for (const auto& cell : before)
        changed += std::find(after.begin(), after.end(), cell) == after.end();
    EXPECT_EQ(changed, 1u);
    // The seams with the neighbouring cells stay closed.
    EXPECT_EQ(w.topology().boundaryEdges, edges);
    EXPECT_EQ(w.topology().nonManifoldEdges, 0u);
}

TEST(SmoothBoundaryTool, SmoothsEveryCompleteRimAndLeavesTheRest)
{
    const int kHoleB = SphereScene::quad(10, 12);
    SphereScene w({kHoleA, kHoleB, kHoleC});
    const auto original = cellHashes(w.model());
    const auto steps = w.undoSteps();
    const std::set<P3> rimC = w.cornersOf(kHoleC);
    const auto set = w.select(unite(SphereScene::around(4, 4, 2, 2), SphereScene::around(10, 10, 12, 12)));
    EXPECT_EQ(w.run(w.controller.GetSmoothBoundaryTool(w.viewport()), set), StatusOk);
    const MeshTopology after = w.topology();
    EXPECT_NE(cellHashes(w.model()), original);
    EXPECT_EQ(after.loops, 3u);
    EXPECT_EQ(after.nonManifoldEdges, 0u);
    for (const P3& p : rimC)
        EXPECT_TRUE(after.boundaryPoints.count(p));
    // Both selected rims moved: each lost corners from where they were.
    for (int hole : {kHoleA, kHoleB}) {
        std::size_t kept = 0;
        for (const P3& p : w.cornersOf(hole))
            kept += after.boundaryPoints.count(p);
        EXPECT_LT(kept, 4u) << "hole " << hole;
    }
    EXPECT_EQ(w.undoSteps(), steps + 1);
    w.undo();
    EXPECT_EQ(cellHashes(w.model()), original);
}

TEST(SmoothBoundaryTool, WithoutACompleteLoopTheRunIsDiscarded)
{
    struct Case {
        const char* what;
        std::set<int> quads;
    };
    std::set<int> partial;
    for (int s = 1; s <= 3; ++s)
        partial.insert(SphereScene::quad(3, s)); // the ring above hole A only
    const Case cases[] = {{"partly selected rim", partial}, {"no border at all", rectangle(9, 11, 8, 10)}};
    for (const Case& c : cases) {
        SphereScene w({kHoleA, kHoleC});
        const auto original = cellHashes(w.model());
        const auto steps = w.undoSteps();
        EXPECT_EQ(w.run(w.controller.GetSmoothBoundaryTool(w.viewport()), w.select(c.quads)), StatusDiscarded) << c.what;
        EXPECT_EQ(cellHashes(w.model()), original) << c.what;
        EXPECT_EQ(w.undoSteps(), steps) << c.what;
    }
}

TEST(SubdividerTool, SplitsTheSelectionIntoFourWithoutCracks)
{
    SphereScene w({kHoleC});
    const auto original = cellHashes(w.model());
    const MeshTopology before = w.topology();
    const auto steps = w.undoSteps();
    // 4 x 4 quads, 32 triangles, 16 rim edges, all in one octant with their neighbours.
    EXPECT_EQ(w.run(w.controller.GetSubdividerTool(w.viewport()), w.select(rectangle(2, 5, 2, 5))), StatusOk);
    const MeshTopology after = w.topology();
    // Each selected triangle becomes four; each neighbour gains one piece per split edge.
    EXPECT_EQ(after.triangles, before.triangles + 3 * 32 + 16);
    EXPECT_EQ(after.loops, before.loops);
    EXPECT_EQ(after.boundaryEdges, before.boundaryEdges);
    EXPECT_EQ(after.nonManifoldEdges, 0u);
    // Mid-points stay on the flat triangles: the volume is kept.
    EXPECT_NEAR(after.volume, before.volume, 1e-3);
    EXPECT_EQ(w.undoSteps(), steps + 1);
    w.undo();
    EXPECT_EQ(cellHashes(w.model()), original);
}

TEST(SmoothingTools, AnEmptySelectionChangesNothing)
{
    struct Case {
        const char* what;
        IMeshTool* (ToolsController::*get)(IViewport*);
        EOperationStatus status;
    };
    // Smoothing and subdivision succeed with nothing marked; the boundary smoothing finds no loop.
    const Case cases[] = {{"smooth", &ToolsController::GetSmootherTool, StatusOk},
                          {"smooth boundary", &ToolsController::GetSmoothBoundaryTool, StatusDiscarded},
                          {"subdivide", &ToolsController::GetSubdividerTool, StatusOk}};
    for (const Case& c : cases) {
        SphereScene w({kHoleA});
        const auto original = cellHashes(w.model());
        IMeshTool* tool = (w.controller.*c.get)(w.viewport());
        ASSERT_NE(tool, nullptr) << c.what;
        EXPECT_EQ(w.run(tool, new ZvmSelectionSet(w.scene())), c.status) << c.what;
        EXPECT_EQ(cellHashes(w.model()), original) << c.what;
        EXPECT_EQ((w.controller.*c.get)(nullptr), nullptr) << c.what;
    }
}

TEST(SubdividerTool, TheStandAloneSubdivisionSplitsEachMarkedTriangleIntoFour)
{
    SphereScene w({kHoleC});
    ZvmSubdividerTool tool(w.viewport(), Models);
    tool.StartOperation();
    tool.SetSelectionResult(w.select(rectangle(2, 5, 2, 5)), false);
    tool.BuildROI();
    auto* region = dynamic_cast<ZvmTorvelROI*>(tool.GetROI());
    ASSERT_TRUE(region && region->GetMesh());
    qlx::VFTriangleMesh& mesh = *region->GetMesh()->GetMesh();
    const unsigned triangles = mesh.GetTriangleCount(), vertices = mesh.GetVertexCount();
    unsigned marked = 0;
    for (unsigned t : mesh.Triangles())
        marked += mesh.GetBitT(t, ZvmTorvelROI::SelectedBit);
    ASSERT_EQ(marked, 32u);
    tool.Subdivide();
    // Neighbours are left alone; each marked triangle brings three new vertices of its own.
    EXPECT_EQ(mesh.GetTriangleCount(), triangles + 3 * marked);
    EXPECT_EQ(mesh.GetVertexCount(), vertices + 3 * marked);
    unsigned markedAfter = 0;
    for (unsigned t : mesh.Triangles())
        markedAfter += mesh.GetBitT(t, ZvmTorvelROI::SelectedBit);
    EXPECT_EQ(markedAfter, 4 * marked);
    tool.Discard();
}
