// Smart selection: per-face records of the displayed model, the cluster look-ups, the shape
// and hue tests, growth and its closing passes, one-ring grow and shrink, and click and patch
// runs on a rotated cube and a textured grid.
#include <gtest/gtest.h>

#include "SurfaceScene.h"

#include "core/Kernel.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmBasicMaterialEffect.h"
#include "graphics/system/ZvmTask.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "graphics/tools/selection/ZvmBrushSelectionTool.h"
#include "graphics/tools/selection/ZvmSelectionManager.h"
#include "graphics/tools/ZvmTorvelROI.h"
#include "graphics/tools/selection/ZvmSmartSelectionTool.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "platform/torvel/GSurface.h"

#include <QColor>
#include <QImage>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <set>

using namespace Zenthor::Graphics;

// The tools pick faces from a table through a seam of the testing-aids build.
#ifdef MW_TEST_AIDS
using KVX::Objects::AutoPtr;
using Zenthor::Algorithm::Cluster;
namespace fx = Zenthor::Graphics::SurfaceSelectionTest;
namespace rt = Zenthor::Graphics::RegionTest;

namespace {

using fx::FaceSet;
using fx::SurfaceScene;
using fx::facesOf;

// Reaches the tool's inner state for hand-made cluster graphs.
struct Probe : ZvmSmartSelectionTool {
    using ZvmSmartSelectionTool::ZvmSmartSelectionTool;
    using ZvmSmartSelectionTool::mClusterOrder;
    using ZvmSmartSelectionTool::mClusters;
    using ZvmSmartSelectionTool::mNeighbours;
    using ZvmSmartSelectionTool::mSelectedClusters;
    using ZvmSmartSelectionTool::mTextured;
    using ZvmSmartSelectionTool::mRunMutex;
    using ZvmSmartSelectionTool::mFaceHues;
    using ZvmSmartSelectionTool::mCentroids;
    using ZvmSmartSelectionTool::mNormals;

    // Leaves 1..n under a root 0 (never looked at by the growth), flat, mean normal +z at
    // z = 0 unless changed; neighbours as given.
    void graph(int leaves, const std::map<int, std::set<int>>& neighbours)
    {
        mClusters.assign(std::size_t(leaves) + 1, Cluster());
        for (int i = 0; i <= leaves; ++i) {
            Cluster& c = mClusters[std::size_t(i)];
            c.id = i;
            c.flatness = 0;
            c.meanNormal[2] = 1;
        }
        mClusters[0].left = 1;
        mClusters[0].right = 2;
        for (const auto& entry : neighbours)
            mNeighbours[entry.first] = entry.second;
    }
    void tilt(int cluster, double degrees)
    {
        const double a = degrees * 3.14159265358979323846 / 180;
        Cluster& c = mClusters[std::size_t(cluster)];
        c.meanNormal[0] = std::sin(a);
        c.meanNormal[2] = std::cos(a);
    }
    std::set<int> selected() const { return std::set<int>(mSelectedClusters.begin(), mSelectedClusters.end()); }
    std::set<int> grow(std::set<int> front)
    {
        ClusterSet f(front.begin(), front.end());
        mSelectedClusters.clear();
        SetReference({{0, 0, 0}}, 0);
        RegionGrow(f, mSelectedClusters);
        return selected();
    }
};


void ensureScheduler()
{
    TGSController* ctrl = GetTGSCtrl(nullptr);
    if (!ctrl->TaskScheduler()) {
        ctrl->configController()->VirtualDevice(L"Null");
        ASSERT_EQ(ctrl->Initialize(), 0);
    }
    ASSERT_NE(GetTaskScheduler(), nullptr);
}

// Waits for the next report of the tool.
struct Reports {
    std::mutex m;
    std::condition_variable cv;
    std::vector<ZvmOperationState> states;
    boost::signals2::scoped_connection link;
    explicit Reports(ZvmSmartSelectionTool& tool)
    {
        link = tool.Connect([this](ITool*, const ZvmOperationState& s) {
            std::lock_guard<std::mutex> l(m);
            states.push_back(s);
            cv.notify_all();
        });
    }
    bool waitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(20), [&] { return states.size() >= count; });
    }
};

} // namespace

TEST(SmartSelectionTool, FreshToolAndFixedAnswers)
{
    rt::RegionScene s;
    ZvmSmartSelectionTool tool(&s.viewport, Models);
    EXPECT_EQ(tool.GetMode(), SmartSelectShape);
    EXPECT_FALSE(tool.IsPatchSelectionPossible());
    EXPECT_FALSE(tool.SelectionInProgress());
    EXPECT_FALSE(tool.IsSuspended());
    EXPECT_FALSE(tool.HasIntersection());
    EXPECT_EQ(tool.GetSelector(), nullptr);
    EXPECT_EQ(tool.GeomAngle(), double(4 * 0.017453292f));
    EXPECT_NE(tool.TorvelROI(), nullptr);
    try {
        tool.EditSelector();
        ADD_FAILURE() << "EditSelector must throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The method or operation is not implemented.");
    }
    // The point selection tool picks in an empty scene: nothing is under any point.
    EXPECT_FALSE(tool.HitPoint(1, 1));
    EXPECT_FALSE(tool.SetInitFace(1, 1));
    EXPECT_FALSE(tool.HoverCluster(1, 1));
    tool.SuspendOperation();
    EXPECT_TRUE(tool.IsSuspended());
    tool.ResumeOperation();
    EXPECT_FALSE(tool.IsSuspended());
}

