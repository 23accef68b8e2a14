// The ring and boundary-loop brush: rings counted from the picked face across cell borders,
// hidden faces, the boundary loop, hover bookkeeping, radius rounding, staleness and the probe.
#include <gtest/gtest.h>

#include "SurfaceScene.h"

#include "graphics/system/TGSController.h"
#include "graphics/tools/ZvmOpenMeshROI.h"
#include "graphics/tools/selection/ZvmBrushSelectionTool.h"
#include "graphics/tools/selection/ZvmSelectionManager.h"
#include "platform/kvx/SharedMatrix.h"
#include "platform/kvx/graphics/ChangePacket.h"

#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <set>

using namespace Zenthor::Graphics;

// The tools pick faces from a table through a seam of the testing-aids build.
#ifdef MW_TEST_AIDS
using KVX::Objects::AutoPtr;
namespace fx = Zenthor::Graphics::SurfaceSelectionTest;
namespace rt = Zenthor::Graphics::RegionTest;
using fx::FaceSet;
using fx::SurfaceScene;

namespace {

// Faces the brush of the given ring radius takes around seed, computed on the surface: the
// seed, and every face with a corner at most radius - 1 edges from a corner of the seed.
std::set<std::size_t> ringFaces(const fx::Surface& s, std::size_t seed, int radius)
{
    std::set<std::size_t> out{seed};
    if (radius <= 0)
        return out;
    std::map<unsigned, std::set<unsigned>> next;
    for (const auto& f : s.faces)
        for (int k = 0; k < 3; ++k) {
            next[f[k]].insert(f[(k + 1) % 3]);
            next[f[(k + 1) % 3]].insert(f[k]);
        }
    std::map<unsigned, int> dist;
    std::deque<unsigned> queue;
    for (unsigned v : s.faces[seed])
        dist[v] = 0, queue.push_back(v);
    while (!queue.empty()) {
        const unsigned v = queue.front();
        queue.pop_front();
        for (unsigned n : next[v])
            if (!dist.count(n))
                dist[n] = dist[v] + 1, queue.push_back(n);
    }
    for (std::size_t f = 0; f < s.faces.size(); ++f)
        for (unsigned v : s.faces[f])
            if (dist.count(v) && dist[v] <= radius - 1)
                out.insert(f);
    return out;
}

// Faces with a corner on the surface's boundary (an edge with one face).
std::set<std::size_t> boundaryFaces(const fx::Surface& s)
{
    std::map<std::pair<unsigned, unsigned>, int> edges;
    for (const auto& f : s.faces)
        for (int k = 0; k < 3; ++k)
            ++edges[std::minmax(f[k], f[(k + 1) % 3])];
    std::set<unsigned> rim;
    for (const auto& e : edges)
        if (e.second == 1)
            rim.insert(e.first.first), rim.insert(e.first.second);
    std::set<std::size_t> out;
    for (std::size_t f = 0; f < s.faces.size(); ++f)
        for (unsigned v : s.faces[f])
            if (rim.count(v))
                out.insert(f);
    return out;
}

// A face of the grid's interior: row r, column c, first triangle of the quad.
std::size_t gridFace(int n, int r, int c) { return std::size_t(2 * (r * n + c)); }

} // namespace

