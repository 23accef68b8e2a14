// The half-edge region: selection and locks, texture indices, raw meshes, and the commit that
// assigns faces to cells by their boxes.
#include "RegionFixtures.h"

#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmMaterial.h"
#include "graphics/tools/ZvmOpenMeshROI.h"
#include "graphics/tools/ZvmROIBuilders.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "objects/Model.h"
#include "objects/RawMesh.h"

#include <gtest/gtest.h>

#include <set>

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::RegionTest;
using KVX::Graphics::ZvmSubRenderNode;
typedef ZvmOpenMeshROI::Mesh Mesh;

namespace {

// A triangle around the centre of a cell's box, small enough to stay inside it.
MeshSpec centreTriangle(const Zenthor::Objects::Box<double>& box)
{
    const float x = float(box.center().x), y = float(box.center().y), z = float(box.center().z);
    return MeshSpec{{x, y, z, x + 0.1f, y, z, x, y + 0.1f, z}, {0, 1, 2}};
}

OpenMesh::FaceHandle addFace(Mesh& mesh, const std::array<std::array<float, 3>, 3>& corners)
{
    OpenMesh::VertexHandle v[3];
    for (int j = 0; j < 3; ++j)
        v[j] = mesh.add_vertex(Mesh::Point(corners[j][0], corners[j][1], corners[j][2]));
    return mesh.add_face(v[0], v[1], v[2]);
}

// Box of a child cell of the [0, 8] root (upper halves per child code, as the octree lays them).
Zenthor::Objects::Box<double> cellBox(RegionScene&, int code)
{
    static const int upper[8][3] = {{0, 1, 0}, {0, 1, 1}, {1, 1, 0}, {1, 1, 1}, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}};
    Zenthor::Objects::Vector3<double> lo, hi;
    double* l[3] = {&lo.x, &lo.y, &lo.z};
    double* h[3] = {&hi.x, &hi.y, &hi.z};
    for (int k = 0; k < 3; ++k) {
        *l[k] = upper[code - 1][k] ? 4.0 : 0.0;
        *h[k] = *l[k] + 4.0;
    }
    return Zenthor::Objects::Box<double>(lo, hi);
}

std::size_t faceCount(ZvmSubRenderNode* cell)
{
    ZvmSimpleMesh* mesh = cell->LodMesh(15);
    return mesh ? mesh->PrimitiveCount() : 0;
}

} // namespace

