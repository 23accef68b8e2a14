#include "DefectFixtures.h"

#include "algorithm/defects/MeshDefects.h"
#include "algorithm/defects/Polyvane.h"
#include "algorithm/defects/PolyvaneBVH.h"
#include "algorithm/defects/TopoUtil.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/intersections.h>

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <thread>

using namespace DefectFixtures;
using namespace Zenthor::Objects;
using Zenthor::Algorithm::DetectionSettings;
using Zenthor::Algorithm::MeshDefects;

namespace {

const OctreeNodeAddress kCellA(OctreeCellAdress(1), ZVUUID());
const OctreeNodeAddress kCellB(OctreeCellAdress(2), ZVUUID());

std::vector<const Defect*> OfType(const DefectList& list, unsigned type)
{
    std::vector<const Defect*> out;
    for (const Defect& d : list) {
        if (static_cast<unsigned>(d.type) == type) {
            out.push_back(&d);
        }
    }
    return out;
}

DetectionSettings Only(unsigned type, double islandFactor = 0.1)
{
    DetectionSettings s;
    s.islandSizeFactor = islandFactor;
    s.excludedTypes = static_cast<std::uint8_t>(126u & ~type);
    return s;
}

// 10 x 10 grid without quad (4, 4) in cell A, plus a separate two-triangle island in cell B.
void BuildGridHoleIsland(ReMesh::Polyhedron& p)
{
    IndexedMesh grid = FlatGrid(10, [](int i, int j) { return i == 4 && j == 4; });
    ASSERT_TRUE(ReMesh::BuildDefectPolyhedron(p, grid.xyz, grid.tris, &kCellA));
    IndexedMesh island;
    island.AddVertex(20, 0, 0);
    island.AddVertex(21, 0, 0);
    island.AddVertex(21, 1, 0);
    island.AddVertex(20, 1, 0);
    island.AddTriangle(0, 1, 2);
    island.AddTriangle(0, 2, 3);
    ASSERT_TRUE(ReMesh::BuildDefectPolyhedron(p, island.xyz, island.tris, &kCellB));
}

} // namespace

TEST(MeshDefects, GridWithHoleAndIslandGivesIslandAndHoleRecords)
{
    ReMesh::Polyhedron p;
    BuildGridHoleIsland(p);
    DefectList defects;
    DetectionSettings s = Only(ZvmDefectIsland | ZvmDefectHole);
    MeshDefects::IdentifyDefects(p, defects, s);

    auto islands = OfType(defects, ZvmDefectIsland);
    ASSERT_EQ(1u, islands.size());
    EXPECT_EQ(2, islands[0]->size);
    ASSERT_EQ(1u, islands[0]->nodes.size());
    EXPECT_EQ(kCellB, islands[0]->nodes[0]);
    EXPECT_EQ((std::set<unsigned>{0, 1}), FaceIndices(*islands[0]));

    // The outer border of the grid and the missing quad; none along the island's border.
    auto holes = OfType(defects, ZvmDefectHole);
    ASSERT_EQ(2u, holes.size());
    const Defect* inner = holes[0]->size == 4 ? holes[0] : holes[1];
    const Defect* outer = holes[0]->size == 4 ? holes[1] : holes[0];
    EXPECT_EQ(4, inner->size);
    EXPECT_EQ(36, outer->size);
    ASSERT_EQ(1u, inner->nodes.size());
    EXPECT_EQ(kCellA, inner->nodes[0]);
    std::set<unsigned> corners;
    for (const auto& v : inner->vertices) {
        corners.insert(v.index);
    }
    EXPECT_EQ((std::set<unsigned>{44, 45, 54, 55}), corners);
    EXPECT_EQ(4u, inner->points.size());
    // Faces around the four hole corners, each once: the 3x3 block of quads minus the missing one.
    std::vector<unsigned> faceList;
    for (const auto& f : inner->faces) {
        faceList.push_back(f.index);
    }
    const std::set<unsigned> faceSet(faceList.begin(), faceList.end());
    EXPECT_EQ(faceSet.size(), faceList.size()) << "a face next to several hole corners is listed once";
    // Each hole corner of a valence-6 grid has 6 faces; the missing quad removes 2 of them per
    // corner side; in total the ring of faces around the square hole holds 14 triangles.
    EXPECT_EQ(14u, faceSet.size());
}