TEST(BrushSelection, RingsFromThePickedFaceAcrossCellBorders)
{
    const fx::Surface grid = fx::tiltedGrid(12);
    SurfaceScene scene(grid);
    ASSERT_GT(scene.cellOfCode.size(), 1u);
    ZvmBrushSelectionTool tool(scene.viewport(), Models);
    const std::size_t seed = gridFace(12, 5, 5);
    for (int radius : {0, 1, 2, 4}) {
        SCOPED_TRACE(radius);
        tool.SetSelectionRadius(float(radius));
        ASSERT_TRUE(tool.Hover(float(seed), 0));
        ASSERT_TRUE(tool.Select(float(seed), 0));
        const std::set<std::size_t> expected = ringFaces(grid, seed, radius);
        if (radius == 0) {
            EXPECT_EQ(expected.size(), 1u);
        }
        if (radius == 1) {
            EXPECT_EQ(expected.size(), 13u); // three corners of valence 6
        }
        EXPECT_EQ(tool.BrushedFaces().size(), expected.size());
        EXPECT_EQ(fx::facesOf(tool.GetSelectionSet()), scene.cellFaces(expected));
        ASSERT_NE(tool.HoverOverlay(), nullptr);
        // The selection manager takes the rings over, in every cell they reach.
        ZvmSelectionManager manager(scene.s.scene());
        ASSERT_TRUE(manager.ProcessResult(tool, false));
        std::unique_ptr<ZvmSelectionSet> taken(manager.GetSelectedResult());
        EXPECT_EQ(fx::facesOf(taken.get()), scene.cellFaces(expected));
    }
    // Radius 4 around (5, 5) reaches other cells: they joined the region.
    EXPECT_GT(tool.Region()->RefNodes().size(), 1u);
    EXPECT_FALSE(tool.RegionPrebuilt());
}

TEST(BrushSelection, RegionFaceZeroIsAValidSeedAndHiddenFacesStayOut)
{
    const fx::Surface grid = fx::tiltedGrid(6);
    const std::set<std::size_t> hidden = {1, 2, 3};
    SurfaceScene scene(grid, nullptr, true, hidden);
    ZvmBrushSelectionTool tool(scene.viewport(), Models);
    tool.SetSelectionRadius(1);
    ASSERT_TRUE(tool.Hover(0, 0));
    ASSERT_TRUE(tool.Select(0, 0));
    std::set<std::size_t> expected = ringFaces(grid, 0, 1);
    for (std::size_t f : hidden)
        expected.erase(f);
    EXPECT_EQ(fx::facesOf(tool.GetSelectionSet()), scene.cellFaces(expected));
}

TEST(BrushSelection, BoundaryLoopBrush)
{
    const fx::Surface grid = fx::tiltedGrid(6);
    SurfaceScene scene(grid, nullptr, true);
    ZvmBrushSelectionTool tool(scene.viewport(), Models);
    tool.SetBrushType(BrushBoundaryLoop);
    EXPECT_EQ(tool.GetBrushType(), BrushBoundaryLoop);
    tool.SetSelectionRadius(1);
    const std::size_t corner = gridFace(6, 0, 2);
    // Hover shows the rings and the loop; select keeps the loop only.
    ASSERT_TRUE(tool.Hover(float(corner), 0));
    std::set<std::size_t> both = boundaryFaces(grid);
    for (std::size_t f : ringFaces(grid, corner, 1))
        both.insert(f);
    EXPECT_EQ(tool.BrushedFaces().size(), both.size());
    ASSERT_TRUE(tool.Select(float(corner), 0));
    EXPECT_EQ(fx::facesOf(tool.GetSelectionSet()), scene.cellFaces(boundaryFaces(grid)));

    // Away from the boundary: hover shows the plain rings, select takes nothing.
    const std::size_t middle = gridFace(6, 3, 3);
    ASSERT_TRUE(tool.Hover(float(middle), 0));
    EXPECT_EQ(tool.BrushedFaces().size(), ringFaces(grid, middle, 1).size());
    ASSERT_TRUE(tool.Select(float(middle), 0));
    EXPECT_EQ(tool.GetSelectionSet()->TriangleCount(), 0u);

    // A closed cube has no boundary anywhere.
    const fx::Surface cube = fx::rotatedCube(3);
    SurfaceScene closed(cube, nullptr, true);
    ZvmBrushSelectionTool onCube(closed.viewport(), Models);
    onCube.SetBrushType(BrushBoundaryLoop);
    onCube.SetSelectionRadius(1);
    ASSERT_TRUE(onCube.Hover(4, 0));
    EXPECT_EQ(onCube.BrushedFaces().size(), ringFaces(cube, 4, 1).size());
    ASSERT_TRUE(onCube.Select(4, 0));
    EXPECT_EQ(onCube.GetSelectionSet()->TriangleCount(), 0u);
}