TEST(OpenMeshRegion, SelectionLocksAndBuilderOfPartlySelectedCells)
{
    MaterialFactoryScope materials;
    RegionScene s;
    MeshSpec quad{{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3}};
    quad.selected = {1};
    MeshSpec apart = quad;
    for (std::size_t i = 0; i < apart.xyz.size(); i += 3)
        apart.xyz[i] += 2.0f;
    auto a = s.addCell(quad, 1);
    auto b = s.addCell(apart, 2);
    auto c = s.addCell(quad, 3);
    s.publish();

    // selectAll false: a face selected in the display mesh comes selected.
    AutoPtr<ZvmOpenMeshROI> plain(new ZvmOpenMeshROI(s.scene()));
    ASSERT_TRUE(plain->AddNode(a.get(), false, false));
    EXPECT_FALSE(plain->mMesh->status(OpenMesh::FaceHandle(0)).selected());
    EXPECT_TRUE(plain->mMesh->status(OpenMesh::FaceHandle(1)).selected());
    plain->GenerateFaceList();

    ZvmSelectionSet selection(s.scene());
    selection.AppendNodeFace(a.get(), 0);
    selection.InsertNodeFaces(b.get(), nullptr, false); // whole cell
    ZvmOpenMeshROIBuilder builder(s.scene());
    AutoPtr<IZvmROI> hold(builder.mROI);
    builder.Build(&selection, false);
    auto* roi = static_cast<ZvmOpenMeshROI*>(builder.mROI);
    Mesh& m = *roi->mMesh;
    const int fa0 = roi->GetROIFaceIndex(a.get(), 0), fa1 = roi->GetROIFaceIndex(a.get(), 1);
    ASSERT_GE(fa0, 0);
    ASSERT_GE(fa1, 0);
    EXPECT_FALSE(m.status(OpenMesh::FaceHandle(fa0)).locked());
    EXPECT_TRUE(m.status(OpenMesh::FaceHandle(fa0)).selected());
    EXPECT_TRUE(m.status(OpenMesh::FaceHandle(fa1)).locked());
    // The unselected face's own half-edges stay locked; the shared diagonal's vertices are free.
    for (auto h : m.fh_range(OpenMesh::FaceHandle(fa1))) {
        EXPECT_TRUE(m.status(h).locked());
    }
    for (auto v : m.fv_range(OpenMesh::FaceHandle(fa0))) {
        EXPECT_FALSE(m.status(v).locked());
        EXPECT_TRUE(m.status(v).selected());
    }
    // The whole cell: every face and every new vertex selected, nothing locked.
    const int fb = roi->GetROIFaceIndex(b.get(), 0);
    ASSERT_GE(fb, 0);
    EXPECT_TRUE(m.status(OpenMesh::FaceHandle(fb)).selected());
    EXPECT_FALSE(m.status(OpenMesh::FaceHandle(fb)).locked());

    // A partly selected cell without a full-resolution mesh ends the build there.
    AutoPtr<ZvmSubRenderNode> bare(new ZvmSubRenderNode);
    ZvmSelectionSet broken(s.scene());
    broken.AppendNodeFace(bare.get(), 0);
    broken.AppendNodeFace(c.get(), 0);
    ZvmOpenMeshROIBuilder second(s.scene());
    AutoPtr<IZvmROI> hold2(second.mROI);
    second.Build(&broken, false);
    const bool bareFirst = broken.Result().front().first.get() == bare.get();
    EXPECT_EQ(second.mROI->Contains(c.get()), !bareFirst);
}

// A cell as scans leave them: a closed tetrahedron, one of its faces twice, a fin on one of its
// edges, a second tetrahedron touching the first at one corner only, a face naming a corner
// twice and one whose two corners lie at one place. The region of an edit leaves out what the
// half-edge mesh refuses; with every face kept each one is there, on copies of its corners
// where it must be, with their normals and texture coordinates, each cell face mapped to a
// region face of its own.
TEST(OpenMeshRegion, EveryFaceIsKeptOnlyWhenAsked)
{
    const std::vector<float> xyz = {1, 1, 1, 3, 1, 1, 1, 3, 1, 1, 1, 3, 2, 0, 0, 2, 2, 4, 1, 2, 5, 2, 1, 5, 2, 0, 0};
    std::vector<float> uv;
    for (std::size_t i = 0; i < xyz.size(); i += 3)
        uv.insert(uv.end(), {xyz[i] / 8, xyz[i + 1] / 8});
    const std::vector<unsigned> tris = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3, // closed tetrahedron
                                        0, 2, 1,                            // one of its faces again
                                        0, 1, 4,                            // a fin on its edge 0-1
                                        3, 5, 6, 3, 6, 7, 3, 7, 5, 5, 7, 6, // touching it at corner 3
                                        4, 4, 5,                            // a corner named twice
                                        4, 8, 7};                           // two corners at one place
    const std::size_t faces = tris.size() / 3;
    RegionScene s;
    auto cell = s.addCell(MeshSpec(xyz, tris, uv), 0);
    s.publish();
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "every face kept" : "an edit's region");
        AutoPtr<ZvmOpenMeshROI> roi(new ZvmOpenMeshROI(s.scene()));
        roi->RequestTextureMap();
        roi->KeepEveryFace(keep);
        ASSERT_TRUE(roi->AddNode(cell.get(), true, false));
        const Mesh& m = *roi->mMesh;
        EXPECT_EQ(m.n_faces(), keep ? faces : 5u);
        std::set<int> mapped;
        for (std::size_t k = 0; k < faces; ++k)
            if (roi->GetROIFaceIndex(cell.get(), unsigned(k)) >= 0)
                mapped.insert(roi->GetROIFaceIndex(cell.get(), unsigned(k)));
        EXPECT_EQ(mapped.size(), m.n_faces());
        // Each face on the places of its cell face's corners, in its turn.
        for (std::size_t k = 0; k < faces; ++k) {
            const int f = roi->GetROIFaceIndex(cell.get(), unsigned(k));
            if (f < 0)
                continue;
            int j = 0;
            for (auto v : m.fv_range(OpenMesh::FaceHandle(f))) {
                const unsigned corner = tris[3 * k + (j++)];
                EXPECT_EQ(m.point(v), Mesh::Point(xyz[3 * corner], xyz[3 * corner + 1], xyz[3 * corner + 2])) << k;
                EXPECT_EQ(m.normal(v), Mesh::Normal(0, 0, 1)) << k;
                EXPECT_NEAR(m.texcoord2D(v)[0], xyz[3 * corner] / 8, 1e-6f) << k;
            }
        }
    }
}

