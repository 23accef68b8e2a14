// Self-intersection detection against CGAL's own search on the same mesh, and the whole defect
// identification on a scan-like mesh, with time and peak memory.
#include "algorithm/defects/DefectPolyhedronBuilder.h"
#include "algorithm/defects/MeshDefects.h"
#include "algorithm/defects/Polyvane.h"

#include <CGAL/Polygon_mesh_processing/self_intersections.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>

namespace {

// Wavy n x n grid (about 2 n^2 faces) with `cards` small vertical quads piercing it, a few
// spikes, small islands and holes, like a raw scan.
struct ScanMesh {
    std::vector<double> xyz;
    std::vector<int> tris;
};

ScanMesh MakeScan(int n, int cards, bool defects)
{
    ScanMesh m;
    auto height = [](double x, double y) { return 0.3 * std::sin(x * 0.05) * std::cos(y * 0.07); };
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> cell(5, n - 7);
    std::vector<char> spike(static_cast<std::size_t>(n) * n, 0), hole(static_cast<std::size_t>(n) * n, 0);
    if (defects) {
        for (int k = 0; k < 50; ++k) {
            spike[static_cast<std::size_t>(cell(rng)) * n + cell(rng)] = 1;
            hole[static_cast<std::size_t>(cell(rng)) * n + cell(rng)] = 1;
        }
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const double z = height(i, j) + (spike[static_cast<std::size_t>(j) * n + i] ? 8.0 : 0.0);
            m.xyz.insert(m.xyz.end(), {double(i), double(j), z});
        }
    }
    for (int j = 0; j + 1 < n; ++j) {
        for (int i = 0; i + 1 < n; ++i) {
            if (hole[static_cast<std::size_t>(j) * n + i]) {
                continue;
            }
            const int a = j * n + i, b = a + 1, c = a + n + 1, d = a + n;
            m.tris.insert(m.tris.end(), {a, b, c, a, c, d});
        }
    }
    std::uniform_real_distribution<double> pos(3.0, n - 4.0);
    for (int k = 0; k < cards; ++k) {
        const double x = pos(rng) + 0.37, y = pos(rng) + 0.21, z = height(x, y);
        const int base = static_cast<int>(m.xyz.size() / 3);
        m.xyz.insert(m.xyz.end(), {x, y, z - 0.5, x + 1.3, y + 0.4, z - 0.5, x + 1.3, y + 0.4, z + 0.5, x, y, z + 0.5});
        m.tris.insert(m.tris.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return m;
}

std::unique_ptr<ReMesh::Polyhedron> Build(const ScanMesh& m)
{
    static const Zenthor::Objects::OctreeNodeAddress cell;
    auto p = std::make_unique<ReMesh::Polyhedron>();
    ReMesh::BuildDefectPolyhedron(*p, m.xyz, m.tris, &cell);
    return p;
}

const ScanMesh& Million(bool defects)
{
    static const ScanMesh plain = MakeScan(708, 150, false);
    static const ScanMesh scan = MakeScan(708, 150, true);
    return defects ? scan : plain;
}

long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_SelfIntersection_Ours(benchmark::State& state)
{
    auto p = Build(Million(false));
    unsigned zones = 0;
    for (auto _ : state) {
        std::vector<ReMesh::DefectZone> found;
        std::ostringstream sink;
        auto* old = std::cout.rdbuf(sink.rdbuf());
        ReMesh::PolyvaneIntersection::m_nCountInt = 0;
        ReMesh::PolyvaneIntersection detector(*p);
        zones = detector.ParallelDetectSelfIntersection(8, found);
        std::cout.rdbuf(old);
    }
    state.counters["pairs"] = ReMesh::PolyvaneIntersection::m_nCountInt.load();
    state.counters["zones"] = zones;
    state.counters["faces"] = static_cast<double>(p->size_of_facets());
}

template <class Tag>
void BM_SelfIntersection_CgalPmp(benchmark::State& state)
{
    auto p = Build(Million(false));
    std::size_t pairs = 0;
    for (auto _ : state) {
        std::vector<std::pair<ReMesh::Facet_handle, ReMesh::Facet_handle>> out;
        CGAL::Polygon_mesh_processing::self_intersections<Tag>(*p, std::back_inserter(out));
        pairs = out.size();
    }
    state.counters["pairs"] = static_cast<double>(pairs);
}

void BM_IdentifyDefects(benchmark::State& state)
{
    const ScanMesh& mesh = Million(true);
    std::size_t count = 0;
    long before = PeakKiB();
    for (auto _ : state) {
        state.PauseTiming();
        auto p = Build(mesh);
        before = PeakKiB();
        state.ResumeTiming();
        Zenthor::Objects::DefectList defects;
        Zenthor::Algorithm::DetectionSettings settings;
        settings.excludedTypes = 0;
        std::ostringstream sink;
        auto* old = std::cout.rdbuf(sink.rdbuf());
        Zenthor::Algorithm::MeshDefects::IdentifyDefects(*p, defects, settings);
        std::cout.rdbuf(old);
        count = defects.size();
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }
    state.counters["defects"] = static_cast<double>(count);
    state.counters["peak_MiB"] = PeakKiB() / 1024.0;
    state.counters["peak_growth_MiB"] = (PeakKiB() - before) / 1024.0;
}

} // namespace

// CGAL's searches take seconds each: one run of each is as steady as three of ours.
BENCHMARK(BM_SelfIntersection_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_TEMPLATE(BM_SelfIntersection_CgalPmp, CGAL::Sequential_tag)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_SelfIntersection_CgalPmp, CGAL::Parallel_tag)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IdentifyDefects)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
