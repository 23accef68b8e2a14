#include "TvFixtures.h"

#include "topology/MaterialGroup.h"
#include "topology/TorVelUtility.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>

using Zenthor::Topology::TorVelUtility;
using Zenthor::Topology::ZvmTvSurface;
using qlx::IMesh;
typedef std::vector<unsigned int> List;

namespace {

constexpr unsigned int kFlag = 5;

void flag(qlx::VFTriangleMesh& mesh, std::initializer_list<unsigned int> triangles)
{
    for (unsigned int t : triangles) {
        mesh.SetBitT(t, kFlag);
    }
}

void flagAll(qlx::VFTriangleMesh& mesh)
{
    for (unsigned int t : mesh.Triangles()) {
        mesh.SetBitT(t, kFlag);
    }
}

List rim(std::initializer_list<unsigned int> indices)
{
    List result;
    for (unsigned int i : indices) {
        result.push_back(i + 1); // rim vertex i of a fan
    }
    return result;
}

} // namespace

TEST(TorVelBoundaries, FlaggedStretchesOfTheBorder)
{
    struct Case {
        const char* name;
        std::vector<unsigned int> flagged; // fan triangles, i.e. rim edges
        TorVelUtility::VertexLists loops;
        TorVelUtility::VertexLists paths;
    } cases[] = {
        {"whole loop", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {rim({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})}, {}},
        {"joined across the end", {0, 1, 2, 7, 8, 9}, {}, {rim({7, 8, 9, 0, 1, 2, 3})}},
        {"runs to the end", {7, 8, 9}, {}, {rim({7, 8, 9, 0})}},
        {"two stretches", {1, 2, 5}, {}, {rim({1, 2, 3}), rim({5, 6})}},
        {"nothing flagged", {}, {}, {}},
    };
    for (const Case& test : cases) {
        qlx::VFTriangleMesh fan;
        buildFan(fan, 10);
        for (unsigned int t : test.flagged) {
            fan.SetBitT(t, kFlag);
        }
        TorVelUtility::VertexLists loops{{42}}, paths{{42}};
        TorVelUtility::FindBoundariesWithFlag(fan, kFlag, loops, paths);
        EXPECT_EQ(loops, test.loops) << test.name;
        EXPECT_EQ(paths, test.paths) << test.name;
    }

    // Another flag number in the same bit (n mod 32) is the same flag.
    qlx::VFTriangleMesh fan;
    buildFan(fan, 10);
    flagAll(fan);
    TorVelUtility::VertexLists loops, paths;
    TorVelUtility::FindBoundariesWithFlag(fan, kFlag + 32, loops, paths);
    EXPECT_EQ(loops.size(), 1u);
}

TEST(TorVelBoundaries, LongLoopsAreKept)
{
    qlx::VFTriangleMesh fan;
    buildFan(fan, 100001);
    flagAll(fan);
    TorVelUtility::VertexLists loops, paths;
    TorVelUtility::FindBoundariesWithFlag(fan, kFlag, loops, paths);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0].size(), 100001u);
    EXPECT_TRUE(paths.empty());
}

TEST(TorVelBoundaries, BoundaryTrianglesAndFloodFills)
{
    qlx::VFTriangleMesh grid;
    buildGrid(grid, 3);
    flag(grid, {0, 1, 8, 9, 16});
    List out{99};
    TorVelUtility::GetBoundaryTrianglesWithFlag(grid, kFlag, out);
    EXPECT_EQ(out, (List{0, 1, 16})); // 8, 9 are the centre quad

    // Triangle fill: the seed joins only when a flagged neighbour reaches back.
    std::set<unsigned int> triangles;
    TorVelUtility::GetConnectedSelection(grid, 0u, triangles, kFlag);
    EXPECT_EQ(triangles, (std::set<unsigned int>{0, 1}));
    triangles.clear();
    TorVelUtility::GetConnectedSelection(grid, 8u, triangles, kFlag);
    EXPECT_EQ(triangles, (std::set<unsigned int>{8, 9}));
    triangles = {3};
    TorVelUtility::GetConnectedSelection(grid, 3u, triangles, kFlag); // seed already in: nothing
    EXPECT_EQ(triangles, (std::set<unsigned int>{3}));

    // Vertex fill over vertices touching a flagged triangle: quad (0,0) and the centre quad share
    // vertex 5, the centre quad and triangle 16 (10, 11, 15) share vertex 10.
    std::unordered_set<unsigned int> vertices;
    TorVelUtility::GetConnectedSelection(grid, 0u, vertices, kFlag);
    EXPECT_EQ(vertices, (std::unordered_set<unsigned int>{0, 1, 4, 5, 6, 9, 10, 11, 15}));
    vertices.clear();
    TorVelUtility::GetConnectedSelection(grid, IMesh::InvalidID, vertices, kFlag);
    EXPECT_TRUE(vertices.empty());
}

