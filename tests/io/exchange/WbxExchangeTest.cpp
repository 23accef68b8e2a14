#include "TestFiles.h"

#include "photoscene/CtkmlDocument.h"
#include "photoscene/CtkmlElements.h"
#include "io/exchange/WbxFileLoader.h"
#include "io/exchange/ZvmWBXWriter.h"
#include "platform/wbx/WbxIO.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <fstream>
#include <map>

#include <sys/resource.h>

using namespace ExchangeTest;
using namespace Zenthor;
using namespace wbxsdk_2015_1;

namespace {

Objects::Node* Triangle(const wchar_t* name, float x, bool uvs) {
    auto* node = new Objects::Node(Objects::MeshIndexType32, Objects::kFullResolutionLod);
    if (name) node->name = Objects::ZvmBasicString<wchar_t>(name);
    const float p[3][3] = {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}};
    for (const auto& v : p) {
        node->mesh.pushBackPosition(Objects::Vector3<float>(v[0], v[1], v[2]));
        node->mesh.pushBackNormal(Objects::Vector3<float>(0, 0, 1));
        if (uvs) node->mesh.pushBackTextureCoord(Objects::Vector2<float>(v[0] * 0.25f, v[1] * 0.5f));
    }
    for (unsigned i : {0u, 1u, 2u}) node->mesh.pushBackIndex(i);
    return node;
}

Objects::RawMaterial Material(const wchar_t* name, float red, const std::wstring& texture = std::wstring()) {
    Objects::RawMaterial m;
    m.materialName(name);
    m.diffuse = Objects::Color3(red, 0.5f, 0.25f);
    m.glossiness = 7.0f;
    m.textureTag(texture.c_str());
    return m;
}

std::wstring Wide(const std::string& s) { return QString::fromStdString(s).toStdWString(); }

class WbxExchange : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string Path(const std::string& name) { return dir.path().toStdString() + "/" + name; }
};

}  // namespace

TEST_F(WbxExchange, WrittenModelLoadsBackWithoutChangingTheCaller) {
    WritePicture(Path("stone.png"));
    Write(Path("secret.png"), "-----BEGIN PRIVATE KEY-----\n");
    Objects::Model model;
    model.modelName(L"source");
    model.worldMatrix.M41 = 10.0f;  // translation by 10 along x
    model.materials.push_back(Material(L"stone", 0.75f, Wide(Path("stone.png"))));
    model.materials.push_back(Material(L"wood", 0.5f, Wide(Path("secret.png"))));
    model.groups.push_back(Triangle(L"stone", 0, true));
    model.groups.push_back(Triangle(L"wood", 5, false));
    model.groups.push_back(Triangle(L"nomatch", 9, false));  // no such material: no faces

    IO::IFileWriter* writer = IO::GetMeshIOService()->FindWriterForFile(Wide(Path("out.wbx")));
    ASSERT_TRUE(writer);
    IO::MeshStatus status = IO::WriteFailed;
    ASSERT_TRUE(writer->WriteStream(&model, Wide(Path("out.wbx")), status));
    EXPECT_EQ(status, IO::InProgress);
    for (Objects::Group* g : model.groups) {
        EXPECT_TRUE(writer->WriteGroup(g, status));
        EXPECT_EQ(status, IO::InProgress);
    }
    EXPECT_TRUE(writer->CloseStream(status));
    EXPECT_EQ(status, IO::Written);
    // The caller's meshes keep their own coordinates.
    EXPECT_FLOAT_EQ(static_cast<Objects::Node*>(model.groups[0])->mesh.positionAt(0).x, 0.0f);

    Loaded loaded = Load(Path("out.wbx"));
    ASSERT_TRUE(loaded.model);
    ASSERT_EQ(loaded.nodes.size(), 2u);
    ASSERT_EQ(loaded.model->materials.size(), 2u);
    EXPECT_STREQ(loaded.nodes[0]->name.c_str(), L"stone");
    EXPECT_EQ(loaded.faces(), 2u);
    Objects::RawMesh& stone = loaded.nodes[0]->mesh;
    ASSERT_EQ(stone.positionsSize(), 3u);
    EXPECT_FLOAT_EQ(stone.positionAt(1).x, 11.0f);  // world matrix applied on writing
    ASSERT_EQ(stone.textureCoordsSize(), 3u);
    EXPECT_FLOAT_EQ(stone.textureCoordAt(1).x, 0.25f);
    EXPECT_FLOAT_EQ(stone.textureCoordAt(2).y, 0.5f);
    const Objects::RawMaterial& m = loaded.model->materials[0];
    EXPECT_FLOAT_EQ(m.diffuse.r, 0.75f);
    EXPECT_FLOAT_EQ(m.glossiness, 7.0f);
    // The picture went into the file and came out in a folder of the load's own, never beside
    // the file; the key did not.
    const std::wstring tag = m.textureTag();
    ASSERT_FALSE(tag.empty());
    EXPECT_NE(tag.rfind(Wide(dir.path().toStdString()), 0), 0u);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("out.wbm"))));
    EXPECT_TRUE(IO::IsPictureFile(tag));
    EXPECT_STREQ(loaded.model->materials[1].textureTag(), L"");
    EXPECT_TRUE(loaded.nodes.back()->lastInStream);
    for (auto* g : model.groups) delete g;
    model.groups.clear();
}