TEST(MeshDefects, IslandRatioOutOfRangeAndExclusionsDetectNothing)
{
    for (double ratio : {-0.1, 0.0, 0.5, 0.7}) {
        ReMesh::Polyhedron p;
        BuildGridHoleIsland(p);
        DefectList defects;
        MeshDefects::IdentifyIslands(p, defects, ratio, true, {});
        EXPECT_TRUE(defects.empty()) << ratio;
    }
    ReMesh::Polyhedron p;
    BuildGridHoleIsland(p);
    DefectList defects;
    DetectionSettings s;
    s.excludedTypes = 126;
    MeshDefects::IdentifyDefects(p, defects, s);
    EXPECT_TRUE(defects.empty());
}

TEST(MeshDefects, FacesWithoutCellUseTheLookupOrAreDropped)
{
    ReMesh::Polyhedron p;
    IndexedMesh island;
    island.AddVertex(0, 0, 0);
    island.AddVertex(1, 0, 0);
    island.AddVertex(0, 1, 0);
    island.AddTriangle(0, 1, 2);
    ASSERT_TRUE(ReMesh::BuildDefectPolyhedron(p, island.xyz, island.tris, nullptr));
    IndexedMesh big = FlatGrid(8);
    ASSERT_TRUE(ReMesh::BuildDefectPolyhedron(p, big.xyz, big.tris, &kCellA));
    for (auto f = p.facets_begin(); f != p.facets_end(); ++f) {
        if (!f->address) {
            f->index = -1;
        }
    }
    ReMesh::Polyhedron copy(p);
    DefectList dropped;
    MeshDefects::IdentifyIslands(copy, dropped, 0.2, false, {});
    EXPECT_TRUE(dropped.empty());

    int calls = 0;
    MeshDefects::FaceLookup lookup = [&](PointfList points) {
        ++calls;
        EXPECT_EQ(3u, points.size());
        OctreeCellFaceIndexList out;
        out.push_back(OctreeCellFaceIndex(kCellB, 77));
        return out;
    };
    DefectList found;
    MeshDefects::IdentifyIslands(p, found, 0.2, false, lookup);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(1, calls);
    EXPECT_EQ(kCellB, found[0].nodes[0]);
    EXPECT_EQ(77u, found[0].faces[0].index);
}

TEST(MeshDefects, SpikeOnGridIsOneDiskZoneAroundTheApex)
{
    IndexedMesh grid = Grid(11, [](int i, int j, double& x, double& y, double& z) {
        x = i;
        y = j;
        z = (i == 5 && j == 5) ? 6.0 : 0.0;
    });
    ReMesh::Polyhedron p;
    ASSERT_TRUE(ReMesh::BuildDefectPolyhedron(p, grid.xyz, grid.tris, &kCellA));
    DefectList defects;
    MeshDefects::IdentifyDefects(p, defects, Only(ZvmDefectSpike));
    ASSERT_EQ(1u, defects.size());
    const Defect& d = defects[0];
    EXPECT_EQ(ZvmDefectSpike, d.type);
    EXPECT_EQ(0, d.size);
    EXPECT_GT(d.angle, 120.0);
    // The six triangles around the apex vertex 60 belong to the spike.
    const std::set<unsigned> faces = FaceIndices(d);
    int aroundApex = 0;
    for (int t = 0; t < grid.TriangleCount(); ++t) {
        const bool touches = grid.tris[3 * t] == 60 || grid.tris[3 * t + 1] == 60 || grid.tris[3 * t + 2] == 60;
        if (touches) {
            ++aroundApex;
            EXPECT_TRUE(faces.count(static_cast<unsigned>(t))) << t;
        }
    }
    EXPECT_EQ(6, aroundApex);

    // The refined growth keeps the spike as one disc around the same apex.
    ReMesh::Polyhedron refined;
    ASSERT_TRUE(ReMesh::BuildDefectPolyhedron(refined, grid.xyz, grid.tris, &kCellA));
    ReMesh::PolyvaneSpike spikes(refined);
    std::vector<ReMesh::SpikeZone> zones;
    ASSERT_TRUE(spikes.DetectSpikes(120.0, zones, 5, true));
    ASSERT_EQ(1u, zones.size());
    EXPECT_EQ(60, zones[0].apex->vertex()->index);
    EXPECT_GE(zones[0].faces.size(), 6u);

    // A flat grid has no spike candidate.
    ReMesh::Polyhedron flat;
    IndexedMesh plain = FlatGrid(11);
    ASSERT_TRUE(ReMesh::BuildDefectPolyhedron(flat, plain.xyz, plain.tris, &kCellA));
    DefectList none;
    MeshDefects::IdentifySpikes(flat, none, 120.0);
    EXPECT_TRUE(none.empty());
}

