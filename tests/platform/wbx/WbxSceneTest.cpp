#include "platform/wbx/WbxIO.h"
#include "tests/HostilePictures.h"
#include "tests/OutsideJudge.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iterator>
#include <cstring>
#include <fstream>
#include <string>

using namespace wbxsdk_2015_1;

namespace {

std::string ReadEntry(const std::string& zipPath, const char* entry) {
    unzFile zip = unzOpen64(zipPath.c_str());
    if (!zip) return {};
    std::string out;
    if (unzLocateFile(zip, entry, 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        char buffer[4096];
        int n;
        while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) out.append(buffer, n);
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    return out;
}

void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_TRUE(zip);
    for (const auto& [name, data] : entries) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0), ZIP_OK);
        zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

// A small red picture for a scene's material.
bool WritePicture(const std::string& path) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image.save(QString::fromStdString(path));
}

struct Fixture {
    WbxManager* manager = WbxManager::Create();
    WbxIOSettings* settings = WbxIOSettings::Create(manager, "IOSRoot");
    ~Fixture() { manager->Destroy(); }

    WbxScene* Build(const std::string& texturePath, const std::string& secretPath) {
        manager->SetIOSettings(settings);
        WbxScene* scene = WbxScene::Create(manager, "house");
        scene->GetGlobalSettings().SetSystemUnit(WbxSystemUnit(0.1, 1.0));
        WbxNode* parent = WbxNode::Create(manager, "parent");
        parent->LclTranslation = WbxVector4(10, 0, 0);
        parent->LclRotation = WbxVector4(0, 0, 90);
        WbxNode* child = WbxNode::Create(manager, "child");
        child->LclScaling = WbxVector4(2, 2, 2);
        child->SetGeometricTranslation(WbxNode::eSourcePivot, WbxVector4(0.5, 0, 0));
        child->SetPostRotation(WbxNode::eSourcePivot, WbxVector4(0, -90, 0));
        child->RotationActive = true;
        child->SetShadingMode(WbxNode::eTextureShading);
        WbxMesh* mesh = WbxMesh::Create(manager, "mesh");
        mesh->InitControlPoints(4);
        mesh->SetControlPointAt(WbxVector4(0, 0, 0), 0);
        mesh->SetControlPointAt(WbxVector4(1, 0, 0), 1);
        mesh->SetControlPointAt(WbxVector4(1, 1, 0.1), 2);
        mesh->SetControlPointAt(WbxVector4(0, 1, 1.0 / 3.0), 3);
        auto* mat = mesh->CreateElementMaterial();
        mat->SetMappingMode(WbxLayerElementMaterial::eByPolygon);
        mat->SetReferenceMode(WbxLayerElementMaterial::eIndexToDirect);
        auto* normals = mesh->CreateElementNormal();
        for (int i = 0; i < 4; ++i) normals->direct.push_back(WbxVector4(0, 0, 1, 1));
        auto* uv = mesh->CreateElementUV("DefaultUV");
        uv->SetMappingMode(WbxLayerElementUV::eByPolygonVertex);
        uv->SetReferenceMode(WbxLayerElementUV::eIndexToDirect);
        uv->direct = {WbxVector2(0, 0), WbxVector2(1, 0), WbxVector2(1, 1), WbxVector2(0, 1)};
        mesh->BeginPolygon(0);
        for (int c : {0, 1, 2, 3}) mesh->AddPolygon(c);
        mesh->EndPolygon();
        uv->index = {0, 1, 2, 3};
        child->SetNodeAttribute(mesh);
        WbxSurfacePhong* phong = WbxSurfacePhong::Create(manager, "stone");
        phong->Diffuse.Set({0.25, 0.5, 0.75});
        phong->Shininess.Set(12.5);
        WbxFileTexture* diffuse = WbxFileTexture::Create(manager, texturePath.c_str());
        diffuse->SetFileName(texturePath.c_str());
        diffuse->SetUVSet("DefaultUV");
        diffuse->ConnectDstProperty(phong->Diffuse);
        WbxFileTexture* secret = WbxFileTexture::Create(manager, "secret");
        secret->SetFileName(secretPath.c_str());
        secret->SetTextureUse(WbxTexture::eBumpNormalMap);
        secret->ConnectDstProperty(phong->NormalMap);
        child->AddMaterial(phong);
        WbxCamera* camera = WbxCamera::Create(manager, "shot");
        camera->SetFocalLength(50);
        camera->SetAspect(WbxCamera::eFixedResolution, 1920, 1080);
        WbxNode* cameraNode = WbxNode::Create(manager, "shotNode");
        cameraNode->SetNodeAttribute(camera);
        parent->AddChild(child);
        scene->GetRootNode()->AddChild(parent);
        scene->GetRootNode()->AddChild(cameraNode);
        return scene;
    }
};

