// A scanned-like surface with 100 holes of 10 to 1,000 boundary edges, closed through the
// hole fill and, beside it, by calling CGAL's hole filling on the whole mesh directly.
#ifndef CGAL_EIGEN3_ENABLED
#define CGAL_EIGEN3_ENABLED
#endif
#include "algorithm/repair/MeshHoleFill.h"
#include "topology/ZvmTvSurface.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <CGAL/Surface_mesh.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <iterator>
#include <random>
#include <vector>

using Zenthor::Algorithm::MeshHoleFill;
using Zenthor::Topology::ZvmTvSurface;

// CGAL's smooth fill on a surface mesh, the same instance the torvel library fills holes with
// and compiles (with the same options).
using CgalHoleMesh = CGAL::Surface_mesh<CGAL::Exact_predicates_inexact_constructions_kernel::Point_3>;
extern template std::tuple<bool, std::back_insert_iterator<std::vector<CgalHoleMesh::Face_index>>,
                           std::back_insert_iterator<std::vector<CgalHoleMesh::Vertex_index>>>
CGAL::Polygon_mesh_processing::triangulate_refine_and_fair_hole(
    CgalHoleMesh&, boost::graph_traits<CgalHoleMesh>::halfedge_descriptor,
    std::back_insert_iterator<std::vector<CgalHoleMesh::Face_index>>,
    std::back_insert_iterator<std::vector<CgalHoleMesh::Vertex_index>>,
    const decltype(CGAL::parameters::use_delaunay_triangulation(true))&);

namespace
{

struct Hole
{
    int x0, y0, w, h; // quads left out
};

struct Layout
{
    int width = 0, height = 0;
    std::vector<Hole> holes;

    Layout()
    {
        // Boundary lengths spread evenly on a log scale from 10 to 1,000 edges; shelf-packed.
        width = 1100;
        int x = 2, y = 2, shelf = 0;
        for (int i = 0; i < 100; ++i)
        {
            const double edges = 10.0 * std::pow(100.0, i / 99.0);
            const int w = std::max(2, int(std::lround(edges / 4.0)));
            const int h = std::max(1, int(std::lround(edges / 2.0)) - w);
            if (x + w + 2 > width)
            {
                x = 2;
                y += shelf + 2;
                shelf = 0;
            }
            holes.push_back({x, y, w, h});
            x += w + 2;
            shelf = std::max(shelf, h);
        }
        height = y + shelf + 2;
    }

    unsigned id(int i, int j) const { return unsigned(j * (width + 1) + i); }
    float z(int i, int j) const { return 0.3f * std::sin(i * 0.11f) * std::cos(j * 0.13f) + 0.01f * ((i * 7 + j * 13) % 5); }
    bool inHole(int i, int j) const
    {
        for (const Hole& hole : holes)
            if (i >= hole.x0 && i < hole.x0 + hole.w && j >= hole.y0 && j < hole.y0 + hole.h)
                return true;
        return false;
    }
    template <typename F>
    void forEachTriangle(F f) const
    {
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i)
                if (!inHole(i, j))
                {
                    f(id(i, j), id(i + 1, j), id(i + 1, j + 1));
                    f(id(i, j), id(i + 1, j + 1), id(i, j + 1));
                }
    }
    std::vector<unsigned> loop(const Hole& hole) const
    {
        std::vector<unsigned> out;
        for (int i = hole.x0; i < hole.x0 + hole.w; ++i)
            out.push_back(id(i, hole.y0));
        for (int j = hole.y0; j < hole.y0 + hole.h; ++j)
            out.push_back(id(hole.x0 + hole.w, j));
        for (int i = hole.x0 + hole.w; i > hole.x0; --i)
            out.push_back(id(i, hole.y0 + hole.h));
        for (int j = hole.y0 + hole.h; j > hole.y0; --j)
            out.push_back(id(hole.x0, j));
        return out;
    }
};

const Layout& layout()
{
    static Layout l;
    return l;
}

void BM_HoleFillSurface(benchmark::State& state)
{
    const Layout& l = layout();
    for (auto _ : state)
    {
        state.PauseTiming();
        boost::shared_ptr<ZvmTvSurface> surface(new ZvmTvSurface());
        auto& mesh = *surface->getMesh();
        for (int j = 0; j <= l.height; ++j)
            for (int i = 0; i <= l.width; ++i)
                mesh.AppendVertex(Wm4::Vector3f(float(i), float(j), l.z(i, j)));
        l.forEachTriangle([&](unsigned a, unsigned b, unsigned c) { mesh.AppendTriangle(a, b, c); });
        boost::shared_ptr<qlx::SurfaceChange> change;
        state.ResumeTiming();
        int filled = 0;
        for (const Hole& hole : l.holes)
            filled += MeshHoleFill::FillHole(surface, l.loop(hole), Zenthor::Algorithm::eMeshFillSmooth, change, false);
        state.counters["filled"] = filled;
    }
}
BENCHMARK(BM_HoleFillSurface)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_HoleFillCgalDirect(benchmark::State& state)
{
    using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
    using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;
    const Layout& l = layout();
    for (auto _ : state)
    {
        state.PauseTiming();
        Mesh mesh;
        for (int j = 0; j <= l.height; ++j)
            for (int i = 0; i <= l.width; ++i)
                mesh.add_vertex(Kernel::Point_3(i, j, l.z(i, j)));
        l.forEachTriangle([&](unsigned a, unsigned b, unsigned c) {
            mesh.add_face(Mesh::Vertex_index(a), Mesh::Vertex_index(b), Mesh::Vertex_index(c));
        });
        state.ResumeTiming();
        int filled = 0;
        for (const Hole& hole : l.holes)
        {
            const auto loop = l.loop(hole);
            auto h = mesh.halfedge(Mesh::Vertex_index(loop[0]), Mesh::Vertex_index(loop[1]));
            if (!mesh.is_border(h))
                h = mesh.opposite(h);
            std::vector<Mesh::Face_index> faces;
            std::vector<Mesh::Vertex_index> vertices;
            filled += std::get<0>(CGAL::Polygon_mesh_processing::triangulate_refine_and_fair_hole(
                mesh, h, std::back_inserter(faces), std::back_inserter(vertices),
                CGAL::parameters::use_delaunay_triangulation(true)));
        }
        state.counters["filled"] = filled;
    }
}
BENCHMARK(BM_HoleFillCgalDirect)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