TEST(TorVelBoundaries, PathFilters)
{
    // Fan of 10 with two flagged stretches that the flagged region joins through the centre.
    qlx::VFTriangleMesh fan;
    buildFan(fan, 10);
    flag(fan, {1, 2, 5});
    TorVelUtility::VertexLists paths{rim({1, 2, 3}), rim({5, 6})};
    TorVelUtility::RemovePathsAdjacentToLongerPaths(fan, paths, kFlag);
    EXPECT_EQ(paths, (TorVelUtility::VertexLists{rim({1, 2, 3})}));

    TorVelUtility::VertexLists one{rim({5, 6})};
    TorVelUtility::RemovePathsAdjacentToLongerPaths(fan, one, kFlag);
    EXPECT_EQ(one, (TorVelUtility::VertexLists{rim({5, 6})}));

    // Paths in separate flagged regions both stay.
    qlx::VFTriangleMesh grid;
    buildGrid(grid, 4);
    flag(grid, {0, 1, 6, 7});
    TorVelUtility::VertexLists apart{{0, 1}, {3, 4, 9}};
    TorVelUtility::RemovePathsAdjacentToLongerPaths(grid, apart, kFlag);
    EXPECT_EQ(apart.size(), 2u);

    TorVelUtility::VertexLists loops{{0, 1, 6}};
    TorVelUtility::VertexLists near{{1, 2}, {3, 4, 9}};
    TorVelUtility::RemovePathsAdjacentToLoops(grid, near, loops, kFlag);
    EXPECT_EQ(near, (TorVelUtility::VertexLists{{3, 4, 9}}));

    // Non-manifold paths: a missing edge, a non-manifold vertex; a one-vertex path checks no edge.
    qlx::VFTriangleMesh bowTie;
    for (auto p : {Wm4::Vector3f(0, 0, 0), Wm4::Vector3f(1, 0, 0), Wm4::Vector3f(1, 1, 0), Wm4::Vector3f(-1, 0, 0),
                   Wm4::Vector3f(-1, -1, 0)}) {
        bowTie.AppendVertex(p);
    }
    bowTie.AppendTriangle(0, 1, 2);
    bowTie.AppendTriangle(0, 3, 4);
    TorVelUtility::VertexLists candidates{{1, 2}, {1, 0}, {1, 3}, {2}, {1, 2, 0}};
    TorVelUtility::RemoveNonManifoldPaths(bowTie, candidates, false);
    EXPECT_EQ(candidates, (TorVelUtility::VertexLists{{1, 2}, {2}}));
    TorVelUtility::VertexLists closedCandidates{{1, 2}};
    TorVelUtility::RemoveNonManifoldPaths(bowTie, closedCandidates, true); // closing edge (2, 1) exists
    EXPECT_EQ(closedCandidates.size(), 1u);
}

TEST(TorVelBoundaries, TrianglesAlongBoundariesAndPathEnds)
{
    qlx::VFTriangleMesh grid;
    buildGrid(grid, 2); // bottom row 0 1 2, triangles (0,1,4) = 0 and (1,2,5) = 2
    EXPECT_EQ(TorVelUtility::GetTrianglesOfBoundary(grid, {0, 1, 2}, false), (List{0, 2}));
    EXPECT_EQ(TorVelUtility::GetTrianglesOfBoundary(grid, {0, 1}, true), List{});
    EXPECT_EQ(TorVelUtility::GetTrianglesOfBoundary(grid, {0, 4, 8}, false), List{}); // interior edges
    const List border{0, 1, 2, 5, 8, 7, 6, 3};
    // Consecutive edges on one triangle list it once.
    EXPECT_EQ(TorVelUtility::GetTrianglesOfBoundary(grid, border, true), (List{0, 2, 6, 7, 5, 1}));

    EXPECT_EQ(TorVelUtility::GetTrianglesAtBoundaryPathEnds(grid, {0, 1, 2}), std::make_pair(0u, 2u));
    EXPECT_EQ(TorVelUtility::GetTrianglesAtBoundaryPathEnds(grid, {0, 8}),
              std::make_pair(IMesh::InvalidID, IMesh::InvalidID));
    EXPECT_EQ(TorVelUtility::GetTrianglesAtBoundaryPathEnds(grid, {0}),
              std::make_pair(IMesh::InvalidID, IMesh::InvalidID));
}