TEST(SmartSelectionTool, FaceRecordsCoverEveryCellFaceOnce)
{
    const fx::Surface cube = fx::rotatedCube(4);
    SurfaceScene scene(cube);
    ZvmSmartSelectionTool tool(scene.viewport(), Models);
    tool.StartOperation();
    ASSERT_EQ(tool.Centroids().size(), cube.faces.size());
    std::set<int> seen;
    for (std::size_t f = 0; f < cube.faces.size(); ++f) {
        auto* cell = static_cast<KVX::Graphics::ZvmSubRenderNode*>(scene.where[f].first);
        const int g = ZvmSmartSelectionTool::GlobalFace(cell, scene.where[f].second);
        EXPECT_TRUE(seen.insert(g).second) << "global face " << g << " twice";
        const auto node = tool.FaceNode(g);
        EXPECT_EQ(node.first.get(), cell);
        EXPECT_EQ(node.second, scene.where[f].second);
        const auto c = cube.centroid(f);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(tool.Centroids()[std::size_t(g)][std::size_t(a)], c[std::size_t(a)], 1e-5);
        const double* n = tool.Normals()[std::size_t(g)].data();
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-6);
        // Outward: away from the cube's centre.
        EXPECT_GT(n[0] * (c[0] - 4) + n[1] * (c[1] - 4) + n[2] * (c[2] - 4), 0);
    }
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), int(cube.faces.size()) - 1);
    EXPECT_FALSE(tool.Textured());
}

TEST(SmartSelectionTool, ASecondStartDescribesTheModelAfresh)
{
    const fx::Surface cube = fx::rotatedCube(4);
    SurfaceScene scene(cube);
    ZvmSmartSelectionTool tool(scene.viewport(), Models);
    tool.StartOperation();
    ASSERT_EQ(tool.Centroids().size(), cube.faces.size());
    // One cell leaves the model: its faces leave the records.
    auto gone = scene.cellOfCode.begin()->second;
    std::size_t left = 0;
    for (const auto& w : scene.where)
        left += w.first != gone.get();
    ASSERT_TRUE(scene.s.model->RemoveChild(gone.get()));
    tool.StartOperation();
    EXPECT_EQ(tool.Centroids().size(), left);
    for (std::size_t g = 0; g < left; ++g)
        EXPECT_NE(tool.FaceNode(int(g)).first.get(), gone.get());
    EXPECT_EQ(tool.FaceNode(int(left)).first.get(), nullptr);
}

TEST(SmartSelectionTool, DamagedAndEmptyInputGiveNoRecordsOrNaN)
{
    rt::RegionScene s;
    // Index 9 is past the three vertices; the second face is degenerate.
    s.addCell(rt::MeshSpec({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 9, 0, 1, 1}), 1, L"M", true);
    s.publish();
    ZvmSmartSelectionTool tool(&s.viewport, Models);
    tool.StartOperation();
    ASSERT_EQ(tool.Centroids().size(), 2u);
    for (const auto& n : tool.Normals())
        for (double v : n)
            EXPECT_EQ(v, 0.0);
    for (const auto& c : tool.Centroids())
        for (double v : c)
            EXPECT_FALSE(std::isnan(v));
    // Two faces: the root is never split, so no position has a cluster.
    ASSERT_EQ(tool.Clusters().size(), 1u);
    EXPECT_EQ(tool.GetClusterId(0), -1);

    // Without a main model: no faces, one empty cluster.
    rt::RegionScene empty;
    ZvmSmartSelectionTool bare(&empty.viewport, Models);
    EXPECT_FALSE(bare.GetVertexBuffer());
    bare.StartOperation();
    ASSERT_EQ(bare.Clusters().size(), 1u);
    EXPECT_EQ(bare.GetClusterId(0), -1);
    for (double v : bare.Clusters()[0].meanNormal)
        EXPECT_FALSE(std::isnan(v));
}

