// Groups the flattening cannot take as they are (pinched, joined across an edge of three
// triangles, turned against their neighbours, folded over themselves) are cut into pieces that
// it can, with every triangle kept and the work bounded.
#include "UVTestMeshes.h"

#include "algorithm/uv/zvmfastuvunwrapper.h"
#include "platform/torvel/SurfaceOps.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <vector>

using namespace Zenthor::Algorithm;

namespace {

boost::shared_ptr<qlx::GSurface> pieceSurface(const std::vector<std::array<float, 3>>& points,
                                           const std::vector<std::array<unsigned int, 3>>& triangles)
{
    boost::shared_ptr<qlx::GSurface> surface(new Zenthor::Topology::ZvmTvSurface());
    for (const auto& p : points) surface->GetMesh()->AppendVertex(Wm4::Vector3f(p[0], p[1], p[2]));
    for (const auto& t : triangles) surface->GetMesh()->AppendTriangle(t[0], t[1], t[2]);
    return surface;
}

std::vector<unsigned int> everyTriangle(const qlx::VFTriangleMesh& mesh)
{
    std::vector<unsigned int> ids;
    qlx::GetTriangleIDList(mesh, ids);
    return ids;
}

// Each piece's triangles, the piece's corners: every vertex has one fan of them round it, and
// every edge is run along once each way at most.
void expectOneFanEach(const qlx::VFTriangleMesh& mesh, const std::vector<unsigned int>& piece, const char* name)
{
    std::map<std::pair<unsigned int, unsigned int>, int> directed;
    std::map<unsigned int, std::vector<std::pair<unsigned int, unsigned int>>> around;
    for (unsigned int t : piece) {
        unsigned int c[3];
        mesh.GetTriangle(t, c);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(++directed[std::make_pair(c[k], c[(k + 1) % 3])], 1) << name << ": an edge run along twice the same way";
            around[c[k]].push_back({c[(k + 1) % 3], c[(k + 2) % 3]});
        }
    }
    for (auto& [vertex, wedges] : around) {
        // The wedges round a vertex chain into one fan: walk it from a wedge no other one ends at.
        std::map<unsigned int, unsigned int> next;
        std::set<unsigned int> ends;
        for (auto& w : wedges) {
            next[w.first] = w.second;
            ends.insert(w.second);
        }
        unsigned int start = wedges.front().first;
        for (auto& w : wedges)
            if (!ends.count(w.first)) start = w.first;
        size_t walked = 0;
        for (unsigned int at = start; next.count(at) && walked <= wedges.size(); at = next[at]) {
            ++walked;
            if (next[at] == start) break;
        }
        EXPECT_EQ(walked, wedges.size()) << name << ": vertex " << vertex << " has more than one fan";
    }
}

} // namespace

TEST(ChartPieces, GroupsTheFlatteningCannotTakeAreCutIntoManifoldPieces)
{
    // Two quads of a square each side of x = 1, and what is added to them.
    const std::vector<std::array<float, 3>> square = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0},
                                                      {1, 1, 1}, {2, 2, 0}, {3, 2, 0}, {5, 5, 0}, {6, 5, 0}, {5, 6, 0}};
    const std::array<unsigned int, 3> q[4] = {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}};
    struct Case {
        const char* name;
        std::vector<std::array<unsigned int, 3>> triangles;
        size_t pieces;
    };
    const Case cases[] = {
        {"a disc stays whole", {q[0], q[1], q[2], q[3]}, 1},
        {"a closed tetrahedron stays whole", {{0, 1, 3}, {1, 6, 3}, {0, 6, 1}, {0, 3, 6}}, 1},
        {"apart from the rest", {q[0], q[1], {9, 10, 11}}, 2},
        // Two triangles meeting only at vertex 5.
        {"pinched at a vertex", {q[2], q[3], {5, 8, 7}}, 2},
        // The third quad turns against its neighbour across edge 1-4.
        {"turned against its neighbour", {q[0], q[1], {1, 4, 2}, {2, 4, 5}}, 2},
        // A fin on edge 1-4 makes it an edge of three triangles.
        {"fin on a shared edge", {q[0], q[1], q[2], q[3], {4, 1, 6}}, 3},
    };
    for (const Case& c : cases) {
        auto surface = pieceSurface(square, c.triangles);
        const auto& mesh = *surface->GetMesh();
        const auto triangles = everyTriangle(mesh);
        ASSERT_EQ(triangles.size(), c.triangles.size()) << c.name;
        const auto pieces = ManifoldPieces(mesh, triangles);
        EXPECT_EQ(pieces.size(), c.pieces) << c.name;
        std::multiset<unsigned int> seen;
        for (const auto& piece : pieces) {
            EXPECT_FALSE(piece.empty()) << c.name;
            seen.insert(piece.begin(), piece.end());
            expectOneFanEach(mesh, piece, c.name);
        }
        EXPECT_EQ(seen, std::multiset<unsigned int>(triangles.begin(), triangles.end())) << c.name;
        if (c.pieces == 1) EXPECT_EQ(pieces.front(), triangles) << c.name << ": a whole set comes back as it was";
    }
}

