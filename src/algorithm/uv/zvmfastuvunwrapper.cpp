#include "algorithm/uv/zvmfastuvunwrapper.h"

#include "algorithm/uv/graphBasedSegmentation.h"
#include "algorithm/uv/rgMathUtil.h"
#include "algorithm/uv/rgMeshTextureSet.h"
#include "algorithm/uv/rgconfig.h"
#include "platform/torvel/SurfaceOps.h"
#include "common/ZVUUID.h"
#include "topology/ZvmTvSurface.h"

#include <boost/make_shared.hpp>
#include <tbb/parallel_for.h>
#include <tbb/parallel_for_each.h>
#include <tbb/spin_mutex.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <limits>

namespace Zenthor {
namespace Algorithm {

using Zenthor::Objects::RawMesh;
using Zenthor::Topology::ClrRGB;

std::atomic<std::uint64_t> totalTriCount{0};

namespace {

void atomicAdd(std::atomic<double>& target, double value, double& result)
{
    double expected = target.load();
    while (!target.compare_exchange_weak(expected, expected + value)) {
    }
    result = expected + value;
}

// Position of each id (of a vertex or a triangle) of one chart, in the order the ids first come:
// a flat table over the mesh's ids, whose used entries are reset for the next chart.
class ChartIdIndex {
public:
    void reserve(unsigned int ids)
    {
        if (ids > m_slots.size()) m_slots.resize(ids, kNone);
    }
    // False (and nothing changes) when the id already has a position.
    bool insert(unsigned int id, unsigned int position)
    {
        if (id >= m_slots.size()) return m_other.emplace(id, position).second;
        if (m_slots[id] != kNone) return false;
        m_slots[id] = position;
        m_used.push_back(id);
        return true;
    }
    static constexpr unsigned int kNone = std::numeric_limits<unsigned int>::max();
    // The id's position; kNone for an id that has none.
    unsigned int position(unsigned int id) const
    {
        if (id >= m_slots.size()) {
            const auto it = m_other.find(id);
            return it == m_other.end() ? kNone : it->second;
        }
        return m_slots[id];
    }
    // The id's position; 0 for an id the chart does not have.
    unsigned int find(unsigned int id) const
    {
        if (id >= m_slots.size()) {
            const auto it = m_other.find(id);
            return it == m_other.end() ? 0u : it->second;
        }
        return m_slots[id] == kNone ? 0u : m_slots[id];
    }
    void clear()
    {
        for (unsigned int id : m_used) m_slots[id] = kNone;
        m_used.clear();
        m_other.clear();
    }

private:
    std::vector<unsigned int> m_slots;
    std::vector<unsigned int> m_used;
    std::map<unsigned int, unsigned int> m_other;
};

} // namespace

namespace {

struct UnionFind {
    explicit UnionFind(size_t n) : parent(n)
    {
        for (size_t i = 0; i < n; ++i) parent[i] = static_cast<unsigned int>(i);
    }
    unsigned int find(unsigned int x)
    {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    }
    void join(unsigned int a, unsigned int b)
    {
        a = find(a);
        b = find(b);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
    std::vector<unsigned int> parent;
};

// One round of ManifoldPieces: the pieces of one set of triangles, or the set alone when it is
// already one piece.
std::vector<std::vector<unsigned int>> cutOnce(const qlx::VFTriangleMesh& mesh, const std::vector<unsigned int>& triangles)
{
    const size_t n = triangles.size();
    thread_local ChartIdIndex local;
    local.reserve(mesh.GetMaxTriangleID());
    for (size_t i = 0; i < n; ++i) local.insert(triangles[i], static_cast<unsigned int>(i));
    std::vector<std::array<unsigned int, 3>> corners(n);
    for (size_t i = 0; i < n; ++i) mesh.GetTriangle(triangles[i], corners[i].data());
    const bool anyNonManifold = !mesh.GetNonManifoldEdges().empty();

    UnionFind pieces(n), fans(3 * n);
    for (size_t a = 0; a < n; ++a) {
        unsigned int across[3];
        mesh.FindNeighbours(triangles[a], across);
        for (int k = 0; k < 3; ++k) {
            const unsigned int from = corners[a][k], to = corners[a][(k + 1) % 3];
            unsigned int other = across[k];
            if (anyNonManifold) {
                const unsigned int e = mesh.FindEdge(from, to);
                if (mesh.GetNonManifoldEdges().count(e)) {
                    // Joined only where exactly two of the set's triangles have the edge.
                    other = qlx::IMesh::InvalidID;
                    int count = 0;
                    for (unsigned int t : mesh.GetEdgeTriangles(e)) {
                        if (local.position(t) == ChartIdIndex::kNone) continue;
                        ++count;
                        if (t != triangles[a]) other = t;
                    }
                    if (count != 2) continue;
                }
            }
            const unsigned int b = other == qlx::IMesh::InvalidID ? ChartIdIndex::kNone : local.position(other);
            if (b == ChartIdIndex::kNone || b <= a) continue;
            // The neighbour must run along the edge the other way.
            int j = 0;
            while (j < 3 && !(corners[b][j] == to && corners[b][(j + 1) % 3] == from)) ++j;
            if (j == 3) continue;
            pieces.join(static_cast<unsigned int>(a), b);
            fans.join(static_cast<unsigned int>(3 * a + k), 3 * b + (j + 1) % 3);
            fans.join(static_cast<unsigned int>(3 * a + (k + 1) % 3), 3 * b + j);
        }
    }
    local.clear();

    // Apart pieces first: each is cut further on its own, so that a fan cut at a vertex they
    // share takes no more than the piece it is in.
    std::vector<std::vector<unsigned int>> out;
    std::vector<unsigned int> slot(n, ChartIdIndex::kNone);
    for (size_t a = 0; a < n; ++a) {
        const unsigned int root = pieces.find(static_cast<unsigned int>(a));
        if (slot[root] == ChartIdIndex::kNone) {
            slot[root] = static_cast<unsigned int>(out.size());
            out.emplace_back();
        }
        out[slot[root]].push_back(triangles[a]);
    }
    if (out.size() > 1) return out;

    // The fans round each vertex: corners at the vertex joined across the edges they share.
    struct Corner {
        unsigned int vertex, fan, triangle;
    };
    std::vector<Corner> byVertex;
    byVertex.reserve(3 * n);
    for (size_t a = 0; a < n; ++a)
        for (int k = 0; k < 3; ++k)
            byVertex.push_back({corners[a][k], fans.find(static_cast<unsigned int>(3 * a + k)), static_cast<unsigned int>(a)});
    std::sort(byVertex.begin(), byVertex.end(), [](const Corner& x, const Corner& y) {
        return x.vertex != y.vertex ? x.vertex < y.vertex : x.fan < y.fan;
    });
    // The corners of one vertex run from `first` to `last`; the fan with the most of them.
    auto largestFan = [&](size_t first, size_t last) {
        unsigned int largest = byVertex[first].fan;
        size_t most = 0;
        for (size_t f = first; f < last;) {
            size_t g = f;
            while (g < last && byVertex[g].fan == byVertex[f].fan) ++g;
            if (g - f > most) {
                most = g - f;
                largest = byVertex[f].fan;
            }
            f = g;
        }
        return largest;
    };
    // At a vertex where fans meet only at the vertex, every fan but the largest leaves the set;
    // should that take every triangle, only those of the first such vertex leave.
    std::vector<char> leaves(n, 0);
    size_t pinchFirst = 0, pinchLast = 0;
    for (size_t first = 0; first < byVertex.size();) {
        size_t last = first;
        while (last < byVertex.size() && byVertex[last].vertex == byVertex[first].vertex) ++last;
        if (byVertex[first].fan != byVertex[last - 1].fan) {
            if (pinchLast == 0) {
                pinchFirst = first;
                pinchLast = last;
            }
            const unsigned int largest = largestFan(first, last);
            for (size_t c = first; c < last; ++c)
                if (byVertex[c].fan != largest) leaves[byVertex[c].triangle] = 1;
        }
        first = last;
    }
    if (pinchLast != 0) {
        if (std::find(leaves.begin(), leaves.end(), 0) == leaves.end()) {
            std::fill(leaves.begin(), leaves.end(), 0);
            const unsigned int largest = largestFan(pinchFirst, pinchLast);
            for (size_t c = pinchFirst; c < pinchLast; ++c)
                if (byVertex[c].fan != largest) leaves[byVertex[c].triangle] = 1;
        }
        // A triangle pinched only with itself (a corner repeated) cannot be cut off from itself.
        if (std::find(leaves.begin(), leaves.end(), 0) == leaves.end()) return out;
        out.assign(2, {});
        for (size_t a = 0; a < n; ++a) out[leaves[a] ? 1 : 0].push_back(triangles[a]);
    }
    return out;
}

} // namespace

std::vector<std::vector<unsigned int>> ManifoldPieces(const qlx::VFTriangleMesh& mesh, const std::vector<unsigned int>& triangles)
{
    std::vector<std::vector<unsigned int>> done, pending{triangles};
    while (!pending.empty()) {
        std::vector<unsigned int> set = std::move(pending.back());
        pending.pop_back();
        if (set.empty()) continue;
        std::vector<std::vector<unsigned int>> parts = cutOnce(mesh, set);
        if (parts.size() == 1) {
            done.push_back(std::move(parts.front()));
            continue;
        }
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.push_back(std::move(*it));
    }
    return done;
}

std::vector<std::vector<unsigned int>> SegmentMesh(boost::shared_ptr<qlx::GSurface>& surface, bool flag, int maxSize,
                                                   int level)
{
    GraphBasedSegmentation segmentation(flag, level);
    segmentation.segment(surface, maxSize);
    return segmentation.GetSegments();
}

bool GetTrianglesColor(boost::shared_ptr<qlx::GSurface>& surface, int triangle, ClrRGB (&colours)[3])
{
    if (!surface || triangle < 0) return false;
    ClrRGB colour;
    if (!SurfaceTriangleColor(*surface, static_cast<unsigned int>(triangle), colour, false)) return false;
    colours[0] = colour;
    colours[1] = colour;
    colours[2] = colour;
    return true;
}

std::shared_ptr<RawMesh> BuildChartMesh(const qlx::VFTriangleMesh& mesh, const std::vector<unsigned int>& vertexIds,
                                        const std::vector<unsigned int>& triangleIds)
{
    auto chart = std::make_shared<RawMesh>(Zenthor::Objects::MeshIndexType32);
    // Charts are built on many workers at once: each keeps its own table.
    thread_local ChartIdIndex index;
    index.reserve(mesh.GetMaxVertexID());
    for (unsigned int id : vertexIds) {
        if (!index.insert(id, static_cast<unsigned int>(chart->positionsSize()))) continue;
        const Wm4::Vector3f p = mesh.GetVertex(id);
        chart->pushBackPosition(Zenthor::Objects::Vector3<float>(p.X(), p.Y(), p.Z()));
    }
    for (unsigned int t : triangleIds) {
        unsigned int corners[3];
        mesh.GetTriangle(t, corners);
        for (unsigned int c : corners) chart->pushBackIndex(index.find(c));
    }
    index.clear();
    return chart;
}

bool ScaleUVs(std::vector<Wm5::Vector2<double>>& uvs, const DistortionMetric& /*metric*/)
{
    if (uvs.empty()) return false;
    Wm5::AxisAlignedBox2<double> box(uvs[0].X(), uvs[0].X(), uvs[0].Y(), uvs[0].Y());
    for (size_t i = 1; i < uvs.size(); ++i) rg::Union(box, uvs[i]);
    const double minX = box.Min[0], minY = box.Min[1];
    const double dx = box.Max[0] - minX, dy = box.Max[1] - minY;
    if (!(dx > 0.0) || !(dy > 0.0) || !std::isfinite(dx) || !std::isfinite(dy)) return false;
    tbb::parallel_for_each(uvs.begin(), uvs.end(), [&](Wm5::Vector2<double>& uv) {
        uv = Wm5::Vector2<double>((uv.X() - minX) / dx, (uv.Y() - minY) / dy);
    });
    return true;
}

DistortionMetric EnergyEvaluation(RawMesh* chart, std::vector<Wm5::Vector2<double>> uvs)
{
    DistortionMetric metric;
    if (!chart) return metric;
    const size_t triangles = chart->indicesSize() / 3;
    if (triangles < 2) return metric;
    const size_t positions = chart->positionsSize();
    const double tiny = 1.1920928955078125e-07;

    auto corner = [&](size_t t, int k) { return chart->indexAt(3 * t + k); };
    auto valid = [&](size_t t) {
        for (int k = 0; k < 3; ++k) {
            const unsigned int v = corner(t, k);
            if (v >= positions || v >= uvs.size()) return false;
        }
        return true;
    };
    auto area3 = [&](size_t t) {
        const Zenthor::Objects::Vector3<float>& q0 = chart->positionAt(corner(t, 0));
        const Zenthor::Objects::Vector3<float>& q1 = chart->positionAt(corner(t, 1));
        const Zenthor::Objects::Vector3<float>& q2 = chart->positionAt(corner(t, 2));
        const float ax = q1.x - q0.x, ay = q1.y - q0.y, az = q1.z - q0.z;
        const float bx = q2.x - q0.x, by = q2.y - q0.y, bz = q2.z - q0.z;
        const float cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
        return 0.5f * std::sqrt(cx * cx + cy * cy + cz * cz);
    };
    auto area2 = [&](size_t t) {
        const Wm5::Vector2<double>& a = uvs[corner(t, 0)];
        const Wm5::Vector2<double>& b = uvs[corner(t, 1)];
        const Wm5::Vector2<double>& c = uvs[corner(t, 2)];
        return 0.5 * std::fabs((b.X() - a.X()) * (c.Y() - a.Y()) - (c.X() - a.X()) * (b.Y() - a.Y()));
    };

    double s3 = 0.0, s2 = 0.0;
    for (size_t t = 0; t < triangles; ++t) {
        if (!valid(t)) continue;
        s3 += area3(t);
        s2 += area2(t);
    }
    double w2 = 0.0, wInf = 0.0, wE = 0.0, peak = 0.0;
    for (size_t t = 0; t < triangles; ++t) {
        if (!valid(t)) continue;
        const double a3 = area3(t), a2 = area2(t);
        if (a2 <= tiny) continue;
        const float r = static_cast<float>(1.0 / (2.0 * a2));
        const Wm5::Vector2<double>& uv0 = uvs[corner(t, 0)];
        const Wm5::Vector2<double>& uv1 = uvs[corner(t, 1)];
        const Wm5::Vector2<double>& uv2 = uvs[corner(t, 2)];
        const float t12 = static_cast<float>(uv1.Y() - uv2.Y()), t20 = static_cast<float>(uv2.Y() - uv0.Y()),
                    t01 = static_cast<float>(uv0.Y() - uv1.Y());
        const float s21 = static_cast<float>(uv2.X() - uv1.X()), s02 = static_cast<float>(uv0.X() - uv2.X()),
                    s10 = static_cast<float>(uv1.X() - uv0.X());
        const Zenthor::Objects::Vector3<float>& q0 = chart->positionAt(corner(t, 0));
        const Zenthor::Objects::Vector3<float>& q1 = chart->positionAt(corner(t, 1));
        const Zenthor::Objects::Vector3<float>& q2 = chart->positionAt(corner(t, 2));
        float ss[3], st[3];
        const float* p0 = &q0.x;
        const float* p1 = &q1.x;
        const float* p2 = &q2.x;
        for (int k = 0; k < 3; ++k) {
            ss[k] = (p0[k] * t12 + p1[k] * t20 + p2[k] * t01) * r;
            st[k] = (p0[k] * s21 + p1[k] * s02 + p2[k] * s10) * r;
        }
        const double a = ss[0] * ss[0] + ss[1] * ss[1] + ss[2] * ss[2];
        const double b = ss[0] * st[0] + ss[1] * st[1] + ss[2] * st[2];
        const double c = st[0] * st[0] + st[1] * st[1] + st[2] * st[2];
        const double rho = std::sqrt(4.0 * b * b + (a - c) * (a - c));
        const double bigG = std::sqrt((a + c + rho) / 2.0);
        const double smallG = std::sqrt(std::max((a + c - rho) / 2.0, 0.0));
        const double l2 = std::sqrt((smallG * smallG + bigG * bigG) / 2.0);
        const double lInf = std::max(1.0 / smallG, bigG);
        const double e = (1.0 / (bigG * smallG) + bigG * smallG) * (smallG / bigG + bigG / smallG);
        w2 += a3 * l2 * l2;
        wInf += a3 * lInf * lInf;
        wE += a3 * e * e;
        peak = std::max(peak, lInf);
    }
    const double f = s3 <= tiny ? 1.0 : static_cast<double>(static_cast<float>(std::sqrt(s2 / s3)));
    metric.l2Stretch = std::sqrt(w2 / s3) * f;
    metric.peakStretch = std::sqrt(peak / s3) * f;
    metric.linfStretch = std::sqrt(wInf / s3) * f;
    metric.mipsEnergy = std::sqrt(wE / s3) * f;
    metric.surfaceArea = s3;
    metric.uvArea = s2;
    return metric;
}

bool EvaluatePatch(std::shared_ptr<RawMesh> chart, const std::vector<Wm5::Vector2<double>>& uvs, float tolerance,
                   DistortionMetric& metric)
{
    const size_t triangles = chart ? chart->indicesSize() / 3 : 0;
    double limitD = tolerance;
    if (triangles <= 10) limitD *= 1.5;
    const float limit = static_cast<float>(limitD);
    metric = EnergyEvaluation(chart.get(), uvs);
    const float d = static_cast<float>(std::fabs(metric.l2Stretch - 1.0));
    if (std::isnan(d)) return false;
    return !(d > limit);
}

namespace {

// What the workers of one decomposition share.
struct Decomposition {
    const boost::shared_ptr<qlx::GSurface>& surface;
    float tolerance;
    tbb::concurrent_vector<FaceGroupInfo>& charts;
    std::atomic<double>& accumulator;
    UnwrapWork* work;
};

void add(std::atomic<std::uint64_t>* counter, std::uint64_t value)
{
    if (counter) counter->fetch_add(value, std::memory_order_relaxed);
}

// Times in a row a group's folded triangles may be cut off before it is split along its segments.
constexpr int kFoldCuts = 2;

void DecomposeGroups(const std::vector<std::vector<unsigned int>>& groups, const Decomposition& run,
                     int foldCuts = kFoldCuts);

// The group's segments at the first level of a ladder of ever stricter ones (and of size caps)
// that cuts it; where that leaves one segment with more than half of the group's triangles, its
// segments at that level with a cap of half of them, so that no chain of cuts peels a few
// triangles at a time off a group that fails again and again.
std::vector<std::vector<unsigned int>> splitGroup(const std::vector<unsigned int>& triangles, const Decomposition& run)
{
    const size_t n = triangles.size();
    boost::shared_ptr<qlx::GSurface> sub(new Zenthor::Topology::ZvmTvSurface());
    qlx::IDMap<unsigned int> vertexMap, triangleMap;
    qlx::GetSubMesh(*run.surface, *sub, triangles, &vertexMap, &triangleMap);
    std::vector<unsigned int> original(sub->GetMesh()->GetMaxTriangleID(), qlx::IMesh::InvalidID);
    for (unsigned int t : triangles) {
        const unsigned int local = triangleMap.Lookup(t);
        if (local < original.size()) original[local] = t;
    }

    int cap = static_cast<int>(n);
    const int half = static_cast<int>((n + 1) / 2);
    // One segmenter serves the whole ladder of size caps and levels: its graph is built once.
    GraphBasedSegmentation segmentation(true, 0);
    segmentation.segment(sub, cap);
    add(run.work ? &run.work->segmentedTriangles : nullptr, n);
    int level = 1;
    while (segmentation.largestSegment() >= static_cast<int>(n) && cap > 1) {
        if (level >= GraphBasedSegmentation::GetMaxIterations()) {
            cap = static_cast<int>(std::ceil(static_cast<float>(cap) * 0.5f));
            level = 0;
        }
        // A level whose thresholds admit every union the last pass made repeats that pass
        // exactly, so its (single-segment) result is known without merging again.
        if (level > 0 && segmentation.sameDecisionsAtLevel(level)) {
            ++level;
            continue;
        }
        segmentation.resegment(cap, level);
        add(run.work ? &run.work->segmentedTriangles : nullptr, n);
        ++level;
    }
    if (segmentation.largestSegment() > half && n > 1) {
        segmentation.resegment(half, std::max(level - 1, 0));
        add(run.work ? &run.work->segmentedTriangles : nullptr, n);
    }
    std::vector<std::vector<unsigned int>> segments = segmentation.GetSegments();
    for (auto& segment : segments) {
        for (auto& t : segment) t = t < original.size() ? original[t] : qlx::IMesh::InvalidID;
    }
    if (segments.size() < 2) {
        // The group would come back whole: split it into single triangles instead.
        segments.clear();
        for (unsigned int t : triangles) segments.push_back({t});
    }
    return segments;
}

// Runs on the workers: progress goes only to the atomic accumulator.
void processGroup(const std::vector<unsigned int>& group, const Decomposition& run, int foldCuts)
{
    if (group.empty() || !run.surface || !run.surface->GetMesh()) return;
    const qlx::VFTriangleMesh& mesh = *run.surface->GetMesh();
    FaceGroupInfo info;
    for (unsigned int t : group) {
        if (!mesh.IsTriangle(t)) continue;
        unsigned int corners[3];
        mesh.GetTriangle(t, corners);
        info.triangleIds.push_back(t);
        info.vertexIds.insert(info.vertexIds.end(), corners, corners + 3);
    }
    if (info.triangleIds.empty()) return;
    const size_t n = info.triangleIds.size();
    if (n > 1) {
        // A group the flattening cannot take as it is (pinched at a vertex, joined across an edge
        // of more than two of its triangles) goes on in its pieces.
        std::vector<std::vector<unsigned int>> pieces = ManifoldPieces(mesh, info.triangleIds);
        if (pieces.size() > 1) {
            DecomposeGroups(pieces, run, foldCuts);
            return;
        }
    }

    bool accepted = false;
    std::vector<unsigned long> folded;
    if (n <= kLargestChart) {
        const std::shared_ptr<RawMesh> chart = BuildChartMesh(mesh, info.vertexIds, info.triangleIds);
        DistortionMetric metric;
        add(run.work ? &run.work->flattenedTriangles : nullptr, n);
        const bool flat = FlattenChart(chart.get(), info.uvs, foldCuts > 0 ? &folded : nullptr);
        if (!flat) add(run.work ? &run.work->refusedCharts : nullptr, 1);
        accepted = flat && EvaluatePatch(chart, info.uvs, run.tolerance, metric) && ScaleUVs(info.uvs, metric);
    }
    if (!accepted && !folded.empty() && 4 * folded.size() <= n) {
        // A few triangles folded over the rest (where the surface itself folds, as noise leaves
        // it): they go to charts of their own and the rest is tried again.
        std::vector<char> apart(n, 0);
        for (unsigned long k : folded)
            if (k < n) apart[k] = 1;
        std::vector<unsigned int> rest, off;
        for (size_t k = 0; k < n; ++k) (apart[k] ? off : rest).push_back(info.triangleIds[k]);
        std::vector<std::vector<unsigned int>> pieces = ManifoldPieces(mesh, rest);
        for (auto& piece : ManifoldPieces(mesh, off)) pieces.push_back(std::move(piece));
        DecomposeGroups(pieces, run, foldCuts - 1);
        return;
    }
    if (!accepted && n == 1) {
        // A single triangle cannot be split further: it keeps a fixed chart so that no
        // triangle of the surface is lost.
        info.uvs = {Wm5::Vector2<double>(0.0, 0.0), Wm5::Vector2<double>(1.0, 0.0), Wm5::Vector2<double>(0.0, 1.0)};
        accepted = true;
    }
    if (accepted) {
        run.charts.push_back(info);
        const double total = static_cast<double>(std::max<std::uint64_t>(totalTriCount.load(), 1));
        double value = 0.0;
        atomicAdd(run.accumulator, static_cast<double>(n) / total * static_cast<double>(0.7f), value);
        return;
    }
    DecomposeGroups(splitGroup(info.triangleIds, run), run);
}

void DecomposeGroups(const std::vector<std::vector<unsigned int>>& groups, const Decomposition& run, int foldCuts)
{
    if (groups.empty()) return;
    tbb::parallel_for(tbb::blocked_range<size_t>(0, groups.size()), [&](const tbb::blocked_range<size_t>& range) {
        for (size_t i = range.begin(); i != range.end(); ++i) processGroup(groups[i], run, foldCuts);
    });
}

} // namespace

void DecomposeAndParamFaceGroups(const std::vector<std::vector<unsigned int>>& groups,
                                 const boost::shared_ptr<qlx::GSurface>& surface,
                                 const boost::shared_ptr<rg::SimpleVTMeshBuilder>& /*builder*/, float tolerance,
                                 tbb::concurrent_vector<FaceGroupInfo>& charts, std::atomic<double>& accumulator,
                                 double& progress, UnwrapWork* work)
{
    DecomposeGroups(groups, Decomposition{surface, tolerance, charts, accumulator, work});
    // Written once, by the calling thread, after the workers are done.
    progress = accumulator.load();
}

std::uint64_t MergeChartsUtil(const qlx::VFTriangleMesh& mesh, tbb::concurrent_vector<FaceGroupInfo>& charts,
                              std::vector<std::set<int>>& rejected, float tolerance, int maxTriangles, UnwrapWork* counts)
{
    std::vector<FaceGroupInfo> input(charts.begin(), charts.end());
    charts.clear();
    const int n = static_cast<int>(input.size());
    rejected.resize(static_cast<size_t>(n));

    // Sorted order; the rejection sets (indexed by input position) follow the charts.
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return input[a].triangleIds.size() < input[b].triangleIds.size();
    });
    std::vector<int> sortedOf(static_cast<size_t>(n));
    for (int p = 0; p < n; ++p) sortedOf[order[p]] = p;
    std::vector<FaceGroupInfo> work(static_cast<size_t>(n));
    std::vector<std::set<int>> rejectedSorted(static_cast<size_t>(n));
    for (int p = 0; p < n; ++p) {
        work[p] = std::move(input[order[p]]);
        for (int q : rejected[order[p]]) {
            if (q >= 0 && q < n) rejectedSorted[p].insert(sortedOf[q]);
        }
    }