TEST(BrushSelection, HoverBookkeeping)
{
    const fx::Surface grid = fx::tiltedGrid(6);
    SurfaceScene scene(grid, nullptr, true);
    ZvmBrushSelectionTool tool(scene.viewport(), Models);
    tool.SetSelectionRadius(1);
    // Before any hit: an empty brush and no preview; a select takes nothing.
    ASSERT_TRUE(tool.Hover(-7, 0));
    EXPECT_TRUE(tool.BrushedFaces().empty());
    EXPECT_EQ(tool.HoverOverlay(), nullptr);
    ASSERT_TRUE(tool.Select(-7, 0));
    EXPECT_EQ(tool.GetSelectionSet()->TriangleCount(), 0u);

    const std::size_t seed = gridFace(6, 2, 2);
    ASSERT_TRUE(tool.Hover(float(seed), 0));
    const std::size_t brushed = tool.BrushedFaces().size();
    // A miss keeps the brush on the last picked face.
    ASSERT_TRUE(tool.Hover(-7, 0));
    EXPECT_EQ(tool.BrushedFaces().size(), brushed);
    EXPECT_EQ(tool.HoveredFace(), scene.where[seed].second);
    // The same point with a new radius is brushed again (still from the last picked face).
    tool.SetSelectionRadius(3);
    ASSERT_TRUE(tool.Hover(-7, 0));
    EXPECT_GT(tool.BrushedFaces().size(), brushed);

    tool.SuspendOperation();
    EXPECT_EQ(tool.HoverOverlay(), nullptr);
    EXPECT_FALSE(tool.Hover(float(seed), 0));
    EXPECT_FALSE(tool.Select(float(seed), 0));
    tool.ResumeOperation();
    EXPECT_TRUE(tool.Select(float(seed), 0));
    EXPECT_GT(tool.GetSelectionSet()->TriangleCount(), 0u);
}

TEST(BrushSelection, RadiusRoundingAndTheFaceLimit)
{
    const fx::Surface grid = fx::tiltedGrid(6);
    SurfaceScene scene(grid, nullptr, true);
    ZvmBrushSelectionTool tool(scene.viewport(), Models);
    EXPECT_EQ(tool.GetSelectionRadius(), 13.0f);
    const std::pair<float, float> cases[] = {{-3, 0}, {7.5f, 8}, {2.4f, 2}, {2.5f, 3}, {0, 0}};
    for (const auto& c : cases) {
        tool.SetSelectionRadius(c.first);
        EXPECT_EQ(tool.GetSelectionRadius(), c.second) << "radius " << c.first;
    }
    EXPECT_EQ(tool.GetCreaseThreshold(), 6.2831855f);
    EXPECT_TRUE(tool.HasIntersection());
    EXPECT_EQ(tool.GetSelector(), nullptr);
    EXPECT_THROW(tool.EditSelector(), std::runtime_error);

    // Over 10000 brushed faces: the radius may shrink but not grow.
    const fx::Surface big = fx::tiltedGrid(80);
    SurfaceScene large(big, nullptr, true);
    ZvmBrushSelectionTool wide(large.viewport(), Models);
    wide.SetSelectionRadius(200);
    ASSERT_TRUE(wide.Hover(float(gridFace(80, 40, 40)), 0));
    ASSERT_EQ(wide.BrushedFaces().size(), big.faces.size());
    wide.SetSelectionRadius(300);
    EXPECT_EQ(wide.GetSelectionRadius(), 200.0f);
    wide.SetSelectionRadius(5);
    EXPECT_EQ(wide.GetSelectionRadius(), 5.0f);
}

