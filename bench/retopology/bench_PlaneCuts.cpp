// Phase 1 cutting the torus along 20 plane sections given as curves, against the
// library's split of the same mesh by the same planes, at 20k, 100k and 500k faces.
// Counter: the number of curves (loops) the planes give.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "CgalPlaneCuts.h"
#include "TestMeshes.h"
#include "retopology/include/Interface.h"
#include "retopology/include/Parameters.h"

namespace {

struct CurvePoint {
    int face;
    double u, v, x, y, z;
};

testmesh::Mesh torusOf(int faces)
{
    const int tube = int(std::sqrt(faces / 5.0));
    return testmesh::torus(1.0, 0.4, int(2.5 * tube), tube);
}

// Heights of the 20 cutting planes z = h, inside the tube and off the mesh's rings.
std::vector<double> heights()
{
    std::vector<double> h;
    for (int k = 0; k < 20; ++k) h.push_back(-0.37 + 0.74 * (k + 0.5) / 20 + 1e-4);
    return h;
}

// The loops where z = h crosses the triangles, one point per crossed triangle.
std::vector<std::vector<CurvePoint>> sections(const testmesh::Mesh& m, double h)
{
    auto side = [&](int i) { return m.points[i][2] - h; };
    std::map<std::pair<int, int>, std::vector<int>> byEdge;
    std::vector<std::vector<std::pair<int, int>>> crossed(m.triangles.size());
    for (size_t f = 0; f < m.triangles.size(); ++f)
        for (int k = 0; k < 3; ++k) {
            const int a = m.triangles[f][k], b = m.triangles[f][(k + 1) % 3];
            if ((side(a) < 0) != (side(b) < 0)) {
                auto key = std::minmax(a, b);
                byEdge[key].push_back(int(f));
                crossed[f].push_back(key);
            }
        }
    std::vector<bool> used(m.triangles.size(), false);
    std::vector<std::vector<CurvePoint>> loops;
    for (size_t start = 0; start < m.triangles.size(); ++start) {
        if (used[start] || crossed[start].size() != 2) continue;
        std::vector<CurvePoint> loop;
        int f = int(start);
        std::pair<int, int> came = crossed[f][0];
        while (f >= 0 && !used[f] && crossed[f].size() == 2) {
            used[f] = true;
            double w[3] = {0, 0, 0};
            for (auto e : crossed[f]) {
                const double sa = side(e.first), sb = side(e.second), t = sa / (sa - sb);
                for (int k = 0; k < 3; ++k) {
                    if (m.triangles[f][k] == e.first) w[k] += 0.5 * (1 - t);
                    if (m.triangles[f][k] == e.second) w[k] += 0.5 * t;
                }
            }
            CurvePoint cp{f, w[1], w[2], 0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                cp.x += w[k] * m.points[m.triangles[f][k]][0];
                cp.y += w[k] * m.points[m.triangles[f][k]][1];
                cp.z += w[k] * m.points[m.triangles[f][k]][2];
            }
            loop.push_back(cp);
            const std::pair<int, int> out = crossed[f][0] == came ? crossed[f][1] : crossed[f][0];
            int next = -1;
            for (int g : byEdge[out])
                if (g != f) next = g;
            came = out;
            f = next;
        }
        if (loop.size() > 2) {
            loop.push_back(loop.front());
            loops.push_back(loop);
        }
    }
    return loops;
}

void BM_PlaneCutsOurs(benchmark::State& st)
{
    const testmesh::Mesh m = torusOf(int(st.range(0)));
    std::vector<std::vector<CurvePoint>> curves;
    for (double h : heights())
        for (auto& loop : sections(m, h)) curves.push_back(loop);
    for (auto _ : st) {
        st.PauseTiming();
        Retopo::Interface itf;
        testmesh::loadInto(m, itf);
        Retopo::Parameters p;
        p.bTessellate = false;
        itf.setParameters(p);
        itf.setNumFeatureCurves(int(curves.size()));
        for (size_t c = 0; c < curves.size(); ++c) {
            itf.setFeatureCurveSize(int(c), int(curves[c].size()), true, int(c) + 1);
            for (size_t k = 0; k < curves[c].size(); ++k) {
                const CurvePoint& q = curves[c][k];
                itf.setFeatureCurvePointOnTriangle(int(c), int(k), unsigned(q.face), float(q.u), float(q.v), float(q.x),
                                                   float(q.y), float(q.z));
            }
        }
        st.ResumeTiming();
        benchmark::DoNotOptimize(itf.process(1));
    }
    st.counters["curves"] = double(curves.size());
}

void BM_PlaneCutsLibrary(benchmark::State& st)
{
    const testmesh::Mesh m = torusOf(int(st.range(0)));
    for (auto _ : st) {
        st.PauseTiming();
        CgalPlaneCuts::SplitMesh sm(m.points, m.triangles);
        st.ResumeTiming();
        for (double h : heights()) sm.split(0, 0, 1, -h);
        benchmark::DoNotOptimize(sm.numberOfFaces());
    }
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (int faces : {20000, 100000, 500000}) b->Arg(faces);
    b->Unit(benchmark::kMillisecond)->Iterations(1);
}

} // namespace

BENCHMARK(BM_PlaneCutsOurs)->Apply(sizes);
BENCHMARK(BM_PlaneCutsLibrary)->Apply(sizes);
BENCHMARK_MAIN();