TEST(TorVelBoundaries, ExtendingAPathAlwaysEnds)
{
    qlx::VFTriangleMesh grid;
    buildGrid(grid, 2);
    List path{3, 0, 1};
    TorVelUtility::ExtendBoundaryPath(grid, path, 8);
    EXPECT_EQ(path, (List{3, 0, 1, 2, 5})); // stops next to the stop vertex

    List around{3, 0, 1};
    TorVelUtility::ExtendBoundaryPath(grid, around, IMesh::InvalidID);
    // Round the border; ends at 7, whose diagonal neighbour is the first vertex.
    EXPECT_EQ(around, (List{3, 0, 1, 2, 5, 8, 7}));

    List adjacent{0, 1};
    TorVelUtility::ExtendBoundaryPath(grid, adjacent, IMesh::InvalidID);
    EXPECT_EQ(adjacent, (List{0, 1})); // the first vertex is a neighbour of the last

    // Two border loops meeting at vertex 0 (bow-tie): the walk never circles a loop twice.
    qlx::VFTriangleMesh bowTie;
    for (auto p : {Wm4::Vector3f(0, 0, 0), Wm4::Vector3f(1, 0, 0), Wm4::Vector3f(1, 1, 0), Wm4::Vector3f(-1, 0, 0),
                   Wm4::Vector3f(-1, -1, 0)}) {
        bowTie.AppendVertex(p);
    }
    bowTie.AppendTriangle(0, 1, 2);
    bowTie.AppendTriangle(0, 3, 4);
    // From wing (0, 3, 4) into wing (0, 1, 2): round that wing, then back at 0 the walk stops
    // instead of circling forever.
    List tie{3, 0};
    TorVelUtility::ExtendBoundaryPath(bowTie, tie, IMesh::InvalidID);
    EXPECT_EQ(tie, (List{3, 0, 1, 2}));

    List empty;
    TorVelUtility::ExtendBoundaryPath(grid, empty, 0);
    EXPECT_TRUE(empty.empty());
}

TEST(TorVelBoundaries, ClosestPathsVertexOfTriangleAndAngles)
{
    qlx::VFTriangleMesh grid;
    buildGrid(grid, 4);
    EXPECT_EQ(TorVelUtility::GetClosestBoundaryPaths(grid, {{0}}, false), std::make_pair(-1, -1));
    EXPECT_EQ(TorVelUtility::GetClosestBoundaryPaths(grid, {{0, 1}, {1, 2}}, true), std::make_pair(0, 1));
    // Paths 0 and 2 are nearest (distance 1); with skipTouching the touching pair is dropped.
    const TorVelUtility::VertexLists three{{0}, {20, 21}, {5}};
    EXPECT_EQ(TorVelUtility::GetClosestBoundaryPaths(grid, three, false), std::make_pair(0, 2));
    EXPECT_EQ(TorVelUtility::GetClosestBoundaryPaths(grid, three, true), std::make_pair(1, 2));
    EXPECT_EQ(TorVelUtility::GetClosestBoundaryPaths(grid, {{0}, {1}, {6}}, true), std::make_pair(-1, -1));

    // Triangle 0 is (0, 1, 6): a point equally far from corners 1 and 6, farther from 0, gives 1.
    EXPECT_EQ(TorVelUtility::GetVertexOfTriangle(grid, 0, Wm4::Vector3f(2.0f, 0.5f, 0)), 1u);
    EXPECT_EQ(TorVelUtility::GetVertexOfTriangle(grid, 0, Wm4::Vector3f(-1, -1, 0)), 0u);
    EXPECT_EQ(TorVelUtility::GetVertexOfTriangle(grid, IMesh::InvalidID, Wm4::Vector3f()), IMesh::InvalidID);

    const double pi = 3.14159265358979323846;
    const Wm4::Vector3f o(0, 0, 0);
    EXPECT_DOUBLE_EQ(TorVelUtility::ComputeAngle(o, o, o), pi);
    EXPECT_DOUBLE_EQ(TorVelUtility::ComputeAngle(o, {1, 0, 0}, {2, 0, 0}), 0.0);
    EXPECT_NEAR(TorVelUtility::ComputeAngle(o, {1, 0, 0}, {0, 1, 0}), pi / 2, 1e-7);
    EXPECT_NEAR(TorVelUtility::ComputeAngle(o, {1, 0, 0}, {-3, 0, 0}), pi, 1e-7);
}

TEST(TorVelBoundaries, SelfTouchingSelectionIsWidened)
{
    qlx::VFTriangleMesh grid;
    buildGrid(grid, 3);
    std::set<unsigned int> selection{0, 1, 8, 9}; // quads touching at vertex 5 only
    TorVelUtility::CheckAndFixManifoldBoundariesInSelection(grid, selection);
    std::vector<unsigned int> ring;
    grid.TriangleOneRing(5, ring);
    for (unsigned int t : ring) {
        EXPECT_TRUE(selection.count(t));
    }
    std::set<unsigned int> plain{8, 9};
    TorVelUtility::CheckAndFixManifoldBoundariesInSelection(grid, plain);
    EXPECT_EQ(plain, (std::set<unsigned int>{8, 9}));
}

