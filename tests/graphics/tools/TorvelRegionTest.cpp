// The SDK region: flag bits, stale weld entries, border growth, preview, commit, materials
// and painted textures.
#include "RegionFixtures.h"

#include "graphics/tools/DefectManager.h"
#include "graphics/tools/ZvmFaceChange.h"
#include "graphics/tools/ZvmROIBuilders.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "graphics/tools/ZvmTorvelROI.h"
#include "io/package/MeshIOService.h"
#include "objects/Model.h"
#include "platform/torvel/Assert.h"
#include "platform/torvel/GSurface.h"
#include "platform/torvel/Material.h"
#include "platform/torvel/SurfaceChange.h"
#include "platform/torvel/UVLayerMesh.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fstream>
#include <stdexcept>

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::RegionTest;
using KVX::Graphics::ZvmSubRenderNode;

namespace {

MeshSpec tri(float x, float y = 0, float z = 1) { return MeshSpec{{x, y, z, x + 1, y, z, x, y + 1, z}, {0, 1, 2}}; }

qlx::UVLayerMesh* uvOf(ZvmTorvelROI& roi) { return dynamic_cast<qlx::UVLayerMesh*>(roi.GetMesh()->UVLayer(0, false)); }

} // namespace

TEST(TorvelRegion, FlagBitsAreReservedOnce)
{
    std::vector<std::string> reports;
    auto previous = qlx::SetAssertionHandler([&](const char* e) { reports.push_back(e); });
    AutoPtr<ZvmTorvelROI> roi(new ZvmTorvelROI(nullptr, false));
    EXPECT_TRUE(reports.empty());
    qlx::UVLayerMesh* uv = uvOf(*roi);
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(uv->AllocatedBitsT(), 0xFFFF0000u);
    EXPECT_FALSE(uv->AllocateBitsT(0xFFFF0000u));
    EXPECT_EQ(reports, std::vector<std::string>{"!bSet"});
    EXPECT_EQ(uv->AllocatedBitsT(), 0xFFFF0000u);
    EXPECT_FALSE(roi->GetMesh()->GetMesh()->AllocateBitT(ZvmTorvelROI::SelectedBit));
    EXPECT_EQ(reports.size(), 2u);
    qlx::SetAssertionHandler(previous);
    try {
        roi->GenerateFaceList();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The method or operation is not implemented.");
    }
}

TEST(TorvelRegion, CellsWeldAgainstLiveVerticesAndGrowAcrossBorders)
{
    RegionScene s;
    auto a = s.addCell(tri(0), 1);
    auto b = s.addCell(MeshSpec{{0, 0, 1, 0, -1, 1, 1, 0, 1}, {0, 1, 2}}, 2); // shares A's edge
    auto c = s.addCell(tri(0, 0, 2), 3);
    // A's vertex 0 also lives in B (vertex 0): a border dependency.
    s.model->GetBorderInfo()->NewGlobalVertex({Zenthor::Objects::ZvmNodeVertex(a->Identifier(), 0),
                                              Zenthor::Objects::ZvmNodeVertex(b->Identifier(), 0)});
    s.publish();
    AutoPtr<ZvmTorvelROI> roi(new ZvmTorvelROI(s.scene(), false));
    ASSERT_TRUE(roi->AddNode(a.get(), false, false));
    qlx::VFTriangleMesh& mesh = *roi->GetMesh()->GetMesh();
    const unsigned shared = mesh.GetTriVertex(0, 0);
    EXPECT_TRUE(roi->isNodeBoundary(int(shared)));
    EXPECT_FALSE(roi->isNodeBoundary(int(mesh.GetTriVertex(0, 1))));
    roi->CheckAndAddDependency(int(shared));
    EXPECT_TRUE(roi->Contains(b.get()));
    EXPECT_FALSE(roi->isNodeBoundary(int(shared)));
    EXPECT_EQ(mesh.GetVertexCount(), 4u); // B welded on A's edge
    const auto refs = roi->RefNodes().size();
    roi->CheckAndAddDependency(int(shared));
    EXPECT_EQ(roi->RefNodes().size(), refs);

    // An edit removes A's triangle and its vertices; C's cell at the same place must not
    // append triangles on vanished vertices.
    AutoPtr<ZvmTorvelROI> edited(new ZvmTorvelROI(s.scene(), false));
    ASSERT_TRUE(edited->AddNode(c.get(), false, false));
    qlx::VFTriangleMesh& m2 = *edited->GetMesh()->GetMesh();
    m2.RemoveTriangle(0);
    m2.RemoveUnreferencedGeometry();
    auto again = s.addCell(tri(0, 0, 2), 4);
    ASSERT_TRUE(edited->AddNode(again.get(), false, false));
    const int t = edited->GetROIFaceIndex(again.get(), 0);
    ASSERT_GE(t, 0);
    EXPECT_TRUE(m2.IsTriangle(unsigned(t)));
    EXPECT_EQ(m2.GetVertexCount(), 3u);
}

