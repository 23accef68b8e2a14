// Region-restricted shortest paths of the complex against Boost.Graph's Dijkstra on the
// same region graph: the largest regions (faces joined across edges without an arc)
// of a sphere after path tracing, between the two region vertices farthest apart.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <chrono>
#include <map>
#include <set>
#include <vector>

#include "TestMeshes.h"
#include "retopology/include/Interface.h"
#include "retopology/include/MSC/MSCFixMissingPaths.h"
#include "retopology/include/MSC/MSCImp.h"
#include "retopology/include/Parameters.h"
#include "retopology/include/State.h"
#include "retopology/include/UtilTopoMeshIterator.h"

namespace {

using kxGeom::TopoMeshVertex;
typedef boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                              boost::property<boost::edge_weight_t, double>>
    Graph;

// The vertices of the largest arc-free face regions, largest first.
std::vector<std::vector<TopoMeshVertex>> largestRegions(Retopo::State* st, size_t count)
{
    auto* msc = static_cast<Retopo::MSCImp*>(st->m_pMSC);
    std::set<const kxGeom::FaceRec*> seen;
    std::vector<std::vector<TopoMeshVertex>> regions;
    for (auto f = st->m_pMesh->firstFace(); !f.isNull(); f = f.next()) {
        if (seen.count(f.rec())) continue;
        std::vector<kxGeom::TopoMeshFace> todo{f};
        seen.insert(f.rec());
        std::set<TopoMeshVertex> vertices;
        for (size_t k = 0; k < todo.size(); ++k) {
            kxGeom::TopoMeshEdge h = todo[k].edge();
            do {
                vertices.insert(h.origin());
                if (msc->getEdgeArcs(h).empty() && !h.twin().isNull() && !seen.count(h.twin().face().rec())) {
                    seen.insert(h.twin().face().rec());
                    todo.push_back(h.twin().face());
                }
                h = h.nextInFace();
            } while (h != todo[k].edge());
        }
        regions.emplace_back(vertices.begin(), vertices.end());
    }
    std::sort(regions.begin(), regions.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    if (regions.size() > count) regions.resize(count);
    return regions;
}

double length(const kx::vector<TopoMeshVertex>& p)
{
    double l = 0;
    for (int i = 1; i < p.size(); ++i) l += (p[i].point() - p[i - 1].point()).length();
    return l;
}

void RegionDijkstra(benchmark::State& state)
{
    Retopo::Interface itf;
    testmesh::loadInto(testmesh::icosphere(static_cast<int>(state.range(0))), itf);
    Retopo::Parameters p;
    p.fTargetFaceCount = static_cast<float>(state.range(1));
    p.bTessellate = false;
    itf.setParameters(p);
    if (!itf.process(34)) {
        state.SkipWithError("phases up to 34 failed");
        return;
    }
    Retopo::State* st = itf.state();
    auto* msc = static_cast<Retopo::MSCImp*>(st->m_pMSC);
    const auto regions = largestRegions(st, 4);
    double ours = 0, theirs = 0, worstGap = 0;
    size_t vertices = 0;
    for (auto _ : state) {
        for (const auto& region : regions) {
            vertices = std::max(vertices, region.size());
            // The two region vertices farthest apart.
            TopoMeshVertex a = region.front(), b = region.front();
            for (TopoMeshVertex v : region)
                if ((v.point() - a.point()).length() > (b.point() - a.point()).length()) b = v;
            for (TopoMeshVertex v : region)
                if ((v.point() - b.point()).length() > (a.point() - b.point()).length()) a = v;
            kx::vector<TopoMeshVertex> candidates(region.begin(), region.end()), none;
            TopoMeshVertex source = a, target = b;
            auto t0 = std::chrono::steady_clock::now();
            kx::vector<TopoMeshVertex> path = Retopo::dijkstra(msc, source, target, candidates, none, false);
            auto t1 = std::chrono::steady_clock::now();
            // The same region graph for Boost.Graph.
            std::map<TopoMeshVertex, int> index;
            for (size_t i = 0; i < region.size(); ++i) index[region[i]] = static_cast<int>(i);
            Graph g(region.size());
            for (size_t i = 0; i < region.size(); ++i) {
                kx::vector<TopoMeshVertex> ring;
                kx::vector<kxGeom::TopoMeshEdge> spokes;
                getOneRing(region[i], ring, spokes);
                for (TopoMeshVertex n : ring) {
                    auto it = index.find(n);
                    if (it == index.end() || it->second <= static_cast<int>(i)) continue;
                    boost::add_edge(static_cast<int>(i), it->second, (n.point() - region[i].point()).length(), g);
                }
            }
            auto t2 = std::chrono::steady_clock::now();
            std::vector<double> dist(region.size());
            boost::dijkstra_shortest_paths(g, index[a], boost::distance_map(dist.data()));
            auto t3 = std::chrono::steady_clock::now();
            ours += std::chrono::duration<double>(t1 - t0).count();
            theirs += std::chrono::duration<double>(t3 - t2).count();
            if (!path.empty()) worstGap = std::max(worstGap, std::abs(length(path) - dist[index[b]]));
            benchmark::DoNotOptimize(path);
        }
    }
    state.counters["region_vertices"] = static_cast<double>(vertices);
    state.counters["time_ratio"] = theirs > 0 ? ours / theirs : 0;
    // Single-precision sums: equal lengths differ only by rounding.
    state.counters["length_gap"] = worstGap;
}

} // namespace

BENCHMARK(RegionDijkstra)->Args({5, 200})->Args({6, 200})->Args({6, 50})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