TEST_F(WbxExchange, WriterReportsFailures) {
    IO::IFileWriter* writer = IO::GetMeshIOService()->FindWriterForFile(L"x.wbx");
    ASSERT_TRUE(writer);
    IO::MeshStatus status = IO::InProgress;
    EXPECT_FALSE(writer->WriteStream(nullptr, Wide(Path("a.wbx")), status));
    EXPECT_EQ(status, IO::WriteFailed);
    Objects::Model empty;
    EXPECT_FALSE(writer->WriteStream(&empty, Wide(Path("a.wbx")), status));
    Objects::Model model;
    model.materials.push_back(Material(L"m", 1));
    model.groups.push_back(Triangle(L"m", 0, false));
    EXPECT_FALSE(writer->WriteStream(&model, Wide(Path("no/such/folder/a.wbx")), status));
    EXPECT_EQ(status, IO::WriteFailed);
    EXPECT_FALSE(writer->CloseStream(status));
    EXPECT_EQ(status, IO::WriteFailed);  // never reported as written
    delete model.groups[0];
    model.groups.clear();
}

TEST_F(WbxExchange, LoaderTriangulatesMergesMaterialsAndAppliesParents) {
    WbxManager* manager = WbxManager::Create();
    WbxScene* scene = WbxScene::Create(manager, "s");
    WbxNode* parent = WbxNode::Create(manager, "parent");
    parent->LclTranslation = WbxVector4(10, 0, 0);
    auto quadNode = [&](const char* name, double z, double red, bool uvSeam) {
        WbxNode* node = WbxNode::Create(manager, name);
        WbxMesh* mesh = WbxMesh::Create(manager, name);
        mesh->InitControlPoints(4);
        const double p[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) mesh->SetControlPointAt(WbxVector4(p[i][0], p[i][1], z), i);
        WbxLayerElementUV* uv = mesh->CreateElementUV("DefaultUV");
        uv->SetMappingMode(WbxLayerElementUV::eByPolygonVertex);
        uv->SetReferenceMode(WbxLayerElementUV::eDirect);
        mesh->BeginPolygon(0);
        for (int c = 0; c < 4; ++c) {
            mesh->AddPolygon(c);
            uv->direct.push_back(WbxVector2(p[c][0], p[c][1]));
        }
        mesh->EndPolygon();
        if (uvSeam) {
            // A second polygon using control point 0 with another UV.
            mesh->BeginPolygon(0);
            for (int c : {0, 2, 3}) mesh->AddPolygon(c);
            mesh->EndPolygon();
            uv->direct.push_back(WbxVector2(0.5, 0.5));
            uv->direct.push_back(WbxVector2(1, 1));
            uv->direct.push_back(WbxVector2(0, 1));
        }
        node->SetNodeAttribute(mesh);
        WbxSurfacePhong* material = WbxSurfacePhong::Create(manager, "m");
        material->Diffuse.Set({red, 0, 0});
        node->AddMaterial(material);
        return node;
    };
    parent->AddChild(quadNode("a", 0, 0.25, true));
    scene->GetRootNode()->AddChild(parent);
    scene->GetRootNode()->AddChild(quadNode("b", 3, 0.75, false));
    WbxNode* bare = WbxNode::Create(manager, "bare");
    WbxMesh* mesh = WbxMesh::Create(manager, "bare");
    mesh->InitControlPoints(3);
    for (int i = 0; i < 3; ++i) mesh->SetControlPointAt(WbxVector4(i, 0, 0), i);
    mesh->BeginPolygon();
    for (int c : {0, 1, 2}) mesh->AddPolygon(c);
    mesh->EndPolygon();
    bare->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(bare);
    WbxExporter* exporter = WbxExporter::Create(manager, "");
    ASSERT_TRUE(exporter->Initialize(Path("scene.wbx").c_str(), 0, nullptr));
    ASSERT_TRUE(exporter->Export(scene));
    manager->Destroy();

    Loaded loaded = Load(Path("scene.wbx"));
    ASSERT_TRUE(loaded.model);
    ASSERT_EQ(loaded.nodes.size(), 2u);  // "m" (both quads) and the mesh without material
    ASSERT_EQ(loaded.model->materials.size(), 1u);
    EXPECT_FLOAT_EQ(loaded.model->materials[0].diffuse.r, 0.25f);  // the first of the name
    EXPECT_STREQ(loaded.model->materials[0].textureTag(), L"");    // no texture, no path
    Objects::Node* m = loaded.nodes[0].get();
    EXPECT_STREQ(m->name.c_str(), L"m");
    // Quads become two triangles each, plus the seam triangle.
    EXPECT_EQ(m->mesh.indicesSize(), 3u * 5u);
    // Control point 0 of "a" is split for its second UV.
    EXPECT_EQ(m->mesh.positionsSize(), 4u + 1u + 4u);
    EXPECT_EQ(m->mesh.textureCoordsSize(), m->mesh.positionsSize());
    // The parent's translation moved "a"; "b" sits at z = 3.
    float minX = 1e9f;
    for (size_t i = 0; i < 4; ++i) minX = std::min(minX, m->mesh.positionAt(i).x);
    EXPECT_FLOAT_EQ(minX, 10.0f);
    EXPECT_FLOAT_EQ(m->mesh.positionAt(5).z, 3.0f);
    EXPECT_TRUE(loaded.nodes[1]->name.empty());
    EXPECT_EQ(loaded.nodes[1]->mesh.indicesSize(), 3u);
    for (const auto& node : loaded.nodes)
        for (size_t i = 0; i < node->mesh.indicesSize(); ++i) EXPECT_LT(node->mesh.indexAt(i), node->mesh.positionsSize());
}

