#include "algorithm/repair/ZvmBVH.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>
#include <vector>

using Zenthor::Algorithm::HalfEdgeMesh;
using Zenthor::Algorithm::ZvmBVH;
using Vec3 = ZvmBVH::Vec3;

namespace
{

// n x n unit quads in the plane z = height, two counter-clockwise triangles each (normal +z).
void addGrid(HalfEdgeMesh& mesh, int n, float height = 0.0f, float x0 = 0.0f)
{
    std::vector<HalfEdgeMesh::VertexHandle> v;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            v.push_back(mesh.add_vertex(HalfEdgeMesh::Point(x0 + i, j, height)));
    auto at = [&](int i, int j) { return v[j * (n + 1) + i]; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
            mesh.add_face(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            mesh.add_face(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
}

size_t totalFaces(const tbb::concurrent_vector<ZvmBVH::FaceList>& groups)
{
    std::set<int> seen;
    size_t n = 0;
    for (const auto& g : groups)
        for (auto f : g)
        {
            seen.insert(f.idx());
            ++n;
        }
    EXPECT_EQ(seen.size(), n) << "a face is in two leaves";
    return n;
}

} // namespace

TEST(ZvmBVHBuild, LeafSizeDecidesSplitting)
{
    HalfEdgeMesh mesh;
    addGrid(mesh, 2); // 8 faces
    {
        ZvmBVH bvh(9, ZvmBVH::MedianSplit);
        bvh.BuildBVH(&mesh);
        const auto groups = bvh.GetChildrenFacesPartition();
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].size(), 8u);
    }
    {
        ZvmBVH bvh(8, ZvmBVH::MedianSplit); // exactly the leaf size: split
        bvh.BuildBVH(&mesh);
        const auto groups = bvh.GetChildrenFacesPartition();
        EXPECT_EQ(groups.size(), 2u);
        EXPECT_EQ(totalFaces(groups), 8u);
    }
    ZvmBVH never(4, ZvmBVH::MedianSplit);
    EXPECT_TRUE(never.GetChildrenFacesPartition().empty());
}

TEST(ZvmBVHBuild, MedianSplitSendsLargestCoordinatesFirst)
{
    HalfEdgeMesh mesh;
    std::vector<HalfEdgeMesh::VertexHandle> v;
    for (int i = 0; i < 5; ++i)
    {
        // Reference vertex (the halfedge's target) gets x = i; faces are disjoint.
        auto a = mesh.add_vertex(HalfEdgeMesh::Point(i, 0, 0));
        auto b = mesh.add_vertex(HalfEdgeMesh::Point(i, 1, 0));
        auto c = mesh.add_vertex(HalfEdgeMesh::Point(i, 0, 1));
        mesh.add_face(a, b, c);
    }
    ZvmBVH bvh(5, ZvmBVH::MedianSplit);
    bvh.BuildBVH(&mesh);
    ASSERT_FALSE(bvh.root()->leaf);
    EXPECT_EQ(bvh.root()->axis, 0);
    std::set<int> first;
    for (auto f : bvh.root()->first->faces)
        first.insert(f.idx());
    EXPECT_EQ(first, (std::set<int>{3, 4}));
    EXPECT_EQ(bvh.root()->second->faces.size(), 3u);
    EXPECT_TRUE(bvh.root()->faces.empty());
}

TEST(ZvmBVHBuild, MidpointSplitEndsOnInseparableFaces)
{
    // Many faces sharing one reference vertex can never be separated by a midpoint split.
    HalfEdgeMesh mesh;
    auto centre = mesh.add_vertex(HalfEdgeMesh::Point(0, 0, 0));
    std::vector<HalfEdgeMesh::VertexHandle> ring;
    for (int i = 0; i < 12; ++i)
        ring.push_back(mesh.add_vertex(HalfEdgeMesh::Point(std::cos(i * 0.5236f), std::sin(i * 0.5236f), 0)));
    for (int i = 0; i < 12; ++i)
    {
        auto f = mesh.add_face(ring[i], ring[(i + 1) % 12], centre);
        // The face's halfedge must point at the centre for every face.
        for (auto h : mesh.fh_range(f))
            if (mesh.to_vertex_handle(h) == centre)
                mesh.set_halfedge_handle(f, h);
    }
    ZvmBVH bvh(2, ZvmBVH::MidpointSplit);
    bvh.BuildBVH(&mesh);
    EXPECT_EQ(totalFaces(bvh.GetChildrenFacesPartition()), 12u);

    HalfEdgeMesh grid;
    addGrid(grid, 8);
    ZvmBVH octree(4, ZvmBVH::MidpointSplit);
    octree.BuildBVH(&grid);
    const auto groups = octree.GetChildrenFacesPartition();
    EXPECT_EQ(totalFaces(groups), 128u);
    for (const auto& g : groups)
        EXPECT_LT(g.size(), 4u);
}

TEST(ZvmBVHRaycast, FrontSideNearestHit)
{
    HalfEdgeMesh mesh;
    addGrid(mesh, 4, 0.0f);
    addGrid(mesh, 4, 2.0f);
    ZvmBVH bvh(4, ZvmBVH::MedianSplit);
    bvh.BuildBVH(&mesh);

    const Vec3 down(0, 0, -1);
    // Initial flags: back-face culling and the back-side test exclude each other.
    EXPECT_EQ(bvh.RaycastCheck(Vec3(1.25f, 1.75f, 5), down, 100, 0).first, -1);

    bvh.mbFrontSide = true;
    bvh.mbNearestHit = true;
    auto hit = bvh.RaycastCheck(Vec3(1.25f, 1.75f, 5), down, 100, 0);
    ASSERT_GE(hit.first, 0);
    EXPECT_NEAR(hit.second, 3.0f, 1e-5);
    Vec3 c(0, 0, 0);
    for (auto v : mesh.fv_range(HalfEdgeMesh::FaceHandle(hit.first)))
        c += mesh.point(v);
    EXPECT_NEAR(c[2] / 3, 2.0f, 1e-6); // the upper grid

    // Backing off: the start point moves behind the origin, the distance is from the origin.
    hit = bvh.RaycastCheck(Vec3(1.25f, 1.75f, 1), down, 100, 3);
    ASSERT_GE(hit.first, 0);
    EXPECT_NEAR(hit.second, 1.0f, 1e-5);
    EXPECT_EQ(bvh.RaycastCheck(Vec3(1.25f, 1.75f, 5), down, 2.5f, 0).first, -1); // beyond the maximum
    EXPECT_EQ(bvh.RaycastCheck(Vec3(1.25f, 1.75f, 5), Vec3(0, 0, 1), 100, 0).first, -1); // pointing away
    EXPECT_EQ(bvh.RaycastCheck(Vec3(9, 9, 5), down, 100, 0).first, -1); // outside
}

TEST(ZvmBVHRaycast, PacketsKeepTheParameterBoundOfBackedOffSegments)
{
    // Backed off by one along a segment of two, a hit on a slope (whose boxes the ray enters
    // before the hit) has its parameter (from the start) reach the bound of two plus the
    // tolerance while its distance (from the origin) is still about one: origins stepping in
    // small fractions of the tolerance across that bound give hits and misses, and each packet
    // lane the single cast's result, in both encodings.
    HalfEdgeMesh mesh;
    addGrid(mesh, 4, 0.0f);
    for (auto v : mesh.vertices())
    {
        auto p = mesh.point(v);
        p[2] = 0.25f * p[0];
        mesh.set_point(v, p);
    }
    ZvmBVH bvh(2, ZvmBVH::MedianSplit);
    bvh.BuildBVH(&mesh);
    bvh.mbFrontSide = true;
    const Vec3 down(0, 0, -1);
    int hits = 0, misses = 0;
    for (bool nearest : {false, true})
        for (bool wide : {false, true})
        {
            bvh.mbNearestHit = nearest;
            bvh.mbWideEncodings = wide;
            for (int step = -40; step <= 40; ++step)
            {
                ZvmBVH::PacketRay packet[4];
                for (int l = 0; l < 4; ++l)
                {
                    const float x = 1.3f + 0.5f * l;
                    const float height = 1.0f + 0.25f * x + 1e-5f + 1.25e-7f * float(step) + 3e-8f * float(l);
                    packet[l] = ZvmBVH::PacketRay{Vec3(x, 2.2f, height), down, 2.0f, 1.0f};
                }
                std::pair<int, float> results[4];
                bvh.RaycastCheckPacket(packet, 15u, results);
                for (int l = 0; l < 4; ++l)
                {
                    const auto single = bvh.RaycastCheck(packet[l].origin, down, 2.0f, 1.0f);
                    ASSERT_EQ(results[l], single) << "origin " << packet[l].origin << " nearest " << nearest;
                    ++(single.first >= 0 ? hits : misses);
                }
            }
        }
    EXPECT_GT(hits, 0);
    EXPECT_GT(misses, 0);
}

TEST(ZvmBVHRaycast, BoxTestsWithZeroDirectionComponents)
{
    ZvmBVH::AABB box;
    box.grow(Vec3(0, 0, 0));
    box.grow(Vec3(1, 1, 1));
    EXPECT_TRUE(ZvmBVH::LineSegmentIntersectAABB(box, Vec3(-1, 0.5f, 0.5f), Vec3(1, 0, 0), 5));
    EXPECT_TRUE(ZvmBVH::LineSegmentIntersectAABB(box, Vec3(-1, 1.0f, 0.5f), Vec3(1, 0, 0), 5)); // in a face plane
    EXPECT_FALSE(ZvmBVH::LineSegmentIntersectAABB(box, Vec3(-1, 1.001f, 0.5f), Vec3(1, 0, 0), 5));
    EXPECT_FALSE(ZvmBVH::LineSegmentIntersectAABB(box, Vec3(-3, 0.5f, 0.5f), Vec3(1, 0, 0), 1)); // too short
    float t = 0;
    EXPECT_TRUE(ZvmBVH::RayIntersectAABB(box, Vec3(-2, 0.5f, 0.5f), Vec3(1, FLT_MAX, FLT_MAX), t));
    EXPECT_NEAR(t, 2.0f, 1e-6);
    EXPECT_FALSE(ZvmBVH::RayIntersectAABB(box, Vec3(3, 0.5f, 0.5f), Vec3(1, FLT_MAX, FLT_MAX), t));
}

TEST(ZvmBVHRaycast, NearestHitMatchesExhaustiveSearch)
{
    // Two wavy layers and random slanted rays: the pruned search finds what testing every
    // face finds.
    HalfEdgeMesh mesh;
    addGrid(mesh, 12, 0.0f);
    addGrid(mesh, 12, 1.5f);
    for (auto v : mesh.vertices())
    {
        auto p = mesh.point(v);
        p[2] += 0.4f * std::sin(p[0] * 1.3f) * std::cos(p[1] * 0.7f);
        mesh.set_point(v, p);
    }
    // Leaves of one face block and of several (the faces are tested four at a time).
    for (unsigned long leafSize : {3ul, 10ul, 40ul})
    {
        ZvmBVH bvh(leafSize, ZvmBVH::MedianSplit);
        bvh.BuildBVH(&mesh);
        bvh.mbNearestHit = true;
        bvh.mbFrontSide = true;
        std::srand(3);
        auto uniform = [] { return float(std::rand()) / float(RAND_MAX); };
        int hits = 0;
        for (int r = 0; r < 300; ++r)
        {
            const Vec3 origin(1 + 10 * uniform(), 1 + 10 * uniform(), 0.8f + 3 * uniform());
            Vec3 dir(uniform() - 0.5f, uniform() - 0.5f, -1.0f);
            dir /= ZvmBVH::Length(dir);
            const float backOff = 0.5f * uniform();
            const auto hit = bvh.RaycastCheck(origin, dir, 50.0f, backOff);
            float best = FLT_MAX;
            int bestFace = -1;
            for (auto f : mesh.faces())
            {
                float t = 0;
                const Vec3 start = origin - dir * backOff;
                if (!bvh.LineSegmentIntersectTriangle(f, start, dir, t, 50.0f))
                    continue;
                const float d = ZvmBVH::Length(origin - (start + dir * t));
                if (d < 50.0f && d < best)
                {
                    best = d;
                    bestFace = f.idx();
                }
            }
            ASSERT_EQ(hit.first >= 0, bestFace >= 0) << r << " leaf size " << leafSize;
            if (bestFace >= 0)
            {
                ++hits;
                EXPECT_FLOAT_EQ(hit.second, best) << r << " leaf size " << leafSize;
            }
        }
        EXPECT_GT(hits, 200);
    }
}

TEST(ZvmBVHRaycast, RaysAlongBoxBoundariesAndTinyDirectionComponents)
{
    // Flat layers put box faces exactly on the grid lines and planes; rays running along them,
    // and directions with zero or vanishingly small components, still meet what testing every
    // face meets, in both search modes. (The mesh's outer rim is left out: there the triangle
    // tolerance reaches beyond the root box.)
    HalfEdgeMesh mesh;
    addGrid(mesh, 8, 0.0f);
    addGrid(mesh, 8, 1.5f);
    ZvmBVH bvh(2, ZvmBVH::MedianSplit);
    bvh.BuildBVH(&mesh);
    bvh.mbFrontSide = true;
    const Vec3 directions[] = {Vec3(0, 0, -1),      Vec3(1e-35f, 0, -1),   Vec3(0, -1e-35f, -1),
                               Vec3(1e-20f, 1e-20f, -1), Vec3(0.3f, 0, -1), Vec3(0, -0.25f, -1)};
    int hits = 0;
    for (bool nearest : {false, true})
    {
        bvh.mbNearestHit = nearest;
        for (Vec3 dir : directions)
        {
            dir /= ZvmBVH::Length(dir);
            for (float x = 0.5f; x <= 7.0f; x += 0.5f)
                for (float y = 1.0f; y <= 7.0f; y += 1.0f)
                {
                    const Vec3 origin(x, y, 3.0f);
                    const auto hit = bvh.RaycastCheck(origin, dir, 50.0f, 0.0f);
                    float best = FLT_MAX;
                    for (auto f : mesh.faces())
                    {
                        float t = 0;
                        if (bvh.LineSegmentIntersectTriangle(f, origin, dir, t, 50.0f))
                            best = std::min(best, ZvmBVH::Length(origin - (origin + dir * t)));
                    }
                    ASSERT_EQ(hit.first >= 0, best < 50.0f) << x << " " << y << " " << dir;
                    if (hit.first < 0)
                        continue;
                    ++hits;
                    if (nearest)
                    {
                        EXPECT_FLOAT_EQ(hit.second, best) << x << " " << y << " " << dir;
                    }
                    float t = 0;
                    EXPECT_TRUE(bvh.LineSegmentIntersectTriangle(OpenMesh::FaceHandle(hit.first), origin, dir, t, 50.0f));
                }
        }
    }
    EXPECT_GT(hits, 400);
}

namespace
{

// The search as the tree defines it: every interior box tested by division, leaves scanned in
// face order, the second child's hit kept on equal distances.
struct TreeWalk
{
    const ZvmBVH& bvh;
    Vec3 origin, start, dir;
    float maxDistance;