TEST(OpenMeshRegion, CellsWithTheSystemsOwnMaterialsAreTaken)
{
    TGSController controller;
    controller.configController()->VirtualDevice(L"Null");
    ASSERT_EQ(controller.Initialize(), 0);
    Zenthor::Objects::RawMaterial raw;
    raw.materialName(L"stone");
    ZvmMaterial stone(raw, false);
    if (!stone.effectInstance())
        GTEST_SKIP() << "no device with the basic material effect";
    AutoPtr<KVX::Devices::EffectInstance> fallback = RegionMaterials::DefaultMaterial(); // no factory set
    ASSERT_TRUE(fallback);
    EXPECT_TRUE(RegionMaterials::IsBasicMaterial(fallback.get()));
    RegionScene s;
    auto a = s.addCell(centreTriangle(cellBox(s, 1)), 1);
    a->MaterialInst(stone.effectInstance());
    s.publish();
    AutoPtr<ZvmOpenMeshROI> roi(new ZvmOpenMeshROI(s.scene()));
    roi->RequestTextureMap();
    ASSERT_TRUE(roi->AddNode(a.get(), false, false));
    EXPECT_EQ(roi->TextureIndices().count("stone"), 1u);
    ASSERT_NE(roi->EffectInst(), nullptr); // the region's own red material
}