bool Export(WbxManager* manager, WbxScene* scene, const std::string& path, bool embed) {
    WbxIOSettings* settings = WbxIOSettings::Create(manager, "IOSRoot");
    settings->SetBoolProp("Export|AdvOptGrp|Wbx|EMBEDDED", embed);
    WbxExporter* exporter = WbxExporter::Create(manager, "");
    return exporter->Initialize(path.c_str(), manager->GetIOPluginRegistry()->GetNativeWriterFormat(), settings) &&
           exporter->Export(scene);
}

// media: the folder the pictures were unpacked into, empty when none was.
WbxScene* Import(WbxManager* manager, const std::string& path, std::string* error = nullptr,
                 std::string* media = nullptr) {
    WbxImporter* importer = WbxImporter::Create(manager, "");
    WbxScene* scene = WbxScene::Create(manager, "scene");
    if (!importer->Initialize(path.c_str(), -1, nullptr) || !importer->Import(scene)) {
        if (error) *error = importer->GetStatus().GetErrorString();
        return nullptr;
    }
    if (media) *media = importer->GetMediaFolder() ? importer->GetMediaFolder()->path().toStdString() : std::string();
    return scene;
}


// The peak and the present size of the process's address space, in kilobytes.
void AddressSpace(long& peak, long& size) {
    peak = size = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmPeak:", 0) == 0) peak = std::stol(line.substr(7));
        if (line.rfind("VmSize:", 0) == 0) size = std::stol(line.substr(7));
    }
}

