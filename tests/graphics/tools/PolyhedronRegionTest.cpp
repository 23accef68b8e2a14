// The detection region (cells into one polyhedron, seam marks) and the defect refresh built
// on it, over a sphere with holes split into eight cells.
#include "SphereFixture.h"

#include "graphics/system/ZvmTask.h"
#include "graphics/tools/DefectManager.h"
#include "graphics/tools/ZvmOpenMeshROI.h"
#include "graphics/tools/ZvmPolyhedronROI.h"
#include "graphics/tools/ZvmROIBuilders.h"
#include "graphics/tools/ZvmSelectionSet.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <stdexcept>

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::RegionTest;
using KVX::Graphics::ZvmSubRenderNode;

namespace {

// Two unit squares side by side on x = 1 (cells 1 and 2), and a third cell that repeats the
// right square's far edge x = 2.
MeshSpec square(float x0)
{
    return MeshSpec{{x0, 0, 1, x0 + 1, 0, 1, x0 + 1, 1, 1, x0, 1, 1}, {0, 1, 2, 0, 2, 3}};
}

std::map<int, std::vector<unsigned>> holesByCell(DefectManager& manager, RegionScene& s)
{
    std::map<int, std::vector<unsigned>> out;
    for (const auto& d : manager.defects()) {
        if (unsigned(d.type) != 2)
            continue;
        std::set<int> codes;
        for (const auto& node : d.nodes)
            codes.insert(node.cell.size() ? int(node.cell.at(0)) : 0);
        EXPECT_EQ(codes.size(), 1u) << "a hole in one cell";
        out[codes.empty() ? -1 : *codes.begin()].push_back(d.id);
    }
    (void)s;
    return out;
}

} // namespace

TEST(PolyhedronRegion, WeldsCellsAndMarksHiddenAndSeamFaces)
{
    RegionScene s;
    auto left = s.addCell(square(0), 1);
    auto right = s.addCell(square(1), 2);
    auto beyond = s.addCell(square(2), 3);
    MeshSpec twice = square(5);
    twice.xyz.insert(twice.xyz.end(), {5, 0, 1}); // a second vertex at a position of the same cell
    twice.tris = {0, 1, 2, 4, 2, 3};
    auto same = s.addCell(twice, 4);
    auto hidden = s.addCell(square(0), 5);
    hidden->SetFlags(hidden->Flags() | KVX::Graphics::NF_Hidden);
    s.publish();

    AutoPtr<ZvmPolyhedronROI> roi(new ZvmPolyhedronROI(s.scene()));
    ASSERT_TRUE(roi->AddNode(left.get(), true, false));
    ASSERT_TRUE(roi->AddNode(right.get(), false, false));
    EXPECT_TRUE(roi->AddNode(right.get(), false, false));
    EXPECT_EQ(roi->VertexCount(), 6u);
    EXPECT_EQ(roi->MergedPointCount(), 2u);
    roi->DetectBorders({});
    roi->DetectBorders({left, right});
    EXPECT_TRUE(roi->FindFaces(1).empty()); // nothing outside the region shares a position
    roi->DetectBorders({beyond});
    // The two vertices on x = 2 are in the unloaded cell: faces around them are marked, each
    // listed once per half-edge.
    const auto marked = roi->FindFaces(1);
    EXPECT_EQ(marked.size(), 6u);
    for (const auto& f : marked) {
        EXPECT_EQ(f.address.id, right->Identifier());
    }
    EXPECT_FALSE(roi->Commit());
    EXPECT_EQ(roi->GetROIFaceIndex(left.get(), 0), -1);

    AutoPtr<ZvmPolyhedronROI> other(new ZvmPolyhedronROI(s.scene()));
    ASSERT_TRUE(other->AddNode(same.get(), false, false));
    EXPECT_EQ(other->VertexCount(), 4u);
    EXPECT_EQ(other->MergedPointCount(), 0u); // welded inside one cell
    ASSERT_TRUE(other->AddNode(hidden.get(), false, false));
    EXPECT_EQ(other->FindFaces(1).size(), 6u); // a hidden cell: all its faces marked
    // A cell whose address has no octree cell is referenced but adds nothing.
    Zenthor::Objects::OctreeCellAdress nowhere;
    for (int i = 0; i < 4; ++i)
        nowhere.push_back(3);
    AutoPtr<ZvmSubRenderNode> lost(new ZvmSubRenderNode(Quarvel::Dorimund::Common::ZVUUID(), nowhere));
    lost->AddLodMesh(makeMesh(square(7)).get(), 15);
    const auto faces = other->FaceCount();
    EXPECT_FALSE(other->AddNode(lost.get(), false, false));
    EXPECT_TRUE(other->Contains(lost.get()));
    EXPECT_EQ(other->FaceCount(), faces);

    QTemporaryDir dir;
    const std::string path = (dir.path() + "/region.ply").toStdString();
    ASSERT_TRUE(other->Save(path.c_str()));
    std::ifstream in(path);
    std::string magic;
    std::getline(in, magic);
    EXPECT_EQ(magic, "ply");
}