TEST(OpenMeshRegion, TextureIndicesRawMeshesAndClear)
{
    RegionScene s;
    auto a = s.addCell(centreTriangle(cellBox(s, 1)), 1, L"stone");
    auto b = s.addCell(centreTriangle(cellBox(s, 2)), 2, L"wood");
    auto c = s.addCell(centreTriangle(cellBox(s, 3)), 3, L"stone");
    s.publish();
    AutoPtr<ZvmOpenMeshROI> roi(new ZvmOpenMeshROI(s.scene()));
    roi->RequestTextureMap();
    for (auto& cell : {a, b, c}) {
        ASSERT_TRUE(roi->AddNode(cell.get(), true, false));
    }
    EXPECT_EQ(roi->TextureIndices().at("stone"), 0);
    EXPECT_EQ(roi->TextureIndices().at("wood"), 1);
    EXPECT_EQ(roi->mMesh->texture_index(OpenMesh::FaceHandle(roi->GetROIFaceIndex(c.get(), 0))), 0);
    ASSERT_NE(roi->Textures(), nullptr);
    EXPECT_EQ(roi->Textures()->size(), 2u);

    // A cell whose material is not the basic material is refused and left out.
    auto foreign = s.addCell(centreTriangle(cellBox(s, 4)), 4);
    foreign->MaterialInst(nullptr);
    EXPECT_FALSE(roi->AddNode(foreign.get(), false, false));
    EXPECT_FALSE(roi->Contains(foreign.get()));
    // Past 256 names a new one is refused: its faces would share another's index and group.
    for (int i = 0; i < 254; ++i) {
        AutoPtr<ZvmSubRenderNode> extra(new ZvmSubRenderNode);
        extra->AddLodMesh(makeMesh(centreTriangle(cellBox(s, 5))).get(), 15);
        extra->MaterialInst(material(L"m" + std::to_wstring(i)).get());
        ASSERT_TRUE(roi->AddNode(extra.get(), false, false)) << i;
    }
    EXPECT_EQ(roi->TextureIndices().size(), 256u);
    AutoPtr<ZvmSubRenderNode> overflow(new ZvmSubRenderNode);
    overflow->AddLodMesh(makeMesh(centreTriangle(cellBox(s, 5))).get(), 15);
    overflow->MaterialInst(material(L"one too many").get());
    EXPECT_FALSE(roi->AddNode(overflow.get(), false, false));
    EXPECT_FALSE(roi->Contains(overflow.get()));

    // Raw meshes: tangents once, uv as stored until FlipUV, and FlipUV twice restores them.
    AutoPtr<ZvmOpenMeshROI> raw(new ZvmOpenMeshROI(nullptr));
    Zenthor::Objects::RawMesh withTangents(Zenthor::Objects::MeshIndexType32);
    for (int i = 0; i < 3; ++i) {
        withTangents.pushBackPosition(Zenthor::Objects::Vector3<float>(float(i == 1), float(i == 2), 0));
        withTangents.pushBacktangent(Zenthor::Objects::Vector3<float>(1, 0, 0));
        withTangents.pushBackTextureCoord(Zenthor::Objects::Vector2<float>(0.25f, 0.25f * float(i)));
        withTangents.pushBackIndex(unsigned(i));
    }
    Zenthor::Objects::RawMaterial stone;
    stone.materialName(L"stone");
    ASSERT_TRUE(raw->AddRawMesh(&withTangents, &stone, L"/tmp/a.zvm"));
    EXPECT_TRUE(raw->mTangentsProp.is_valid());
    EXPECT_EQ(raw->mMesh->n_faces(), 1u);
    EXPECT_FLOAT_EQ(raw->mMesh->texcoord2D(OpenMesh::VertexHandle(2))[1], 0.5f);
    raw->FlipUV();
    EXPECT_FLOAT_EQ(raw->mMesh->texcoord2D(OpenMesh::VertexHandle(2))[1], 0.5f);
    EXPECT_FLOAT_EQ(raw->mMesh->texcoord2D(OpenMesh::VertexHandle(1))[1], 0.75f);
    raw->FlipUV();
    EXPECT_FLOAT_EQ(raw->mMesh->texcoord2D(OpenMesh::VertexHandle(1))[1], 0.25f);
    EXPECT_EQ(raw->mMesh->property(raw->mMeshPathProp), L"/tmp/a.zvm");
    EXPECT_FALSE(raw->AddRawMesh(nullptr, nullptr, L""));

    roi->Clear(true);
    EXPECT_EQ(roi->mMesh, nullptr);
    EXPECT_FALSE(roi->AddNode(a.get(), false, false));
    EXPECT_FALSE(roi->AddRawMesh(&withTangents, nullptr, L""));
}

