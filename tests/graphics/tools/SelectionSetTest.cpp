#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/ZvmSelectionBasedTool.h"
#include "SceneViewport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Zenthor::Graphics;
using KVX::Graphics::ARenderNode;
using KVX::Graphics::ZvmSubRenderNode;
using KVX::Objects::AutoPtr;

namespace {

// A cell whose level-15 mesh is a strip of quads along x, two triangles each; the two
// vertices at x = 0 have normal +z, all others +x.
AutoPtr<ZvmSubRenderNode> makeCell(int quads, float z = 0.0f)
{
    std::vector<float> positions, normals;
    for (int i = 0; i <= quads; ++i) {
        for (int j = 0; j < 2; ++j) {
            positions.insert(positions.end(), {float(i), float(j), z});
            if (i == 0)
                normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
            else
                normals.insert(normals.end(), {1.0f, 0.0f, 0.0f});
        }
    }
    std::vector<unsigned> indices;
    for (unsigned i = 0; i < unsigned(quads); ++i) {
        const unsigned a = 2 * i, b = 2 * i + 1, c = 2 * i + 2, d = 2 * i + 3;
        indices.insert(indices.end(), {a, c, b, b, c, d});
    }
    AutoPtr<ZvmSubRenderNode> cell(new ZvmSubRenderNode);
    auto mesh = ZvmSimpleMesh::fromBuffers<unsigned>(int(positions.size() / 3), positions.data(), normals.data(),
                                                     nullptr, nullptr, int(indices.size()), indices.data());
    EXPECT_TRUE(mesh);
    cell->AddLodMesh(mesh.get(), 15);
    return cell;
}

std::vector<int> facesOf(const ZvmSelectionSet& set, ARenderNode* cell)
{
    for (const auto& entry : set.Result())
        if (entry.first.get() == cell)
            return std::vector<int>(entry.second.begin(), entry.second.end());
    return {-99};
}

ZvmFaceIndexList* list(std::initializer_list<int> faces)
{
    auto* l = new ZvmFaceIndexList;
    for (int f : faces)
        l->push_back(f);
    return l;
}

class CountedSet : public ZvmSelectionSet {
public:
    CountedSet(IScene* scene, int* deaths) : ZvmSelectionSet(scene), mDeaths(deaths) {}
    ~CountedSet() override { ++*mDeaths; }

private:
    int* mDeaths;
};

class RecordingROI : public AZvmROI {
public:
    RecordingROI() : AZvmROI(nullptr) {}
    bool AddNode(NodePtr node, bool selectAll, bool) override
    {
        calls.push_back("add " + std::to_string(selectAll));
        nodes.push_back(node.get());
        return true;
    }
    void SelectFace(NodePtr, int face) override { calls.push_back("face " + std::to_string(face)); }
    std::shared_ptr<MeshMap> GetRenderableMesh() override { return nullptr; }
    void GenerateFaceList() override {}
    std::vector<std::string> calls;
    std::vector<ARenderNode*> nodes;
};

class RecordingBuilder : public ZvmROIBuilder {
public:
    explicit RecordingBuilder(IScene* s) : ZvmROIBuilder(s) { mROI = new RecordingROI; }
    void BuildROI(ISelectionSet* set, bool) override { given = set; }
    ISelectionSet* given = nullptr;
};

class SelTool : public ZvmSelectionBasedTool<IMeshTool> {
public:
    explicit SelTool(IViewport* v) : ZvmSelectionBasedTool<IMeshTool>(v, Models, true, true)
    {
        builder = new RecordingBuilder(v->getScene());
        mROIBuilder.reset(builder);
    }
    bool InternalDoOperation() override { return true; }
    RecordingBuilder* builder;
};


} // namespace

TEST(SelectionSet, FaceListsAndWholeCells)
{
    auto a = makeCell(2), b = makeCell(3);
    ZvmSelectionSet set(nullptr);
    EXPECT_TRUE(set.InsertNodeFaces(a.get(), new ZvmFaceIndexList, false)); // whole cell
    EXPECT_EQ(facesOf(set, a.get()), std::vector<int>{});
    EXPECT_TRUE(set.AppendNodeFace(a.get(), 3)); // a whole cell then lists just that face
    EXPECT_EQ(facesOf(set, a.get()), std::vector<int>{3});
    set.InsertNodeFaces(a.get(), list({1, 3}), false); // appended, duplicates stay
    EXPECT_EQ(facesOf(set, a.get()), (std::vector<int>{3, 1, 3}));
    set.InsertNodeFaces(a.get(), list({0}), true); // adopted: replaces
    EXPECT_EQ(facesOf(set, a.get()), std::vector<int>{0});
    set.InsertNodeFaces(a.get(), nullptr, false); // null: whole cell again
    EXPECT_EQ(facesOf(set, a.get()), std::vector<int>{});
    set.AppendNodeFace(b.get(), 5);
    set.AppendNodeFace(b.get(), 99); // kept unchecked; skipped where faces are read
    EXPECT_TRUE(set.Contains(b.get()));
    EXPECT_EQ(set.Result().size(), 2u);
    // The whole cell counts its mesh's faces, a list its length.
    EXPECT_EQ(set.TriangleCount(), 4u + 2u);
    EXPECT_TRUE(set.RemoveNode(b.get()));
    EXPECT_FALSE(set.RemoveNode(b.get()));
    EXPECT_FALSE(set.Contains(b.get()));
    AutoPtr<ZvmSubRenderNode> bare(new ZvmSubRenderNode);
    set.InsertNodeFaces(bare.get(), nullptr, false);
    EXPECT_EQ(set.TriangleCount(), 4u); // a cell without display mesh counts nothing
    set.Clear();
    EXPECT_TRUE(set.Result().empty());
    EXPECT_EQ(set.TriangleCount(), 0u);
}