TEST(PolyhedronRegion, DroppedTrianglesLeaveVerticesThatAreRemovedAndCounted)
{
    RegionScene s;
    MeshSpec fan{{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1}, {0, 1, 2, 1, 0, 3, 0, 1, 4}};
    auto cell = s.addCell(fan, 1);
    s.publish();
    AutoPtr<ZvmPolyhedronROI> roi(new ZvmPolyhedronROI(s.scene()));
    ASSERT_TRUE(roi->AddNode(cell.get(), false, false));
    EXPECT_EQ(roi->FaceCount(), 2u);
    EXPECT_EQ(roi->RemoveUnconnectedVertices(), 1);
    EXPECT_EQ(roi->VertexCount(), 4u);
}

TEST(RegionBuilders, HooksRunAroundEveryFillAndForeignInputAddsNothing)
{
    RegionScene s;
    auto a = s.addCell(square(0), 1);
    auto b = s.addCell(square(3), 2);
    s.publish();
    ZvmPolyhedronROIBuilder builder(s.scene());
    AutoPtr<IZvmROI> hold(builder.mROI);
    std::vector<std::string> calls;
    builder.PreBuildROI([&](IZvmROI* r) { calls.push_back(r == builder.mROI ? "pre" : "pre?"); });
    builder.PostBuildROI([&](IZvmROI* r) { calls.push_back(r == builder.mROI ? "post" : "post?"); });
    builder.Build(static_cast<ISelectionSet*>(nullptr), false);
    builder.Build(static_cast<KVX::Graphics::ZVMRenderNode*>(nullptr), false);
    EXPECT_EQ(calls, (std::vector<std::string>{"pre", "post"})); // a null model runs no hook
    EXPECT_TRUE(builder.mROI->RefNodes().empty());

    ZvmSelectionSet selection(s.scene());
    selection.AppendNodeFace(a.get(), 1);
    selection.InsertNodeFaces(b.get(), nullptr, false);
    builder.Build(&selection, true);
    EXPECT_TRUE(builder.mROI->Contains(a.get()));
    EXPECT_TRUE(builder.mROI->Contains(b.get()));
    EXPECT_EQ(static_cast<ZvmPolyhedronROI*>(builder.mROI)->FaceCount(), 2u); // b reference only
    // A builder whose region is not its own kernel's fills nothing.
    ZvmTorvelROIBuilder foreign(s.scene(), false);
    AutoPtr<IZvmROI> keep(foreign.mROI);
    AutoPtr<IZvmROI> other(new ZvmPolyhedronROI(s.scene()));
    foreign.mROI = other.get();
    foreign.Build(&selection, false);
    EXPECT_TRUE(other->RefNodes().empty());
    foreign.mROI = keep.get();
}