TEST_F(WbxExchange, LoaderFailures) {
    struct Case {
        const char* name;
        std::string path;
        IO::MeshStatus status;
    };
    const std::vector<Case> cases = {
        {"missing", Path("none.wbx"), IO::FileNotFound},
        {"not an archive", Write(Path("junk.wbx"), "PK\x03\x04 but nothing else"), IO::FileNotReadable},
        {"empty", Write(Path("empty.wbx"), ""), IO::FileNotReadable},
    };
    for (const Case& c : cases) {
        Loaded loaded = Load(c.path);
        EXPECT_FALSE(loaded.model) << c.name;
        EXPECT_EQ(loaded.status, c.status) << c.name;
        if (c.status != IO::FileNotFound)
            EXPECT_NE(loaded.failure.find("not a scene archive"), std::string::npos) << c.name << ": " << loaded.failure;
    }
}

TEST_F(WbxExchange, WriterSetsUnitsAndWritesPhotoSceneCameras) {
    struct Case {
        float scale;
        double unit;  // centimetres per scene unit
    };
    for (const Case& c : {Case{1.0f, 0.1}, Case{1000.0f, 100.0}}) {
        Objects::Model model;
        model.worldMatrix.M11 = model.worldMatrix.M22 = model.worldMatrix.M33 = c.scale;
        model.materials.push_back(Material(L"m", 1));
        model.groups.push_back(Triangle(L"m", 0, false));
        auto document = std::make_shared<CtkmlDocument>();
        CtkmlShot* shot = document->CreateProject()->CreateShot();
        shot->SetName(L"2nd view");
        CtkmlCameraFrame* frame = shot->CreateCameraFrame();
        frame->SetCalibrationFlag(true);
        frame->SetViewField(60.0);
        shot->CreateImagePlane()->SetImagePath(L"view.jpg");
        model.cameras = document;
        IO::IFileWriter* writer = IO::GetMeshIOService()->FindWriterForFile(L"x.wbx");
        IO::MeshStatus status;
        ASSERT_TRUE(writer->WriteStream(&model, Wide(Path("u.wbx")), status));
        WbxManager* manager = WbxManager::Create();
        WbxImporter* importer = WbxImporter::Create(manager, "");
        WbxScene* scene = WbxScene::Create(manager, "scene");
        ASSERT_TRUE(importer->Initialize(Path("u.wbx").c_str(), -1, nullptr) && importer->Import(scene));
        EXPECT_NEAR(scene->GetGlobalSettings().GetSystemUnit().GetScaleFactor(), c.unit, 1e-9 * c.unit);
        WbxNode* camera = nullptr;
        for (int i = 0; i < scene->GetRootNode()->GetChildCount(); ++i)
            if (scene->GetRootNode()->GetChild(i)->GetCamera()) camera = scene->GetRootNode()->GetChild(i);
        ASSERT_TRUE(camera);
        EXPECT_STREQ(camera->GetName(), "_2nd_view");
        EXPECT_STREQ(camera->GetCamera()->GetName(), "view");
        // Near and far are divided by the scene unit.
        EXPECT_NEAR(camera->GetCamera()->farPlane, 2.1e10 / c.unit, 1e-3 * 2.1e10 / c.unit);
        manager->Destroy();
        delete model.groups[0];
        model.groups.clear();
    }
}