TEST(BrushSelection, SceneChangesMarkTheRegionStale)
{
    const fx::Surface grid = fx::tiltedGrid(12);
    SurfaceScene scene(grid);
    ZvmBrushSelectionTool tool(scene.viewport(), Models);
    tool.SetSelectionRadius(0);
    const std::size_t seed = gridFace(12, 1, 1);
    ASSERT_TRUE(tool.Hover(float(seed), 0));
    auto* inside = scene.where[seed].first;
    KVX::Graphics::ARenderNode* outside = nullptr;
    for (const auto& cell : scene.cellOfCode)
        if (!tool.Region()->Contains(IZvmROI::NodePtr(cell.second.get())))
            outside = cell.second.get();
    ASSERT_NE(outside, nullptr);

    struct Case {
        const char* name;
        KVX::Graphics::ARenderNode* node;
        unsigned flags;
        SceneItemType item;
        bool stale;
    };
    const Case cases[] = {
        {"cell outside the region", outside, 0x10, Models, false},
        {"overlay layer", inside, 0x10, ToolFeedback, false},
        {"flags outside the mask", inside, 0x20, Models, false},
        {"the model's root", scene.s.model.get(), 0x2, Models, true},
        {"cell inside the region", inside, 0x10, Models, true},
    };
    float x = float(seed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tool.NodeStateChanged(c.node, c.flags, c.item);
        EXPECT_EQ(tool.RegionStale(), c.stale);
        if (c.stale) {
            const auto before = tool.Region();
            x = x == float(seed) ? float(seed + 1) : float(seed);
            ASSERT_TRUE(tool.Hover(x, 0));
            EXPECT_FALSE(tool.RegionStale());
            EXPECT_NE(tool.Region().get(), before.get());
        }
    }
}

TEST(BrushSelection, ProbeFollowsTheModelMatrix)
{
    const fx::Surface grid = fx::tiltedGrid(6);
    const std::size_t seed = gridFace(6, 2, 3);
    const auto centre = grid.centroid(seed);
    const auto& p0 = grid.points[grid.faces[seed][0]];
    const auto& p1 = grid.points[grid.faces[seed][1]];
    const auto& p2 = grid.points[grid.faces[seed][2]];
    const float e0[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]}, e1[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    float n[3] = {e0[1] * e1[2] - e0[2] * e1[1], e0[2] * e1[0] - e0[0] * e1[2], e0[0] * e1[1] - e0[1] * e1[0]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);

    for (float shift : {0.0f, 1.0f}) {
        SCOPED_TRACE(shift);
        SurfaceScene scene(grid, nullptr, true);
        KVX::mat4<float> m;
        m[12] = shift;
        scene.s.model->WorldMatrix(new KVX::Objects::SharedMatrix(m));
        ZvmBrushSelectionTool tool(scene.viewport(), Models);
        Zenthor::Objects::Vector3<float> position(9, 9, 9), normal(9, 9, 9);
        tool.GetPositionAndNormal(position, normal); // no brush yet: untouched
        EXPECT_EQ(position.x, 9.0f);
        EXPECT_EQ(normal.z, 9.0f);
        tool.SetSelectionRadius(2);
        ASSERT_TRUE(tool.Hover(float(seed), 0));
        tool.GetPositionAndNormal(position, normal);
        EXPECT_NEAR(position.x, centre[0] + shift, 1e-4);
        EXPECT_NEAR(position.y, centre[1], 1e-4);
        EXPECT_NEAR(position.z, centre[2], 1e-4);
        // A flat grid: the mean of the brushed normals is the face normal.
        EXPECT_NEAR(normal.x, n[0] / length, 1e-4);
        EXPECT_NEAR(normal.y, n[1] / length, 1e-4);
        EXPECT_NEAR(normal.z, n[2] / length, 1e-4);
    }
}