TEST(TorVelFaces, OneRingsAndBoundaryEdges)
{
    qlx::VFTriangleMesh grid;
    buildGrid(grid, 4);
    // Triangle 10 = (6, 7, 12), every corner interior with six triangles.
    List ringTriangles{99}, ringVertices{99};
    TorVelUtility::TrisToOneRing(grid, std::unordered_set<unsigned int>{10}, ringTriangles, ringVertices);
    EXPECT_EQ(ringTriangles.size(), 12u);
    std::sort(ringVertices.begin(), ringVertices.end());
    EXPECT_EQ(ringVertices, (List{6, 7, 12}));

    std::unordered_set<unsigned int> set{10, 11}, setTriangles{500}, setVertices;
    TorVelUtility::TrisToOneRing(grid, set, setTriangles, setVertices);
    EXPECT_TRUE(setTriangles.count(500)); // not cleared
    EXPECT_FALSE(setTriangles.count(10));
    EXPECT_EQ(setVertices, (std::unordered_set<unsigned int>{6, 7, 11, 12}));

    TorVelUtility::ConcurrentSet triangles, outside, edges;
    triangles.insert(0); // (0, 1, 6): edge (0, 1) on the border ends the work on it
    TorVelUtility::TrisBoundaryEdges(grid, triangles, outside, edges);
    EXPECT_EQ(edges.size(), 1u);
    EXPECT_TRUE(edges.count(grid.FindEdge(0, 1)));
    EXPECT_TRUE(outside.empty());

    TorVelUtility::ConcurrentSet inner, innerOutside, innerEdges;
    inner.insert(10);
    inner.insert(11);
    TorVelUtility::TrisBoundaryEdges(grid, inner, innerOutside, innerEdges);
    EXPECT_EQ(innerEdges.size(), 4u); // the quad's sides, not its diagonal
    EXPECT_EQ(innerOutside.size(), 4u);

    std::set<unsigned int> around;
    TorVelUtility::GetVOneRings(grid, {0, 24}, around);
    EXPECT_EQ(around.size(), 4u); // two triangles at each of these corners
}

TEST(TorVelFaces, FlagsAndRemoval)
{
    qlx::VFTriangleMesh grid;
    buildGrid(grid, 10);
    std::vector<unsigned int> all;
    for (unsigned int t : grid.Triangles()) {
        all.push_back(t);
    }
    TorVelUtility::FlagFaces(grid, all, 35, false); // bit 3
    for (unsigned int t : all) {
        ASSERT_EQ(grid.GetFlagsT(t), 8u);
    }
    TorVelUtility::FlagFaces(grid, {0, 1, 9999}, 3, true); // an invalid id is skipped
    EXPECT_EQ(grid.GetFlagsT(0), 0u);
    EXPECT_EQ(grid.GetFlagsT(2), 8u);

    EXPECT_EQ(TorVelUtility::RemoveFacesConnectedToNonManifoldVertices(grid, 3, 3), 0u);

    // A bow-tie where only one wing is flagged: the flagged wing goes, the rest becomes manifold.
    qlx::VFTriangleMesh bowTie;
    for (auto p : {Wm4::Vector3f(0, 0, 0), Wm4::Vector3f(1, 0, 0), Wm4::Vector3f(1, 1, 0), Wm4::Vector3f(-1, 0, 0),
                   Wm4::Vector3f(-1, -1, 0)}) {
        bowTie.AppendVertex(p);
    }
    bowTie.AppendTriangle(0, 1, 2);
    bowTie.AppendTriangle(0, 3, 4);
    bowTie.SetBitT(0, kFlag);
    EXPECT_EQ(TorVelUtility::FindFacesConnectedToNonManifoldVertices(bowTie, kFlag),
              (std::unordered_set<unsigned int>{0}));
    EXPECT_EQ(TorVelUtility::RemoveFacesConnectedToNonManifoldVertices(bowTie, kFlag, 0), 1u);
    EXPECT_TRUE(bowTie.IsTriangle(1));
    EXPECT_TRUE(bowTie.IsManifoldVertex(0));

    auto surface = boost::shared_ptr<qlx::GSurface>(new ZvmTvSurface);
    buildGrid(*surface->GetMesh(), 1);
    qlx::VFTriangleMesh* uv = surface->UVLayer(0, true);
    const unsigned int a = uv->AppendVertex({0, 0, 0}), b = uv->AppendVertex({1, 0, 0}), c = uv->AppendVertex({1, 1, 0});
    uv->InsertTriangle(0, a, b, c);
    surface->GetMesh()->SetBitT(0, kFlag);
    TorVelUtility::RemoveFacesWithFlag(surface, kFlag);
    EXPECT_FALSE(surface->GetMesh()->IsTriangle(0));
    EXPECT_FALSE(uv->IsTriangle(0));
    EXPECT_EQ(surface->GetMesh()->GetVertexCount(), 3u); // vertex 1 was only in triangle 0
    TorVelUtility::RemoveFacesWithFlag(boost::shared_ptr<qlx::GSurface>(), kFlag);
}