TEST(TorvelRegion, PreviewIsRefreshedInPlaceForChangedTriangles)
{
    RegionScene s;
    auto a = s.addCell(MeshSpec{{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 2, 1, 3, 2}}, 1);
    s.publish();
    AutoPtr<ZvmTorvelROI> roi(new ZvmTorvelROI(s.scene(), false));
    EXPECT_EQ(roi->GetRenderableMesh(), nullptr); // nothing referenced
    ASSERT_TRUE(roi->AddNode(a.get(), true, false));
    auto first = roi->GetRenderableMesh();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 1u);
    KVX::Devices::SimpleMesh* preview = first->begin()->second.get();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->VertexBuffer()->VertexCount(), 6u);
    EXPECT_EQ(roi->GetRenderableMesh()->begin()->second.get(), preview); // unchanged: the same object

    // A brush moves vertex 3 and reports triangle 1.
    qlx::VFTriangleMesh& mesh = *roi->GetMesh()->GetMesh();
    const unsigned v = mesh.GetTriVertex(1, 1);
    mesh.SetVertex(v, Wm4::Vector3f(2, 2, 5));
    auto change = boost::shared_ptr<qlx::SurfaceChange>(new qlx::SurfaceChange);
    auto faces = boost::shared_ptr<ZvmFaceChange>(new ZvmFaceChange);
    faces->mTriangles = {1};
    qlx::SurfaceChangeEntry entry;
    entry.record = faces;
    change->AppendEntry(entry);
    std::vector<unsigned> updated;
    roi->HandleChanges(change.get(), updated);
    EXPECT_EQ(roi->ChangedFaces(), std::set<unsigned>{1});
    EXPECT_EQ(roi->GetRenderableMesh()->begin()->second.get(), preview);
    EXPECT_TRUE(roi->ChangedFaces().empty());
    const float* words = preview->VertexBuffer()->Data();
    const unsigned stride = preview->VertexBuffer()->Stride();
    EXPECT_FLOAT_EQ(words[4 * stride + 2], 5.0f); // vertex 3t+1 of triangle 1

    roi->SetDirty(true); // a topology change rebuilds
    EXPECT_NE(roi->GetRenderableMesh()->begin()->second.get(), preview);
}

TEST(TorvelRegion, CommitReplacesEveryCellAndKeepsHiddenFacesAndDefects)
{
    MaterialFactoryScope materials;
    RegionScene s;
    MeshSpec two{{0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1}, {0, 1, 2, 1, 3, 2}};
    two.hidden = {1};
    auto a = s.addCell(two, 1);
    auto ref = s.addCell(tri(5), 2);
    s.publish();
    auto* defects = dynamic_cast<DefectManager*>(s.scene()->defectManager());
    ASSERT_NE(defects, nullptr);
    Zenthor::Objects::Defect hole;
    hole.id = 7;
    hole.type = Zenthor::Objects::EZvmDefectType(2);
    const Zenthor::Objects::OctreeNodeAddress at(a->CellAddress(), a->Identifier());
    hole.nodes.push_back(at);
    hole.faces.push_back(Zenthor::Objects::OctreeCellFaceIndex(at, 0));
    Zenthor::Objects::DefectList list;
    list.push_back(hole);
    defects->defects(list);

    AutoPtr<ZvmTorvelROI> empty(new ZvmTorvelROI(s.scene(), false));
    EXPECT_FALSE(empty->Commit());
    EXPECT_FALSE(s.scene()->hasPendingUpdates(Models));

    ZvmSelectionSet selection(s.scene());
    selection.InsertNodeFaces(a.get(), nullptr, false);
    selection.InsertNodeFaces(ref.get(), nullptr, false);
    ZvmTorvelROIBuilder builder(s.scene(), false);
    AutoPtr<IZvmROI> hold(builder.mROI);
    builder.Build(&selection, true); // whole cells with the flag: reference only
    auto* roi = static_cast<ZvmTorvelROI*>(builder.mROI);
    EXPECT_TRUE(roi->Contains(ref.get()));
    EXPECT_EQ(roi->GetMesh()->GetMesh()->GetTriangleCount(), 0u);
    // Geometry for A: all faces selected, defect id in the UV flags.
    AutoPtr<ZvmTorvelROI> region(new ZvmTorvelROI(s.scene(), false));
    ASSERT_TRUE(region->AddNode(a.get(), true, false));
    ASSERT_TRUE(region->AddNode(ref.get(), false, true));
    EXPECT_EQ(uvOf(*region)->GetFlagsT(unsigned(region->GetROIFaceIndex(a.get(), 0))) >> 16, 7u);
    EXPECT_TRUE(region->GetMesh()->GetMesh()->GetBitT(unsigned(region->GetROIFaceIndex(a.get(), 1)), ZvmTorvelROI::HiddenBit));
    ASSERT_TRUE(region->Commit());
    s.scene()->syncChanges();
    EXPECT_FALSE(s.model->HasChild(a.get()));
    EXPECT_FALSE(s.model->HasChild(ref.get())); // reference-only cells go too, adding nothing
    std::vector<AutoPtr<ZvmSubRenderNode>> now;
    s.model->GetSubRenderNodes(now);
    ASSERT_EQ(now.size(), 1u);
    ZvmSimpleMesh* mesh = now[0]->LodMesh(15);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->PrimitiveCount(), 2u);
    EXPECT_EQ(mesh->VisibleCount(), 1u);  // the hidden face comes back hidden
    EXPECT_EQ(mesh->SelectedCount(), 0u); // selection is not carried
    ASSERT_NE(now[0]->MaterialInst(), nullptr);
    EXPECT_EQ(now[0]->MaterialInst()->MaterialName(), L"M");
    EXPECT_EQ(triangleSet(now[0].get()).size(), 2u);
}