    // Which chart owns each triangle, to find touching charts without testing every pair.
    std::vector<int> owner(mesh.GetMaxTriangleID(), -1);
    for (int p = 0; p < n; ++p) {
        for (unsigned int t : work[p].triangleIds) {
            if (t < owner.size()) owner[t] = p;
        }
    }
    auto neighboursOf = [&](int p) {
        std::set<int> out;
        for (unsigned int t : work[p].triangleIds) {
            if (!mesh.IsTriangle(t)) continue;
            unsigned int nb[3];
            mesh.FindNeighbours(t, nb);
            for (unsigned int x : nb) {
                if (x < owner.size() && owner[x] > p) out.insert(owner[x]);
            }
        }
        return out;
    };

    std::vector<bool> merged(static_cast<size_t>(n), false);
    std::vector<int> outputOf(static_cast<size_t>(n), -1);
    std::vector<FaceGroupInfo> output;
    for (int i = 0; i < n; ++i) {
        if (static_cast<int>(work[i].triangleIds.size()) < maxTriangles && !merged[i]) {
            for (int j : neighboursOf(i)) {
                if (merged[i]) break;
                if (merged[j]) continue;
                if (rejectedSorted[i].count(j)) continue;
                if (work[i].triangleIds.size() + work[j].triangleIds.size() > static_cast<size_t>(maxTriangles)) continue;
                std::set<unsigned int> unionSet(work[i].triangleIds.begin(), work[i].triangleIds.end());
                unionSet.insert(work[j].triangleIds.begin(), work[j].triangleIds.end());
                std::vector<std::vector<unsigned int>> components;
                qlx::FindConnectedGroupComponents(mesh, unionSet, components, false);
                bool accepted = false;
                FaceGroupInfo candidate;
                DistortionMetric metric;
                if (components.size() < 2) {
                    candidate.vertexIds = work[i].vertexIds;
                    candidate.vertexIds.insert(candidate.vertexIds.end(), work[j].vertexIds.begin(), work[j].vertexIds.end());
                    candidate.triangleIds.assign(unionSet.begin(), unionSet.end());
                    const std::shared_ptr<RawMesh> chart = BuildChartMesh(mesh, candidate.vertexIds, candidate.triangleIds);
                    add(counts ? &counts->flattenedTriangles : nullptr, candidate.triangleIds.size());
                    const bool flat = FlattenChart(chart.get(), candidate.uvs);
                    if (!flat) add(counts ? &counts->refusedCharts : nullptr, 1);
                    accepted = flat && EvaluatePatch(chart, candidate.uvs, tolerance, metric) && ScaleUVs(candidate.uvs, metric);
                }
                if (accepted) {
                    outputOf[i] = static_cast<int>(output.size());
                    output.push_back(candidate);
                    merged[i] = merged[j] = true;
                    work[i] = std::move(candidate);
                    rejectedSorted[i].clear();
                    rejectedSorted[j].clear();
                } else {
                    rejectedSorted[i].insert(j);
                }
            }
        }
        if (!merged[i]) {
            outputOf[i] = static_cast<int>(output.size());
            output.push_back(work[i]);
        }
    }

