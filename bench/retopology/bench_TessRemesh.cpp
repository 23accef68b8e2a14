// One isotropic remeshing pass on the torus and the noisy surface at 20k, 100k and
// 500k faces: ours against the library remesher at the same target length, with the
// outer equator as protected feature edges. Counters: share of edges within
// [L/2, 4L/3] and share of valence-6 vertices of the result.
#include <benchmark/benchmark.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/remesh.h>
#include <CGAL/Surface_mesh.h>

#include <cmath>
#include <vector>

#include "TestMeshes.h"
#include "retopology/include/Tess/TopoMeshRemesh.h"
#include "retopology/include/UtilMetadata.h"

namespace {
typedef CGAL::Exact_predicates_inexact_constructions_kernel K;
typedef CGAL::Surface_mesh<K::Point_3> SM;
namespace PMP = CGAL::Polygon_mesh_processing;

testmesh::Mesh input(int kind, int faces)
{
    if (kind == 0) {
        // around * tube * 2 faces with around = 2.5 tube
        int tube = int(std::sqrt(faces / 5.0));
        return testmesh::torus(1.0, 0.4, int(2.5 * tube), tube);
    }
    int levels = faces <= 20480 ? 5 : (faces <= 81920 ? 6 : 7);
    return testmesh::noisyBumpySphere(levels);
}

bool onEquator(const double* a, const double* b)
{
    return std::fabs(a[2]) < 1e-9 && std::fabs(b[2]) < 1e-9 && std::hypot(a[0], a[1]) > 1.2 && std::hypot(b[0], b[1]) > 1.2;
}

double meanEdge(const testmesh::Mesh& m)
{
    double s = 0;
    for (auto& t : m.triangles)
        for (int k = 0; k < 3; ++k) {
            auto& a = m.points[t[k]];
            auto& b = m.points[t[(k + 1) % 3]];
            s += std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
        }
    return s / (3.0 * m.triangles.size());
}

void BM_RemeshOurs(benchmark::State& st)
{
    testmesh::Mesh m = input(int(st.range(0)), int(st.range(1)));
    const double L = meanEdge(m);
    double inRange = 0, six = 0;
    for (auto _ : st) {
        st.PauseTiming();
        TopoMesh mesh;
        testmesh::buildTopoMesh(m, mesh);
        for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next()) {
            initializeEdgeMetadata(e);
            const double a[3] = {e.origin().point().x, e.origin().point().y, e.origin().point().z};
            const double b[3] = {e.dest().point().x, e.dest().point().y, e.dest().point().z};
            if (st.range(0) == 0 && onEquator(a, b))
                setEdgeFeatureMark(e, 1);
        }
        st.ResumeTiming();
        kx::vector<tess::NewVertex> added;
        tess::triangleIsotropicRemesh(mesh, float(L), true, false, 0, true, true, true, added);
        st.PauseTiming();
        int edges = 0, good = 0, interior = 0, valence6 = 0;
        for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next()) {
            if (!e.twin().isNull() && e.twin() < e)
                continue;
            ++edges;
            good += e.length() >= L / 2 && e.length() <= 4 * L / 3;
        }
        for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next())
            if (!v.onBoundary()) {
                ++interior;
                valence6 += v.valence() == 6;
            }
        inRange = double(good) / edges;
        six = double(valence6) / interior;
        st.ResumeTiming();
    }
    st.counters["inRange"] = inRange;
    st.counters["valence6"] = six;
}

void BM_RemeshLibrary(benchmark::State& st)
{
    testmesh::Mesh m = input(int(st.range(0)), int(st.range(1)));
    const double L = meanEdge(m);
    double inRange = 0, six = 0;
    for (auto _ : st) {
        st.PauseTiming();
        SM sm;
        std::vector<SM::Vertex_index> vs;
        for (auto& p : m.points)
            vs.push_back(sm.add_vertex(K::Point_3(p[0], p[1], p[2])));
        for (auto& t : m.triangles)
            sm.add_face(vs[t[0]], vs[t[1]], vs[t[2]]);
        auto constrained = sm.add_property_map<SM::Edge_index, bool>("e:constrained", false).first;
        if (st.range(0) == 0)
            for (SM::Edge_index e : sm.edges()) {
                auto a = sm.point(sm.vertex(e, 0)), b = sm.point(sm.vertex(e, 1));
                const double pa[3] = {a.x(), a.y(), a.z()}, pb[3] = {b.x(), b.y(), b.z()};
                constrained[e] = onEquator(pa, pb);
            }
        st.ResumeTiming();
        PMP::isotropic_remeshing(faces(sm), L, sm,
                                 CGAL::parameters::number_of_iterations(1).edge_is_constrained_map(constrained).protect_constraints(true));
        st.PauseTiming();
        int edges = 0, good = 0, interior = 0, valence6 = 0;
        for (SM::Edge_index e : sm.edges()) {
            ++edges;
            double l = std::sqrt(CGAL::squared_distance(sm.point(sm.vertex(e, 0)), sm.point(sm.vertex(e, 1))));
            good += l >= L / 2 && l <= 4 * L / 3;
        }
        for (SM::Vertex_index v : sm.vertices())
            if (!sm.is_border(v)) {
                ++interior;
                valence6 += sm.degree(v) == 6;
            }
        inRange = double(good) / edges;
        six = double(valence6) / interior;
        st.ResumeTiming();
    }
    st.counters["inRange"] = inRange;
    st.counters["valence6"] = six;
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (int kind : {0, 1})
        for (int faces : {20000, 100000, 500000})
            b->Args({kind, faces});
    b->Unit(benchmark::kMillisecond)->Iterations(1);
}

} // namespace

BENCHMARK(BM_RemeshOurs)->Apply(sizes);
BENCHMARK(BM_RemeshLibrary)->Apply(sizes);
BENCHMARK_MAIN();