TEST(MeshDefects, HandleRimsAreBandShapedTunnels)
{
    const int ring = 64, side = 4;
    IndexedMesh torus = SquareTorus(ring, side);
    ReMesh::Polyhedron p;
    ASSERT_TRUE(ReMesh::BuildDefectPolyhedron(p, torus.xyz, torus.tris, &kCellA));
    ASSERT_TRUE(p.is_closed());
    DefectList defects;
    DetectionSettings s = Only(ZvmDefectTunnel);
    s.tunnelAngle = 80.0;
    MeshDefects::IdentifyDefects(p, defects, s);
    // One band per rim of the square section, each the first row of quads on both sides.
    ASSERT_EQ(4u, defects.size());
    for (const Defect& d : defects) {
        EXPECT_EQ(ZvmDefectTunnel, d.type);
        EXPECT_NEAR(90.0, d.angle, 1e-6);
        EXPECT_EQ(static_cast<unsigned>(4 * ring), d.faces.size());
    }
    // At 90 degrees the right-angled rims are not sharp.
    ReMesh::Polyhedron q;
    ASSERT_TRUE(ReMesh::BuildDefectPolyhedron(q, torus.xyz, torus.tris, &kCellA));
    DefectList none;
    MeshDefects::IdentifyTunnels(q, none, 91.0);
    EXPECT_TRUE(none.empty());
}

namespace {

// Horizontal 6x6 sheet in cell A and a vertical sheet at x = 2.5 crossing it in cell B.
void BuildCrossingSheets(ReMesh::Polyhedron& p, IndexedMesh& horizontal, IndexedMesh& vertical)
{
    horizontal = FlatGrid(6);
    vertical = Grid(5, [](int i, int j, double& x, double& y, double& z) {
        x = 2.5;
        y = 0.3 + i;
        z = -1.5 + j * 0.75;
    });
    ASSERT_TRUE(ReMesh::BuildDefectPolyhedron(p, horizontal.xyz, horizontal.tris, &kCellA));
    ASSERT_TRUE(ReMesh::BuildDefectPolyhedron(p, vertical.xyz, vertical.tris, &kCellB));
}

// Faces of each mesh that intersect a face of the other (brute force, exact predicates).
std::set<int> CrossedFaces(const IndexedMesh& a, const IndexedMesh& b)
{
    typedef CGAL::Exact_predicates_inexact_constructions_kernel K;
    auto tri = [](const IndexedMesh& m, int t) {
        auto pt = [&](int k) {
            const int v = m.tris[3 * t + k];
            return K::Point_3(m.xyz[3 * v], m.xyz[3 * v + 1], m.xyz[3 * v + 2]);
        };
        return K::Triangle_3(pt(0), pt(1), pt(2));
    };
    std::set<int> out;
    for (int s = 0; s < a.TriangleCount(); ++s) {
        for (int t = 0; t < b.TriangleCount(); ++t) {
            if (CGAL::do_intersect(tri(a, s), tri(b, t))) {
                out.insert(s);
            }
        }
    }
    return out;
}

} // namespace