    // Re-index the rejection sets by the charts' new positions; pairs involving a merged chart
    // (a new chart) are forgotten.
    std::vector<std::set<int>> next(output.size());
    for (int p = 0; p < n; ++p) {
        if (merged[p] || outputOf[p] < 0) continue;
        for (int q : rejectedSorted[p]) {
            if (q >= 0 && q < n && !merged[q] && outputOf[q] >= 0) next[outputOf[p]].insert(outputOf[q]);
        }
    }
    rejected.swap(next);
    for (auto& chart : output) charts.push_back(std::move(chart));
    return charts.size();
}

void MergeCharts(const qlx::VFTriangleMesh& mesh, tbb::concurrent_vector<FaceGroupInfo>& charts, float tolerance,
                 UnwrapWork* work)
{
    std::uint64_t c = charts.size();
    std::vector<std::set<int>> rejected(static_cast<size_t>(c));
    while (true) {
        const std::uint64_t d = MergeChartsUtil(mesh, charts, rejected, tolerance, 500, work);
        if (c == 0) break;
        const double reduction = static_cast<double>(c - std::min(c, d)) / static_cast<double>(c);
        if (!(reduction > 0.1)) break;
        c = d;
    }
}

std::vector<VertexAnalysisData> RetrieveVerticesSortedByDistortedEnergy(const std::vector<unsigned int>& vertices,
                                                                        const boost::shared_ptr<qlx::GSurface>& surface)
{
    std::vector<VertexAnalysisData> result;
    if (!surface || !surface->GetMesh()) return result;
    const qlx::VFTriangleMesh& mesh = *surface->GetMesh();
    for (unsigned int v : vertices) {
        std::vector<unsigned int> ring;
        qlx::TriangleOneRing(mesh, v, ring, false, nullptr);
        std::vector<unsigned int> vertexIds;
        for (unsigned int t : ring) {
            unsigned int corners[3];
            mesh.GetTriangle(t, corners);
            vertexIds.insert(vertexIds.end(), corners, corners + 3);
        }
        VertexAnalysisData entry;
        entry.vertexId = v;
        const std::shared_ptr<RawMesh> chart = BuildChartMesh(mesh, vertexIds, ring);
        std::vector<Wm5::Vector2<double>> uvs;
        if (!ring.empty() && FlattenChart(chart.get(), uvs)) {
            entry.metric = EnergyEvaluation(chart.get(), uvs);
        } else {
            const double big = std::numeric_limits<double>::max();
            entry.metric.l2Stretch = entry.metric.peakStretch = entry.metric.linfStretch = entry.metric.mipsEnergy = big;
            entry.metric.surfaceArea = entry.metric.uvArea = 1.0;
        }
        result.push_back(entry);
    }
    std::sort(result.begin(), result.end(), [](const VertexAnalysisData& a, const VertexAnalysisData& b) {
        return a.metric.peakStretch > b.metric.peakStretch;
    });
    return result;
}

void PackageTraverser::beginSurface(boost::shared_ptr<rg::MeshSurface> surface, bool /*hasRecords*/)
{
    current = MeshGroup();
    current.surface = surface;
}

void PackageTraverser::nextGroup(int group, const std::vector<Wm5::Vector2<double>>& uvs, const unsigned int& texture)
{
    current.uvLists.push_back(uvs);
    const int position = static_cast<int>(current.groupIds.size());
    current.textureByPosition[position] = texture;
    current.texturesUsed.insert(texture);
    current.textureIndices.push_back(texture);
    current.groupIds.push_back(group);
}

void PackageTraverser::endSurface()
{
    groups.push_back(std::move(current));
    current = MeshGroup();
}

namespace {

// Chart surface of one input surface (segmentation, flattening, merging, chart geometry).
MeshInfo mapSurface(const boost::shared_ptr<qlx::GSurface>& surfaceIn, const boost::shared_ptr<rg::SimpleVTMeshBuilder>& builder,
                    float tolerance, std::atomic<double>& accumulator, UnwrapWork* work)
{
    boost::shared_ptr<qlx::GSurface> surface = surfaceIn;
    const qlx::VFTriangleMesh& mesh = *surface->GetMesh();
    const unsigned int vertexSlots = mesh.GetMaxVertexID();
    const unsigned int triangleSlots = mesh.GetMaxTriangleID();

    std::vector<rg::Vertex3> vertices(vertexSlots);
    for (unsigned int v = 0; v < vertexSlots; ++v) {
        if (!mesh.IsVertex(v)) continue;
        const Wm4::Vector3f p = mesh.GetVertex(v);
        vertices[v].position = Wm5::Vector3<double>(p.X(), p.Y(), p.Z());
    }
    std::vector<rg::Triangle> triangles(triangleSlots);
    for (unsigned int t = 0; t < triangleSlots; ++t) {
        if (!mesh.IsTriangle(t)) continue;
        unsigned int c[3];
        mesh.GetTriangle(t, c);
        triangles[t] = rg::Triangle(c[0], c[1], c[2]);
    }

    // One packed write per vertex, so a vertex's three components come from the same triangle.
    std::vector<std::atomic<unsigned int>> packed(vertexSlots);
    for (auto& value : packed) value.store(0);
    tbb::parallel_for(tbb::blocked_range<unsigned int>(0, triangleSlots), [&](const tbb::blocked_range<unsigned int>& r) {
        for (unsigned int t = r.begin(); t != r.end(); ++t) {
            if (!mesh.IsTriangle(t)) continue;
            ClrRGB colours[3];
            const bool found = GetTrianglesColor(surface, static_cast<int>(t), colours);
            for (int k = 0; k < 3; ++k) {
                unsigned int value = 0;
                if (found) {
                    auto byte = [](short c) { return static_cast<unsigned int>(std::min<int>(std::max<int>(c, 0), 255)); };
                    value = (byte(colours[k].r) << 16) | (byte(colours[k].g) << 8) | byte(colours[k].b);
                }
                const unsigned int v = triangles[t].v[k];
                if (v < vertexSlots) packed[v].store(value);
            }
        }
    });
    for (unsigned int v = 0; v < vertexSlots; ++v) {
        const unsigned int value = packed[v].load();
        vertices[v].color = Wm5::Vector3<double>((value >> 16) & 255u, (value >> 8) & 255u, value & 255u);
    }
    const boost::shared_ptr<rg::ITriangleMesh3> source = builder->buildMesh3(vertices, triangles);
    std::vector<rg::Vertex3>().swap(vertices);
    std::vector<rg::Triangle>().swap(triangles);

    const std::uint64_t cap = std::min<std::uint64_t>(totalTriCount.load(), static_cast<std::uint64_t>(INT32_MAX));
    const std::vector<std::vector<unsigned int>> segments = SegmentMesh(surface, false, static_cast<int>(cap), 0);
    tbb::concurrent_vector<FaceGroupInfo> charts;
    DecomposeGroups(segments, Decomposition{surface, tolerance, charts, accumulator, work});
    MergeCharts(mesh, charts, tolerance, work);

    std::vector<rg::Vertex3> chartVertices;
    std::vector<rg::Triangle> chartTriangles;
    std::vector<rg::FaceGroup> groups;
    std::vector<Wm5::Vector2<double>> uvArray;
    ChartIdIndex index;
    index.reserve(vertexSlots);
    for (const FaceGroupInfo& chart : charts) {
        rg::FaceGroup group;
        group.nTriangleStart = static_cast<int>(chartTriangles.size());
        group.nVertexStart = static_cast<int>(chartVertices.size());
        for (unsigned int id : chart.vertexIds) {
            if (!index.insert(id, static_cast<unsigned int>(chartVertices.size()))) continue;
            chartVertices.push_back(source->getVertex(id));
        }
        for (unsigned int t : chart.triangleIds) {
            const rg::Triangle tri = source->getTriangle(t);
            chartTriangles.push_back(rg::Triangle(index.find(tri.v[0]), index.find(tri.v[1]), index.find(tri.v[2])));
        }
        index.clear();
        group.nTriangleCount = static_cast<unsigned int>(chart.triangleIds.size());
        group.nVertsCount = static_cast<unsigned int>(chartVertices.size()) - static_cast<unsigned int>(group.nVertexStart);
        for (unsigned int j = 0; j < group.nVertsCount; ++j)
            uvArray.push_back(j < chart.uvs.size() ? chart.uvs[j] : Wm5::Vector2<double>());
        groups.push_back(group);
    }
    charts.clear();

    MeshInfo info;
    info.surface = boost::make_shared<rg::MeshSurface>();
    info.surface->setMesh(builder->buildMesh3(chartVertices, chartTriangles), builder);
    info.faceGroups = boost::make_shared<rg::FaceGroupAttachment>();
    rg::FaceGroupAttachment::set(info.surface, info.faceGroups);
    info.faceGroups->setGroups(groups);
    auto uvAttachment = boost::make_shared<rg::VertexUVAttachment>(builder->buildUVSet());
    rg::VertexUVAttachment::set(info.surface, uvAttachment);
    uvAttachment->setUVs(uvArray);
    info.bounds = info.surface->getMeshBoundingBox();
    info.sourceVertexCount = mesh.GetVertexCount();
    return info;
}

std::wstring formatName(const wchar_t* pattern, int i)
{
    wchar_t buffer[128];
    std::swprintf(buffer, 128, pattern, i);
    return buffer;
}

} // namespace

Zenthor::Objects::Model* ZvmFastUVMapping::GenerateUVMapping(tbb::concurrent_vector<boost::shared_ptr<qlx::GSurface>>& surfaces,
                                                             int& textureCount, double& progress, bool bmpDiffuse)
{
    using namespace Zenthor::Objects;
    Model* model = new Model();
    boost::shared_ptr<rg::SimpleVTMeshBuilder> builder = boost::make_shared<rg::SimpleVTMeshBuilder>();
    double totalArea = 0.0;
    totalTriCount = 0;
    std::atomic<double> own{0.0};
    std::atomic<double>& accumulator = workDone ? *workDone : own;
    accumulator = 0.0;
    std::vector<MeshInfo> infos;
    tbb::spin_mutex lock;

    tbb::parallel_for(tbb::blocked_range<size_t>(0, surfaces.size()), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t s = r.begin(); s != r.end(); ++s) {
            if (!surfaces[s] || !surfaces[s]->GetMesh()) continue;
            const qlx::VFTriangleMesh& mesh = *surfaces[s]->GetMesh();
            double area = 0.0;
            for (unsigned int t : mesh.Triangles()) {
                Wm4::Vector3f p[3];
                mesh.GetTriangle(t, p, nullptr);
                area += 0.5f * (p[1] - p[0]).Cross(p[2] - p[0]).Length();
            }
            tbb::spin_mutex::scoped_lock guard(lock);
            totalArea += area;
            totalTriCount += mesh.GetTriangleCount();
        }
    });
    textureCount = static_cast<int>(std::min<std::uint64_t>(totalTriCount.load() / 1000000u, INT32_MAX));
    if (textureCount < 1) textureCount = 1;

    tbb::parallel_for(tbb::blocked_range<size_t>(0, surfaces.size()), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t s = r.begin(); s != r.end(); ++s) {
            if (!surfaces[s] || !surfaces[s]->GetMesh()) continue;
            MeshInfo info = mapSurface(surfaces[s], builder, stretchTolerance, accumulator, work);
            tbb::spin_mutex::scoped_lock guard(lock);
            infos.push_back(info);
        }
    });
    progress = accumulator.load();

    std::sort(infos.begin(), infos.end(), [](const MeshInfo& a, const MeshInfo& b) {
        return rg::MaxDimension(a.bounds) > rg::MaxDimension(b.bounds);
    });
    if (infos.empty()) rgDebugPrint("vMeshInfos is empty!\n");

    boost::shared_ptr<rg::SimpleOpenGLTextureBuilder> textureBuilder = boost::make_shared<rg::SimpleOpenGLTextureBuilder>();
    for (MeshInfo& info : infos) {
        info.element = boost::make_shared<rg::SimpleMeshElement>();
        info.element->setSurface(info.surface);
    }
    boost::shared_ptr<rg::MeshTextureSet> textureSet = boost::make_shared<rg::MeshTextureSet>();
    for (MeshInfo& info : infos) {
        textureSet->addSurface(info.surface);
        textureSet->maxDimension = rg::MaxDimension(info.bounds);
        textureSet->modelArea = totalArea;
        textureSet->modelTriangles = static_cast<double>(info.sourceVertexCount);
        textureSet->atlasWidth = atlasWidth;
        textureSet->atlasHeight = atlasHeight;
        textureSet->gutter = std::isfinite(gutter) ? static_cast<int>(std::max(0.0f, std::min(gutter, 1.0e6f))) : 0;
        textureSet->allowExtraPages = allowExtraPages;
        textureSet->maxPages = textureCount;
        textureSet->samplerFlag = bmpDiffuse;
        textureSet->computeTextureSet(info.surface);
    }
    rg::MeshPackage package(textureBuilder);
    std::vector<boost::any> keys;
    for (MeshInfo& info : infos) keys.push_back(package.appendMesh(info.element, Wm5::Vector4<float>(1, 1, 1, 1)));

    // A page smaller than its gutter cannot hold anything.
    const bool pageUsable = atlasWidth > 2 * textureSet->gutter + 1 && atlasHeight > 2 * textureSet->gutter + 1;
    if ((!infos.empty() && !pageUsable) || !textureSet->prepUniversalTextureSet(package, keys)) {
        progress = -1.0;
        delete model;
        return nullptr;
    }
    PackageTraverser traverser;
    package.runTraversal(traverser, false, true);
    textureCount = static_cast<int>(textureSet->pageTextures.size());

    for (int i = 0; i < textureCount; ++i) {
        RawMaterial material(Color3(1, 1, 1), Color3(1, 1, 1), Color3(0, 0, 0), 1.0f, 0.0f);
        material.materialName(formatName(L"Material_%d", i).c_str());
        material.textureTag(formatName(bmpDiffuse ? L"DiffuseMap_%d.bmp" : L"DiffuseMap_%d.jpg", i).c_str());
        material.normalMapPath(formatName(L"NormalMap_%d.jpg", i).c_str());
        material.displacementMapPath(formatName(L"DisplacementMap_%d.jpg", i).c_str());
        material.aoMapPath(formatName(L"AmbientOcclusionMap_%d.jpg", i).c_str());
        material.luminanceNormalizeMapPath(formatName(L"LuminanceNormalizationMap%d.jpg", i).c_str());
        model->materials.push_back(material);
    }
    std::vector<Node*> nodes;
    // Per material, the node vertex of each chart vertex id (-1: none yet); a later chart
    // with the same id takes the entry over.
    std::vector<std::vector<int>> indexMaps(static_cast<size_t>(textureCount));
    for (int i = 0; i < textureCount; ++i) {
        Node* node = new Node(Quarvel::Dorimund::Common::ZVUUID(), MeshIndexType32, kFullResolutionLod);
        node->name = ZvmBasicString<wchar_t>(formatName(L"Material_%d", i).c_str());
        nodes.push_back(node);
    }

    for (const PackageTraverser::MeshGroup& group : traverser.groups) {
        if (!group.surface || !group.surface->getMesh()) continue;
        const boost::shared_ptr<rg::ITriangleMesh3> mesh = group.surface->getMesh();
        const boost::shared_ptr<rg::FaceGroupAttachment> faces = rg::FaceGroupAttachment::get(group.surface);
        if (!faces) continue;
        for (unsigned int k = 0; k < faces->getNumGroups(); ++k) {
            const rg::FaceGroup* grp = faces->getGroup(k);
            static const std::vector<Wm5::Vector2<double>> none;
            const std::vector<Wm5::Vector2<double>>& uvs = k < group.uvLists.size() ? group.uvLists[k] : none;
            auto texIt = group.textureByPosition.find(static_cast<int>(k));
            unsigned int tex = texIt == group.textureByPosition.end() ? 0u : texIt->second;
            if (tex >= nodes.size()) tex = 0;
            if (nodes.empty()) break;
            Node* node = nodes[tex];
            const float red = static_cast<float>(std::rand() % 50000) / 50000.0f;
            const float green = static_cast<float>(std::rand() % 50000) / 50000.0f;
            const float blue = static_cast<float>(std::rand() % 50000) / 50000.0f;
            const unsigned int colour = (static_cast<unsigned int>(red * 255.0f) << 24) |
                                        (static_cast<unsigned int>(green * 255.0f) << 16) |
                                        (static_cast<unsigned int>(blue * 255.0f) << 8) | 255u;
            if (grp->nVertsCount != uvs.size()) {
                rgDebugPrint("face_group.nVertsCount size:%d\n", static_cast<int>(grp->nVertsCount));
                rgDebugPrint("face_group_uvs size:%d\n", static_cast<int>(uvs.size()));
                rgDebugPrint("face_group count:%d\n", static_cast<int>(faces->getNumGroups()));
                rgDebugPrint("Wrong values matched with uv size and vertices size! \n");
            }
            std::vector<int>& indexMap = indexMaps[tex];
            for (unsigned int j = 0; j < grp->nVertsCount; ++j) {
                const int id = grp->nVertexStart + static_cast<int>(j);
                if (id < 0 || static_cast<std::uint64_t>(id) >= mesh->getNumVertices()) break;
                if (static_cast<size_t>(id) >= indexMap.size()) indexMap.resize(static_cast<size_t>(id) + 1, -1);
                indexMap[static_cast<size_t>(id)] = static_cast<int>(node->mesh.positionsSize());
                const Wm5::Vector2<double> uv = j < uvs.size() ? uvs[j] : Wm5::Vector2<double>();
                node->mesh.pushBackTextureCoord(Vector2<float>(static_cast<float>(uv.X()), static_cast<float>(uv.Y())));
                const Wm5::Vector3<double> p = mesh->getPosition(static_cast<unsigned int>(id));
                node->mesh.pushBackPosition(
                    Vector3<float>(static_cast<float>(p.X()), static_cast<float>(p.Y()), static_cast<float>(p.Z())));
                node->mesh.pushBackvertexColor(colour);
            }
            for (unsigned int t = 0; t < grp->nTriangleCount; ++t) {
                const std::uint64_t tid = static_cast<std::uint64_t>(grp->nTriangleStart) + t;
                if (tid >= mesh->getNumTriangles()) break;
                const rg::Triangle tri = mesh->getTriangle(static_cast<unsigned int>(tid));
                for (int c = 0; c < 3; ++c) {
                    const int v = static_cast<int>(tri.v[c]);
                    const int at = v >= 0 && static_cast<size_t>(v) < indexMap.size() ? indexMap[static_cast<size_t>(v)] : -1;
                    node->mesh.pushBackIndex(static_cast<unsigned int>(at < 0 ? 0 : at));
                }
            }
        }
    }
    for (Node* node : nodes) {
        node->CalculateBoundingBox();
        node->CalculateVertexNormals();
        model->groups.push_back(node);
        model->extents.includeBox(node->bounds);
    }
    model->nodeCount = static_cast<int>(model->groups.size());
    return model;
}

} // namespace Algorithm
} // namespace Zenthor