TEST(OpenMeshRegion, CommitAssignsFacesToCellsByTheirBoxes)
{
    MaterialFactoryScope materials;
    RegionScene s;
    const auto boxA = cellBox(s, 1), boxB = cellBox(s, 2), boxC = cellBox(s, 3);
    MeshSpec hiddenA = centreTriangle(boxA);
    hiddenA.hidden = {0};
    auto a = s.addCell(hiddenA, 1);
    auto b = s.addCell(centreTriangle(boxB), 2);
    auto c = s.addCell(centreTriangle(boxC), 3);
    s.publish();
    AutoPtr<ZvmOpenMeshROI> roi(new ZvmOpenMeshROI(s.scene()));
    for (auto& cell : {a, b, c}) {
        ASSERT_TRUE(roi->AddNode(cell.get(), false, false));
    }
    Mesh& m = *roi->mMesh;
    auto at = [](const Zenthor::Objects::Box<double>& box, float dx, float dy) {
        return std::array<float, 3>{float(box.center().x) + dx, float(box.center().y) + dy, float(box.center().z)};
    };
    const std::array<float, 3> far1{100, 100, 100}, far2{101, 100, 100}, far3{100, 101, 100};
    // The cell pushed later among those holding one corner gets a face with one corner in each.
    auto pushIndex = [&](ZvmSubRenderNode* n) {
        int i = 0;
        for (const auto& r : roi->RefNodes()) {
            if (r.get() == n)
                return i;
            ++i;
        }
        return -1;
    };
    const bool aFirst = pushIndex(a.get()) < pushIndex(b.get());
    struct Row {
        std::array<std::array<float, 3>, 3> corners;
        ZvmSubRenderNode* expected; // null: a new node
    } rows[] = {
        {{at(boxA, 0.2f, 0.2f), at(boxA, 0.3f, 0.2f), at(boxA, 0.2f, 0.3f)}, a.get()},
        {{at(boxB, 0.2f, 0.2f), at(boxB, 0.3f, 0.2f), far1}, b.get()},
        {{at(boxA, -0.2f, 0.2f), far2, far3}, a.get()},
        {{at(boxA, -0.3f, -0.3f), at(boxB, -0.3f, -0.3f), far1}, aFirst ? b.get() : a.get()},
        {{far1, far2, far3}, nullptr},
    };
    std::map<ZvmSubRenderNode*, std::size_t> expected{{a.get(), 1}, {b.get(), 1}};
    std::size_t toNewNode = 0;
    for (const Row& row : rows) {
        ASSERT_TRUE(addFace(m, row.corners).is_valid());
        if (row.expected)
            ++expected[row.expected];
        else
            ++toNewNode;
    }
    // Every face of C deleted: the cell is removed.
    m.delete_face(OpenMesh::FaceHandle(roi->GetROIFaceIndex(c.get(), 0)), false);
    const auto childrenBefore = s.model->ChildCount();
    ASSERT_TRUE(roi->Commit());
    s.scene()->syncChanges();
    for (const auto& e : expected) {
        EXPECT_EQ(faceCount(e.first), e.second);
    }
    EXPECT_FALSE(s.model->HasChild(c.get()));
    EXPECT_EQ(s.model->ChildCount(), childrenBefore); // c removed, one new node
    std::vector<AutoPtr<ZvmSubRenderNode>> now;
    s.model->GetSubRenderNodes(now);
    for (const auto& n : now)
        if (n.get() != a.get() && n.get() != b.get()) {
            EXPECT_EQ(faceCount(n.get()), toNewNode);
        }
    // Outside texture mode committed cells get the default material; hidden faces come back
    // visible; the display mesh has 32-bit indices although it is tiny.
    ZvmSimpleMesh* meshA = a->LodMesh(15);
    ASSERT_NE(meshA, nullptr);
    EXPECT_EQ(meshA->IndexBuffer()->ElementType(), KVX::Devices::IT_32);
    EXPECT_EQ(meshA->VisibleCount(), meshA->PrimitiveCount());
    ASSERT_NE(a->MaterialInst(), nullptr);
    EXPECT_EQ(a->MaterialInst()->MaterialName(), L"Default");
    EXPECT_TRUE(a->StateFlags() & KVX::Graphics::SRN_MeshModified);
}