    bool boxMet(const ZvmBVH::AABB& box) const
    {
        float entry = -INFINITY, exit = INFINITY;
        for (int a = 0; a < 3; ++a)
        {
            if (dir[a] == 0.0f)
            {
                if (start[a] < box.min[a] || start[a] > box.max[a])
                    return false;
                continue;
            }
            float t0 = (box.min[a] - start[a]) / dir[a], t1 = (box.max[a] - start[a]) / dir[a];
            if (t0 > t1)
                std::swap(t0, t1);
            entry = std::max(entry, t0);
            exit = std::min(exit, t1);
        }
        return !(exit < -1e-5f || maxDistance < entry || exit < entry);
    }

    std::pair<int, float> walk(const ZvmBVH::BVH_Node* node) const
    {
        std::pair<int, float> best(-1, FLT_MAX);
        if (node->leaf)
        {
            for (auto f : node->faces)
            {
                float t = 0;
                if (!bvh.LineSegmentIntersectTriangle(f, start, dir, t, maxDistance))
                    continue;
                const float d = ZvmBVH::Length(origin - (start + dir * t));
                if (d < maxDistance && d < best.second)
                {
                    best = {f.idx(), d};
                    if (!bvh.mbNearestHit)
                        return best;
                }
            }
            return best;
        }
        if (!boxMet(node->box))
            return best;
        const auto first = walk(node->first);
        if (!bvh.mbNearestHit && first.first >= 0)
            return first;
        const auto second = walk(node->second);
        if (second.first >= 0 && (first.first < 0 || second.second <= first.second))
            return second;
        return first;
    }
};

} // namespace

TEST(ZvmBVHRaycast, SearchMatchesTreeWalkOnEdgesFacesAndTies)
{
    // Flat layers (box faces on grid lines and planes, the rim included), a wavy layer and an
    // exact copy of the upper layer (equal distances in different leaves); rays along grid
    // lines and diagonals, parallel to the layers, with zero and tiny direction components and
    // with and without back-off, in every mode. The same table cast as packets of four:
    // neighbours, mixed directions and lanes left out give each ray the single cast's result.
    HalfEdgeMesh mesh;
    addGrid(mesh, 6, 0.0f);
    addGrid(mesh, 6, 1.5f);
    addGrid(mesh, 6, 1.5f);
    addGrid(mesh, 6, -1.0f);
    for (auto v : mesh.vertices())
    {
        auto p = mesh.point(v);
        if (p[2] < -0.5f)
            p[2] += 0.3f * std::sin(p[0] * 1.7f) * std::cos(p[1]);
        mesh.set_point(v, p);
    }
    const Vec3 directions[] = {Vec3(0, 0, -1),     Vec3(0, 0, 1),          Vec3(1e-35f, 0, -1),
                               Vec3(0, -1e-35f, -1), Vec3(1e-20f, 1e-20f, -1), Vec3(0.3f, 0, -1),
                               Vec3(0, -0.25f, -1), Vec3(1, 1, -1),          Vec3(1, 0, 0),
                               Vec3(1, 1, 0),       Vec3(-0.4f, 0.7f, -0.2f), Vec3(1, 1e-7f, -1e-7f)};
    const float heights[] = {3.0f, 1.5f, 0.75f, 0.0f};
    const float backOffs[] = {0.0f, 2.0f, -1e-5f};
    int hits = 0, rays = 0;
    for (auto partition : {ZvmBVH::MedianSplit, ZvmBVH::MidpointSplit})
        for (unsigned long leafSize : {2ul, 5ul, 10ul})
        {
            ZvmBVH bvh(leafSize, partition);
            bvh.BuildBVH(&mesh);
            for (int mode = 0; mode < 8; ++mode)
            {
                bvh.mbNearestHit = mode & 1;
                bvh.mbFrontSide = !(mode & 2);
                bvh.mbCullBackFaces = !(mode & 4);
                std::vector<ZvmBVH::PacketRay> table;
                std::vector<std::pair<int, float>> single;
                for (Vec3 dir : directions)
                {
                    dir /= ZvmBVH::Length(dir);
                    for (float x = -0.5f; x <= 6.5f; x += 0.5f)
                        for (float y = 0.0f; y <= 6.0f; y += 1.5f)
                            for (float z : heights)
                                for (float backOff : backOffs)
                                {
                                    const Vec3 origin(x, y, z);
                                    const TreeWalk reference{bvh, origin, origin - dir * backOff, dir, 40.0f};
                                    const auto expected = reference.walk(bvh.root());
                                    const auto hit = bvh.RaycastCheck(origin, dir, 40.0f, backOff);
                                    table.push_back(ZvmBVH::PacketRay{origin, dir, 40.0f, backOff});
                                    single.push_back(hit);
                                    ++rays;
                                    hits += expected.first >= 0;
                                    ASSERT_EQ(hit.first, expected.first)
                                        << origin << " " << dir << " back-off " << backOff << " mode " << mode
                                        << " leaf size " << leafSize << " partition " << partition;
                                    if (expected.first >= 0)
                                    {
                                        ASSERT_EQ(hit.second, expected.second) << origin << " " << dir;
                                    }
                                }
                }
                // Packets of neighbours (all lanes, then a changing set of lanes) and of rays a
                // quarter of the table apart (other directions and origins in one packet), in the
                // wide encodings and in SSE2 alone.
                const std::size_t n = table.size(), stride = n / 4;
                int packets = 0;
                for (int layout = 0; layout < 6; ++layout)
                    for (std::size_t first = 0; first + (layout % 3 == 2 ? 3 * stride : 3) < n; first += 4)
                    {
                        bvh.mbWideEncodings = layout < 3;
                        std::size_t index[4];
                        ZvmBVH::PacketRay packet[4];
                        for (int l = 0; l < 4; ++l)
                        {
                            index[l] = first + std::size_t(l) * (layout % 3 == 2 ? stride : 1);
                            packet[l] = table[index[l]];
                        }
                        const unsigned active = layout % 3 == 1 ? unsigned(1 + (first / 4) % 15) : 15u;
                        std::pair<int, float> results[4];
                        bvh.RaycastCheckPacket(packet, active, results);
                        ++packets;
                        for (int l = 0; l < 4; ++l)
                        {
                            const auto expected =
                                active & (1u << l) ? single[index[l]] : std::make_pair(-1, FLT_MAX);
                            ASSERT_EQ(results[l].first, expected.first)
                                << "layout " << layout << " lane " << l << " " << packet[l].origin << " "
                                << packet[l].direction << " back-off " << packet[l].backOff << " mode " << mode
                                << " leaf size " << leafSize << " partition " << partition;
                            ASSERT_EQ(results[l].second, expected.second) << "layout " << layout << " lane " << l;
                        }
                    }
                ASSERT_GT(packets, int(n / 2));
            }
        }
    EXPECT_GT(hits, rays / 10);
}

namespace
{

// Corners p + i * u + j * v of an n x n grid of quads, two triangles each, wound so that their
// normal is u x v.
void addSide(HalfEdgeMesh& mesh, const Vec3& p, const Vec3& u, const Vec3& v, int n)
{
    std::vector<HalfEdgeMesh::VertexHandle> at;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            at.push_back(mesh.add_vertex(p + u * float(i) + v * float(j)));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
            const auto a = at[j * (n + 1) + i], b = at[j * (n + 1) + i + 1], c = at[(j + 1) * (n + 1) + i],
                       d = at[(j + 1) * (n + 1) + i + 1];
            mesh.add_face(a, b, d);
            mesh.add_face(a, d, c);
        }
}

struct OracleRay
{
    Vec3 origin, direction;
};

} // namespace