// The removal of faces at non-manifold vertices over a large mesh tells how far its look has
// come, rising to the whole at the end, and removes what an untold run removes.
TEST(TorVelFaces, RemovalAtNonManifoldVerticesTellsHowFarItHasCome)
{
    const auto build = [](qlx::VFTriangleMesh& mesh) {
        buildGrid(mesh, 200);
        // A triangle touching the grid at one corner only: the corner is no longer manifold.
        const unsigned int b = mesh.AppendVertex(Wm4::Vector3f(-1, -1, 0)), c = mesh.AppendVertex(Wm4::Vector3f(-1, -2, 0));
        mesh.AppendTriangle(0, b, c);
        flagAll(mesh);
    };
    qlx::VFTriangleMesh untold, told;
    build(untold);
    build(told);
    const unsigned int removed = TorVelUtility::RemoveFacesConnectedToNonManifoldVertices(untold, kFlag, 16);
    EXPECT_GT(removed, 0u);
    std::vector<float> heard;
    EXPECT_EQ(TorVelUtility::RemoveFacesConnectedToNonManifoldVertices(told, kFlag, 16,
                                                                      [&](float done) { heard.push_back(done); }),
              removed);
    EXPECT_EQ(told.GetTriangleCount(), untold.GetTriangleCount());
    ASSERT_GE(heard.size(), 4u);
    for (std::size_t i = 1; i < heard.size(); ++i)
        EXPECT_GT(heard[i], heard[i - 1]) << i;
    EXPECT_GT(heard.front(), 0.0f);
    EXPECT_EQ(heard.back(), 1.0f);
}

namespace {

// Two triangles (0, 1, 3) and (0, 3, 2) of a unit square, textured through group 7.
boost::shared_ptr<qlx::GSurface> texturedSquare(bool seam)
{
    auto surface = boost::shared_ptr<qlx::GSurface>(new ZvmTvSurface);
    buildGrid(*surface->GetMesh(), 1);
    qlx::VFTriangleMesh* uv = surface->UVLayer(0, true);
    const unsigned int u0 = uv->AppendVertex({0, 0, 0}), u1 = uv->AppendVertex({1, 0, 0}),
                       u3 = uv->AppendVertex({1, 1, 0}), u2 = uv->AppendVertex({0, 1, 0});
    uv->InsertTriangle(0, u0, u1, u3, 7);
    if (seam) {
        const unsigned int s0 = uv->AppendVertex({0.5f, 0, 0}), s3 = uv->AppendVertex({0.5f, 1, 0});
        uv->InsertTriangle(1, s0, s3, u2, 7);
    } else {
        uv->InsertTriangle(1, u0, u3, u2, 7);
    }
    auto material = boost::shared_ptr<qlx::Material>(new qlx::Material("skin"));
    material->SetTextureName("skin.png");
    surface->GetMaterials(true)->SetMaterial(7, material);
    return surface;
}

} // namespace

TEST(TorVelFaces, RawMeshFromFacesWeldsByPositionAndUv)
{
    for (bool seam : {false, true}) {
        auto surface = texturedSquare(seam);
        surface->GetMesh()->SetFlagsT(1, 0x30001u);
        surface->UVLayer(0, false)->SetFlagsT(1, 0x50000u | 0x12u);
        std::vector<unsigned int> flags{9}, defects{9};
        std::unique_ptr<Zenthor::Objects::RawMesh> raw(
            TorVelUtility::CreateRawMeshFromFaces(surface, {0, 1}, flags, defects));
        ASSERT_TRUE(raw);
        EXPECT_EQ(raw->positionsSize(), seam ? 6u : 4u);
        EXPECT_EQ(raw->normalsSize(), raw->positionsSize());
        EXPECT_EQ(raw->textureCoordsSize(), raw->positionsSize());
        EXPECT_EQ(raw->indicesSize(), 6u);
        EXPECT_EQ(raw->indexType(), Zenthor::Objects::MeshIndexType32);
        EXPECT_EQ(flags, (List{0, 0x30000u}));
        EXPECT_EQ(defects, (List{0, 0x50000u}));
    }

    std::vector<unsigned int> flags{9}, defects{9};
    EXPECT_EQ(TorVelUtility::CreateRawMeshFromFaces(texturedSquare(false), {}, flags, defects), nullptr);
    EXPECT_EQ(flags, List{9});
    EXPECT_EQ(TorVelUtility::CreateRawMeshFromFaces(boost::shared_ptr<qlx::GSurface>(), {0}, flags, defects), nullptr);
}