TEST(BrushSelection, StartBuildsTheWholeModelRegionWhenConfigured)
{
    const fx::Surface grid = fx::tiltedGrid(12);
    SurfaceScene scene(grid);
    IConfigController* config = GetTGSCtrl(nullptr)->configController();
    ASSERT_NE(config, nullptr);
    const bool before = config->PrebuildROI();
    for (bool prebuild : {false, true}) {
        SCOPED_TRACE(prebuild);
        config->PrebuildROI(prebuild);
        ZvmBrushSelectionTool tool(scene.viewport(), Models);
        tool.StartOperation();
        EXPECT_EQ(tool.RegionPrebuilt(), prebuild);
        if (prebuild) {
            EXPECT_EQ(tool.Region()->RefNodes().size(), scene.cellOfCode.size());
        } else {
            EXPECT_EQ(tool.Region(), nullptr);
        }
        tool.EndOperation();
        EXPECT_EQ(tool.Region(), nullptr);
        EXPECT_TRUE(tool.IsSuspended());
    }
    config->PrebuildROI(before);
}

TEST(BrushSelection, LoopAroundAHoleOfTheEightCellSphere)
{
    const rt::Sphere sphere;
    const std::set<int> holes = rt::Sphere::fiveHoles();
    rt::RegionScene s;
    rt::addSphere(s, sphere, holes);
    s.publish();
    // Cell faces in the fixture's order: per octant, the sphere's faces outside the holes.
    std::map<int, std::size_t> cellOfCode;
    {
        std::set<int> codes;
        for (std::size_t f = 0; f < sphere.faces.size(); ++f)
            if (!holes.count(sphere.quadOfFace[f]))
                codes.insert(sphere.octantOfFace(f));
        std::size_t i = 0;
        for (int code : codes)
            cellOfCode[code] = i++;
    }
    std::map<std::size_t, std::pair<KVX::Graphics::ARenderNode*, int>> where;
    std::map<int, int> nextLocal;
    for (std::size_t f = 0; f < sphere.faces.size(); ++f) {
        if (holes.count(sphere.quadOfFace[f]))
            continue;
        const int code = sphere.octantOfFace(f);
        where[f] = std::make_pair(s.cells[cellOfCode[code]].get(), nextLocal[code]++);
    }
    fx::PickerScope picker;
    const int hole = 4 * rt::Sphere::kSectors + 4;
    const int besideQuad = 4 * rt::Sphere::kSectors + 3;
    std::size_t seed = 0;
    while (sphere.quadOfFace[seed] != besideQuad)
        ++seed;
    (*picker.table)[std::make_pair(0, 0)] =
        std::make_pair(AutoPtr<KVX::Graphics::ZvmSubRenderNode>(static_cast<KVX::Graphics::ZvmSubRenderNode*>(where[seed].first)),
                       where[seed].second);

    // The loop: every remaining face with a corner on the hole's rim.
    std::set<unsigned> rim;
    for (std::size_t f = 0; f < sphere.faces.size(); ++f)
        if (sphere.quadOfFace[f] == hole)
            rim.insert(sphere.faces[f].begin(), sphere.faces[f].end());
    FaceSet expected;
    for (std::size_t f = 0; f < sphere.faces.size(); ++f)
        if (!holes.count(sphere.quadOfFace[f]))
            for (unsigned v : sphere.faces[f])
                if (rim.count(v))
                    expected.insert(where[f]);
    // The 3 x 3 quads around the hole: 4 sides x 2, 2 corners x 2 along the diagonal, 2 x 1.
    ASSERT_EQ(expected.size(), 14u);

    ZvmBrushSelectionTool tool(&s.viewport, Models);
    tool.SetBrushType(BrushBoundaryLoop);
    tool.SetSelectionRadius(1);
    ASSERT_TRUE(tool.Hover(0, 0));
    ASSERT_TRUE(tool.Select(0, 0));
    EXPECT_EQ(fx::facesOf(tool.GetSelectionSet()), expected);
    // The selection manager takes the stroke over as it is.
    ZvmSelectionManager manager(s.scene());
    ASSERT_TRUE(manager.ProcessResult(tool, false));
    EXPECT_EQ(fx::facesOf(manager.GetSelectedResult()), expected);
}

#endif // MW_TEST_AIDS