TEST_F(WbxExchange, LoaderTurnsNormalsWithTheirNode) {
    // Scaled, mirrored, and flattened to the plane of the mesh or nearly so.
    for (const double sx : {2.0, -2.0, 0.0, 1e-300}) {
        SCOPED_TRACE(sx);
        WbxManager* manager = WbxManager::Create();
        WbxScene* scene = WbxScene::Create(manager, "s");
        WbxNode* node = WbxNode::Create(manager, "n");
        node->LclRotation = WbxVector4(0, 0, 90);
        node->LclScaling = WbxVector4(sx, 1, 1);
        WbxMesh* mesh = WbxMesh::Create(manager, "n");
        mesh->InitControlPoints(3);
        mesh->SetControlPointAt(WbxVector4(0, 0, 0), 0);
        mesh->SetControlPointAt(WbxVector4(0, 1, 0), 1);
        mesh->SetControlPointAt(WbxVector4(0, 0, 1), 2);
        WbxLayerElementNormal* normals = mesh->CreateElementNormal();
        for (int i = 0; i < 3; ++i) normals->direct.push_back(WbxVector4(1, 0, 0, 1));
        mesh->BeginPolygon();
        for (int c : {0, 1, 2}) mesh->AddPolygon(c);
        mesh->EndPolygon();
        node->SetNodeAttribute(mesh);
        node->AddMaterial(WbxSurfacePhong::Create(manager, "m"));
        scene->GetRootNode()->AddChild(node);
        WbxExporter* exporter = WbxExporter::Create(manager, "");
        ASSERT_TRUE(exporter->Initialize(Path("n.wbx").c_str(), 0, nullptr) && exporter->Export(scene));
        manager->Destroy();
        Loaded loaded = Load(Path("n.wbx"));
        ASSERT_EQ(loaded.nodes.size(), 1u);
        Objects::RawMesh& raw = loaded.nodes[0]->mesh;
        ASSERT_EQ(raw.normalsSize(), 3u);
        // The plane x = 0 turned by 90 degrees about z is the plane y = 0: its normal is (0, 1, 0),
        // or (0, -1, 0) where the node mirrors it.
        EXPECT_NEAR(raw.normalAt(0).x, 0.0f, 1e-6);
        EXPECT_NEAR(raw.normalAt(0).y, sx < 0 ? -1.0f : 1.0f, 1e-6);
        EXPECT_NEAR(raw.positionAt(1).x, -1.0f, 1e-6);
    }
}

