// Charts whose distinct vertices share a position (pinched vertices, duplicated seam vertices,
// surfaces that touch): the flattening welds them, and whatever that leaves must end in a
// valid chart or a refused one. Also run under the sanitizers.
#include "UVTestMeshes.h"

#include "algorithm/uv/zvmfastuvunwrapper.h"
#include "objects/Model.h"
#include "platform/torvel/SurfaceOps.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

using namespace Zenthor::Algorithm;
using Zenthor::Objects::RawMesh;

namespace {

struct Fixture {
    const char* name;
    std::vector<std::array<float, 3>> points;
    std::vector<std::array<unsigned int, 3>> triangles;
    bool flattens; // as one chart
};

// A strip of quads once round the origin, inner radius 1 and outer radius 2 + grow; its last
// column has ids of its own. Without growth the column lies on the first one (a seam whose
// vertices are duplicated); with it only the inner vertex does (the strip is pinched there).
Fixture ringStrip(const char* name, int n, float grow, bool flattens)
{
    Fixture f{name, {}, {}, flattens};
    const float pi = 3.14159265358979f;
    for (int i = 0; i <= n; ++i) {
        const float a = 2.0f * pi * float(i) / float(n);
        const float c = i == n ? 1.0f : std::cos(a), s = i == n ? 0.0f : std::sin(a);
        const float outer = 2.0f + grow * float(i) / float(n);
        f.points.push_back({c, s, 0.0f});
        f.points.push_back({c * outer, s * outer, 0.0f});
    }
    for (unsigned int i = 0; i < static_cast<unsigned int>(n); ++i) {
        f.triangles.push_back({2 * i, 2 * i + 1, 2 * i + 3});
        f.triangles.push_back({2 * i, 2 * i + 3, 2 * i + 2});
    }
    return f;
}

std::vector<Fixture> fixtures()
{
    std::vector<Fixture> out;
    out.push_back(ringStrip("seam vertices duplicated", 8, 0.0f, true));
    out.push_back(ringStrip("strip pinched at one vertex", 8, 1.0f, false));
    // A hexagonal fan whose centre is two ids at one position: welded, an ordinary disc.
    Fixture fan{"fan centre split in two", {{0, 0, 0}, {0, 0, 0}}, {}, true};
    for (int i = 0; i < 6; ++i) {
        const float a = 2.0f * 3.14159265f * float(i) / 6.0f;
        fan.points.push_back({std::cos(a), std::sin(a), 0.0f});
    }
    for (unsigned int i = 0; i < 6; ++i) fan.triangles.push_back({i < 3 ? 0u : 1u, 2 + i, 2 + (i + 1) % 6});
    out.push_back(fan);
    // A sliver whose base corners are a duplicated vertex: it collapses, and its apex belongs
    // to no other triangle.
    out.push_back({"collapsed sliver with a lone apex",
                   {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {2, 1, 0}},
                   {{0, 1, 2}, {1, 3, 4}},
                   false});
    // A second sheet touching the first along an edge, turned the same way: after welding it
    // repeats an oriented edge and is left out, and its third corner with it.
    out.push_back({"second sheet on a shared edge",
                   {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0.5f, -1, 0.5f}},
                   {{0, 1, 2}, {1, 3, 2}, {4, 5, 6}},
                   false});
    return out;
}

RawMesh chartOf(const Fixture& f)
{
    RawMesh mesh(Zenthor::Objects::MeshIndexType32);
    for (const auto& p : f.points) mesh.pushBackPosition(Zenthor::Objects::Vector3<float>(p[0], p[1], p[2]));
    for (const auto& t : f.triangles)
        for (unsigned int c : t) mesh.pushBackIndex(c);
    return mesh;
}

boost::shared_ptr<qlx::GSurface> surfaceOf(const Fixture& f)
{
    boost::shared_ptr<qlx::GSurface> surface(new Zenthor::Topology::ZvmTvSurface());
    for (const auto& p : f.points) surface->GetMesh()->AppendVertex(Wm4::Vector3f(p[0], p[1], p[2]));
    for (const auto& t : f.triangles) surface->GetMesh()->AppendTriangle(t[0], t[1], t[2]);
    return surface;
}

// Small shapes with a few vertices moved onto the positions of others, from a fixed seed.
std::vector<boost::shared_ptr<qlx::GSurface>> weldedShapes(int count)
{
    unsigned int seed = 7;
    auto next = [&]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fffu;
    };
    std::vector<boost::shared_ptr<qlx::GSurface>> out;
    for (int round = 0; round < count; ++round) {
        boost::shared_ptr<qlx::GSurface> shape;
        switch (round % 4) {
        case 0: shape = uvtest::makeSphere(round % 8 < 4 ? 0 : 1); break;
        case 1: shape = uvtest::makeGrid(3, [](float, float) { return 0.0f; }); break;
        case 2: shape = uvtest::makeRing(6, 3, true); break;
        default: shape = uvtest::makeRing(6, 2, false); break;
        }
        qlx::VFTriangleMesh* mesh = shape->GetMesh();
        const unsigned int n = mesh->GetVertexCount();
        const int welds = 1 + static_cast<int>(next() % 3);
        for (int w = 0; w < welds; ++w) {
            const unsigned int a = next() % n, b = next() % n;
            mesh->SetVertex(b, mesh->GetVertex(a));
        }
        out.push_back(shape);
    }
    return out;
}