TEST(TorvelRegion, MaterialCodesAndEffects)
{
    MaterialFactoryScope materials;
    RegionScene s;
    auto a = s.addCell(tri(0), 1, L"stone");
    auto b = s.addCell(tri(3), 2, L"stone"); // another instance of the same name
    auto c = s.addCell(tri(6), 3, L"wood");
    c->MaterialInst(material(L"wood", L"/nonexistent/wood.png").get());
    s.publish();
    AutoPtr<ZvmTorvelROI> roi(new ZvmTorvelROI(s.scene(), false));
    for (auto& cell : {a, b, c}) {
        ASSERT_TRUE(roi->AddNode(cell.get(), false, false));
    }
    const unsigned stone = roi->GetMaterialCode(a->MaterialInst());
    EXPECT_EQ(roi->GetMaterialCode(b->MaterialInst()), stone);
    EXPECT_EQ(roi->GetEffectInstance(stone).get(), a->MaterialInst()); // the first instance is recorded
    const unsigned wood = roi->GetMaterialCode(c->MaterialInst());
    EXPECT_NE(wood, stone);
    qlx::MaterialSet* set = roi->GetMesh()->GetMaterials(false);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->FindMaterial(wood)->GetTextureName(), "/nonexistent/wood.png");
    EXPECT_FALSE(set->FindMaterial(wood)->GetTexture()); // textures not loaded
    EXPECT_TRUE(set->FindMaterial(stone)->GetTextureName().empty());
    EXPECT_FALSE(roi->HasTexture());
    EXPECT_EQ(uvOf(*roi)->GetGroupT(unsigned(roi->GetROIFaceIndex(c.get(), 0))), wood);
    EXPECT_EQ(uvOf(*roi)->GetMaxGroupID(), std::max(stone, wood));

    // A material an SDK edit created: a white, non-specular material of that name, once.
    auto painted = set->CreateNewMaterial("paint");
    auto made = roi->GetEffectInstance(painted->GetID());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->MaterialName(), L"paint");
    auto* basic = dynamic_cast<KVX::Devices::BasicMaterialEffectInstance*>(made.get());
    ASSERT_NE(basic, nullptr);
    EXPECT_FLOAT_EQ(basic->DiffuseColor().x, 1.0f);
    EXPECT_EQ(roi->GetEffectInstance(painted->GetID()).get(), made.get());
    EXPECT_FALSE(roi->GetEffectInstance(999));
}