// The archive's bytes with the uncompressed size of every entry set, in its local header and
// in its central directory record alike.
// The bytes of a 2 x 2 picture of one colour, written under root as a.png; empty if it cannot be.
std::string SmallPng(const std::string& root, Qt::GlobalColor colour) {
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(colour);
    const std::string png = root + "/a.png";
    if (!image.save(QString::fromStdString(png)))
        return {};
    std::ifstream in(png, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ClaimingSize(std::string bytes, uint32_t size) {
    const struct {
        const char* signature;
        size_t offset;
    } fields[] = {{"PK\x03\x04", 22}, {"PK\x01\x02", 24}};
    for (const auto& field : fields)
        for (size_t at = bytes.find(field.signature); at != std::string::npos; at = bytes.find(field.signature, at + 4))
            if (at + field.offset + 4 <= bytes.size()) std::memcpy(&bytes[at + field.offset], &size, 4);
    return bytes;
}


// Read calls the process has made so far.
long ReadCalls() {
    std::ifstream io("/proc/self/io");
    for (std::string line; std::getline(io, line);)
        if (line.rfind("syscr:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace

TEST(WbxScene, WrittenSceneReadsBackIdentically) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string texture = root + "/bricks.png";
    ASSERT_TRUE(WritePicture(texture));
    const std::string secret = root + "/id_rsa";
    std::ofstream(secret) << "-----BEGIN PRIVATE KEY-----\n";

    Fixture f;
    WbxScene* scene = f.Build(texture, secret);
    const std::string first = root + "/house.wbx";
    ASSERT_TRUE(Export(f.manager, scene, first, true));

    WbxManager* manager = WbxManager::Create();
    std::string media;
    WbxScene* read = Import(manager, first, nullptr, &media);
    ASSERT_TRUE(read);
    // Embedded picture unpacked into the import's own folder; the non-picture stays outside.
    ASSERT_NE(media, "");
    EXPECT_TRUE(QImage(QString::fromStdString(media + "/bricks.png")).width() == 4);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(root + "/house.wbm")));
    EXPECT_EQ(ReadEntry(first, "media/id_rsa"), "");

    WbxNode* parent = read->GetRootNode()->GetChild(0);
    ASSERT_TRUE(parent);
    EXPECT_STREQ(parent->GetName(), "parent");
    WbxNode* child = parent->GetChild(0);
    ASSERT_TRUE(child && child->GetMesh());
    WbxMesh* mesh = child->GetMesh();
    EXPECT_EQ(mesh->GetPolygonCount(), 1);
    EXPECT_EQ(mesh->GetPolygonSize(0), 4);
    EXPECT_EQ(mesh->GetControlPointAt(3)[2], 1.0 / 3.0);  // exact round trip of doubles
    WbxVector2 uv;
    bool unmapped = true;
    ASSERT_TRUE(mesh->GetPolygonVertexUV(0, 2, "DefaultUV", uv, unmapped));
    EXPECT_EQ(uv, WbxVector2(1, 1));
    WbxVector4 n;
    ASSERT_TRUE(mesh->GetPolygonVertexNormal(0, 1, n));
    EXPECT_EQ(n[2], 1.0);
    auto* phong = dynamic_cast<WbxSurfacePhong*>(child->GetMaterial(0));
    ASSERT_TRUE(phong);
    EXPECT_EQ(phong->Diffuse.Get()[1], 0.5);
    EXPECT_EQ(phong->Shininess.GetDouble(), 12.5);
    WbxProperty& diffuse = phong->FindProperty(WbxSurfaceMaterial::sDiffuse);
    ASSERT_EQ(diffuse.GetSrcObjectCount(), 1);
    EXPECT_EQ(std::string(static_cast<WbxFileTexture*>(diffuse.GetSrcObject(0))->GetFileName()),
              media + "/bricks.png");
    WbxCamera* camera = read->GetRootNode()->GetChild(1)->GetCamera();
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->focalLength, 50);
    EXPECT_EQ(read->GetGlobalSettings().GetSystemUnit().GetScaleFactor(), 0.1);

    // Parent transforms compose: child point (1,0,0) scaled 2 -> (2,0,0), rotated 90 about z
    // by the parent -> (0,2,0), translated -> (10,2,0).  Post-rotation is undone first.
    const WbxAMatrix global = parent->EvaluateGlobalTransform();
    const WbxVector4 p = global.MultT(WbxVector4(2, 0, 0));
    EXPECT_NEAR(p[0], 10, 1e-12);
    EXPECT_NEAR(p[1], 2, 1e-12);

    const std::string second = root + "/again.wbx";
    ASSERT_TRUE(Export(manager, read, second, true));
    const std::string a = ReadEntry(first, "scene.xml"), b = ReadEntry(second, "scene.xml");
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    manager->Destroy();
}

TEST(WbxScene, AxisConversionRewritesWholeScene) {
    WbxManager* manager = WbxManager::Create();
    WbxScene* scene = WbxScene::Create(manager, "s");
    scene->GetGlobalSettings().SetAxisSystem(WbxAxisSystem(3, 1, 0));  // Z up, right-handed
    WbxNode* parent = WbxNode::Create(manager, "p");
    parent->LclTranslation = WbxVector4(0, 0, 5);
    parent->LclRotation = WbxVector4(0, 0, 30);
    WbxNode* child = WbxNode::Create(manager, "c");
    WbxMesh* mesh = WbxMesh::Create(manager, "m");
    mesh->InitControlPoints(1);
    mesh->SetControlPointAt(WbxVector4(1, 2, 3), 0);
    child->SetNodeAttribute(mesh);
    child->LclTranslation = WbxVector4(1, 0, 0);
    parent->AddChild(child);
    scene->GetRootNode()->AddChild(parent);
    const WbxAxisSystem from = scene->GetGlobalSettings().GetAxisSystem();
    const WbxAxisSystem to(1, 2, 1);
    const WbxAMatrix c = to.ConversionFrom(from);
    const WbxVector4 before = c.MultR((child->EvaluateGlobalTransform()).MultT(mesh->GetControlPointAt(0)));
    to.ConvertScene(scene);
    EXPECT_EQ(scene->GetGlobalSettings().GetAxisSystem(), to);
    const WbxVector4 after = child->EvaluateGlobalTransform().MultT(mesh->GetControlPointAt(0));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(after[k], before[k], 1e-9);
    // Up (z) of the source becomes up (x) of the target.
    const WbxVector4 up = c.MultR(WbxVector4(0, 0, 1));
    EXPECT_NEAR(up[0], 1, 1e-12);
    manager->Destroy();
}

TEST(WbxScene, DamagedFilesFailCleanly) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string valid =
        "<wbxscene version=\"1.0.0\"><attributes><mesh id=\"1\"><points>0 0 0 1</points>"
        "<polygonStarts>0</polygonStarts><polygonVertices>%s</polygonVertices></mesh></attributes>"
        "<node name=\"RootNode\"><attributeRef ref=\"1\"/></node></wbxscene>";
    auto scene = [&](const char* vertices) {
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, valid.c_str(), vertices);
        return std::string(buffer);
    };
    auto withGlobals = [](const std::string& attributes) {
        return "<wbxscene version=\"1.0.0\"><globals " + attributes + "/><node name=\"RootNode\"/></wbxscene>";
    };
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> entries;
        bool initOk;
        const char* reason = "";
    };
    const std::vector<Case> cases = {
        {"no scene entry", {{"other.xml", "<x/>"}}, false},
        // Integers out of the range of int: refused with their reason, never wrapped or negated.
        {"up INT_MIN", {{"scene.xml", withGlobals("up=\"-2147483648\"")}}, true, "bad axis system"},
        {"front INT_MIN", {{"scene.xml", withGlobals("front=\"-2147483648\"")}}, true, "bad axis system"},
        {"up too large", {{"scene.xml", withGlobals("up=\"4294967297\"")}}, true,
         "attribute 'up' of <globals> is not an integer in range: '4294967297'"},
        {"id too large", {{"scene.xml", "<wbxscene><attributes><camera id=\"99999999999\"/></attributes><node/></wbxscene>"}},
         true, "attribute 'id' of <camera> is not an integer in range"},
        {"mode not a number", {{"scene.xml", "<wbxscene><node shading=\"2x\"/></wbxscene>"}}, true,
         "attribute 'shading' of <node> is not an integer in range: '2x'"},
        {"version too large", {{"scene.xml", "<wbxscene version=\"1.99999999999.0\"><node/></wbxscene>"}}, true, "bad version"},
        {"not xml", {{"scene.xml", "\x01\x02 junk <<<"}}, true},
        {"vertex out of range", {{"scene.xml", scene("0 0 7")}}, true},
        {"negative vertex", {{"scene.xml", scene("0 -1 0")}}, true},
        {"number junk", {{"scene.xml", scene("0 x 0")}}, true},
        {"dangling reference", {{"scene.xml", "<wbxscene><node><attributeRef ref=\"9\"/></node></wbxscene>"}}, true},
        {"media escapes", {{"scene.xml", "<wbxscene><textures><file id=\"1\" embedded=\"media/../../evil\"/></textures><node/></wbxscene>"}}, true},
        {"media up", {{"scene.xml", "<wbxscene><textures><file id=\"1\" embedded=\"media/..\"/></textures><node/></wbxscene>"}}, true},
        {"media control character", {{"scene.xml", "<wbxscene><textures><file id=\"1\" embedded=\"media/a&#10;b.png\"/></textures><node/></wbxscene>"}}, true},
        {"media backslash", {{"scene.xml", "<wbxscene><textures><file id=\"1\" embedded=\"media/..\\evil\"/></textures><node/></wbxscene>"}}, true},
    };
    for (const Case& c : cases) {
        const std::string path = root + "/bad.wbx";
        std::remove(path.c_str());
        WriteZip(path, c.entries);
        WbxManager* manager = WbxManager::Create();
        WbxImporter* importer = WbxImporter::Create(manager, "");
        EXPECT_EQ(importer->Initialize(path.c_str(), -1, nullptr), c.initOk) << c.name;
        if (c.initOk) {
            EXPECT_FALSE(importer->Import(WbxScene::Create(manager, "scene"))) << c.name;
            EXPECT_STRNE(importer->GetStatus().GetErrorString(), "") << c.name;
            EXPECT_NE(std::string(importer->GetStatus().GetErrorString()).find(c.reason), std::string::npos)
                << c.name << ": " << importer->GetStatus().GetErrorString();
        }
        manager->Destroy();
    }
    // Not a zip at all, and an empty file.
    std::ofstream(root + "/junk.wbx") << "solid nonsense";
    std::ofstream(root + "/empty.wbx");
    for (const char* name : {"/junk.wbx", "/empty.wbx", "/missing.wbx"}) {
        WbxManager* manager = WbxManager::Create();
        EXPECT_FALSE(WbxImporter::Create(manager, "")->Initialize((root + name).c_str(), -1, nullptr)) << name;
        manager->Destroy();
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(root + "/evil")));
}

