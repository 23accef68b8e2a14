#include "algorithm/repair/ZvmBorderInfoBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using Quarvel::Dorimund::Common::ZVUUID;
using Zenthor::Algorithm::HalfEdgeMesh;
using Zenthor::Algorithm::ZvmBorderInfoBuilder;
using Zenthor::Objects::Box;
using Zenthor::Objects::Vector3;
using Zenthor::Objects::ZvmBorderInfo;
using Zenthor::Objects::ZvmNodeVertex;

namespace
{

// n x n quads over [x0, x0 + n*s] x [y0, y0 + n*s].
HalfEdgeMesh grid(int n, float x0, float y0, float s = 1.0f)
{
    HalfEdgeMesh mesh;
    std::vector<HalfEdgeMesh::VertexHandle> v;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            v.push_back(mesh.add_vertex(HalfEdgeMesh::Point(x0 + i * s, y0 + j * s, 0)));
    auto at = [&](int i, int j) { return v[j * (n + 1) + i]; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
            mesh.add_face(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            mesh.add_face(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    return mesh;
}

Box<double> bounds() { return Box<double>(Vector3<double>(0, 0, -1), Vector3<double>(4, 4, 1)); }

} // namespace

TEST(ZvmBorderInfoBuilder, SharedBorderPointsBecomeGlobalVertices)
{
    // Four 2x2 node meshes tiling [0,4]^2: the centre point (2,2) is shared by all four,
    // each other point of the inner cross by two.
    const HalfEdgeMesh meshes[4] = {grid(2, 0, 0), grid(2, 2, 0), grid(2, 0, 2), grid(2, 2, 2)};
    const ZVUUID ids[4];
    ZvmBorderInfo table;
    ZvmBorderInfoBuilder builder(bounds(), &table);
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&, i] { builder.ProcessNode(&meshes[i], ids[i]); });
    for (auto& w : workers)
        w.join();
    builder.ProcessNode(nullptr, ZVUUID());
    EXPECT_FALSE(table.IsInitialized());
    builder.Update();
    EXPECT_TRUE(table.IsInitialized());

    // Vertex ids: j*3+i. Centre of the tiling is corner (2,2) of mesh 0 = id 8.
    const auto* centre = table.FindVertexDependencies(ids[0], 8);
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->size(), 4u);
    EXPECT_TRUE(centre->count(ZvmNodeVertex(ids[3], 0)));
    // (2,1) lies on meshes 0 (id 5) and 1 (id 3).
    const auto* edge = table.FindVertexDependencies(ids[0], 5);
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(*edge, (std::set<ZvmNodeVertex>{ZvmNodeVertex(ids[0], 5), ZvmNodeVertex(ids[1], 3)}));
    // The interior vertex of a mesh and outer-border points of one mesh only yield nothing.
    EXPECT_FALSE(table.HasDependency(ids[0], 4));
    EXPECT_FALSE(table.HasDependency(ids[0], 0));
    const auto* neighbours = table.FindNodeDependencies(ids[0]);
    ASSERT_NE(neighbours, nullptr);
    EXPECT_EQ(neighbours->size(), 3u);
}

TEST(ZvmBorderInfoBuilder, MatchingIsExactAndIsolatedVerticesCount)
{
    HalfEdgeMesh a = grid(1, 0, 0);
    HalfEdgeMesh b = grid(1, 1, 0);
    // Move b's (1,1) by one ulp: it no longer matches a's (1,1).
    const auto p = b.point(HalfEdgeMesh::VertexHandle(2));
    b.set_point(HalfEdgeMesh::VertexHandle(2), HalfEdgeMesh::Point(std::nextafter(p[0], 2.0f), p[1], p[2]));
    // An isolated vertex is a border vertex; outside the box it lands in a border cell.
    const auto lone = a.add_vertex(HalfEdgeMesh::Point(9, 9, 9));
    HalfEdgeMesh c;
    c.add_vertex(HalfEdgeMesh::Point(9, 9, 9));
    const ZVUUID ia, ib, ic;
    ZvmBorderInfo table;
    ZvmBorderInfoBuilder builder(bounds(), &table);
    builder.ProcessNode(&a, ia);
    builder.ProcessNode(&b, ib);
    builder.ProcessNode(&c, ic);
    builder.Update();
    EXPECT_TRUE(table.HasDependency(ia, 1));   // (1,0) shared
    EXPECT_FALSE(table.HasDependency(ia, 3));  // (1,1) off by one ulp
    EXPECT_TRUE(table.HasDependency(ia, lone.idx()));
    EXPECT_TRUE(table.HasDependency(ic, 0));
}

TEST(ZvmBorderInfoBuilder, SameMeshTwiceAndNoBorder)
{
    const HalfEdgeMesh a = grid(1, 0, 0);
    const ZVUUID id;
    ZvmBorderInfo table;
    ZvmBorderInfoBuilder builder(bounds(), &table);
    builder.ProcessNode(&a, id);
    builder.ProcessNode(&a, id);
    builder.Update();
    const auto* deps = table.FindVertexDependencies(id, 0);
    ASSERT_NE(deps, nullptr);
    EXPECT_EQ(deps->size(), 1u); // one node vertex per distinct local vertex

    ZvmBorderInfo empty;
    ZvmBorderInfoBuilder nothing(bounds(), &empty);
    nothing.Update();
    EXPECT_TRUE(empty.IsInitialized());
}
