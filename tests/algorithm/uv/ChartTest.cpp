#include "UVTestMeshes.h"

#include "algorithm/uv/graphBasedSegmentation.h"
#include "platform/torvel/SurfaceOps.h"
#include "algorithm/uv/zvmfastuvunwrapper.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numeric>
#include <set>

using namespace Zenthor::Algorithm;

namespace {

std::vector<unsigned int> allTriangles(const qlx::VFTriangleMesh& mesh)
{
    std::vector<unsigned int> ids;
    qlx::GetTriangleIDList(mesh, ids);
    return ids;
}

std::vector<unsigned int> cornersOf(const qlx::VFTriangleMesh& mesh, const std::vector<unsigned int>& triangles)
{
    std::vector<unsigned int> out;
    for (unsigned int t : triangles) {
        unsigned int c[3];
        mesh.GetTriangle(t, c);
        out.insert(out.end(), c, c + 3);
    }
    return out;
}

size_t countCovered(const std::vector<std::vector<unsigned int>>& segments)
{
    std::set<unsigned int> all;
    size_t total = 0;
    for (const auto& s : segments) {
        total += s.size();
        all.insert(s.begin(), s.end());
    }
    EXPECT_EQ(all.size(), total) << "segments overlap";
    return all.size();
}

// Triangles of a chart mesh whose UVs turn one way and the other, the first `skip` left out.
std::pair<int, int> orientationCounts(const Zenthor::Objects::RawMesh& chart, const std::vector<Wm5::Vector2<double>>& uvs,
                                      size_t skip = 0)
{
    int positive = 0, negative = 0;
    auto& mesh = const_cast<Zenthor::Objects::RawMesh&>(chart);
    for (size_t k = 3 * skip; k + 2 < mesh.indicesSize(); k += 3) {
        const auto& a = uvs[mesh.indexAt(k)];
        const auto& b = uvs[mesh.indexAt(k + 1)];
        const auto& c = uvs[mesh.indexAt(k + 2)];
        const double area = (b.X() - a.X()) * (c.Y() - a.Y()) - (c.X() - a.X()) * (b.Y() - a.Y());
        positive += area > 0.0;
        negative += area < 0.0;
    }
    return std::min(positive, negative) == positive ? std::make_pair(negative, positive) : std::make_pair(positive, negative);
}

} // namespace