TEST(WbxScene, ExporterRefusesUnwritableTarget) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    WbxManager* manager = WbxManager::Create();
    WbxScene* scene = WbxScene::Create(manager, "s");
    WbxExporter* exporter = WbxExporter::Create(manager, "");
    EXPECT_FALSE(exporter->Initialize((root + "/no/such/folder/x.wbx").c_str(), 0, nullptr));
    EXPECT_FALSE(exporter->Initialize(root.c_str(), 0, nullptr));  // a folder
    EXPECT_FALSE(exporter->Export(scene));
    manager->Destroy();
}

TEST(WbxScene, UnpacksOnlyPictures) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string pngBytes = SmallPng(root, Qt::green);
    ASSERT_FALSE(pngBytes.empty());
    const std::string scene =
        "<wbxscene version=\"1.0.0\"><textures>"
        "<file id=\"1\" name=\"a.png\" file=\"a.png\" embedded=\"media/a.png\"/>"
        "<file id=\"2\" name=\"run.sh\" file=\"run.sh\" embedded=\"media/run.sh\"/>"
        "<file id=\"3\" name=\"b.png\" file=\"b.png\" embedded=\"media/b.png\"/>"
        "</textures><node name=\"RootNode\"/></wbxscene>";
    // A picture whose text chunk claims 2 GB.
    const std::string claiming = TestPictures::PngClaimingAHugeChunk().toStdString();
    const std::string path = root + "/s.wbx";
    WriteZip(path, {{"scene.xml", scene}, {"media/a.png", pngBytes}, {"media/run.sh", "#!/bin/sh\nrm -rf ~\n"},
                    {"media/b.png", claiming}});
    WbxManager* manager = WbxManager::Create();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long peakBefore = usage.ru_maxrss;
    std::string media;
    ASSERT_TRUE(Import(manager, path, nullptr, &media));
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss - peakBefore, 64 * 1024) << "kilobytes more at the peak";
    EXPECT_TRUE(QFile::exists(QString::fromStdString(media + "/a.png")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(media + "/run.sh")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(media + "/b.png")));
    manager->Destroy();
}