// One mesh named by many nodes is built once for each: a few nodes read as that many copies,
// while a small file whose nodes would build far more corners than its meshes hold, or far more
// than its size allows past a small scene's allowance (256 for each byte), is refused.
TEST_F(WbxExchange, MeshesNamedByManyNodes) {
    struct Case {
        int grid;   // the mesh: grid x grid quads
        int nodes;  // nodes naming it
        const char* failure;  // empty when read
    };
    const Case cases[] = {{2, 3, ""},
                          {100, 10, ""},
                          {100, 600, "would read 30000000 polygons and corners from meshes of 50000"},
                          {40, 1000, "would read 8000000 polygons and corners, more than "}};
    for (const Case& c : cases) {
        const std::string path = Path("instanced" + std::to_string(c.nodes) + ".wbx");
        {
            WbxManager* manager = WbxManager::Create();
            WbxScene* scene = WbxScene::Create(manager, "s");
            WbxMesh* mesh = WbxMesh::Create(manager, "grid");
            const int side = c.grid + 1;
            mesh->InitControlPoints(side * side);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) mesh->SetControlPointAt(WbxVector4(x, y, 0), y * side + x);
            for (int y = 0; y < c.grid; ++y)
                for (int x = 0; x < c.grid; ++x) {
                    const int a = y * side + x;
                    mesh->BeginPolygon();
                    for (int corner : {a, a + 1, a + side + 1, a + side}) mesh->AddPolygon(corner);
                    mesh->EndPolygon();
                }
            for (int n = 0; n < c.nodes; ++n) {
                WbxNode* node = WbxNode::Create(manager, ("copy" + std::to_string(n)).c_str());
                node->LclTranslation = WbxVector4(0, 0, n);
                node->AddNodeAttribute(mesh);
                scene->GetRootNode()->AddChild(node);
            }
            WbxExporter* exporter = WbxExporter::Create(manager, "");
            ASSERT_TRUE(exporter->Initialize(path.c_str(), 0, nullptr) && exporter->Export(scene));
            manager->Destroy();
        }
        Loaded loaded = Load(path);
        const bool read = std::string(c.failure).empty();
        EXPECT_EQ(bool(loaded.model), read) << c.nodes;
        if (read) {
            EXPECT_EQ(loaded.faces(), size_t(2) * c.grid * c.grid * c.nodes) << c.nodes;
        } else {
            EXPECT_EQ(loaded.status, IO::Corrupted) << c.nodes;
            EXPECT_NE(loaded.failure.find(c.failure), std::string::npos) << loaded.failure;
        }
    }
}