TEST(GraphSegmentation, SizeCapAndPlanarity)
{
    auto plane = uvtest::makeGrid(6, [](float, float) { return 0.0f; });
    EXPECT_EQ(GraphBasedSegmentation::GetMaxIterations(), 50);
    auto single = SegmentMesh(plane, false, 1, 0);
    EXPECT_EQ(single.size(), 72u);
    EXPECT_EQ(countCovered(single), 72u);
    auto whole = SegmentMesh(plane, false, 1000, 0);
    EXPECT_EQ(whole.size(), 1u);

    // A cube: six faces of two triangles; at the strictest level faces at right angles never merge.
    boost::shared_ptr<qlx::GSurface> cube(new Zenthor::Topology::ZvmTvSurface());
    qlx::VFTriangleMesh* mesh = cube->GetMesh();
    for (int i = 0; i < 8; ++i) mesh->AppendVertex(Wm4::Vector3f(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
    const unsigned int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (auto& q : quads) {
        mesh->AppendTriangle(q[0], q[1], q[2]);
        mesh->AppendTriangle(q[0], q[2], q[3]);
    }
    auto faces = SegmentMesh(cube, false, 100, 50);
    EXPECT_LT(SegmentMesh(cube, false, 100, 0).size(), 6u);
    EXPECT_EQ(faces.size(), 6u);
    for (const auto& f : faces) EXPECT_EQ(f.size(), 2u);

    boost::shared_ptr<qlx::GSurface> none;
    EXPECT_TRUE(SegmentMesh(none, false, 10, 0).empty());
}

TEST(GraphSegmentation, TriangleColourNeverReadsOutsideTheImage)
{
    auto plane = uvtest::makeGrid(1, [](float, float) { return 0.0f; });
    Zenthor::Topology::ClrRGB colours[3];
    EXPECT_FALSE(GetTrianglesColor(plane, 0, colours)); // no UV layer

    qlx::VFTriangleMesh* uv = plane->UVLayer(0, true);
    const unsigned int a = uv->AppendVertex(Wm4::Vector3f(1.5f, -2.0f, 0)); // outside [0, 1)
    const unsigned int b = uv->AppendVertex(Wm4::Vector3f(1.0f, 1.0f, 0));
    const unsigned int c = uv->AppendVertex(Wm4::Vector3f(0.99f, 0.5f, 0));
    uv->InsertTriangle(0, a, b, c, 3);
    auto image = boost::make_shared<qlx::Image>(2, 2, 3);
    const unsigned char red[3] = {200, 10, 20};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) image->SetPixel(x, y, red);
    auto material = boost::make_shared<qlx::Material>("m");
    material->SetTextureName("t.jpg");
    material->SetTexture(image);
    plane->GetMaterials(true)->SetMaterial(3, material);
    ASSERT_TRUE(GetTrianglesColor(plane, 0, colours));
    EXPECT_EQ(colours[0].r, 200);
    EXPECT_EQ(colours[2].g, 10);
    GraphBasedSegmentation segmentation(false, 0);
    segmentation.segment(plane, 10);
    Zenthor::Topology::ClrRGB blended;
    ASSERT_TRUE(segmentation.GetTriangleColor(0, blended));
    EXPECT_NEAR(blended.r, 200, 2);
}

TEST(ChartFlattening, DiscsClosedChartsAndDegenerateCharts)
{
    auto wavy = uvtest::makeGrid(5, [](float x, float y) { return 0.3f * std::sin(x) * std::cos(y); });
    const auto& mesh = *wavy->GetMesh();
    const auto triangles = allTriangles(mesh);
    auto chart = BuildChartMesh(mesh, cornersOf(mesh, triangles), triangles);
    std::vector<Wm5::Vector2<double>> uvs;
    ASSERT_TRUE(FlattenChart(chart.get(), uvs));
    EXPECT_EQ(uvs.size(), chart->positionsSize());
    DistortionMetric metric;
    EXPECT_TRUE(EvaluatePatch(chart, uvs, 0.2f, metric));
    ASSERT_TRUE(ScaleUVs(uvs, metric));
    for (const auto& uv : uvs) {
        EXPECT_GE(uv.X(), 0.0);
        EXPECT_LE(uv.X(), 1.0);
    }

    // A closed chart is opened along its first facet; the rest is flattened as a disc, or
    // refused when it would fold over itself (the first facet itself spans the others).
    for (int levels : {0, 1}) {
        auto sphere = uvtest::makeSphere(levels);
        const auto& sm = *sphere->GetMesh();
        const auto st = allTriangles(sm);
        auto closed = BuildChartMesh(sm, cornersOf(sm, st), st);
        std::vector<Wm5::Vector2<double>> sphereUVs;
        if (!FlattenChart(closed.get(), sphereUVs))
            continue;
        ASSERT_EQ(sphereUVs.size(), closed->positionsSize());
        for (const auto& uv : sphereUVs) EXPECT_TRUE(std::isfinite(uv.X()) && std::isfinite(uv.Y()));
        EXPECT_LE(orientationCounts(*closed, sphereUVs, 1).second, 0) << levels;
    }
    // Coincident positions weld; the UV list still has one entry per chart vertex.
    Zenthor::Objects::RawMesh seam(Zenthor::Objects::MeshIndexType32);
    const float p[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 1, 0}};
    for (auto& q : p) seam.pushBackPosition(Zenthor::Objects::Vector3<float>(q[0], q[1], q[2]));
    for (unsigned int i : {0u, 1u, 2u, 0u, 4u, 3u}) seam.pushBackIndex(i);
    std::vector<Wm5::Vector2<double>> seamUVs;
    ASSERT_TRUE(FlattenChart(&seam, seamUVs));
    ASSERT_EQ(seamUVs.size(), 5u);
    EXPECT_EQ(seamUVs[2], seamUVs[4]);

    Zenthor::Objects::RawMesh empty(Zenthor::Objects::MeshIndexType32);
    EXPECT_FALSE(FlattenChart(&empty, uvs));
    std::vector<Wm5::Vector2<double>> flat{Wm5::Vector2<double>(0, 0), Wm5::Vector2<double>(1, 0)};
    EXPECT_FALSE(ScaleUVs(flat, metric)); // no extent along v
    EXPECT_EQ(flat[1].X(), 1.0);
}