struct UVBox {
    float minU = 1e9f, minV = 1e9f, maxU = -1e9f, maxV = -1e9f;
};

// The mapped model keeps every triangle, every UV lies in the page and no two charts (one
// colour each) overlap in it.
void expectValidAtlas(const Zenthor::Objects::Model& model, size_t triangles)
{
    size_t indices = 0;
    std::map<unsigned int, UVBox> charts;
    for (auto* group : model.groups) {
        auto* node = dynamic_cast<Zenthor::Objects::Node*>(group);
        ASSERT_TRUE(node);
        RawMesh& mesh = node->mesh;
        ASSERT_EQ(mesh.textureCoordsSize(), mesh.positionsSize());
        indices += mesh.indicesSize();
        for (size_t i = 0; i < mesh.indicesSize(); ++i) ASSERT_LT(mesh.indexAt(i), mesh.positionsSize());
        for (size_t i = 0; i < mesh.positionsSize(); ++i) {
            const auto& uv = mesh.textureCoordAt(i);
            ASSERT_TRUE(uv.x >= 0.0f && uv.x <= 1.0f && uv.y >= 0.0f && uv.y <= 1.0f) << uv.x << " " << uv.y;
            UVBox& box = charts[mesh.vertexColorAt(i)];
            box.minU = std::min(box.minU, uv.x);
            box.maxU = std::max(box.maxU, uv.x);
            box.minV = std::min(box.minV, uv.y);
            box.maxV = std::max(box.maxV, uv.y);
        }
    }
    EXPECT_EQ(indices, 3 * triangles);
    for (auto a = charts.begin(); a != charts.end(); ++a)
        for (auto b = std::next(a); b != charts.end(); ++b) {
            const UVBox &p = a->second, &q = b->second;
            EXPECT_TRUE(p.maxU <= q.minU + 1e-6f || q.maxU <= p.minU + 1e-6f || p.maxV <= q.minV + 1e-6f ||
                        q.maxV <= p.minV + 1e-6f);
        }
}

std::unique_ptr<Zenthor::Objects::Model> mapSurface(const boost::shared_ptr<qlx::GSurface>& surface)
{
    tbb::concurrent_vector<boost::shared_ptr<qlx::GSurface>> surfaces;
    surfaces.push_back(surface);
    ZvmFastUVMapping mapping;
    mapping.atlasWidth = mapping.atlasHeight = 256;
    int textures = 0;
    double progress = 0.0;
    return std::unique_ptr<Zenthor::Objects::Model>(mapping.GenerateUVMapping(surfaces, textures, progress, false));
}

} // namespace

TEST(CoincidentVertices, ChartsFlattenUnfoldedOrAreRefused)
{
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.name);
        RawMesh chart = chartOf(f);
        std::vector<Wm5::Vector2<double>> uvs;
        const bool flattened = FlattenChart(&chart, uvs);
        EXPECT_EQ(flattened, f.flattens);
        if (!flattened || !f.flattens) continue;
        ASSERT_EQ(uvs.size(), chart.positionsSize());
        for (const auto& uv : uvs) ASSERT_TRUE(std::isfinite(uv.X()) && std::isfinite(uv.Y()));
        // Vertices at one position share their UV; every triangle turns the same way.
        for (size_t i = 0; i < f.points.size(); ++i) {
            for (size_t j = i + 1; j < f.points.size(); ++j) {
                if (f.points[i] == f.points[j]) {
                    EXPECT_EQ(uvs[i], uvs[j]) << i << " " << j;
                }
            }
        }
        int positive = 0, negative = 0;
        for (const auto& t : f.triangles) {
            const auto &a = uvs[t[0]], &b = uvs[t[1]], &c = uvs[t[2]];
            const double area = (b.X() - a.X()) * (c.Y() - a.Y()) - (c.X() - a.X()) * (b.Y() - a.Y());
            positive += area > 0.0;
            negative += area < 0.0;
        }
        EXPECT_EQ(static_cast<size_t>(std::max(positive, negative)), f.triangles.size());
    }
}

TEST(CoincidentVertices, SurfacesWithWeldedVerticesEndInAValidAtlas)
{
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.name);
        auto model = mapSurface(surfaceOf(f));
        ASSERT_TRUE(model);
        expectValidAtlas(*model, f.triangles.size());
    }
    // Chart merging flattens unions of charts, where welded vertices meet too.
    int round = 0;
    for (const auto& shape : weldedShapes(24)) {
        SCOPED_TRACE(round++);
        const size_t triangles = shape->GetMesh()->GetTriangleCount();
        std::vector<unsigned int> ids;
        qlx::GetTriangleIDList(*shape->GetMesh(), ids);
        std::vector<unsigned int> corners;
        for (unsigned int t : ids) {
            unsigned int c[3];
            shape->GetMesh()->GetTriangle(t, c);
            corners.insert(corners.end(), c, c + 3);
        }
        auto chart = BuildChartMesh(*shape->GetMesh(), corners, ids);
        std::vector<Wm5::Vector2<double>> uvs;
        if (FlattenChart(chart.get(), uvs)) {
            EXPECT_EQ(uvs.size(), chart->positionsSize());
        }
        auto model = mapSurface(shape);
        ASSERT_TRUE(model);
        expectValidAtlas(*model, triangles);
    }
}