// Corners weld on their values, whatever their ids: two vertices at one position are one
// output vertex; one UV vertex at two positions is two.
TEST(TorVelFaces, CornersWeldByValueNotById)
{
    for (bool textured : {false, true}) {
        auto surface = boost::shared_ptr<qlx::GSurface>(new ZvmTvSurface);
        qlx::VFTriangleMesh& mesh = *surface->GetMesh();
        const unsigned int a = mesh.AppendVertex({0, 0, 0}), b = mesh.AppendVertex({1, 0, 0}),
                           c = mesh.AppendVertex({0, 1, 0}), a2 = mesh.AppendVertex({0, 0, 0}),
                           d = mesh.AppendVertex({1, 1, 0});
        const unsigned int faces[3] = {mesh.AppendTriangle(a, b, c), mesh.AppendTriangle(a2, d, c),
                                       mesh.AppendTriangle(b, d, c)};
        if (textured) {
            qlx::VFTriangleMesh* uv = surface->UVLayer(0, true);
            const unsigned int u0 = uv->AppendVertex({0, 0, 0}), u1 = uv->AppendVertex({1, 0, 0}),
                               u2 = uv->AppendVertex({0, 1, 0}), u3 = uv->AppendVertex({1, 1, 0});
            uv->InsertTriangle(faces[0], u0, u1, u2, 7);
            uv->InsertTriangle(faces[1], u0, u3, u2, 7); // u0 again at a2, where a is
            uv->InsertTriangle(faces[2], u0, u3, u2, 7); // u0 at b: another corner
            auto material = boost::shared_ptr<qlx::Material>(new qlx::Material("skin"));
            material->SetTextureName("skin.png");
            surface->GetMaterials(true)->SetMaterial(7, material);
        }
        std::vector<unsigned int> flags, defects;
        std::unique_ptr<Zenthor::Objects::RawMesh> raw(
            TorVelUtility::CreateRawMeshFromFaces(surface, {faces[0], faces[1], faces[2]}, flags, defects));
        ASSERT_TRUE(raw);
        const List expected = textured ? List{0, 1, 2, 0, 3, 2, 4, 3, 2} : List{0, 1, 2, 0, 3, 2, 1, 3, 2};
        ASSERT_EQ(raw->indicesSize(), expected.size()) << textured;
        for (unsigned int k = 0; k < expected.size(); ++k)
            EXPECT_EQ(raw->indexAt(k), expected[k]) << textured << " corner " << k;
        EXPECT_EQ(raw->positionsSize(), textured ? 5u : 4u);
    }

    // Many apart triangles, the first of them twice from other vertices at the same places:
    // the copies weld onto the first however many keys there are.
    auto surface = boost::shared_ptr<qlx::GSurface>(new ZvmTvSurface);
    qlx::VFTriangleMesh& mesh = *surface->GetMesh();
    std::vector<unsigned int> faces;
    for (int copy = 0; copy < 2; ++copy)
        for (int k = 0; k < (copy ? 50 : 200); ++k) {
            const float x = float(3 * k);
            faces.push_back(mesh.AppendTriangle(mesh.AppendVertex({x, 0, 0}), mesh.AppendVertex({x + 1, 0, 0}),
                                                mesh.AppendVertex({x, 1, 0})));
        }
    std::vector<unsigned int> flags, defects;
    std::unique_ptr<Zenthor::Objects::RawMesh> raw(TorVelUtility::CreateRawMeshFromFaces(surface, faces, flags, defects));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->positionsSize(), 600u);
    ASSERT_EQ(raw->indicesSize(), 750u);
    for (unsigned int k = 0; k < 750; ++k)
        EXPECT_EQ(raw->indexAt(k), k % 600) << k;
}

TEST(TorVelFaces, DegenerateFaceIsTakenBackWithItsVertices)
{
    auto surface = boost::shared_ptr<qlx::GSurface>(new ZvmTvSurface);
    qlx::VFTriangleMesh& mesh = *surface->GetMesh();
    const unsigned int a = mesh.AppendVertex({0, 0, 0}), b = mesh.AppendVertex({1, 0, 0}),
                       b2 = mesh.AppendVertex({1, 0, 0}), c = mesh.AppendVertex({0, 1, 0});
    const unsigned int degenerate = mesh.AppendTriangle(a, b, b2);
    const unsigned int good = mesh.AppendTriangle(c, a, b);
    std::vector<unsigned int> flags, defects;
    std::unique_ptr<Zenthor::Objects::RawMesh> raw(
        TorVelUtility::CreateRawMeshFromFaces(surface, {degenerate, good}, flags, defects));
    ASSERT_TRUE(raw);
    ASSERT_EQ(raw->positionsSize(), 3u);
    ASSERT_EQ(raw->indicesSize(), 3u);
    EXPECT_EQ(raw->textureCoordsSize(), 0u);
    EXPECT_EQ(flags.size(), 1u);
    EXPECT_TRUE(defects.empty()); // no UV layer
    const Zenthor::Objects::Vector3<float> expected[3] = {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}};
    for (unsigned int k = 0; k < 3; ++k) {
        EXPECT_EQ(raw->positionAt(raw->indexAt(k)), expected[k]);
    }
}

// Separating a large surface tells the share of its faces gone through as it goes, rising to
// the whole, and makes the groups an untold run makes.
TEST(TorVelFaces, SeparatingTellsHowFarItHasCome)
{
    auto surface = boost::shared_ptr<qlx::GSurface>(new ZvmTvSurface);
    buildGrid(*surface->GetMesh(), 200);
    std::vector<Zenthor::Objects::MaterialGroup> untold, told;
    TorVelUtility::SeparateMeshByGroups(surface, untold, 1);
    std::vector<float> heard;
    TorVelUtility::SeparateMeshByGroups(surface, told, 1, [&](float done) { heard.push_back(done); });
    ASSERT_EQ(told.size(), 1u);
    ASSERT_EQ(untold.size(), 1u);
    EXPECT_EQ(told[0].mesh->indicesSize(), untold[0].mesh->indicesSize());
    EXPECT_EQ(told[0].mesh->positionsSize(), untold[0].mesh->positionsSize());
    EXPECT_EQ(told[0].faceFlags, untold[0].faceFlags);
    ASSERT_GE(heard.size(), 4u);
    for (std::size_t i = 1; i < heard.size(); ++i)
        EXPECT_GT(heard[i], heard[i - 1]) << i;
    EXPECT_GT(heard.front(), 0.0f);
    EXPECT_EQ(heard.back(), 1.0f);
}