TEST(ChartDistortion, IsometryToleranceAndNaN)
{
    auto plane = uvtest::makeGrid(2, [](float, float) { return 0.0f; });
    const auto& mesh = *plane->GetMesh();
    const auto triangles = allTriangles(mesh);
    auto chart = BuildChartMesh(mesh, cornersOf(mesh, triangles), triangles);
    std::vector<Wm5::Vector2<double>> uvs;
    for (size_t i = 0; i < chart->positionsSize(); ++i)
        uvs.push_back(Wm5::Vector2<double>(chart->positionAt(i).x, chart->positionAt(i).y));
    DistortionMetric metric = EnergyEvaluation(chart.get(), uvs);
    EXPECT_NEAR(metric.l2Stretch, 1.0, 1e-6);
    EXPECT_NEAR(metric.linfStretch, 1.0, 1e-6);
    EXPECT_NEAR(metric.mipsEnergy, 4.0, 1e-5);
    EXPECT_TRUE(EvaluatePatch(chart, uvs, 0.0f, metric));

    // An anisotropic flattening stretches: the limit for 8 triangles is 1.5 x the tolerance.
    std::vector<Wm5::Vector2<double>> squashed = uvs;
    for (auto& uv : squashed) uv = Wm5::Vector2<double>(uv.X(), uv.Y() * 0.6);
    const double l2 = EnergyEvaluation(chart.get(), squashed).l2Stretch;
    EXPECT_GT(l2, 1.0);
    EXPECT_EQ(EvaluatePatch(chart, squashed, 0.2f, metric), std::fabs(l2 - 1.0) <= 0.3);
    EXPECT_FALSE(EvaluatePatch(chart, squashed, 0.0f, metric));

    std::vector<Wm5::Vector2<double>> broken = uvs;
    broken[0] = Wm5::Vector2<double>(std::nan(""), 0.0);
    EXPECT_FALSE(EvaluatePatch(chart, broken, 0.2f, metric));

    Zenthor::Objects::RawMesh one(Zenthor::Objects::MeshIndexType32);
    const DistortionMetric perfect = EnergyEvaluation(&one, {});
    EXPECT_EQ(perfect.l2Stretch, 1.0);
    EXPECT_EQ(perfect.uvArea, 1.0);
}

TEST(ChartFlattening, EveryTriangleEndsInExactlyOneChart)
{
    auto surface = uvtest::makeSphere(2); // closed: charts must be cut from it
    auto builder = boost::make_shared<rg::SimpleVTMeshBuilder>();
    const auto& mesh = *surface->GetMesh();
    totalTriCount = mesh.GetTriangleCount();
    auto segments = SegmentMesh(surface, false, static_cast<int>(mesh.GetTriangleCount()), 0);
    tbb::concurrent_vector<FaceGroupInfo> charts;
    std::atomic<double> accumulator{0.0};
    double progress = 0.0;
    DecomposeAndParamFaceGroups(segments, surface, builder, 0.2f, charts, accumulator, progress);
    std::vector<std::vector<unsigned int>> lists;
    for (const auto& c : charts) {
        lists.push_back(c.triangleIds);
        std::set<unsigned int> distinct(c.vertexIds.begin(), c.vertexIds.end());
        EXPECT_EQ(c.uvs.size(), distinct.size());
    }
    EXPECT_EQ(countCovered(lists), mesh.GetTriangleCount());
    EXPECT_NEAR(accumulator.load(), 0.7, 1e-6);
    EXPECT_NEAR(progress, 0.7, 1e-6);

    const size_t before = charts.size();
    MergeCharts(mesh, charts, 0.2f);
    EXPECT_LE(charts.size(), before);
    lists.clear();
    for (const auto& c : charts) lists.push_back(c.triangleIds);
    EXPECT_EQ(countCovered(lists), mesh.GetTriangleCount());
}

TEST(ChartFlattening, TorusAndCylinderChartsEndFlatAndUnfolded)
{
    struct Case { const char* name; boost::shared_ptr<qlx::GSurface> surface; };
    const Case cases[] = {{"torus", uvtest::makeRing(16, 8, true)}, {"cylinder", uvtest::makeRing(16, 4, false)}};
    for (const Case& c : cases) {
        const auto& mesh = *c.surface->GetMesh();
        totalTriCount = mesh.GetTriangleCount();
        tbb::concurrent_vector<FaceGroupInfo> charts;
        std::atomic<double> accumulator{0.0};
        double progress = 0.0;
        // The whole surface as one group: no disc, so it must be cut or split to flatten.
        DecomposeAndParamFaceGroups({allTriangles(mesh)}, c.surface, boost::make_shared<rg::SimpleVTMeshBuilder>(),
                                    0.2f, charts, accumulator, progress);
        std::vector<std::vector<unsigned int>> lists;
        for (const auto& chart : charts) {
            lists.push_back(chart.triangleIds);
            const uvtest::ChartTurns turns = uvtest::chartTurns(chart);
            ASSERT_TRUE(turns.matched) << c.name;
            for (const auto& uv : chart.uvs)
                ASSERT_TRUE(std::isfinite(uv.X()) && std::isfinite(uv.Y())) << c.name;
            const int positive = turns.positive, negative = turns.negative;
            // Every triangle keeps the orientation of the chart: nothing folds over.
            EXPECT_TRUE(positive == 0 || negative == 0) << c.name << ": " << positive << " / " << negative;
            EXPECT_EQ(size_t(positive + negative), chart.triangleIds.size()) << c.name << ": a triangle collapsed";
        }
        EXPECT_EQ(countCovered(lists), mesh.GetTriangleCount()) << c.name;
        EXPECT_NEAR(accumulator.load(), 0.7, 1e-6) << c.name;
    }
}