TEST(DefectRefresh, FullThenPartialAfterAHoleIsClosed)
{
    MaterialFactoryScope materials;
    const Sphere sphere;
    const std::set<int> holes = Sphere::fiveHoles();
    RegionScene s;
    addSphere(s, sphere, holes);
    s.publish();
    auto* manager = dynamic_cast<DefectManager*>(s.scene()->defectManager());
    ASSERT_NE(manager, nullptr);
    DefectManager::DetectionSettings settings;
    settings.excludedTypes = 64 | 4 | 16 | 8 | 32; // holes only
    ASSERT_TRUE(manager->refreshDefects(true, settings));
    EXPECT_EQ(manager->state(), 1);
    auto before = holesByCell(*manager, s);
    std::map<int, std::size_t> want;
    for (int quad : holes)
        ++want[sphere.octantOfQuad(quad)];
    std::map<int, std::size_t> got;
    for (const auto& e : before)
        got[e.first] = e.second.size();
    EXPECT_EQ(got, want);

    // Close the first hole through a region commit in its cell.
    const int closed = *holes.begin();
    const int code = sphere.octantOfQuad(closed);
    ZvmSubRenderNode* cell = nullptr;
    for (const auto& c : s.cells)
        if (c->CellAddress().size() && c->CellAddress().at(0) == code)
            cell = c.get();
    ASSERT_NE(cell, nullptr);
    {
        AutoPtr<ZvmOpenMeshROI> roi(new ZvmOpenMeshROI(s.scene()));
        ASSERT_TRUE(roi->AddNode(cell, false, false));
        auto& mesh = *roi->mMesh;
        for (const auto& t : sphere.quadFaces(closed)) {
            OpenMesh::VertexHandle v[3];
            for (int j = 0; j < 3; ++j)
                for (auto h : mesh.vertices())
                    if (mesh.point(h) == ZvmOpenMeshROI::Mesh::Point(t[j][0], t[j][1], t[j][2]))
                        v[j] = h;
            ASSERT_TRUE(mesh.add_face(v[0], v[1], v[2]).is_valid());
        }
        ASSERT_TRUE(roi->Commit());
    }
    s.scene()->syncChanges();
    EXPECT_TRUE(cell->StateFlags() & KVX::Graphics::SRN_MeshModified);
    ASSERT_TRUE(manager->refreshDefects(false, settings));
    EXPECT_EQ(manager->state(), 1);
    auto after = holesByCell(*manager, s);
    std::size_t count = 0;
    for (const auto& e : after)
        count += e.second.size();
    EXPECT_EQ(count, holes.size() - 1);
    EXPECT_EQ(after.count(code), 0u);
    // Holes in cells that are not face neighbours of the edited cell were not rebuilt.
    auto neighbours = s.scene()->findNeighborCells(cell->CellAddress());
    for (const auto& e : before) {
        bool rebuilt = e.first == code;
        for (const auto& n : neighbours)
            rebuilt = rebuilt || (n.size() == 1 && n.at(0) == e.first);
        if (!rebuilt) {
            EXPECT_EQ(after[e.first], e.second) << "cell " << e.first;
        }
    }
    EXPECT_FALSE(cell->StateFlags() & KVX::Graphics::SRN_MeshModified); // cleared by the refresh
}

TEST(DefectRefresh, CancelledRunKeepsTheList)
{
    const Sphere sphere;
    RegionScene s;
    addSphere(s, sphere, Sphere::fiveHoles());
    s.publish();
    auto* manager = dynamic_cast<DefectManager*>(s.scene()->defectManager());
    ASSERT_NE(manager, nullptr);
    DefectManager::DetectionSettings settings;
    settings.excludedTypes = 64 | 4 | 16 | 8 | 32;
    ASSERT_TRUE(manager->refreshDefects(true, settings));
    const auto count = manager->defectCount(127, 15);
    AutoPtr<ZvmTask> task(new ZvmTask);
    task->cancelRequested = true;
    ZvmTask::s_task = task.get();
    try {
        manager->refreshDefects(true, settings);
        ADD_FAILURE() << "not cancelled";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Thread cancelled");
    }
    ZvmTask::s_task = nullptr;
    EXPECT_EQ(manager->defectCount(127, 15), count);
    EXPECT_EQ(manager->tryGetDefectCount(127, 15), count); // the lock was released
}