// The groups come in the order of their first faces, however many threads make them.
TEST(TorVelFaces, SeparatedGroupsComeInTheOrderOfTheirFirstFaces)
{
    auto surface = boost::shared_ptr<qlx::GSurface>(new ZvmTvSurface);
    buildGrid(*surface->GetMesh(), 4); // 32 triangles
    qlx::VFTriangleMesh* uv = surface->UVLayer(0, true);
    const unsigned int u0 = uv->AppendVertex({0, 0, 0}), u1 = uv->AppendVertex({1, 0, 0}), u2 = uv->AppendVertex({1, 1, 0});
    const unsigned int ids[5] = {9, 2, 5, 14, 7};
    for (unsigned int t = 0; t < 32; ++t) {
        uv->InsertTriangle(t, u0, u1, u2, ids[(t / 3) % 5]);
    }
    tbb::task_arena many(8);
    for (int round = 0; round < 20; ++round) {
        std::vector<Zenthor::Objects::MaterialGroup> groups;
        many.execute([&] { TorVelUtility::SeparateMeshByGroups(surface, groups, 11); });
        ASSERT_EQ(groups.size(), 5u);
        for (unsigned int k = 0; k < 5; ++k) {
            EXPECT_EQ(groups[k].groupId, ids[k]) << round;
            ASSERT_TRUE(groups[k].mesh) << round;
            EXPECT_EQ(groups[k].mesh->indicesSize(), 3 * (k == 0 ? 8u : 6u)) << round << " " << k;
        }
    }
}

TEST(TorVelFaces, SeparateByMaterialGroup)
{
    auto surface = boost::shared_ptr<qlx::GSurface>(new ZvmTvSurface);
    buildGrid(*surface->GetMesh(), 2); // eight triangles
    qlx::VFTriangleMesh* uv = surface->UVLayer(0, true);
    const unsigned int u0 = uv->AppendVertex({0, 0, 0}), u1 = uv->AppendVertex({1, 0, 0}), u2 = uv->AppendVertex({1, 1, 0});
    for (unsigned int t = 0; t < 4; ++t) {
        uv->InsertTriangle(t, u0, u1, u2, t < 2 ? 3 : 4);
    }
    surface->GetMesh()->SetGroupT(6, 4); // no UVs: the mesh's own group word does not count
    std::vector<Zenthor::Objects::MaterialGroup> groups(5);
    TorVelUtility::SeparateMeshByGroups(surface, groups, 11);
    ASSERT_EQ(groups.size(), 3u);
    std::sort(groups.begin(), groups.end(), [](const auto& x, const auto& y) { return x.groupId < y.groupId; });
    EXPECT_EQ(groups[0].groupId, 3u);
    EXPECT_EQ(groups[1].groupId, 4u);
    EXPECT_EQ(groups[2].groupId, 11u);
    EXPECT_EQ(groups[0].mesh->indicesSize(), 6u);
    EXPECT_EQ(groups[2].mesh->indicesSize(), 12u);
    EXPECT_EQ(groups[2].faceDefects, (List{0, 0, 0, 0}));

    // Without a UV layer everything goes to the default group, without UVs or defects.
    auto plain = boost::shared_ptr<qlx::GSurface>(new ZvmTvSurface);
    buildGrid(*plain->GetMesh(), 1);
    TorVelUtility::SeparateMeshByGroups(plain, groups, 2);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].groupId, 2u);
    EXPECT_EQ(groups[0].mesh->textureCoordsSize(), 0u);
    EXPECT_TRUE(groups[0].faceDefects.empty());

    auto empty = boost::shared_ptr<qlx::GSurface>(new ZvmTvSurface);
    TorVelUtility::SeparateMeshByGroups(empty, groups, 2);
    EXPECT_TRUE(groups.empty());

    Zenthor::Objects::MaterialGroup placeholder;
    ASSERT_TRUE(placeholder.mesh);
    EXPECT_EQ(placeholder.mesh->indexType(), Zenthor::Objects::MeshIndexType32);
    Zenthor::Objects::MaterialGroup copy = placeholder;
    EXPECT_EQ(copy.mesh, placeholder.mesh);
}