TEST(SelectionSet, CopiesAreDeep)
{
    auto a = makeCell(1);
    ZvmSelectionSet set(nullptr);
    set.AppendNodeFace(a.get(), 1);
    ZvmSelectionSet copy(set);
    copy.AppendNodeFace(a.get(), 0);
    EXPECT_EQ(facesOf(set, a.get()), std::vector<int>{1});
    EXPECT_EQ(facesOf(copy, a.get()), (std::vector<int>{1, 0}));
    ZvmSelectionSet assigned(nullptr);
    assigned.AppendNodeFace(makeCell(1).get(), 0);
    assigned = copy;
    EXPECT_EQ(assigned.Result().size(), 1u);
    EXPECT_EQ(facesOf(assigned, a.get()), (std::vector<int>{1, 0}));
    assigned = assigned;
    EXPECT_EQ(facesOf(assigned, a.get()), (std::vector<int>{1, 0}));
}

TEST(SelectionSet, BoundsAndAverageNormal)
{
    auto a = makeCell(3), b = makeCell(1, 5.0f);
    const struct {
        const char* name;
        std::vector<int> aFaces; // {-1}: a not in the set
        bool wholeB;
        double minX, maxX, maxZ;
        float nx, nz;
    } table[] = {
        {"first quad", {0, 1}, false, 0, 1, 0, 0.70710677f, 0.70710677f}, // (1,0,2) + (2,0,1)
        {"second quad", {2}, false, 1, 2, 0, 1, 0},
        {"out-of-range face skipped", {2, 7, -3}, false, 1, 2, 0, 1, 0},
        {"mixed normals", {1, 2}, false, 0, 2, 0, 0.98058068f, 0.19611613f}, // (2,0,1) + (3,0,0)
        {"whole cell gives its box, no normal", {-1}, true, 0, 1, 5, 0, 1},
        {"list and whole cell", {5}, true, 0, 3, 5, 1, 0},
    };
    for (const auto& row : table) {
        ZvmSelectionSet set(nullptr);
        if (row.aFaces != std::vector<int>{-1})
            for (int f : row.aFaces)
                set.AppendNodeFace(a.get(), f);
        if (row.wholeB)
            set.InsertNodeFaces(b.get(), nullptr, false);
        const auto& box = set.GetBoundingBox();
        EXPECT_DOUBLE_EQ(box.minX, row.minX) << row.name;
        EXPECT_DOUBLE_EQ(box.maxX, row.maxX) << row.name;
        EXPECT_DOUBLE_EQ(box.maxZ, row.maxZ) << row.name;
        const auto& n = set.GetAverageNormal();
        EXPECT_NEAR(n.x, row.nx, 1e-6) << row.name;
        EXPECT_NEAR(n.z, row.nz, 1e-6) << row.name;
        EXPECT_DOUBLE_EQ(set.GetBoundingBoxd().maximum().x, row.maxX) << row.name;
    }
    // A change resets the cached bounds.
    ZvmSelectionSet set(nullptr);
    set.AppendNodeFace(a.get(), 0);
    EXPECT_DOUBLE_EQ(set.GetBoundingBox().maxX, 1.0);
    set.AppendNodeFace(a.get(), 5);
    EXPECT_DOUBLE_EQ(set.GetBoundingBox().maxX, 3.0);
}

