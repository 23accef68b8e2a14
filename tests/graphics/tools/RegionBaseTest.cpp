#include "graphics/system/ZvmScene.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/ZvmROI.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Zenthor::Graphics;
using KVX::Graphics::ARenderNode;
using KVX::Graphics::ZvmSubRenderNode;
using KVX::Objects::AutoPtr;

namespace {

// A kernel stand-in that numbers faces as the kernels do: each added cell brings its
// faces after those already in the region, minus the ones it drops.
class CountingROI : public AZvmROI {
public:
    explicit CountingROI(IScene* scene) : AZvmROI(scene) {}
    // Cell faces 0..faces-1; the listed ones are dropped.
    void AddCell(const NodePtr& node, int faces, std::set<int> dropped, bool referenceOnly = false)
    {
        mRefNodes.insert(node);
        mDirty = true;
        if (referenceOnly)
            return;
        mNodeOffsets.push_back({std::uint32_t(mFaceList.size()), node.get()});
        auto& map = mNodeFaceMap[node.get()];
        for (int f = 0; f < faces; ++f) {
            if (dropped.count(f))
                continue;
            map[f] = std::int32_t(mFaceList.size());
            mFaceList.push_back({{0, 1, 2}});
            GetNodeVertexIndices(int(mFaceList.size())).insert({Zenthor::Objects::ZvmNodeVertex()});
        }
    }
    bool AddNode(NodePtr, bool, bool) override { return true; }
    std::shared_ptr<MeshMap> GetRenderableMesh() override { return nullptr; }
    void SelectFace(NodePtr, int) override {}
    void GenerateFaceList() override {}
};

} // namespace

TEST(RegionBase, FaceIndexTranslationBothWays)
{
    AutoPtr<ZvmSubRenderNode> a(new ZvmSubRenderNode), b(new ZvmSubRenderNode), ref(new ZvmSubRenderNode);
    AutoPtr<CountingROI> roi(new CountingROI(nullptr));
    roi->AddCell(a.get(), 3, {});
    roi->AddCell(ref.get(), 4, {}, true);
    roi->AddCell(b.get(), 4, {1}); // region faces 3, 4, 5 for cell faces 0, 2, 3

    const struct { ARenderNode* node; unsigned cellFace; int regionFace; } forward[] = {
        {a.get(), 0, 0}, {a.get(), 2, 2}, {a.get(), 3, -1}, {b.get(), 0, 3}, {b.get(), 1, -1},
        {b.get(), 3, 5}, {ref.get(), 0, -1}, {nullptr, 0, -1},
    };
    for (const auto& row : forward)
        EXPECT_EQ(roi->GetROIFaceIndex(row.node, row.cellFace), row.regionFace) << row.cellFace;

    const struct { unsigned regionFace; ARenderNode* node; int cellFace; } backward[] = {
        {0, a.get(), 0}, {2, a.get(), 2}, {3, b.get(), 0}, {4, b.get(), 2}, {5, b.get(), 3}, {6, b.get(), -1},
    };
    for (const auto& row : backward) {
        ARenderNode* node = reinterpret_cast<ARenderNode*>(1);
        EXPECT_EQ(roi->GetNodeFaceIndex(row.regionFace, node), row.cellFace) << row.regionFace;
        EXPECT_EQ(node, row.node) << row.regionFace;
    }
    AutoPtr<CountingROI> empty(new CountingROI(nullptr));
    ARenderNode* node = a.get();
    EXPECT_EQ(empty->GetNodeFaceIndex(0, node), -1);
    EXPECT_EQ(node, nullptr);
}

TEST(RegionBase, ClearForgetsCellsAndVertices)
{
    AutoPtr<ZvmSubRenderNode> a(new ZvmSubRenderNode);
    AutoPtr<CountingROI> roi(new CountingROI(nullptr));
    roi->AddCell(a.get(), 2, {});
    EXPECT_TRUE(roi->Contains(a.get()));
    EXPECT_EQ(roi->GetNodeVertexIndices(1).size(), 1u);
    const int refs = a->RefCount();
    roi->SetDirty(false);
    roi->Clear(true);
    EXPECT_TRUE(roi->Dirty());
    EXPECT_TRUE(roi->RefNodes().empty());
    EXPECT_FALSE(roi->Contains(a.get()));
    EXPECT_EQ(a->RefCount(), refs - 1);
    EXPECT_EQ(roi->GetROIFaceIndex(a.get(), 0), -1);
    EXPECT_TRUE(roi->GetNodeVertexIndices(1).empty()); // no stale cell vertices after a refill
}

TEST(RegionBase, CommitMarksCellsModifiedAndCountsRegions)
{
    const int before = IZvmROI::NetObjectCount();
    AutoPtr<ZvmScene> scene(new ZvmScene);
    const int sceneRefs = scene->RefCount();
    AutoPtr<ZvmSubRenderNode> a(new ZvmSubRenderNode), b(new ZvmSubRenderNode);
    {
        AutoPtr<CountingROI> roi(new CountingROI(scene.get()));
        EXPECT_EQ(roi->CurObjectCount(), before + 1);
        EXPECT_EQ(scene->RefCount(), sceneRefs + 1);
        roi->AddCell(a.get(), 1, {});
        EXPECT_TRUE(roi->Commit());
        EXPECT_TRUE(a->StateFlags() & KVX::Graphics::SRN_MeshModified);
        EXPECT_FALSE(b->StateFlags() & KVX::Graphics::SRN_MeshModified);
        EXPECT_TRUE(roi->Save("/nonexistent/x.ply")); // the base writes nothing
    }
    EXPECT_EQ(IZvmROI::NetObjectCount(), before);
    EXPECT_EQ(scene->RefCount(), sceneRefs);
}

// A cell's face map answers as an ordered map does, whatever order its faces come in.
TEST(RegionBase, CellFaceMapFindsFacesAddedInAnyOrder)
{
    CellFaceMap map;
    const std::pair<std::int32_t, std::int32_t> added[] = {{0, 10}, {2, 12}, {3, 13}, {1, 11}, {7, 17}, {5, 15}, {2, 99}};
    for (const auto& entry : added)
        map.emplace_hint(map.end(), entry.first, entry.second);
    map[9] = 19;
    EXPECT_EQ(map[4], 0); // a new entry
    std::vector<std::pair<std::int32_t, std::int32_t>> inOrder(map.begin(), map.end());
    EXPECT_EQ(inOrder, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                           {0, 10}, {1, 11}, {2, 12}, {3, 13}, {4, 0}, {5, 15}, {7, 17}, {9, 19}}));
    const struct { std::int32_t cellFace, regionFace; } rows[] = {{0, 10}, {2, 12}, {4, 0}, {5, 15}, {7, 17}, {9, 19},
                                                                 {6, -1}, {8, -1}, {10, -1}, {-1, -1}};
    for (const auto& row : rows) {
        const auto found = map.find(row.cellFace);
        EXPECT_EQ(found == map.end() ? -1 : found->second, row.regionFace) << row.cellFace;
    }
}