TEST(ChartPieces, FoldedSurfacesEndInUnfoldedChartsAtBoundedWork)
{
    // Scan-like grids whose noise folds a few triangles over their neighbours (the surface
    // itself turns back there), and one without folds for the work a plain surface takes.
    struct Case {
        const char* name;
        float pleat; // how far every 23rd vertex is pushed along x, in spacings
    };
    const Case cases[] = {{"smooth", 0.0f}, {"pleated", 1.6f}};
    for (const Case& c : cases) {
        const int n = 40;
        auto surface = uvtest::makeGrid(n, [](float x, float y) { return 0.4f * std::sin(0.3f * x) * std::cos(0.2f * y); });
        qlx::VFTriangleMesh& mesh = *surface->GetMesh();
        for (unsigned int v = 0; v < mesh.GetVertexCount(); v += 23) {
            Wm4::Vector3f p = mesh.GetVertex(v);
            p.X() += c.pleat;
            mesh.SetVertex(v, p);
        }
        const auto triangles = everyTriangle(mesh);
        totalTriCount = mesh.GetTriangleCount();
        tbb::concurrent_vector<FaceGroupInfo> charts;
        std::atomic<double> accumulator{0.0};
        double progress = 0.0;
        UnwrapWork work;
        // A chart refused on the way is cut further, not reported.
        testing::internal::CaptureStdout();
        DecomposeAndParamFaceGroups({triangles}, surface, boost::make_shared<rg::SimpleVTMeshBuilder>(), 0.2f, charts,
                                    accumulator, progress, &work);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
        // The decomposition's work, before the merge adds its own tries.
        const std::uint64_t flattened = work.flattenedTriangles.load(), refused = work.refusedCharts.load();
        MergeCharts(mesh, charts, 0.2f);
        std::multiset<unsigned int> seen;
        size_t single = 0;
        for (const auto& chart : charts) {
            seen.insert(chart.triangleIds.begin(), chart.triangleIds.end());
            single += chart.triangleIds.size() == 1;
            const uvtest::ChartTurns turns = uvtest::chartTurns(chart);
            ASSERT_TRUE(turns.matched) << c.name;
            const int positive = turns.positive, negative = turns.negative;
            EXPECT_TRUE(positive == 0 || negative == 0) << c.name << ": " << positive << " / " << negative;
        }
        EXPECT_EQ(seen, std::multiset<unsigned int>(triangles.begin(), triangles.end())) << c.name;
        EXPECT_NEAR(progress, 0.7, 1e-6) << c.name;
        // The folds go to charts of their own and the merge joins what it can of them again: the
        // rest stays in large charts, tried a bounded number of times, instead of being split
        // down towards single triangles.
        EXPECT_LE(single, triangles.size() / 100) << c.name;
        EXPECT_LE(charts.size(), triangles.size() / 20) << c.name;
        EXPECT_LE(flattened, 4 * triangles.size()) << c.name;
        EXPECT_LE(refused, 8u) << c.name;
    }
}