// Reading writes nothing beside the file: a link planted where pictures once went (the scene's
// stem with ".wbm") and a picture named like a key file with text after it leave the link's
// target alone. The pictures go to a folder of the import's own (0700), removed with it.
TEST(WbxScene, ReadingWritesNothingBesideTheFileNorThroughAPlantedLink) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string pngBytes = SmallPng(root, Qt::green);
    ASSERT_FALSE(pngBytes.empty());
    ASSERT_TRUE(QDir(dir.path()).mkdir("victim"));
    ASSERT_EQ(::symlink((root + "/victim").c_str(), (root + "/s.wbm").c_str()), 0);
    const std::string scene =
        "<wbxscene version=\"1.0.0\"><textures>"
        "<file id=\"1\" name=\"authorized_keys\" file=\"authorized_keys\" embedded=\"media/authorized_keys\"/>"
        "<file id=\"2\" name=\"half.png\" file=\"half.png\" embedded=\"media/half.png\"/>"
        "</textures><node name=\"RootNode\"/></wbxscene>";
    const std::string path = root + "/s.wbx";
    WriteZip(path, {{"scene.xml", scene},
                    {"media/authorized_keys", pngBytes + "\nssh-ed25519 AAAA attacker\n"},
                    {"media/half.png", pngBytes.substr(0, pngBytes.size() / 2)}});
    const QStringList besideBefore = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    WbxManager* manager = WbxManager::Create();
    std::string media;
    ASSERT_TRUE(Import(manager, path, nullptr, &media));
    EXPECT_TRUE(QDir(QString::fromStdString(root + "/victim")).isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), besideBefore);
    ASSERT_NE(media, "");
    EXPECT_NE(media.rfind(root, 0), 0u) << media;
    struct stat st {};
    ASSERT_EQ(::lstat(media.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The picture decodes, so it is unpacked, but only there; half a picture is not.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(media + "/authorized_keys")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(media + "/half.png")));
    manager->Destroy();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(media)));
}