TEST(OpenMeshRegion, TextureModeCommitGroupsByMaterial)
{
    RegionScene s;
    const auto boxA = cellBox(s, 1), boxB = cellBox(s, 2);
    auto a = s.addCell(centreTriangle(boxA), 1, L"stone");
    auto b = s.addCell(centreTriangle(boxB), 2, L"wood");
    s.publish();
    auto* stone = a->MaterialInst();
    {
        AutoPtr<ZvmOpenMeshROI> roi(new ZvmOpenMeshROI(s.scene()));
        roi->RequestTextureMap();
        ASSERT_TRUE(roi->AddNode(a.get(), false, false));
        ASSERT_TRUE(roi->AddNode(b.get(), false, false));
        // A face in A's box with wood's index goes to B's group, finds no box there and
        // becomes a new node; one with an unknown index goes to the default group.
        Mesh& m = *roi->mMesh;
        const float x = float(boxA.center().x), y = float(boxA.center().y), z = float(boxA.center().z);
        auto f = addFace(m, {{{x + 0.2f, y, z}, {x + 0.3f, y, z}, {x + 0.2f, y + 0.1f, z}}});
        m.set_texture_index(f, 1);
        auto g = addFace(m, {{{x - 0.2f, y, z}, {x - 0.3f, y, z}, {x - 0.2f, y - 0.1f, z}}});
        m.set_texture_index(g, 7);
        ASSERT_TRUE(roi->Commit());
        s.scene()->syncChanges();
        EXPECT_EQ(faceCount(a.get()), 1u);
        EXPECT_EQ(faceCount(b.get()), 1u);
        EXPECT_EQ(a->MaterialInst(), stone); // texture mode keeps the cells' materials
        std::vector<AutoPtr<ZvmSubRenderNode>> now;
        s.model->GetSubRenderNodes(now);
        std::map<std::wstring, int> newNodes;
        for (const auto& n : now)
            if (n.get() != a.get() && n.get() != b.get())
                ++newNodes[n->MaterialInst()->MaterialName()];
        const std::wstring firstName =
            static_cast<ZvmSubRenderNode*>(roi->RefNodes().begin()->get())->MaterialInst()->MaterialName();
        std::map<std::wstring, int> want{{L"wood", 1}};
        ++want[firstName]; // the default group takes the first referenced cell's material
        EXPECT_EQ(newNodes, want);
    }
    {
        // A referenced cell whose material name has no texture index: nothing is sent.
        AutoPtr<ZvmOpenMeshROI> roi(new ZvmOpenMeshROI(s.scene()));
        roi->RequestTextureMap();
        ASSERT_TRUE(roi->AddNode(a.get(), false, false));
        auto other = s.addCell(centreTriangle(boxB), 2, L"glass");
        ASSERT_TRUE(roi->AddNode(other.get(), false, true));
        EXPECT_FALSE(roi->Commit());
        EXPECT_FALSE(s.scene()->hasPendingUpdates(Models));
    }
    {
        // Every face deleted: texture mode removes all cells.
        AutoPtr<ZvmOpenMeshROI> roi(new ZvmOpenMeshROI(s.scene()));
        roi->RequestTextureMap();
        ASSERT_TRUE(roi->AddNode(a.get(), false, false));
        for (auto f : roi->mMesh->faces())
            roi->mMesh->delete_face(f, false);
        ASSERT_TRUE(roi->Commit());
        s.scene()->syncChanges();
        EXPECT_FALSE(s.model->HasChild(a.get()));
    }
    {
        // Outside texture mode the same changes nothing.
        AutoPtr<ZvmOpenMeshROI> roi(new ZvmOpenMeshROI(s.scene()));
        ASSERT_TRUE(roi->AddNode(b.get(), false, false));
        for (auto f : roi->mMesh->faces())
            roi->mMesh->delete_face(f, false);
        ASSERT_TRUE(roi->Commit());
        EXPECT_FALSE(s.scene()->hasPendingUpdates(Models));
    }
}