TEST(MeshDefects, CrossingSheetsGiveOneIntersectionZonePerSheet)
{
    ReMesh::Polyhedron p;
    IndexedMesh horizontal, vertical;
    BuildCrossingSheets(p, horizontal, vertical);
    DefectList defects;
    testing::internal::CaptureStdout();
    MeshDefects::IdentifyDefects(p, defects, Only(ZvmDefectSelfIntersection));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("Box intersection :: "));
    ASSERT_EQ(2u, defects.size());
    for (const Defect& d : defects) {
        EXPECT_EQ(ZvmDefectSelfIntersection, d.type);
        ASSERT_EQ(1u, d.nodes.size());
        const bool isA = d.nodes[0] == kCellA;
        const std::set<int> expected = isA ? CrossedFaces(horizontal, vertical) : CrossedFaces(vertical, horizontal);
        std::set<int> got;
        for (const auto& f : d.faces) {
            EXPECT_EQ(d.nodes[0], f.address);
            got.insert(static_cast<int>(f.index));
        }
        EXPECT_EQ(expected, got);
    }
}

TEST(MeshDefects, CleanClosedMeshHasNoIntersectionAndCornerSharingFacesAreSkipped)
{
    IndexedMesh torus = SquareTorus(16, 2);
    ReMesh::Polyhedron p;
    ASSERT_TRUE(ReMesh::BuildDefectPolyhedron(p, torus.xyz, torus.tris, &kCellA));
    DefectList defects;
    testing::internal::CaptureStdout();
    MeshDefects::IdentifySelfIntersections(p, defects);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(defects.empty());
    EXPECT_NE(std::string::npos, out.find("Box intersection :: 0"));

    // Two triangles sharing a corner and crossing elsewhere, a degenerate triangle through a
    // face, and coplanar overlapping triangles without shared corners.
    IndexedMesh m;
    const int c = m.AddVertex(0, 0, 0);
    m.AddTriangle(c, m.AddVertex(4, 0, 0), m.AddVertex(0, 4, 0));
    m.AddTriangle(c, m.AddVertex(1, 1, -1), m.AddVertex(1, 1, 1));
    m.AddTriangle(m.AddVertex(10, 0, -1), m.AddVertex(10, 0, 0), m.AddVertex(10, 0, 1));
    m.AddTriangle(m.AddVertex(9, -1, 0), m.AddVertex(11, -1, 0), m.AddVertex(10, 1, 0));
    m.AddTriangle(m.AddVertex(20, 0, 0), m.AddVertex(22, 0, 0), m.AddVertex(20, 2, 0));
    m.AddTriangle(m.AddVertex(20.5, 0.5, 0), m.AddVertex(23, 0.5, 0), m.AddVertex(20.5, 3, 0));
    ReMesh::Polyhedron q;
    ASSERT_TRUE(ReMesh::BuildDefectPolyhedron(q, m.xyz, m.tris, &kCellA));
    DefectList found;
    testing::internal::CaptureStdout();
    MeshDefects::IdentifySelfIntersections(q, found);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(2u, found.size());
    std::set<unsigned> faces;
    for (const Defect& d : found) {
        for (unsigned f : FaceIndices(d)) {
            faces.insert(f);
        }
    }
    EXPECT_EQ((std::set<unsigned>{4, 5}), faces);
}

TEST(MeshDefects, PendingInterruptionLeavesIdentifyDefectsWithDefectsSoFar)
{
    ReMesh::Polyhedron p;
    BuildGridHoleIsland(p);
    DefectList defects;
    bool interrupted = false;
    std::atomic<bool> go{false};
    boost::thread worker([&] {
        while (!go) {
            std::this_thread::yield();
        }
        try {
            MeshDefects::IdentifyDefects(p, defects, Only(ZvmDefectIsland | ZvmDefectHole));
        } catch (const boost::thread_interrupted&) {
            interrupted = true;
        }
    });
    worker.interrupt();
    go = true;
    worker.join();
    EXPECT_TRUE(interrupted);
    EXPECT_TRUE(defects.empty());
}