// A mesh of many control points whose few triangles each go to a material of their own: each
// material's group holds the vertices of its triangle, and building them takes room for the
// mesh once, not once for each material.
TEST_F(WbxExchange, ManyMaterialsOfALargeMeshTakeItsRoomOnce) {
    const int points = 200000, materials = 500;
    const std::string path = Path("materials.wbx");
    {
        WbxManager* manager = WbxManager::Create();
        WbxScene* scene = WbxScene::Create(manager, "s");
        WbxMesh* mesh = WbxMesh::Create(manager, "m");
        mesh->InitControlPoints(points);
        for (int i = 0; i < points; ++i) mesh->SetControlPointAt(WbxVector4(i % 1000, i / 1000, 0), i);
        WbxLayerElementMaterial* layer = mesh->CreateElementMaterial();
        layer->SetMappingMode(WbxLayerElementMaterial::eByPolygon);
        layer->SetReferenceMode(WbxLayerElementMaterial::eIndexToDirect);
        WbxNode* node = WbxNode::Create(manager, "n");
        for (int m = 0; m < materials; ++m) {
            mesh->BeginPolygon(m);
            for (int corner : {m * 3, m * 3 + 1, m * 3 + 1000}) mesh->AddPolygon(corner);
            mesh->EndPolygon();
            node->AddMaterial(WbxSurfaceLambert::Create(manager, ("m" + std::to_string(m)).c_str()));
        }
        node->AddNodeAttribute(mesh);
        scene->GetRootNode()->AddChild(node);
        WbxExporter* exporter = WbxExporter::Create(manager, "");
        ASSERT_TRUE(exporter->Initialize(path.c_str(), 0, nullptr) && exporter->Export(scene));
        manager->Destroy();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long peakBefore = usage.ru_maxrss;
    Loaded loaded = Load(path);
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss - peakBefore, 64 * 1024) << "kilobytes more at the peak";
    ASSERT_TRUE(loaded.model) << loaded.failure;
    ASSERT_EQ(loaded.nodes.size(), size_t(materials));
    for (const auto& node : loaded.nodes) {
        EXPECT_EQ(node->mesh.positionsSize(), 3u);
        EXPECT_EQ(node->mesh.indicesSize(), 3u);
    }
    // The second group's triangle: corners 3, 4 and 1003 of the grid.
    EXPECT_EQ(CornerPositions(*loaded.nodes[1]), (std::vector<std::string>{"3 0 0", "4 0 0", "3 1 0"}));
}

namespace {

// A 4 x 4 PNG of one colour.
void WriteColour(const std::string& path, QRgb colour) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
}

}  // namespace