TEST(OpenMeshRegion, SplitAndCommitMakesOneCellPerPiece)
{
    MaterialFactoryScope materials;
    RegionScene s;
    const auto box = cellBox(s, 1);
    MeshSpec two = centreTriangle(box);
    const float x = two.xyz[0] + 0.5f;
    two.xyz.insert(two.xyz.end(), {x, two.xyz[1], two.xyz[2], x + 0.1f, two.xyz[1], two.xyz[2], x, two.xyz[1] + 0.1f, two.xyz[2]});
    two.tris.insert(two.tris.end(), {3, 4, 5});
    auto a = s.addCell(two, 1);
    auto single = s.addCell(centreTriangle(cellBox(s, 2)), 2);
    s.publish();

    AutoPtr<ZvmOpenMeshROI> one(new ZvmOpenMeshROI(s.scene()));
    ASSERT_TRUE(one->AddNode(single.get(), false, false));
    EXPECT_TRUE(one->SplitAndCommit());
    EXPECT_FALSE(s.scene()->hasPendingUpdates(Models)); // one piece: nothing to do

    AutoPtr<ZvmOpenMeshROI> both(new ZvmOpenMeshROI(s.scene()));
    ASSERT_TRUE(both->AddNode(a.get(), false, false));
    ASSERT_TRUE(both->AddNode(single.get(), false, false));
    EXPECT_FALSE(both->SplitAndCommit()); // two cells

    AutoPtr<ZvmOpenMeshROI> roi(new ZvmOpenMeshROI(s.scene()));
    ASSERT_TRUE(roi->AddNode(a.get(), false, false));
    const auto before = s.model->ChildCount();
    EXPECT_TRUE(roi->SplitAndCommit());
    s.scene()->syncChanges();
    EXPECT_FALSE(s.model->HasChild(a.get()));
    EXPECT_EQ(s.model->ChildCount(), before + 1);
    std::vector<AutoPtr<ZvmSubRenderNode>> now;
    s.model->GetSubRenderNodes(now);
    for (const auto& n : now)
        if (n.get() != single.get()) {
            EXPECT_EQ(faceCount(n.get()), 1u);
            ASSERT_NE(n->MaterialInst(), nullptr);
            EXPECT_EQ(n->MaterialInst()->MaterialName(), L"Default"); // outside texture mode
        }
}

TEST(ModelToRegion, OneMeshOfTheFullResolutionNodes)
{
    Zenthor::Objects::Model model;
    Zenthor::Objects::RawMaterial first, second;
    first.materialName(L"shared");
    first.textureTag(L"first.png");
    second.materialName(L"shared");
    second.textureTag(L"second.png");
    model.materials.push_back(first);
    model.materials.push_back(second);
    auto* coarse = new Zenthor::Objects::Node(Zenthor::Objects::MeshIndexType32, 3);
    auto* fine = new Zenthor::Objects::Node(Zenthor::Objects::MeshIndexType32, 15);
    for (auto* node : {coarse, fine}) {
        for (int i = 0; i < 3; ++i) {
            node->mesh.pushBackPosition(Zenthor::Objects::Vector3<float>(float(i == 1), float(i == 2), 0));
            node->mesh.pushBackTextureCoord(Zenthor::Objects::Vector2<float>(0, 0.25f));
            node->mesh.pushBackIndex(unsigned(i));
        }
        node->name = L"shared";
        model.groups.push_back(node);
    }
    auto mesh = ZVMModelToROI::OMeshFromModel(&model);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->n_faces(), 1u); // the level-3 node is skipped
    EXPECT_FLOAT_EQ(mesh->texcoord2D(OpenMesh::VertexHandle(0))[1], 0.75f); // v flipped like cells
    OpenMesh::MPropHandleT<std::map<int, std::string>> table;
    ASSERT_TRUE(mesh->get_property_handle(table, "TextureMapping"));
    EXPECT_EQ(mesh->property(table).at(0), "second.png"); // the later material of a name wins
    model.releaseNodes();
}