// Entries whose records claim sizes near the limits (2 GB of scene, 512 MB of picture) in an
// archive of a few hundred bytes: the reader takes room as the bytes arrive, not what is claimed.
TEST(WbxScene, ClaimedEntrySizesAreNotReserved) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string pngBytes = SmallPng(root, Qt::red);
    ASSERT_FALSE(pngBytes.empty());
    const std::string scene =
        "<wbxscene version=\"1.0.0\"><textures><file id=\"1\" name=\"a.png\" file=\"a.png\" embedded=\"media/a.png\"/>"
        "</textures><node name=\"RootNode\"/></wbxscene>";
    const std::string sound = root + "/sound.wbx";
    WriteZip(sound, {{"scene.xml", scene}, {"media/a.png", pngBytes}});
    std::ifstream zipIn(sound, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(zipIn)), std::istreambuf_iterator<char>());
    for (const uint32_t claimed : {0x1FFFFF00u, 0x7FFFFF00u}) {
        const std::string path = root + "/claiming" + std::to_string(claimed) + ".wbx";
        std::ofstream(path, std::ios::binary) << ClaimingSize(bytes, claimed);
        long peakBefore = 0, sizeBefore = 0, peakAfter = 0, sizeAfter = 0;
        AddressSpace(peakBefore, sizeBefore);
        WbxManager* manager = WbxManager::Create();
        std::string error;
        const bool imported = Import(manager, path, &error) != nullptr;
        manager->Destroy();
        AddressSpace(peakAfter, sizeAfter);
        ASSERT_GT(peakBefore, 0);
        EXPECT_LE(peakAfter, std::max(peakBefore, sizeBefore + 256 * 1024)) << claimed << ": kilobytes of address space";
        // Either the scene reads as it is, or the import fails with its reason.
        if (!imported) {
            EXPECT_NE(error, "") << claimed;
        }
    }
}