TEST(TorvelRegion, PaintedTexturesLandBesideTheOpenMesh)
{
    MaterialFactoryScope materials;
    int reloads = 0;
    std::wstring reloaded;
    RegionMaterials::SetTextureReloader([&](KVX::Devices::EffectInstance*, const std::wstring& path, ZvmScene*,
                                            KVX::Graphics::ARenderNode*) {
        ++reloads;
        reloaded = path;
    });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkdir("mesh");
    const QString meshFolder = dir.path() + "/mesh";
    RegionScene s;
    auto a = s.addCell(tri(0), 1, L"../escape");
    s.publish();
    auto cache = s.scene()->GetZvmModelCache(s.model.get());
    ASSERT_TRUE(cache);
    AutoPtr<ZvmTorvelROI> roi(new ZvmTorvelROI(s.scene(), true));
    ASSERT_TRUE(roi->AddNode(a.get(), false, false));
    const unsigned code = roi->GetMaterialCode(a->MaterialInst());
    auto material = roi->GetMesh()->GetMaterials(false)->FindMaterial(code);
    auto image = boost::shared_ptr<qlx::Image>(new qlx::Image(4, 4, 3));
    material->SetTexture(image);

    // No texture loaded: an added material is not written.
    roi->UpdateMaterial(code, true);
    EXPECT_EQ(reloads, 0);
    // No mesh open: nothing is written anywhere.
    Zenthor::IO::GetMeshIOService()->CloseCurrentlyLoadedMesh();
    roi->UpdateMaterial(code, false);
    EXPECT_EQ(reloads, 0);

    Zenthor::Objects::Model model;
    const std::wstring meshPath = (meshFolder + "/scan.zvm").toStdWString();
    ASSERT_TRUE(Zenthor::IO::GetMeshIOService()->WriteMeshSynchronously(meshPath, &model));
    Zenthor::IO::GetMeshIOService()->LoadMeshWithStreamingHandler(meshPath, nullptr); // opens it, reads nothing
    ASSERT_EQ(Zenthor::IO::GetMeshIOService()->GetCurrentlyLoadedMeshPath(), meshPath)
        << "the file service did not open the mesh it wrote";

    std::vector<unsigned> updated;
    qlx::SurfaceChange change;
    for (int i = 0; i < 2; ++i) { // the same material in two records is handled once
        qlx::SurfaceChangeEntry entry;
        entry.materials.reset(new qlx::MaterialModifiedChange(code));
        change.AppendEntry(entry);
    }
    roi->HandleChanges(&change, updated);
    EXPECT_EQ(updated, std::vector<unsigned>{code});
    EXPECT_EQ(reloads, 1);
    const QString expected = meshFolder + "/___escape.jpg";
    EXPECT_EQ(QString::fromStdWString(reloaded), expected);
    QFile written(expected);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.read(2) == QByteArray("\xFF\xD8", 2)); // a JPEG
    EXPECT_FALSE(QFile::exists(dir.path() + "/escape.jpg"));
    EXPECT_EQ(material->GetTextureName(), expected.toStdString());
    EXPECT_EQ(QDir(meshFolder).entryList(QDir::Files).size(), 2); // no temporary file left
    Zenthor::IO::GetMeshIOService()->CloseCurrentlyLoadedMesh();
    RegionMaterials::SetTextureReloader(nullptr);
}

TEST(TorvelRegion, ModelCachesKeepAnSdkRegion)
{
    RegionScene s;
    s.publish();
    auto cache = s.scene()->GetZvmModelCache(s.model.get());
    ASSERT_TRUE(cache);
    auto region = cache->GetOrCreateROIPtr(&s.viewport);
    auto* torvel = dynamic_cast<ZvmTorvelROI*>(region.get());
    ASSERT_NE(torvel, nullptr);
    EXPECT_EQ(torvel->Scene(), s.scene());
    EXPECT_EQ(cache->GetOrCreateROIPtr(&s.viewport).get(), region.get());
    // The region holds the scene, which holds the cache: the owner lets the region go.
    region.reset();
    cache->deleteROIPtr();
}

TEST(TorvelRegion, SaveWritesTheSurface)
{
    RegionScene s;
    auto a = s.addCell(tri(0), 1);
    s.publish();
    AutoPtr<ZvmTorvelROI> roi(new ZvmTorvelROI(s.scene(), false));
    ASSERT_TRUE(roi->AddNode(a.get(), false, false));
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/region.obj").toStdString();
    ASSERT_TRUE(roi->Save(path.c_str()));
    std::ifstream in(path);
    int faces = 0, vertices = 0;
    for (std::string line; std::getline(in, line);) {
        faces += line.rfind("f ", 0) == 0;
        vertices += line.rfind("v ", 0) == 0;
    }
    EXPECT_EQ(faces, 1);
    EXPECT_EQ(vertices, 3);
    EXPECT_FALSE(roi->Save("/nonexistent/dir/region.obj"));
}