TEST(ZvmBVHRaycast, TableOfRaysMeetsWhatEveryTriangleTestedMeets)
{
    // A wavy sheet, a tilted one and a closed box of outward faces; rays through vertices, along
    // the grid's edges and diagonals, parallel to faces and skimming their planes, from inside
    // the box, with back-off and with a maximum distance short of the surface. Each cast, single
    // and in packets of four, against every face tested: the same hit or miss, the distance of
    // the nearest hit, and a face that the triangle test meets at that distance.
    std::vector<std::pair<HalfEdgeMesh, std::vector<OracleRay>>> scenes(3);
    {
        HalfEdgeMesh& sheet = scenes[0].first;
        addGrid(sheet, 10, 0.0f);
        for (auto v : sheet.vertices())
        {
            auto p = sheet.point(v);
            p[2] = 0.3f * std::sin(1.1f * p[0]) * std::cos(0.8f * p[1]);
            sheet.set_point(v, p);
        }
        auto& rays = scenes[0].second;
        const Vec3 directions[] = {Vec3(0, 0, -1), Vec3(0, 0.3f, -1), Vec3(0.3f, 0, -1), Vec3(1, 1, -1),
                                   Vec3(1, 1, -0.05f), Vec3(1, 0, 0)};
        for (int j = 0; j <= 10; j += 2)
            for (int i = 0; i <= 10; i += 2)
                for (Vec3 d : directions)
                {
                    d /= ZvmBVH::Length(d);
                    const float z = d[2] == 0.0f ? 0.1f : 2.0f;
                    rays.push_back({Vec3(float(i), float(j), z) - d * (d[2] == 0.0f ? 1.0f : 0.0f), d});
                    rays.push_back({Vec3(i + 0.5f, float(j), z), d}); // on a grid line
                    rays.push_back({Vec3(i + 0.25f, j + 0.25f, z), d}); // on a diagonal
                }
    }
    {
        // Rotated about the x axis by 30 degrees: boxes longest across the slope.
        HalfEdgeMesh& tilted = scenes[1].first;
        const float c = std::cos(0.5236f), s = std::sin(0.5236f);
        addSide(tilted, Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, c, s), 8);
        auto& rays = scenes[1].second;
        for (int j = 0; j <= 8; ++j)
            for (int i = 0; i <= 8; i += 2)
            {
                const Vec3 vertex(float(i), c * j, s * j), normal(0, -s, c);
                rays.push_back({vertex + normal * 2.0f, -normal});                     // through a vertex
                rays.push_back({vertex + normal * 2.0f + Vec3(0.5f, 0, 0), Vec3(0, 0, -1)}); // edge
                rays.push_back({vertex - Vec3(1, 0, 0), Vec3(1, 0, 0)});               // in the plane
                rays.push_back({vertex + normal * 1e-3f - Vec3(1, 0, 0), Vec3(1, 0.01f, 0)});
            }
    }
    {
        // The box [0, 4]^3, each side 4 x 4 quads.
        HalfEdgeMesh& box = scenes[2].first;
        addSide(box, Vec3(0, 0, 0), Vec3(0, 1, 0), Vec3(1, 0, 0), 4); // z = 0, normal -z
        addSide(box, Vec3(0, 0, 4), Vec3(1, 0, 0), Vec3(0, 1, 0), 4); // z = 4, normal +z
        addSide(box, Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, 1), 4); // y = 0, normal -y
        addSide(box, Vec3(0, 4, 0), Vec3(0, 0, 1), Vec3(1, 0, 0), 4); // y = 4, normal +y
        addSide(box, Vec3(0, 0, 0), Vec3(0, 0, 1), Vec3(0, 1, 0), 4); // x = 0, normal -x
        addSide(box, Vec3(4, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), 4); // x = 4, normal +x
        auto& rays = scenes[2].second;
        const Vec3 inside[] = {Vec3(2, 2, 2), Vec3(1, 1, 1), Vec3(0.5f, 3, 2), Vec3(2, 2, 4)};
        const Vec3 directions[] = {Vec3(1, 0, 0),  Vec3(0, 0, -1), Vec3(1, 1, 1),       Vec3(1, 1, 0),
                                   Vec3(-1, 2, 0.5f), Vec3(0, 1, 0), Vec3(0.3f, -0.2f, 1)};
        for (const Vec3& o : inside)
            for (Vec3 d : directions)
            {
                d /= ZvmBVH::Length(d);
                rays.push_back({o, d});
                rays.push_back({o - d * 8.0f, d}); // from outside, through the box
            }
        // Along the box's edges and skimming its sides.
        rays.push_back({Vec3(-1, 0, 0), Vec3(1, 0, 0)});
        rays.push_back({Vec3(-1, 2, 4), Vec3(1, 0, 0)});
        rays.push_back({Vec3(2, 2, 6), Vec3(0, 0, -1)});
        rays.push_back({Vec3(1, 1, 6), Vec3(0, 0, -1)});
        rays.push_back({Vec3(4, 4, 6), Vec3(0, 0, -1)});
    }
    int hits = 0, casts = 0, misses = 0;
    for (const auto& scene : scenes)
    {
        const HalfEdgeMesh& mesh = scene.first;
        // Rays are cast through median hierarchies, whose boxes bound their faces (midpoint
        // boxes are the cells that group faces by their reference points).
        for (unsigned long leafSize : {2ul, 5ul, 10ul})
        {
            ZvmBVH bvh(leafSize, ZvmBVH::MedianSplit);
            bvh.BuildBVH(&mesh);
            for (int mode = 0; mode < 8; ++mode)
            {
                bvh.mbNearestHit = mode & 1;
                bvh.mbFrontSide = !(mode & 2);
                bvh.mbCullBackFaces = !(mode & 4);
                for (float maxDistance : {50.0f, 0.75f})
                    for (float backOff : {0.0f, 1.0f})
                    {
                        std::vector<ZvmBVH::PacketRay> packets;
                        std::vector<std::pair<int, float>> singles;
                        for (const OracleRay& ray : scene.second)
                        {
                            const Vec3 start = ray.origin - ray.direction * backOff;
                            // Every face, and the distances of those met.
                            std::vector<std::pair<int, float>> met;
                            float nearest = FLT_MAX;
                            for (auto f : mesh.faces())
                            {
                                float t = 0;
                                if (!bvh.LineSegmentIntersectTriangle(f, start, ray.direction, t, maxDistance))
                                    continue;
                                const float d = ZvmBVH::Length(ray.origin - (start + ray.direction * t));
                                if (d < maxDistance)
                                {
                                    met.emplace_back(f.idx(), d);
                                    nearest = std::min(nearest, d);
                                }
                            }
                            const auto hit = bvh.RaycastCheck(ray.origin, ray.direction, maxDistance, backOff);
                            packets.push_back({ray.origin, ray.direction, maxDistance, backOff});
                            singles.push_back(hit);
                            ++casts;
                            ASSERT_EQ(hit.first >= 0, !met.empty())
                                << ray.origin << " " << ray.direction << " mode " << mode << " max "
                                << maxDistance << " back-off " << backOff << " leaf size " << leafSize
                                << " first met " << (met.empty() ? -1 : met[0].first) << " at "
                                << (met.empty() ? 0.0f : met[0].second) << " of " << met.size();
                            if (met.empty())
                            {
                                ++misses;
                                continue;
                            }
                            ++hits;
                            const auto face = std::find_if(met.begin(), met.end(), [&](const std::pair<int, float>& m) {
                                return m.first == hit.first;
                            });
                            ASSERT_NE(face, met.end()) << "a face the ray does not meet " << ray.origin << " "
                                                       << ray.direction << " mode " << mode;
                            EXPECT_EQ(face->second, hit.second) << ray.origin << " " << ray.direction;
                            if (bvh.mbNearestHit)
                            {
                                EXPECT_EQ(hit.second, nearest)
                                    << ray.origin << " " << ray.direction << " mode " << mode << " max "
                                    << maxDistance << " back-off " << backOff << " leaf size " << leafSize;
                            }
                        }
                        for (std::size_t first = 0; first + 4 <= packets.size(); first += 4)
                        {
                            ZvmBVH::PacketRay packet[4];
                            std::copy(packets.begin() + long(first), packets.begin() + long(first) + 4, packet);
                            std::pair<int, float> results[4];
                            bvh.RaycastCheckPacket(packet, 15u, results);
                            for (int l = 0; l < 4; ++l)
                                ASSERT_EQ(results[l], singles[first + std::size_t(l)])
                                    << "packet lane " << l << " " << packet[l].origin << " " << packet[l].direction;
                        }
                    }
            }
        }
    }
    // Many casts meet the surface and many miss it (culled, parallel or short; culling and the
    // back-side test together leave no face in two of the eight modes).
    EXPECT_GT(hits, casts / 8);
    EXPECT_GT(misses, casts / 10);
}