TEST(TopoUtil, CountsAndGroupsOnSmallFaceSets)
{
    typedef ReMesh::TopoUtil<ReMesh::Polyhedron> Topo;
    IndexedMesh two;
    two.AddVertex(0, 0, 0);
    two.AddVertex(1, 0, 0);
    two.AddVertex(1, 1, 0);
    two.AddVertex(0, 1, 0);
    two.AddTriangle(0, 1, 2);
    two.AddTriangle(0, 2, 3);
    ReMesh::Polyhedron p;
    ASSERT_TRUE(ReMesh::BuildDefectPolyhedron(p, two.xyz, two.tris, nullptr));
    ReMesh::FaceSet none, one, both;
    EXPECT_EQ(0u, Topo::VertexCount(p, none));
    EXPECT_EQ(0u, Topo::EdgeCount(p, none));
    auto f0 = p.facets_begin();
    auto f1 = std::next(f0);
    one.insert(f0);
    EXPECT_EQ(3u, Topo::VertexCount(p, one));
    EXPECT_EQ(3u, Topo::EdgeCount(p, one));
    both.insert(f0);
    both.insert(f1);
    EXPECT_EQ(4u, Topo::VertexCount(p, both));
    EXPECT_EQ(5u, Topo::EdgeCount(p, both));
    // An unmarked start face is returned with its marked neighbours.
    ReMesh::SetMark(f1, 7);
    ReMesh::FaceSet group;
    Topo::GetConnexFlagGroup(f0, group, 7);
    EXPECT_EQ(2u, group.size());
}

TEST(ZoneRegrouping, FillsEnclosedFacesAndMergesPinchedVertices)
{
    // 7x7 grid: mark every face of the 3x3 quad block around (2..4, 2..4) except one triangle.
    IndexedMesh grid = FlatGrid(7);
    ReMesh::Polyhedron p;
    ASSERT_TRUE(ReMesh::BuildDefectPolyhedron(p, grid.xyz, grid.tris, &kCellA));
    auto quadOf = [](int t) { return std::make_pair((t / 2) % 6, (t / 2) / 6); };
    const int hole = 2 * (3 * 6 + 3);
    for (auto f = p.facets_begin(); f != p.facets_end(); ++f) {
        auto q = quadOf(f->index);
        if (q.first >= 2 && q.first <= 4 && q.second >= 2 && q.second <= 4 && f->index != hole) {
            ReMesh::SetMark(f, 8);
        }
    }
    std::vector<ReMesh::DefectZone> zones;
    ReMesh::PolyvaneBase base(p);
    base.GetConnexZones(8, zones, 1);
    ASSERT_EQ(1u, zones.size());
    EXPECT_EQ(18u, zones[0].faces.size());
    for (auto f = p.facets_begin(); f != p.facets_end(); ++f) {
        EXPECT_FALSE(ReMesh::HasMark(f, 8));
    }

    // Two marked triangles touching at one vertex are merged with every face around it.
    ReMesh::Polyhedron q;
    ASSERT_TRUE(ReMesh::BuildDefectPolyhedron(q, grid.xyz, grid.tris, &kCellA));
    // Quad (2,2) lower triangle and quad (3,3) lower triangle meet at vertex (3,3)?
    // Lower triangle (i,j)(i+1,j)(i+1,j+1) of quad (2,2) touches (3,3); upper triangle
    // (i,j)(i+1,j+1)(i,j+1) of quad (3,3) touches (3,3) too, without a shared edge.
    for (auto f = q.facets_begin(); f != q.facets_end(); ++f) {
        if (f->index == 2 * (2 * 6 + 2) || f->index == 2 * (3 * 6 + 3) + 1) {
            ReMesh::SetMark(f, 8);
        }
    }
    zones.clear();
    ReMesh::PolyvaneBase other(q);
    other.GetConnexZones(8, zones, 1);
    ASSERT_EQ(1u, zones.size());
    EXPECT_EQ(6u, zones[0].faces.size()) << "the six faces around the pinch vertex";
}