TEST(SelectionSet, ReplacedMeshLeavesTheSetHiddenCellStays)
{
    ToolsTest::SceneViewport v;
    auto a = makeCell(1), b = makeCell(1);
    ZvmSelectionSet set(v.scene.get());
    set.AppendNodeFace(a.get(), 0);
    set.AppendNodeFace(b.get(), 0);
    AutoPtr<IChangePacket> hide(b->NewChangePacket());
    hide->SetFlags(KVX::Graphics::CF_Hide);
    set.NodeStateTobeChanged(hide.get(), Models);
    EXPECT_TRUE(set.Contains(b.get()));
    AutoPtr<IChangePacket> matrix(a->NewChangePacket());
    matrix->SetFlags(KVX::Graphics::CF_NewMatrix);
    set.NodeStateTobeChanged(matrix.get(), Models);
    EXPECT_TRUE(set.Contains(a.get()));
    AutoPtr<IChangePacket> mesh(a->NewChangePacket());
    mesh->SetFlags(KVX::Graphics::CF_NewGeometry);
    set.NodeStateTobeChanged(mesh.get(), Models);
    EXPECT_FALSE(set.Contains(a.get()));
    EXPECT_TRUE(set.Contains(b.get()));
}

TEST(SelectionBasedTool, KeepsOrTakesTheSelection)
{
    ToolsTest::SceneViewport v;
    int deaths = 0;
    {
        SelTool tool(&v);
        auto* first = new CountedSet(nullptr, &deaths);
        first->AppendNodeFace(makeCell(1).get(), 0);
        tool.SetSelectionResult(first, false); // taken over
        EXPECT_EQ(tool.GetSelectionSet(), first);
        tool.SetSelectionResult(first, false); // the same set again: still held, not freed
        EXPECT_EQ(deaths, 0);
        CountedSet mine(nullptr, &deaths);
        mine.AppendNodeFace(makeCell(1).get(), 1);
        tool.SetSelectionResult(&mine, true); // a copy; the first set is deleted once
        EXPECT_EQ(deaths, 1);
        ASSERT_NE(tool.GetSelectionSet(), nullptr);
        EXPECT_NE(tool.GetSelectionSet(), &mine);
        EXPECT_EQ(tool.GetSelectionSet()->TriangleCount(), 1u);
        tool.SetSelectionResult(nullptr, false); // nothing
        EXPECT_NE(tool.GetSelectionSet(), nullptr);
        tool.StartOperation();
        tool.BuildROI();
        EXPECT_EQ(tool.builder->given, tool.GetSelectionSet());
    }
    EXPECT_EQ(deaths, 2); // the caller's set, kept by the caller, died with its scope
}

TEST(SelectionBasedTool, RegionWithCellsFollowsTheSelection)
{
    ToolsTest::SceneViewport v;
    SelTool tool(&v);
    auto a = makeCell(2), b = makeCell(1);
    auto* set = new ZvmSelectionSet(nullptr);
    set->AppendNodeFace(a.get(), 1);
    set->AppendNodeFace(a.get(), 2);
    set->InsertNodeFaces(b.get(), nullptr, false);
    tool.SetSelectionResult(set, false);
    tool.StartOperation();
    tool.BuildROIWithCells();
    auto* roi = static_cast<RecordingROI*>(tool.GetROI());
    std::vector<std::string> forA = {"add 0", "face 1", "face 2"}, forB = {"add 1"};
    std::vector<std::string> expected;
    const bool aFirst = set->Result().front().first.get() == a.get();
    for (const auto& part : aFirst ? std::vector<std::vector<std::string>>{forA, forB}
                                   : std::vector<std::vector<std::string>>{forB, forA})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(roi->calls, expected);

    SelTool empty(&v);
    empty.StartOperation();
    empty.BuildROIWithCells(); // no selection: nothing
    EXPECT_TRUE(static_cast<RecordingROI*>(empty.GetROI())->calls.empty());
}

TEST(SelectionBasedTool, ModelCacheRegionOfTheMainModel)
{
    Zenthor::Objects::ZvmModelCache::SetRegionFactory([](ZvmScene*) -> KVX::Objects::ARefCounted* {
        return new RecordingROI;
    });
    ToolsTest::SceneViewport v;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model(new KVX::Graphics::ZVMRenderNode(1));
    model->World(new KVX::Graphics::OctreeWorld(KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), model.get()));
    auto cell = makeCell(1);
    model->AddChild(cell.get());
    ASSERT_TRUE(v.scene->addSceneItem(model.get(), Models));
    v.scene->syncChanges();

    SelTool tool(&v);
    tool.GetZvmModelCache(); // no selection: nothing
    EXPECT_EQ(tool.GetROI(), nullptr);
    auto* set = new ZvmSelectionSet(nullptr);
    set->AppendNodeFace(cell.get(), 0);
    tool.SetSelectionResult(set, false);
    tool.GetZvmModelCache();
    IROI* cached = tool.GetROI();
    ASSERT_NE(cached, nullptr);
    SelTool again(&v);
    again.SetSelectionResult(set, true);
    again.GetZvmModelCache();
    EXPECT_EQ(again.GetROI(), cached); // one region per model cache
    again.UpdateROI(); // the cache forgets it
    SelTool third(&v);
    third.SetSelectionResult(set, true);
    third.GetZvmModelCache();
    EXPECT_NE(third.GetROI(), cached);
    Zenthor::Objects::ZvmModelCache::SetRegionFactory(nullptr);
}