// Each texture is read from its own entry: two pictures of one file name (entries "tex.png"
// and "tex-2.png", as the exporter names them) stay two, a texture whose name is not its
// file's finds its picture, and a picture that is damaged, missing or not embedded is named.
// Polygons of fewer than three corners, texture coordinate sets beyond the first and tangents
// are named too.
TEST_F(WbxExchange, PicturesComeFromTheirOwnEntriesAndWhatIsNotReadIsNamed) {
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path("a"))));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path("b"))));
    WriteColour(Path("a/tex.png"), qRgb(255, 0, 0));
    WriteColour(Path("b/tex.png"), qRgb(0, 0, 255));
    WriteColour(Path("t1.png"), qRgb(0, 255, 0));
    WriteColour(Path("gone.png"), qRgb(9, 9, 9));
    WriteColour(Path("lost.png"), qRgb(7, 7, 7));
    WbxManager* manager = WbxManager::Create();
    WbxScene* scene = WbxScene::Create(manager, "s");
    struct Material {
        const char* name;
        const char* texture; // the texture's own name
        std::string file;
    };
    const Material materials[] = {{"red", "tex.png", Path("a/tex.png")},   {"blue", "tex.png", Path("b/tex.png")},
                                  {"green", "t1", Path("t1.png")},         {"damaged", "gone.png", Path("gone.png")},
                                  {"missing", "lost.png", Path("lost.png")}, {"outside", "far.png", Path("far.png")}};
    double x = 0;
    for (const Material& m : materials) {
        WbxNode* node = WbxNode::Create(manager, m.name);
        WbxMesh* mesh = WbxMesh::Create(manager, m.name);
        mesh->InitControlPoints(3);
        for (int i = 0; i < 3; ++i) mesh->SetControlPointAt(WbxVector4(x + (i == 1), i == 2, 0), i);
        for (const char* set : {"first", "second"}) {
            WbxLayerElementUV* uv = mesh->CreateElementUV(set);
            uv->SetMappingMode(WbxLayerElementUV::eByControlPoint);
            for (int i = 0; i < 3; ++i) uv->direct.push_back(WbxVector2(i == 1, i == 2));
        }
        WbxLayerElementNormal* tangents = mesh->CreateElementTangent();
        for (int i = 0; i < 3; ++i) tangents->direct.push_back(WbxVector4(1, 0, 0));
        mesh->BeginPolygon();
        for (int c : {0, 1, 2}) mesh->AddPolygon(c);
        mesh->EndPolygon();
        mesh->BeginPolygon();  // two corners
        for (int c : {0, 1}) mesh->AddPolygon(c);
        mesh->EndPolygon();
        node->SetNodeAttribute(mesh);
        WbxSurfacePhong* phong = WbxSurfacePhong::Create(manager, m.name);
        WbxFileTexture* texture = WbxFileTexture::Create(manager, m.texture);
        texture->SetFileName(m.file.c_str());
        texture->ConnectDstProperty(phong->Diffuse);
        node->AddMaterial(phong);
        scene->GetRootNode()->AddChild(node);
        x += 2;
    }
    WbxIOSettings* settings = WbxIOSettings::Create(manager, "IOSRoot");
    settings->SetBoolProp("Export|AdvOptGrp|Wbx|EMBEDDED", true);
    WbxExporter* exporter = WbxExporter::Create(manager, "");
    ASSERT_TRUE(exporter->Initialize(Path("pictures.wbx").c_str(), 0, settings));
    ASSERT_TRUE(exporter->Export(scene));
    manager->Destroy();
    // The picture of "damaged" becomes bytes that are no picture; that of "missing" goes.
    std::string output;
    ASSERT_TRUE(RunPython("import zipfile\n"
                          "z = zipfile.ZipFile('" + Path("pictures.wbx") + "')\n"
                          "out = zipfile.ZipFile('" + Path("damaged.wbx") + "', 'w')\n"
                          "names = z.namelist()\n"
                          "assert 'media/tex.png' in names and 'media/tex-2.png' in names, names\n"
                          "for n in names:\n"
                          "    if n != 'media/lost.png':\n"
                          "        out.writestr(n, b'not a picture' if n == 'media/gone.png' else z.read(n))\n"
                          "out.close()\n",
                          output))
        << output;

    Loaded loaded = Load(Path("damaged.wbx"));
    ASSERT_TRUE(loaded.model);
    std::map<std::wstring, std::wstring> tags;
    for (const Objects::RawMaterial& m : loaded.model->materials) tags[m.materialName()] = m.textureTag();
    const std::pair<const wchar_t*, QRgb> coloured[] = {
        {L"red", qRgb(255, 0, 0)}, {L"blue", qRgb(0, 0, 255)}, {L"green", qRgb(0, 255, 0)}};
    for (const auto& c : coloured) {
        const QImage picture(QString::fromStdWString(tags[c.first]));
        ASSERT_FALSE(picture.isNull()) << QString::fromStdWString(c.first).toStdString();
        EXPECT_EQ(picture.pixel(1, 1), c.second) << QString::fromStdWString(c.first).toStdString();
    }
    EXPECT_EQ(tags[L"damaged"], L"");
    EXPECT_EQ(tags[L"missing"], L"");
    EXPECT_EQ(tags[L"outside"], L"");
    const std::string name = Path("damaged.wbx");
    const std::vector<std::string> expected = {
        name + ": the texture 'gone.png' of material 'damaged' is an embedded picture that is damaged or missing; it is not read",
        name + ": the texture 'lost.png' of material 'missing' is an embedded picture that is damaged or missing; it is not read",
        name + ": the texture 'far.png' of material 'outside' is not a picture embedded in the scene file; it is not read",
        name + ": 6 polygons with fewer than three corners are left out",
        name + ": 6 texture coordinate sets beyond the first of their mesh are not read",
        name + ": 6 meshes give tangents or binormals, which are not read"};
    EXPECT_EQ(loaded.losses, expected);
    EXPECT_EQ(loaded.faces(), 6u);
}
