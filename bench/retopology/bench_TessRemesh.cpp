// One isotropic remeshing pass on the torus and the noisy surface at 20k, 100k and
// 500k faces: ours against the library remesher at the same target length, with the
// outer equator as protected feature edges. Counters: share of edges within
// [L/2, 4L/3] and share of valence-6 vertices of the result.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "CgalRemesh.h"
#include "TestMeshes.h"
#include "retopology/include/Tess/TopoMeshRemesh.h"
#include "retopology/include/UtilMetadata.h"

namespace {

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
        CgalRemesh::RemeshMesh sm(m.points, m.triangles);
        sm.addEdgeConstraints(st.range(0) == 0 ? onEquator : nullptr);
        st.ResumeTiming();
        sm.remeshOnceKeepingConstraints(L);
        st.PauseTiming();
        inRange = sm.shareOfEdgesWithin(L / 2, 4 * L / 3);
        six = sm.shareOfInteriorValenceSix();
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