TEST(PolyvaneBVH, SmallMeshIsOneLeafAndQueriesReturnWholeLeaves)
{
    for (int n : {4, 20}) {
        IndexedMesh grid = FlatGrid(n);
        ReMesh::Polyhedron p;
        ASSERT_TRUE(ReMesh::BuildDefectPolyhedron(p, grid.xyz, grid.tris, nullptr));
        std::vector<ReMesh::Box> boxes;
        for (auto f = p.facets_begin(); f != p.facets_end(); ++f) {
            boxes.push_back(ReMesh::MakeFaceBox(f));
        }
        ReMesh::PolyvaneBVH bvh;
        bvh.BuildBVH(boxes);
        ASSERT_NE(nullptr, bvh.Root());
        const ReMesh::Box& query = boxes.front();
        const std::vector<ReMesh::Box> found = bvh.GetNeighbourBoxes(query);
        if (boxes.size() <= 25) {
            EXPECT_TRUE(bvh.Root()->leaf);
            EXPECT_EQ(boxes.size(), found.size());
        } else {
            EXPECT_FALSE(bvh.Root()->leaf);
            EXPECT_LT(found.size(), boxes.size());
        }
        // Every box overlapping the query is among the boxes handed out.
        std::set<const void*> handed;
        for (const ReMesh::Box& b : found) {
            handed.insert(&*b.handle());
        }
        for (const ReMesh::Box& b : boxes) {
            bool overlap = true;
            for (int d = 0; d < 3; ++d) {
                overlap = overlap && b.min_coord(d) <= query.max_coord(d) && query.min_coord(d) <= b.max_coord(d);
            }
            if (overlap) {
                EXPECT_TRUE(handed.count(&*b.handle()));
            }
        }
    }
    ReMesh::PolyvaneBVH empty;
    std::vector<ReMesh::Box> none;
    empty.BuildBVH(none);
    EXPECT_EQ(nullptr, empty.Root());
}

TEST(MeshDefects, PinchedBorderVertexIsDegenerateAndOrdinaryBorderIsNot)
{
    // A bow-tie: two triangles sharing one corner, where two border loops pass.
    IndexedMesh bow;
    bow.AddVertex(0, 0, 0);
    bow.AddVertex(1, 0, 0);
    bow.AddVertex(0, 1, 0);
    bow.AddVertex(-1, 0, 0);
    bow.AddVertex(0, -1, 0);
    bow.AddTriangle(0, 1, 2);
    bow.AddTriangle(0, 3, 4);
    ReMesh::Polyhedron p;
    ASSERT_TRUE(ReMesh::BuildDefectPolyhedron(p, bow.xyz, bow.tris, &kCellA));
    DefectList defects;
    MeshDefects::IdentifyDefects(p, defects, Only(Zenthor::Algorithm::kDefectDegenerateBorderVertex | ZvmDefectHole));
    auto degenerate = OfType(defects, Zenthor::Algorithm::kDefectDegenerateBorderVertex);
    ASSERT_EQ(1u, degenerate.size());
    EXPECT_EQ(2, degenerate[0]->size);
    EXPECT_EQ((std::set<unsigned>{0, 1}), FaceIndices(*degenerate[0]));
    // Its faces are tagged, so the two border loops through the pinch are not reported as holes.
    EXPECT_TRUE(OfType(defects, ZvmDefectHole).empty());

    ReMesh::Polyhedron grid;
    IndexedMesh plain = FlatGrid(5);
    ASSERT_TRUE(ReMesh::BuildDefectPolyhedron(grid, plain.xyz, plain.tris, &kCellA));
    DefectList none;
    MeshDefects::IdentifyDegeneratedBorderVertices(grid, none, true, {});
    EXPECT_TRUE(none.empty());
}