#ifdef MW_TEST_AIDS
namespace {

// A strip of rows whose shared edges are vertices of their own (other ids, other normals, one
// position), a face that welding makes degenerate, a removed face and, textured, a UV seam
// between the columns and faces without coordinates.
boost::shared_ptr<qlx::GSurface> rowsOfCopies(bool textured, List& faces)
{
    auto surface = boost::shared_ptr<qlx::GSurface>(new ZvmTvSurface);
    qlx::VFTriangleMesh& mesh = *surface->GetMesh();
    qlx::VFTriangleMesh* uv = textured ? surface->UVLayer(0, true) : nullptr;
    const int n = 6;
    faces.clear();
    for (int row = 0; row < n; ++row) {
        unsigned int v[2][n + 1];
        for (int side = 0; side < 2; ++side)
            for (int c = 0; c <= n; ++c) {
                const Wm4::Vector3f normal(0, float(row), 1);
                v[side][c] = mesh.AppendVertex({float(c), float(row + side), 0}, &normal);
            }
        for (int c = 0; c < n; ++c) {
            const unsigned int pair[2] = {mesh.AppendTriangle(v[0][c], v[0][c + 1], v[1][c + 1]),
                                          mesh.AppendTriangle(v[0][c], v[1][c + 1], v[1][c])};
            for (unsigned int t : pair) {
                faces.push_back(t);
                mesh.SetFlagsT(t, (t % 3) << 16 | 0x5u);
                if (!uv || (row == 2 && c == 1))
                    continue;
                unsigned int corners[3], u[3];
                mesh.GetTriangle(t, corners);
                for (int k = 0; k < 3; ++k) {
                    const Wm4::Vector3f p = mesh.GetVertex(corners[k]);
                    u[k] = uv->AppendVertex({p.X() / n + (c % 2 ? 0.5f : 0.0f), p.Y() / n, 0});
                }
                uv->InsertTriangle(t, u[0], u[1], u[2], 7);
                uv->SetFlagsT(t, (t % 5) << 16);
            }
        }
        if (row == 3) {
            // Two corners at one position: gone once welded, with what it alone brought.
            const unsigned int lone = mesh.AppendVertex({9, 9, 0});
            faces.push_back(mesh.AppendTriangle(v[0][0], lone, mesh.AppendVertex({9, 9, 0})));
        }
    }
    mesh.RemoveTriangle(faces[7]);
    if (uv) {
        auto material = boost::shared_ptr<qlx::Material>(new qlx::Material("skin"));
        material->SetTextureName("skin.png");
        surface->GetMaterials(true)->SetMaterial(7, material);
    }
    return surface;
}

struct Welded {
    std::vector<float> positions, normals, uvs;
    List indices, flags, defects;
};

Welded weld(const boost::shared_ptr<qlx::GSurface>& surface, const List& faces)
{
    Welded w;
    std::unique_ptr<Zenthor::Objects::RawMesh> raw(TorVelUtility::CreateRawMeshFromFaces(surface, faces, w.flags, w.defects));
    if (!raw)
        return w;
    for (std::size_t v = 0; v < raw->positionsSize(); ++v) {
        const auto p = raw->positionAt(v), n = raw->normalAt(v);
        w.positions.insert(w.positions.end(), {p.x, p.y, p.z});
        w.normals.insert(w.normals.end(), {n.x, n.y, n.z});
        if (raw->textureCoordsSize() == raw->positionsSize())
            w.uvs.insert(w.uvs.end(), {raw->textureCoordAt(v).x, raw->textureCoordAt(v).y});
    }
    for (std::size_t k = 0; k < raw->indicesSize(); ++k)
        w.indices.push_back(raw->indexAt(k));
    return w;
}

} // namespace

// A large group is welded in runs at once; the result is the one weld over all its faces in
// order: the same vertices in the same order, each with its first corner's normal.
TEST(TorVelFaces, WeldingInRunsGivesTheOneWeld)
{
    struct Reset {
        ~Reset() { TorVelUtility::SetWeldRunFaces(16384); }
    } reset;
    for (bool textured : {false, true}) {
        List faces;
        const auto surface = rowsOfCopies(textured, faces);
        TorVelUtility::SetWeldRunFaces(faces.size());
        const Welded one = weld(surface, faces);
        ASSERT_FALSE(one.indices.empty());
        // Welded by value across rows: (n + 1)^2 positions; textured, 35 more where the seam
        // splits them and 4 for the corners of the faces without coordinates.
        EXPECT_EQ(one.positions.size() / 3, textured ? 88u : 49u);
        EXPECT_EQ(one.indices.size(), 3 * (faces.size() - 2)) << "the removed and the degenerate face left out";
        for (std::size_t runFaces : {1, 3, 10}) {
            TorVelUtility::SetWeldRunFaces(runFaces);
            const Welded runs = weld(surface, faces);
            EXPECT_EQ(runs.indices, one.indices) << textured << " " << runFaces;
            EXPECT_EQ(runs.positions, one.positions) << textured << " " << runFaces;
            EXPECT_EQ(runs.normals, one.normals) << textured << " " << runFaces;
            EXPECT_EQ(runs.uvs, one.uvs) << textured << " " << runFaces;
            EXPECT_EQ(runs.flags, one.flags) << textured << " " << runFaces;
            EXPECT_EQ(runs.defects, one.defects) << textured << " " << runFaces;
        }
    }
}
#endif