// A thousand textures, each with its picture in the archive: all are unpacked, and the archive's
// directory is read through once rather than once for each texture.
TEST(WbxScene, ManyEmbeddedPicturesUnpackInOneWalkOfTheArchive) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(QString::fromStdString(root + "/p.png")));
    std::ifstream in(root + "/p.png", std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int count = 1000;
    std::string textures;
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < count; ++i) {
        // Long names make a directory of many blocks.
        const std::string name = std::string(80, 'p') + std::to_string(i) + ".png";
        textures += "<file id=\"" + std::to_string(i + 1) + "\" name=\"" + name + "\" file=\"" + name +
                    "\" embedded=\"media/" + name + "\"/>";
        entries.emplace_back("media/" + name, png);
    }
    entries.emplace_back("scene.xml", "<wbxscene version=\"1.0.0\"><textures>" + textures +
                                          "</textures><node name=\"RootNode\"/></wbxscene>");
    const std::string path = root + "/many.wbx";
    WriteZip(path, entries);
    const long before = ReadCalls();
    if (before < 0) GTEST_SKIP() << "the system keeps no count of read calls";
    WbxManager* manager = WbxManager::Create();
    std::string media;
    ASSERT_TRUE(Import(manager, path, nullptr, &media));
    const long reads = ReadCalls() - before;
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(QFile::exists(
            QString::fromStdString(media + "/" + std::string(80, 'p') + std::to_string(i) + ".png")))
            << i;
    manager->Destroy();
    // A few reads for each entry; a look-up per texture would read the directory's blocks again
    // for every texture.
    EXPECT_LT(reads, 8 * count) << "read calls";
}

namespace {
// A scene archive whose "scene.xml" is `head`, `count` spaces and `tail`, deflated as it is
// written; the spaces are never held in memory whole.
void WritePaddedScene(const std::string& path, const std::string& head, unsigned long long count,
                      const std::string& tail) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_TRUE(zip);
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip64(zip, "scene.xml", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 1), ZIP_OK);
    zipWriteInFileInZip(zip, head.data(), static_cast<unsigned>(head.size()));
    const std::string spaces(1 << 20, ' ');
    for (unsigned long long left = count; left > 0;) {
        const unsigned chunk = static_cast<unsigned>(std::min<unsigned long long>(left, spaces.size()));
        ASSERT_EQ(zipWriteInFileInZip(zip, spaces.data(), chunk), ZIP_OK);
        left -= chunk;
    }
    zipWriteInFileInZip(zip, tail.data(), static_cast<unsigned>(tail.size()));
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}
}  // namespace

// Zip bombs are refused before anything is unpacked; a scene of honest size is read.
TEST(WbxScene, ArchivesUnpackingPastTheLimitsAreRefused) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string head = "<wbxscene version=\"1.0.0\">";
    const std::string tail = "<node name=\"RootNode\"/></wbxscene>";
    // 64 MB of scene from an archive of some 60 kB.
    const std::string bomb = root + "/bomb.wbx";
    WritePaddedScene(bomb, head, 64ull << 20, tail);
    ASSERT_LT(QFileInfo(QString::fromStdString(bomb)).size(), 1 << 20);
    // An entry recording far more than deflate can make of its bytes.
    const std::string small = root + "/small.wbx";
    WriteZip(small, {{"scene.xml", head + tail}});
    std::ifstream smallIn(small, std::ios::binary);
    const std::string claiming = root + "/claiming.wbx";
    std::ofstream(claiming, std::ios::binary)
        << ClaimingSize(std::string((std::istreambuf_iterator<char>(smallIn)), std::istreambuf_iterator<char>()),
                        0x7FFFFF00u);
    // Text that compresses as scenes do, past a hundred times nothing.
    std::string numbers;
    for (unsigned i = 0; numbers.size() < (2u << 20); ++i) numbers += std::to_string(i * 2654435761u) + ' ';
    const std::string honest = root + "/honest.wbx";
    WriteZip(honest, {{"scene.xml", head + "<!-- " + numbers + " -->" + tail}});
    const struct {
        const std::string& path;
        bool refused;
    } cases[] = {{bomb, true}, {claiming, true}, {honest, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        WbxManager* manager = WbxManager::Create();
        WbxImporter* importer = WbxImporter::Create(manager, "");
        EXPECT_EQ(importer->Initialize(c.path.c_str(), -1, nullptr), !c.refused);
        if (c.refused) {
            EXPECT_NE(std::string(importer->GetStatus().GetErrorString()).find("refused"), std::string::npos)
                << importer->GetStatus().GetErrorString();
            EXPECT_FALSE(importer->Import(WbxScene::Create(manager, "scene")));
        } else {
            EXPECT_TRUE(Import(manager, c.path));
        }
        manager->Destroy();
    }
}