TEST(ChartMerging, SingleTriangleChartsOfAPlaneMergeAndRejectionsFollowTheCharts)
{
    auto plane = uvtest::makeGrid(4, [](float, float) { return 0.0f; });
    const auto& mesh = *plane->GetMesh();
    tbb::concurrent_vector<FaceGroupInfo> charts;
    for (unsigned int t : allTriangles(mesh)) {
        FaceGroupInfo c;
        c.triangleIds = {t};
        c.vertexIds = cornersOf(mesh, c.triangleIds);
        c.uvs = {Wm5::Vector2<double>(0, 0), Wm5::Vector2<double>(1, 0), Wm5::Vector2<double>(0, 1)};
        charts.push_back(c);
    }
    std::vector<std::set<int>> rejected(charts.size());
    // A stale rejection of a pair that no longer exists must not survive the pass.
    rejected[0].insert(31);
    const auto after = MergeChartsUtil(mesh, charts, rejected, 0.2f, 500);
    EXPECT_EQ(after, charts.size());
    EXPECT_LT(after, 32u);
    EXPECT_EQ(rejected.size(), charts.size());
    for (const auto& set : rejected)
        for (int q : set) EXPECT_LT(q, static_cast<int>(charts.size()));
    MergeCharts(mesh, charts, 0.2f);
    EXPECT_LE(charts.size(), after);

    const auto analysed = RetrieveVerticesSortedByDistortedEnergy({0, 12}, plane);
    ASSERT_EQ(analysed.size(), 2u);
    EXPECT_GE(analysed[0].metric.peakStretch, analysed[1].metric.peakStretch);
}

TEST(SurfaceOps, SubMeshesAndComponents)
{
    auto plane = uvtest::makeGrid(3, [](float, float) { return 0.0f; });
    const auto& mesh = *plane->GetMesh();
    std::vector<std::vector<unsigned int>> components;
    qlx::FindConnectedGroupComponents(mesh, {0, 1, 17}, components, true);
    EXPECT_EQ(components.size(), 2u);
    qlx::FindConnectedGroupComponents(mesh, {0, 1, 3}, components, false);
    EXPECT_EQ(components.size(), 1u);

    boost::shared_ptr<qlx::GSurface> sub(new Zenthor::Topology::ZvmTvSurface());
    qlx::IDMap<unsigned int> vertexMap, triangleMap;
    qlx::GetSubMesh(*plane, *sub, {4, 5, 999}, &vertexMap, &triangleMap);
    EXPECT_EQ(sub->GetMesh()->GetTriangleCount(), 2u);
    EXPECT_EQ(sub->GetMesh()->GetVertexCount(), 4u);
    EXPECT_EQ(triangleMap.Lookup(5), 1u);
    EXPECT_EQ(triangleMap.Lookup(999), qlx::IMesh::InvalidID);
}

TEST(GraphSegmentation, ReusedGraphAndSkippedLevelsMatchFreshRuns)
{
    // Jittered heights keep every edge weight distinct, so fresh runs are deterministic.
    auto surface = uvtest::makeGrid(8, [](float x, float y) {
        return 0.4f * std::sin(0.9f * x + 0.3f) * std::cos(0.7f * y) + 0.001f * std::sin(37.0f * x * y + x);
    });
    auto asSets = [](std::vector<std::vector<unsigned int>> segments) {
        std::set<std::set<unsigned int>> out;
        for (auto& s : segments) out.insert(std::set<unsigned int>(s.begin(), s.end()));
        return out;
    };
    GraphBasedSegmentation reused(true, 0);
    reused.segment(surface, 128);
    EXPECT_EQ(asSets(reused.GetSegments()), asSets(SegmentMesh(surface, true, 128, 0)));
    int skipped = 0;
    for (int level : {1, 3, 10, 25, 49, 60}) {
        for (int cap : {128, 40}) {
            reused.resegment(cap, level);
            const auto expected = asSets(SegmentMesh(surface, true, cap, level));
            EXPECT_EQ(asSets(reused.GetSegments()), expected) << cap << " " << level;
            if (reused.sameDecisionsAtLevel(level + 1)) {
                ++skipped;
                EXPECT_EQ(asSets(SegmentMesh(surface, true, cap, level + 1)), expected) << cap << " " << level;
            }
        }
    }
    (void)skipped;
}