TEST(SmartSelectionTool, ClusterOfAPositionDescendsByTheRightChildsStart)
{
    rt::RegionScene s;
    Probe tool(&s.viewport, Models);
    EXPECT_EQ(tool.GetClusterId(5), 0); // no clusters at all
    // 0 = [0, 9] -> 1 = [0, 3], 2 = [4, 9]; 2 -> 3 = [4, 6], 4 = [7, 9].
    tool.mClusters.assign(5, Cluster());
    const int ranges[5][2] = {{0, 9}, {0, 3}, {4, 9}, {4, 6}, {7, 9}};
    for (int i = 0; i < 5; ++i) {
        tool.mClusters[std::size_t(i)].id = i;
        tool.mClusters[std::size_t(i)].start = ranges[i][0];
        tool.mClusters[std::size_t(i)].end = ranges[i][1];
    }
    tool.mClusters[0].left = 1, tool.mClusters[0].right = 2;
    tool.mClusters[2].left = 3, tool.mClusters[2].right = 4;
    const std::pair<int, int> cases[] = {{0, 1}, {3, 1}, {4, 3}, {6, 3}, {7, 4}, {9, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(tool.GetClusterId(c.first), c.second) << "position " << c.first;
    // The cluster position of a global face: first position holding it, else the face itself.
    tool.mClusterOrder = {5, 3, 3, 0};
    EXPECT_EQ(tool.ClusterPosition(3), 1);
    EXPECT_EQ(tool.ClusterPosition(0), 3);
    EXPECT_EQ(tool.ClusterPosition(42), 42);
}

TEST(SmartSelectionInclusion, ShapeTestTable)
{
    rt::RegionScene s;
    Probe tool(&s.viewport, Models);
    tool.DetectPlane(false);
    tool.graph(2, {});
    struct Case {
        const char* name;
        double tiltDegrees;
        double offset; // candidate mean along +z
        double tolerance;
        bool pass;
    };
    const double fourDegrees = 4 * 3.14159265358979323846 / 180;
    const Case cases[] = {
        {"same plane", 0, 0, fourDegrees, true},
        {"3 degrees off", 3, 0, fourDegrees, true},
        {"5 degrees off", 5, 0, fourDegrees, false},
        {"5 degrees off, 1.5 times the tolerance", 5, 0, 1.5 * fourDegrees, true},
        {"0.29 above the plane", 0, 0.29, fourDegrees, true},
        {"0.3 above the plane (below 0.3 in single precision)", 0, 0.3, fourDegrees, true},
        {"0.31 above the plane", 0, 0.31, fourDegrees, false},
        {"facing away", 180, 0, fourDegrees, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        tool.tilt(2, k.tiltDegrees);
        tool.mClusters[2].mean[2] = k.offset;
        EXPECT_EQ(tool.includeInSelection(1, 2, true, k.tolerance, 10), k.pass);
    }
    // Shape test off: anything passes.
    tool.useGeom(false);
    EXPECT_TRUE(tool.includeInSelection(1, 2, true, fourDegrees, 10));
}

TEST(SmartSelectionInclusion, PlanarModeComparesWithTheRunningReference)
{
    rt::RegionScene s;
    Probe tool(&s.viewport, Models);
    tool.graph(3, {});
    tool.tilt(2, 3);
    tool.tilt(3, 6);
    // The reference starts at cluster 1's normal (count 1); 3 degrees passes and moves it.
    tool.SetReference({{0, 0, 1}}, 1);
    EXPECT_FALSE(tool.includeInSelection(1, 3, true));
    EXPECT_TRUE(tool.includeInSelection(1, 2, true));
    EXPECT_EQ(tool.ReferenceCount(), 2);
    const double a = 3 * 3.14159265358979323846 / 180;
    EXPECT_NEAR(tool.ReferenceNormal()[0], std::sin(a) / 2, 1e-12);
    EXPECT_NEAR(tool.ReferenceNormal()[2], (1 + std::cos(a)) / 2, 1e-12);
    // Now 6 degrees is about 4.5 from the reference.
    EXPECT_FALSE(tool.includeInSelection(1, 3, true));
    EXPECT_TRUE(tool.includeInSelection(1, 3, true, 1.5 * tool.GeomAngle(), 10));
    // A zero mean normal (degenerate faces, cancelling normals) never passes.
    tool.DetectPlane(false);
    tool.mClusters[1].meanNormal[2] = 0;
    EXPECT_FALSE(tool.includeInSelection(1, 2, true, 10.0, 10));
}

TEST(SmartSelectionInclusion, HueTestTable)
{
    rt::RegionScene s;
    Probe tool(&s.viewport, Models);
    tool.graph(2, {});
    tool.mTextured = true;
    tool.useColor(true);
    tool.useGeom(false);
    struct Case {
        const char* name;
        int hue;
        std::set<int> positive, negative;
        bool pass;
    };
    const Case cases[] = {
        {"within the tolerance", 100, {95}, {}, true},
        {"at the tolerance", 100, {90}, {}, false},
        {"no wrap-around at 0", 359, {2}, {}, false},
        {"no positive hues", 100, {}, {}, false},
        {"no hue", -1, {100}, {}, false},
        {"4 from a negative hue", 100, {100}, {104}, false},
        {"5 from a negative hue", 100, {100}, {105}, true},
        {"second positive hue", 200, {10, 205}, {}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        tool.mClusters[2].hue = std::int16_t(k.hue);
        tool.PositiveHues() = k.positive;
        tool.NegativeHues() = k.negative;
        EXPECT_EQ(tool.includeInSelection(1, 2, true, 1.0, 10.0), k.pass);
    }
    // Not textured: the hue test is off.
    tool.mTextured = false;
    tool.PositiveHues().clear();
    EXPECT_TRUE(tool.includeInSelection(1, 2, true, 1.0, 10.0));
}

TEST(SmartSelectionGrowth, AcceptedRetriedAndClosedNeighbours)
{
    rt::RegionScene s;
    Probe tool(&s.viewport, Models);
    tool.DetectPlane(false);
    struct Case {
        const char* name;
        std::map<int, std::set<int>> neighbours;
        std::map<int, double> tilts;
        std::set<int> expected;
    };
    const Case cases[] = {
        // Patch 1; 2 accepted, 3 fails and passes at 1.5 times, 4 fails both times.
        {"retry", {{1, {2, 3, 4}}}, {{3, 5}, {4, 7}}, {1, 2, 3}},
        // All neighbours rejected: no retry, the patch alone.
        {"all rejected", {{1, {2, 3}}}, {{2, 7}, {3, 9}}, {1}},
        // 4 fails twice and becomes boundary; 4 of its 5 neighbours (exactly 80 %) are in: stays out.
        {"closing at 80 %", {{1, {2, 4}}, {2, {1, 5, 6}}, {4, {1, 2, 5, 6, 7}}, {5, {2}}, {6, {2}}}, {{4, 9}, {7, 9}},
         {1, 2, 5, 6}},
        // Above 80 %: 4 of 4 neighbours in, so it joins.
        {"closing above 80 %", {{1, {2, 4}}, {2, {1, 5, 6}}, {4, {1, 2, 5, 6}}, {5, {2}}, {6, {2}}}, {{4, 9}},
         {1, 2, 4, 5, 6}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        tool.graph(7, k.neighbours);
        for (const auto& t : k.tilts)
            tool.tilt(t.first, t.second);
        EXPECT_EQ(tool.grow({1}), k.expected);
        tool.mNeighbours.clear();
    }
}

TEST(SmartSelectionGrowth, GrowAndShrinkByOneRingOfClusters)
{
    rt::RegionScene s;
    Probe tool(&s.viewport, Models);
    // A chain 1 - 2 - 3 - 4 - 5.
    tool.graph(5, {{1, {2}}, {2, {1, 3}}, {3, {2, 4}}, {4, {3, 5}}, {5, {4}}});
    tool.GrowSelection(true); // nothing selected: nothing happens
    EXPECT_TRUE(tool.selected().empty());
    EXPECT_EQ(tool.GetSelectionSet(), nullptr);

    tool.mSelectedClusters.insert(3);
    tool.GrowSelection(true); // every neighbour of 3 unselected: adds nothing
    EXPECT_EQ(tool.selected(), (std::set<int>{3}));
    ASSERT_NE(tool.GetSelectionSet(), nullptr);

    tool.mSelectedClusters.insert(2);
    tool.GrowSelection(true); // 2 has a selected neighbour: its unselected neighbour 1 joins
    EXPECT_EQ(tool.selected(), (std::set<int>{1, 2, 3, 4}));
    tool.GrowSelection(false); // 4 has the unselected neighbour 5: it leaves
    EXPECT_EQ(tool.selected(), (std::set<int>{1, 2, 3}));
    tool.GrowSelection(false);
    EXPECT_EQ(tool.selected(), (std::set<int>{1, 2}));
    tool.mSelectedClusters.clear();
    tool.mSelectedClusters.insert(3);
    tool.GrowSelection(false); // everything on the boundary: empty
    EXPECT_TRUE(tool.selected().empty());
}

TEST(SmartSelectionRuns, ClickSelectsTheClickedSideOfACube)
{
    ensureScheduler();
    const fx::Surface cube = fx::rotatedCube(8);
    SurfaceScene scene(cube);
    ZvmSmartSelectionTool tool(scene.viewport(), Models);
    Reports reports(tool);
    tool.StartOperation();
    ASSERT_GT(tool.Clusters().size(), 6u);

    // Face 70 of side 0; patches need a cluster, so pick a face whose position has one.
    const int face = 70;
    ASSERT_EQ(cube.label[face], 0);
    tool.AddPositivePatch(float(face), 0);
    ASSERT_EQ(tool.PositiveClusters().size(), 1u);
    tool.Click();
    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_EQ(reports.states[0].state, 0);
    EXPECT_EQ(tool.OperationStatus(), StatusOk);
    EXPECT_FALSE(tool.SelectionInProgress());
    EXPECT_EQ(facesOf(tool.GetSelectionSet()), scene.labelled(cube, 0));
    {
        ZvmSelectionManager manager(scene.s.scene());
        ASSERT_TRUE(manager.ProcessResult(tool, false));
        EXPECT_EQ(facesOf(manager.GetSelectedResult()), scene.labelled(cube, 0));
    }
    // The patches are used up; the region holds the selected faces as seeds.
    EXPECT_TRUE(tool.PositiveClusters().empty());
    EXPECT_TRUE(tool.IsPatchSelectionPossible());
    EXPECT_FALSE(tool.PositiveFaces().empty());

    // The patch run refines the seeds over the region mesh: still that side.
    tool.DoOperation();
    ASSERT_TRUE(reports.waitFor(2));
    EXPECT_EQ(reports.states[1].state, 0);
    EXPECT_EQ(tool.OperationStatus(), StatusOk);
    EXPECT_EQ(facesOf(tool.GetSelectionSet()), scene.labelled(cube, 0));
    {
        ZvmSelectionManager manager(scene.s.scene());
        ASSERT_TRUE(manager.ProcessResult(tool, false));
        std::unique_ptr<ZvmSelectionSet> taken(manager.GetSelectedResult());
        EXPECT_EQ(facesOf(taken.get()), scene.labelled(cube, 0));
    }
    EXPECT_TRUE(tool.SeedFaces().empty());
    EXPECT_TRUE(tool.PositiveFaces().empty());
    EXPECT_FALSE(tool.IsPatchSelectionPossible());

    // Cluster preview: the clicked cluster and its neighbours, all of them in the set.
    EXPECT_TRUE(tool.HoverCluster(float(face), 0));
    EXPECT_GT(tool.HoverSelectionSet()->TriangleCount(), 0u);
    EXPECT_FALSE(tool.HoverCluster(-5, 0));

    tool.EndOperation();
    EXPECT_TRUE(tool.Clusters().empty());
    EXPECT_FALSE(tool.HoverCluster(float(face), 0));
    EXPECT_EQ(tool.GetSelectionSet()->TriangleCount(), 0u);
}

TEST(SmartSelectionRuns, RefusedRunLeavesStatusAndSelectionAlone)
{
    ensureScheduler();
    const fx::Surface cube = fx::rotatedCube(6);
    SurfaceScene scene(cube);
    Probe tool(scene.viewport(), Models);
    tool.StartOperation();
    tool.AddPositivePatch(10, 0);
    ASSERT_TRUE(tool.ClickAndCommit());
    const FaceSet before = facesOf(tool.GetSelectionSet());
    ASSERT_FALSE(before.empty());
    const std::size_t seeds = tool.SeedFaces().size();
    tool.OperationStatus(StatusCommitFailed);
    {
        std::lock_guard<std::mutex> busy(tool.mRunMutex);
        tool.AddPositivePatch(10, 0);
        EXPECT_FALSE(tool.ClickAndCommit());
        EXPECT_FALSE(tool.DoOperationAndCommit());
    }
    EXPECT_EQ(tool.OperationStatus(), StatusCommitFailed);
    EXPECT_EQ(facesOf(tool.GetSelectionSet()), before);
    EXPECT_EQ(tool.SeedFaces().size(), seeds);
    EXPECT_EQ(tool.PositiveClusters().size(), 1u);
}

TEST(SmartSelectionRuns, ClickWithoutPatchesOrOnAnUnsplitModelSelectsNothing)
{
    const fx::Surface grid = fx::tiltedGrid(1); // two faces: the root stays a leaf
    SurfaceScene scene(grid);
    Probe tool(scene.viewport(), Models);
    tool.StartOperation();
    tool.AddPositivePatch(0, 0);
    EXPECT_TRUE(tool.PositiveClusters().empty());
    ASSERT_TRUE(tool.ClickAndCommit());
    EXPECT_EQ(tool.OperationStatus(), StatusOk);
    EXPECT_EQ(tool.GetSelectionSet()->TriangleCount(), 0u);
    EXPECT_FALSE(tool.IsPatchSelectionPossible());
    // A patch run with no seeds: no selection change, status ok.
    ASSERT_TRUE(tool.DoOperationAndCommit());
    EXPECT_EQ(tool.OperationStatus(), StatusOk);
}

TEST(SmartSelectionRuns, HoverAnswersAndRepeats)
{
    const fx::Surface cube = fx::rotatedCube(4);
    SurfaceScene scene(cube);
    ZvmSmartSelectionTool tool(scene.viewport(), Models);
    tool.StartOperation();
    // Off the model: false, nothing previewed.
    EXPECT_FALSE(tool.Hover(-3, 0));
    EXPECT_TRUE(tool.HoverTriangles().empty());
    // The first start copied an empty region: the face has no region triangle yet.
    EXPECT_FALSE(tool.Hover(5, 0));
    EXPECT_TRUE(tool.Hover(5, 0)); // same point again
    EXPECT_EQ(tool.PreviewNode(), nullptr);
}

// A grid whose texture is red on its lower rows and blue on its upper rows.
TEST(SmartSelectionColour, HuesFromTheTextureSteerTheGrowth)
{
    ensureScheduler();
    const std::string path = std::string(MW_BINARY_DIR) + "/smart_hues_" + std::to_string(getpid()) + ".png";
    {
        QImage picture(16, 16, QImage::Format_RGBA8888);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                picture.setPixelColor(x, y, y < 8 ? QColor(255, 0, 0) : QColor(0, 0, 255));
        ASSERT_TRUE(picture.save(QString::fromStdString(path)));
    }
    const std::wstring tag(path.begin(), path.end());
    auto textured = [&tag] {
        static AutoPtr<KVX::Devices::ZvmBasicMaterialEffect> effect(new KVX::Devices::ZvmBasicMaterialEffect(nullptr, false));
        AutoPtr<KVX::Devices::ZvmBasicMaterialEffectInstance> instance(new KVX::Devices::ZvmBasicMaterialEffectInstance(effect.get()));
        const std::uint8_t pixel[4] = {0, 0, 0, 255};
        AutoPtr<KVX::Devices::TextureInstance> texture(new KVX::Devices::TextureInstance(1, 1, pixel));
        texture->SetTag(tag);
        instance->BaseTexture(texture.get());
        return AutoPtr<KVX::Devices::EffectInstance>(instance.get());
    };
    fx::Surface grid = fx::tiltedGrid(16);
    // Texture coordinates reach 1.0 at the far edge: clamped into the picture.
    SurfaceScene scene(grid, textured);
    Probe tool(scene.viewport(), Models);
    tool.StartOperation();
    ASSERT_TRUE(tool.Textured());
    const int redHue = tool.FaceHue(ZvmSmartSelectionTool::GlobalFace(
        static_cast<KVX::Graphics::ZvmSubRenderNode*>(scene.where[0].first), scene.where[0].second));
    const std::size_t last = grid.faces.size() - 1;
    const int blueHue = tool.FaceHue(ZvmSmartSelectionTool::GlobalFace(
        static_cast<KVX::Graphics::ZvmSubRenderNode*>(scene.where[last].first), scene.where[last].second));
    EXPECT_NE(redHue, blueHue);
    for (const Cluster& c : tool.Clusters())
        if (c.isLeaf()) {
            EXPECT_TRUE(c.hue == redHue || c.hue == blueHue) << "cluster " << c.id << " hue " << c.hue;
        }

    FaceSet red;
    for (int row = 0; row < 8; ++row)
        for (const auto& f : scene.labelled(grid, row))
            red.insert(f);
    tool.useColor(true);
    tool.AddPositivePatch(0, 0);
    ASSERT_EQ(tool.PositiveHues(), (std::set<int>{redHue}));
    ASSERT_TRUE(tool.ClickAndCommit());
    const FaceSet picked = facesOf(tool.GetSelectionSet());
    EXPECT_TRUE(picked.count(scene.where[0]));
    EXPECT_LT(picked.size(), grid.faces.size());
    // Every face taken belongs to a cluster of the patch's hue (the grid is flat, so clusters
    // are taken whole, never face by face).
    for (const auto& f : picked) {
        const int g = ZvmSmartSelectionTool::GlobalFace(static_cast<KVX::Graphics::ZvmSubRenderNode*>(f.first), f.second);
        const int c = tool.GetClusterId(tool.ClusterPosition(g));
        ASSERT_GE(c, 0);
        EXPECT_EQ(tool.Clusters()[std::size_t(c)].hue, redHue);
    }
    // Most red faces are in red clusters.
    std::size_t redPicked = 0;
    for (const auto& f : picked)
        redPicked += red.count(f);
    EXPECT_GT(redPicked, red.size() / 2);
    // Without the hue test the flat grid is taken whole.
    tool.useColor(false);
    tool.AddPositivePatch(0, 0);
    ASSERT_TRUE(tool.ClickAndCommit());
    EXPECT_EQ(facesOf(tool.GetSelectionSet()).size(), grid.faces.size());
    std::remove(path.c_str());
}

TEST(SmartSelectionColour, UnreadableTextureGivesHueZero)
{
    auto broken = [] {
        static AutoPtr<KVX::Devices::ZvmBasicMaterialEffect> effect(new KVX::Devices::ZvmBasicMaterialEffect(nullptr, false));
        AutoPtr<KVX::Devices::ZvmBasicMaterialEffectInstance> instance(new KVX::Devices::ZvmBasicMaterialEffectInstance(effect.get()));
        const std::uint8_t pixel[4] = {0, 0, 0, 255};
        AutoPtr<KVX::Devices::TextureInstance> texture(new KVX::Devices::TextureInstance(1, 1, pixel));
        texture->SetTag(L"/nonexistent/smart_selection_texture.png");
        instance->BaseTexture(texture.get());
        return AutoPtr<KVX::Devices::EffectInstance>(instance.get());
    };
    const fx::Surface grid = fx::tiltedGrid(4);
    SurfaceScene scene(grid, broken);
    Probe tool(scene.viewport(), Models);
    tool.StartOperation();
    ASSERT_TRUE(tool.Textured());
    EXPECT_TRUE(tool.mFaceHues.empty() || std::all_of(tool.mFaceHues.begin(), tool.mFaceHues.end(),
                                                      [](const auto& e) { return e.second == 0; }));
    for (const Cluster& c : tool.Clusters())
        if (c.isLeaf() && c.size() > 0) {
            EXPECT_EQ(c.hue, 0);
        }
}

TEST(SmartSelectionRuns, ControllerHandsOutBothToolsAndRelaysTheClickReport)
{
    ensureScheduler();
    const fx::Surface cube = fx::rotatedCube(6);
    SurfaceScene scene(cube);
    ToolsController controller(scene.s.scene());
    scene.s.scene()->Register(controller.sceneReactor());
    struct Heard : ToolsControllerReactor {
        std::vector<std::pair<ITool*, int>> reports;
        void OperationStateChanged(ITool* tool, const ZvmOperationState& state) override
        {
            reports.emplace_back(tool, state.state);
        }
    } reactor;
    controller.Register(&reactor);

    ICircleSelectionTool* brush = controller.GetWraparoundSelectionTool(scene.viewport());
    EXPECT_NE(dynamic_cast<ZvmBrushSelectionTool*>(brush), nullptr);
    ISmartSelectionTool* smart = controller.GetSmartSelectionTool(scene.viewport());
    auto* tool = dynamic_cast<ZvmSmartSelectionTool*>(smart);
    ASSERT_NE(tool, nullptr);
    tool->StartOperation();
    tool->AddPositivePatch(10, 0);
    Reports direct(*tool);
    tool->Click();
    ASSERT_TRUE(direct.waitFor(1));
    scene.s.scene()->syncChanges();
    ASSERT_EQ(reactor.reports.size(), 1u);
    EXPECT_EQ(reactor.reports[0].first, smart);
    EXPECT_EQ(reactor.reports[0].second, 0);
    controller.DeleteTool(smart);
    controller.DeleteTool(brush);
    controller.Unregister(&reactor);
    scene.s.scene()->Unregister(controller.sceneReactor());
}

namespace {

// A click run that waits inside until the test lets it go, or until its task is cancelled.
struct HeldClick : ZvmSmartSelectionTool {
    using ZvmSmartSelectionTool::ZvmSmartSelectionTool;
    std::promise<void> entered;
    std::shared_future<void> release;
    bool InternalClick() override
    {
        entered.set_value();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!ZvmTask::CancelRequestedHere() && std::chrono::steady_clock::now() < until &&
               release.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        }
        return ZvmSmartSelectionTool::InternalClick();
    }
};

} // namespace

TEST(SmartSelectionRuns, WhileAClickRunsNothingElseStartsOrChanges)
{
    ensureScheduler();
    const fx::Surface cube = fx::rotatedCube(6);
    SurfaceScene scene(cube);
    HeldClick tool(scene.viewport(), Models);
    std::promise<void> go;
    tool.release = go.get_future().share();
    Reports reports(tool);
    tool.StartOperation();
    tool.AddPositivePatch(10, 0);
    tool.Click();
    tool.entered.get_future().wait();
    EXPECT_TRUE(tool.SelectionInProgress());
    tool.AddPositivePatch(30, 0); // ignored while running
    tool.AddNegativePatch(30, 0);
    EXPECT_EQ(tool.PositiveClusters().size(), 1u);
    EXPECT_TRUE(tool.NegativeClusters().empty());
    tool.Click();       // refused
    tool.DoOperation(); // refused too: it would corrupt the running click's selection
    go.set_value();
    ASSERT_TRUE(reports.waitFor(1));
    tool.Cancel(); // joins the finished task
    EXPECT_EQ(reports.states.size(), 1u);
    EXPECT_EQ(reports.states[0].state, 0);
    EXPECT_FALSE(tool.SelectionInProgress());
    EXPECT_GT(tool.GetSelectionSet()->TriangleCount(), 0u);
}

TEST(SmartSelectionRuns, CancelEndsTheRunFailedAndLeavesTheStatus)
{
    ensureScheduler();
    const fx::Surface cube = fx::rotatedCube(6);
    SurfaceScene scene(cube);
    HeldClick tool(scene.viewport(), Models);
    std::promise<void> never;
    tool.release = never.get_future().share();
    Reports reports(tool);
    tool.StartOperation();
    tool.AddPositivePatch(10, 0);
    tool.OperationStatus(StatusDiscarded);
    tool.Click();
    tool.entered.get_future().wait();
    tool.Cancel();
    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_EQ(reports.states[0].state, 1);
    EXPECT_EQ(tool.OperationStatus(), StatusDiscarded);
    EXPECT_FALSE(tool.SelectionInProgress());
    // The patches of a cancelled click stay.
    EXPECT_EQ(tool.PositiveClusters().size(), 1u);

    // Ending the tool while a run is held cancels and waits for it first.
    auto* held = new HeldClick(scene.viewport(), Models);
    std::promise<void> never2;
    held->release = never2.get_future().share();
    held->StartOperation();
    held->AddPositivePatch(10, 0);
    held->Click();
    held->entered.get_future().wait();
    held->EndOperation();
    EXPECT_FALSE(held->SelectionInProgress());
    EXPECT_TRUE(held->Clusters().empty());
    delete held;
}

TEST(SmartSelectionRuns, HoverPreviewsFlaggedRegionTrianglesAndTakesThem)
{
    ensureScheduler();
    const fx::Surface cube = fx::rotatedCube(4);
    SurfaceScene scene(cube);
    Probe tool(scene.viewport(), Models);
    tool.StartOperation();
    tool.AddPositivePatch(3, 0);
    ASSERT_TRUE(tool.ClickAndCommit());
    // The run put the selected cells into the region; flag side 0's triangles with bit 18,
    // then start again so the tool copies the region mesh.
    qlx::VFTriangleMesh& live = *tool.TorvelROI()->GetMesh()->GetMesh();
    const FaceSet side = scene.labelled(cube, 0);
    std::set<unsigned> flagged;
    for (const auto& f : side) {
        const int t = tool.TorvelROI()->GetROIFaceIndex(IZvmROI::NodePtr(f.first), unsigned(f.second));
        ASSERT_GE(t, 0);
        live.SetFlagsT(unsigned(t), live.GetFlagsT(unsigned(t)) | (1u << 18));
        flagged.insert(unsigned(t));
    }
    tool.StartOperation();
    EXPECT_TRUE(tool.Hover(3, 0));
    EXPECT_EQ(std::set<unsigned>(tool.HoverTriangles().begin(), tool.HoverTriangles().end()), flagged);
    EXPECT_NE(tool.PreviewNode(), nullptr);
    tool.SelectHighlightedFaces(false);
    EXPECT_EQ(facesOf(tool.GetSelectionSet()), side);
    tool.SelectHighlightedFaces(true);
    EXPECT_EQ(facesOf(tool.HoverSelectionSet()), side);
    // Off the model: false, the preview node stays.
    EXPECT_FALSE(tool.Hover(-1, 0));
    EXPECT_NE(tool.PreviewNode(), nullptr);
    tool.SuspendOperation();
    EXPECT_EQ(tool.PreviewNode(), nullptr);
}

namespace {

struct ThrowingClick : ZvmSmartSelectionTool {
    using ZvmSmartSelectionTool::ZvmSmartSelectionTool;
    bool InternalClick() override { throw std::runtime_error("cluster %s %n broke"); }
    bool InternalDoOperation() override { throw std::runtime_error("patch %s %n broke"); }
};

// Triangles 0 to 5 of the region wherever the pointer is.
struct FixedBrush : IRegionBrush {
    std::shared_ptr<float> radius;
    explicit FixedBrush(std::shared_ptr<float> r) : radius(std::move(r)) {}
    std::vector<std::uint32_t> GetTrianglesInRegion(float, float, AutoPtr<ZvmTorvelROI>) override { return {0, 1, 2, 3, 4, 5}; }
    void SetSelectionRadius(float r) override { *radius = r; }
};

} // namespace

TEST(SmartSelectionRuns, ExceptionsInARunAreLoggedLiterallyAndFailIt)
{
    const std::string path = std::string(MW_BINARY_DIR) + "/smart_selection_log_" + std::to_string(getpid()) + ".txt";
    Zenthor::Core::Kernel* kernel = Zenthor::Core::Kernel::Instance();
    kernel->SetLogFilePath(std::wstring(path.begin(), path.end()).c_str());
    kernel->SetTruncateLogFile(true);
    ASSERT_EQ(kernel->Initialize(), 0);
    {
        rt::RegionScene s;
        ThrowingClick tool(&s.viewport, Models);
        EXPECT_TRUE(tool.ClickAndCommit());
        EXPECT_EQ(tool.OperationStatus(), StatusFailed);
        tool.OperationStatus(StatusOk);
        EXPECT_TRUE(tool.DoOperationAndCommit());
        EXPECT_EQ(tool.OperationStatus(), StatusFailed);
    }
    kernel->Terminate();
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("cluster %s %n broke"), std::string::npos) << text;
    EXPECT_NE(text.find("patch %s %n broke"), std::string::npos) << text;
    std::remove(path.c_str());
}

TEST(SmartSelectionRuns, ShapeAndColourModePreviewsTheBrushFromTheLiveRegion)
{
    auto radius = std::make_shared<float>(-1.0f);
    const FacePicker::BrushFactory installed = FacePicker::RegionBrushFactory();
    FacePicker::SetRegionBrushFactory(
        [radius](IViewport*, SceneItemType) { return std::unique_ptr<IRegionBrush>(new FixedBrush(radius)); });
    {
        const fx::Surface cube = fx::rotatedCube(4);
        SurfaceScene scene(cube);
        Probe tool(scene.viewport(), Models);
        tool.SetSelectionRadius(12);
        EXPECT_EQ(*radius, 12.0f);
        tool.StartOperation(); // the region is still empty: so is the copy
        tool.AddPositivePatch(3, 0);
        ASSERT_TRUE(tool.ClickAndCommit());
        tool.SetMode(SmartSelectShapeAndColour);
        // The face now has a region triangle the start-time copy lacks: the copy is not read,
        // and the preview comes from the live region.
        EXPECT_FALSE(tool.Hover(3, 0));
        EXPECT_EQ(tool.HoverTriangles().size(), 6u);
        ASSERT_NE(tool.PreviewNode(), nullptr);
        EXPECT_NE(tool.PreviewNode()->RenderGeometry(), nullptr);
        // Shape only: no brush preview, and the existing node is blanked.
        tool.SetMode(SmartSelectShape);
        EXPECT_FALSE(tool.Hover(3.5f, 0));
        EXPECT_TRUE(tool.HoverTriangles().empty());
        EXPECT_NE(tool.PreviewNode(), nullptr);
    }
    FacePicker::SetRegionBrushFactory(installed);
}

#endif // MW_TEST_AIDS