// Every entry of a written scene file carries the time it was written, as a valid zip date.
TEST(WbxScene, WrittenEntriesAreDatedWhenWritten) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string texture = root + "/bricks.png";
    ASSERT_TRUE(WritePicture(texture));
    Fixture f;
    WbxScene* scene = f.Build(texture, root + "/missing");
    const std::string path = root + "/dated.wbx";
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(Export(f.manager, scene, path, true));
    const std::time_t after = std::time(nullptr);
    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) {
        mwtest::NoteMissingJudge("/usr/bin/python3");
        return;
    }
    // Zip times are local and kept to two seconds.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile, datetime\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "low = datetime.datetime.fromtimestamp(int(sys.argv[2]) - 2)\n"
                                 "high = datetime.datetime.fromtimestamp(int(sys.argv[3]) + 2)\n"
                                 "names = z.namelist()\n"
                                 "assert 'scene.xml' in names and any(n.startswith('media/') for n in names), names\n"
                                 "for i in z.infolist():\n"
                                 "    when = datetime.datetime(*i.date_time)\n"
                                 "    assert low <= when <= high, (i.filename, i.date_time)\n"
                                 "print('dated', len(names))\n"),
                  QString::fromStdString(path), QString::number(qint64(before)), QString::number(qint64(after))});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_TRUE(python.readAllStandardOutput().startsWith("dated "));
}

// Pictures of one file name in different folders are embedded apart; one file used by two
// textures, by any spelling of its path, is embedded once.
TEST(WbxScene, PicturesOfOneNameAreEmbeddedApart) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    ASSERT_TRUE(QDir(dir.path()).mkpath("a") && QDir(dir.path()).mkpath("b"));
    const struct {
        std::string path;
        Qt::GlobalColor colour;
    } pictures[] = {{root + "/a/tex.png", Qt::red}, {root + "/b/tex.png", Qt::blue}, {root + "/b/../a/tex.png", Qt::red}};
    WbxManager* manager = WbxManager::Create();
    WbxScene* scene = WbxScene::Create(manager, "s");
    WbxNode* node = WbxNode::Create(manager, "n");
    for (size_t i = 0; i < std::size(pictures); ++i) {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(pictures[i].colour);
        ASSERT_TRUE(image.save(QString::fromStdString(pictures[i].path), "PNG"));
        WbxSurfacePhong* phong = WbxSurfacePhong::Create(manager, ("m" + std::to_string(i)).c_str());
        WbxFileTexture* texture = WbxFileTexture::Create(manager, ("t" + std::to_string(i)).c_str());
        texture->SetFileName(pictures[i].path.c_str());
        texture->ConnectDstProperty(phong->Diffuse);
        node->AddMaterial(phong);
    }
    scene->GetRootNode()->AddChild(node);
    const std::string path = root + "/names.wbx";
    ASSERT_TRUE(Export(manager, scene, path, true));
    manager->Destroy();

    auto bytesOf = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(ReadEntry(path, "media/tex.png"), bytesOf(pictures[0].path));
    EXPECT_EQ(ReadEntry(path, "media/tex-2.png"), bytesOf(pictures[1].path));
    EXPECT_EQ(ReadEntry(path, "media/tex-3.png"), "");

    WbxManager* reader = WbxManager::Create();
    WbxScene* read = Import(reader, path);
    ASSERT_TRUE(read);
    WbxNode* back = read->GetRootNode()->GetChild(0);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetMaterialCount(), int(std::size(pictures)));
    for (int i = 0; i < back->GetMaterialCount(); ++i) {
        WbxProperty& diffuse = back->GetMaterial(i)->FindProperty(WbxSurfaceMaterial::sDiffuse);
        ASSERT_EQ(diffuse.GetSrcObjectCount(), 1) << i;
        const QImage image(QString::fromUtf8(static_cast<WbxFileTexture*>(diffuse.GetSrcObject(0))->GetFileName()));
        ASSERT_FALSE(image.isNull()) << i;
        EXPECT_EQ(image.pixelColor(1, 1), QColor(pictures[i].colour)) << i;
    }
    reader->Destroy();
}
