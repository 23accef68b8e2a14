// Mesh packages written and read back through the mesh I/O service.
#include "io/package/MeshIOService.h"
#include "io/package/ZvmConvert.h"
#include "io/package/ZvmPackageLoader.h"
#include "io/package/pkzio.h"
#include "platform/pkz/Zip.h"
#include "topology/ReadProgress.h"
#include "platform/pkz/ZipDirectory.h"

#include "photoscene/CtkmlDocument.h"

#include "tests/OutsideJudge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>

#include <new>
#include <stdexcept>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>

using namespace Zenthor::IO;
using namespace Zenthor::Objects;
namespace zipsvc = quarvel::platform::package::services::provider::zip;

namespace {

std::wstring W(const QString& text) { return text.toStdWString(); }

Node* MakeNode(int seed, bool normals, bool uvs, MeshIndexType type, const wchar_t* name)
{
    Node* node = new Node(ZVUUID(), type, static_cast<unsigned short>(10 + seed));
    RawMesh& mesh = node->mesh;
    for (int i = 0; i < 4; ++i) {
        mesh.pushBackPosition(Vector3<float>(float(seed + i), float(i * 2), 0.5f * float(i)));
        if (normals)
            mesh.pushBackNormal(Vector3<float>(0, 0, 1));
        if (uvs)
            mesh.pushBackTextureCoord(Vector2<float>(0.25f * float(i), 1.0f - 0.25f * float(i)));
    }
    for (unsigned i : {0u, 1u, 2u, 0u, 2u, 3u}) {
        if (type == MeshIndexType16)
            mesh.pushBackIndex(static_cast<unsigned short>(i));
        else
            mesh.pushBackIndex(i);
    }
    OctreeCellAdress cell;
    for (int level = 0; level < seed % 3; ++level)
        cell.push_back(static_cast<unsigned char>(1 + (seed + level) % 8));
    node->address = OctreeNodeAddress(cell, node->address.id);
    node->bounds = Box<double>(Vector3<double>(seed, 0, 0), Vector3<double>(seed + 3, 6, 1.5));
    if (name)
        node->name = ZvmBasicString<wchar_t>(name);
    return node;
}

Model* MakeModel(const QString& texturePath)
{
    Model* model = new Model();
    model->modelName(L"Büste");
    model->unitId = 7;
    model->nodeCount = 3;
    model->extents = Box<double>(Vector3<double>(-1.25, 0.1, 1e-7), Vector3<double>(1.0 / 3.0, 2, 1234567.875));
    model->worldMatrix.M41 = 0.1f;
    model->worldMatrix.M12 = -0.333333343f;
    RawMaterial plain;
    plain.materialName(L"plain");
    plain.opacity = 0.3f;
    plain.diffuse = Color3(0.1f, 0.2f, 0.3f);
    model->materials.push_back(plain);
    RawMaterial textured;
    textured.materialName(L"wood");
    textured.textureTag(W(texturePath).c_str());
    model->materials.push_back(textured);
    model->metadata = new Metadata();
    model->metadata->majorPlane = Vector3<double>(0, 0.6, 0.8);
    model->metadata->issuesState = 4;
    Defect hole(ZvmDefectHole, 17);
    hole.size = 3;
    hole.angle = 0.1;
    hole.nodes.push_back(OctreeNodeAddress(OctreeCellAdress(), ZVUUID()));
    hole.faces.push_back(OctreeCellFaceIndex(hole.nodes[0], 2));
    hole.faces.push_back(OctreeCellFaceIndex(hole.nodes[0], 0));
    hole.vertices.push_back(OctreeCellVertexIndex(hole.nodes[0], 5));
    hole.vertex = OctreeCellVertexIndex(hole.nodes[0], 4);
    model->metadata->defects.push_back(hole);
    model->metadata->surveyPoints.push_back(SurveyPoint(L"p1", Vector3<float>(1, 2, 3), Vector3<float>(4, 5, 6)));
    model->metadata->mapPackerMaterialName = ZvmBasicString<wchar_t>(L"wood");
    model->metadata->packedBounds = {{0, 0, 512, 256}};
    Box2<int> box;
    box.width = 16;
    box.height = 8;
    model->metadata->emptyBoxes.push_back(box);
    model->cameras = std::make_shared<CtkmlDocument>();
    model->cameras->CreateProject();
    model->groups.push_back(MakeNode(0, true, true, MeshIndexType16, L"Kopf"));
    model->groups.push_back(MakeNode(1, false, false, MeshIndexType32, nullptr)); // no normals, no UVs
    model->groups.push_back(MakeNode(2, true, false, MeshIndexType16, L"n2"));
    std::set<ZvmNodeVertex> shared;
    shared.insert(ZvmNodeVertex(static_cast<Node*>(model->groups[0])->address.id, 3));
    shared.insert(ZvmNodeVertex(static_cast<Node*>(model->groups[1])->address.id, 1));
    model->borderInfo.NewGlobalVertex(shared);
    model->borderInfo.SetInitialized(true);
    return model;
}

void ExpectSameNode(const Node& a, const Node& b)
{
    EXPECT_EQ(a.address, b.address);
    EXPECT_EQ(a.lodLevel, b.lodLevel);
    EXPECT_EQ(std::wstring(a.name.c_str()), std::wstring(b.name.c_str()));
    EXPECT_EQ(a.bounds, b.bounds);
    EXPECT_EQ(a.mesh.indexType(), b.mesh.indexType());
    ASSERT_EQ(a.mesh.positionsSize(), b.mesh.positionsSize());
    ASSERT_EQ(a.mesh.normalsSize(), b.mesh.normalsSize());
    ASSERT_EQ(a.mesh.textureCoordsSize(), b.mesh.textureCoordsSize());
    ASSERT_EQ(a.mesh.indicesSize(), b.mesh.indicesSize());
    EXPECT_EQ(0, std::memcmp(a.mesh.positionsData(), b.mesh.positionsData(), a.mesh.positionsSize() * 12));
    if (a.mesh.normalsSize()) {
        EXPECT_EQ(0, std::memcmp(a.mesh.normalsData(), b.mesh.normalsData(), a.mesh.normalsSize() * 12));
    }
    if (a.mesh.textureCoordsSize()) {
        EXPECT_EQ(0, std::memcmp(a.mesh.textureCoordsData(), b.mesh.textureCoordsData(), a.mesh.textureCoordsSize() * 8));
    }
    for (size_t i = 0; i < a.mesh.indicesSize(); ++i)
        EXPECT_EQ(a.mesh.indexAt(i), b.mesh.indexAt(i));
}

const Node* FindNode(const Model& model, const ZVUUID& id)
{
    for (Group* group : model.groups) {
        const Node* node = dynamic_cast<const Node*>(group);
        if (node && node->address.id == id)
            return node;
    }
    return nullptr;
}

class Handler : public MeshStreamingHandler {
public:
    explicit Handler(int cancelAfter = -1) : m_cancelAfter(cancelAfter) {}
    ~Handler() { delete model; for (Group* g : groups) delete g; }
    void ModelLoaded(Model* m) override { model = m; }
    void NodeLoaded(Group* g) override
    {
        groups.push_back(g);
        if (m_cancelAfter >= 0 && int(groups.size()) >= m_cancelAfter)
            Cancel();
    }
    void Reported(const LoadReport& r) override { report = r; }
    void Finished(MeshStatus status) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        statuses.push_back(status);
        m_done.notify_all();
    }
    void Cancel() override { m_cancel = true; }
    bool IsToBeCancelled() const override { return m_cancel; }
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_done.wait_for(lock, std::chrono::seconds(30), [&] { return !statuses.empty(); });
    }
    Model* model = nullptr;
    std::vector<Group*> groups;
    std::vector<MeshStatus> statuses;
    LoadReport report;
private:
    int m_cancelAfter;
    std::atomic<bool> m_cancel{false};
    std::mutex m_mutex;
    std::condition_variable m_done;
};

class PackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
    void SetUp() override
    {
        GetMeshIOService()->CloseCurrentlyLoadedMesh();
        texture = dir.filePath(QStringLiteral("wood.png"));
        QImage image(8, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(texture, "PNG"));
    }
    // Lets the main thread run what a finished streamed operation posted back to it.
    void Drain()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir dir;
    QString texture;
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
};

} // namespace

TEST_F(PackageTest, RoundTripsEveryPartOfAModel)
{
    std::unique_ptr<Model> model(MakeModel(texture));
    const std::wstring file = W(path("bust.zvm"));
    ASSERT_TRUE(GetMeshIOService()->WriteMeshSynchronously(file, model.get()));
    // Thumbnail stored into the existing package afterwards.
    IFileWriter* writer = GetMeshIOService()->FindWriterForFile(file);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->WriteThumbnailPNGFile(file, W(texture)));

    if (QFile::exists(QStringLiteral("/usr/bin/unzip"))) {
        QProcess unzip;
        unzip.start(QStringLiteral("/usr/bin/unzip"), {QStringLiteral("-t"), path("bust.zvm")});
        ASSERT_TRUE(unzip.waitForFinished(60000));
        EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().constData();
        QProcess list;
        list.start(QStringLiteral("/usr/bin/unzip"), {QStringLiteral("-Z1"), path("bust.zvm")});
        list.waitForFinished(60000);
        const QString names = QString::fromUtf8(list.readAllStandardOutput());
        for (const char* entry : {"[Content_Types].xml", "_rels/.rels", "xml/header.xml", "xml/materials.xml",
                                  "xml/metadata.xml", "xml/cameras.xml", "xml/borderinfo.borders",
                                  "image/thumbnail.png", "image/wood.png"})
            EXPECT_TRUE(names.contains(QLatin1String(entry))) << entry << "\n" << names.toStdString();
        EXPECT_TRUE(names.contains(QStringLiteral(".mesh")));
    } else {
        mwtest::NoteMissingJudge("/usr/bin/unzip");
    }

    Model* loaded = nullptr;
    GetMeshIOService()->LoadMeshSynchronously(file.c_str(), loaded);
    ASSERT_TRUE(loaded);
    std::unique_ptr<Model> back(loaded);
    EXPECT_EQ(std::wstring(back->modelName()), L"Büste");
    EXPECT_EQ(back->unitId, 7);
    EXPECT_EQ(back->nodeCount, 3);
    EXPECT_EQ(back->extents.minX(), -1.25);
    EXPECT_EQ(back->extents.maxX(), 1.0 / 3.0);
    EXPECT_EQ(back->extents.minZ(), 1e-7);
    EXPECT_EQ(back->extents.maxZ(), 1234567.875);
    EXPECT_EQ(back->worldMatrix.M41, 0.1f);
    EXPECT_EQ(back->worldMatrix.M12, -0.333333343f);
    EXPECT_EQ(back->worldMatrix.M11, 1.0f);
    ASSERT_EQ(back->materials.size(), 2u);
    EXPECT_EQ(back->materials[0].opacity, 0.3f);
    EXPECT_EQ(back->materials[0].diffuse.g, 0.2f);
    EXPECT_EQ(std::wstring(back->materials[1].textureTag()), L"wood"); // the path became the entry's name
    EXPECT_EQ(std::wstring(model->materials[1].textureTag()), W(texture)); // the caller's list is untouched
    ASSERT_TRUE(back->metadata);
    EXPECT_EQ(back->metadata->majorPlane.y, 0.6);
    EXPECT_EQ(back->metadata->issuesState, 4u);
    ASSERT_EQ(back->metadata->defects.size(), 1u);
    const Defect& hole = back->metadata->defects[0];
    EXPECT_EQ(hole.id, 17u);
    EXPECT_EQ(hole.type, ZvmDefectHole);
    EXPECT_EQ(hole.size, 3);
    EXPECT_EQ(hole.angle, 0.1);
    ASSERT_EQ(hole.faces.size(), 2u);
    EXPECT_EQ(hole.faces[0].index, 0u); // sorted by index on writing
    EXPECT_EQ(hole.faces[1].index, 2u);
    ASSERT_EQ(hole.vertices.size(), 1u);
    EXPECT_EQ(hole.vertices[0].index, 5u);
    EXPECT_EQ(hole.vertex.index, 4u);
    EXPECT_EQ(hole.nodes[0], model->metadata->defects[0].nodes[0]);
    ASSERT_EQ(back->metadata->surveyPoints.size(), 1u);
    EXPECT_TRUE(back->metadata->surveyPoints[0] == model->metadata->surveyPoints[0]);
    EXPECT_EQ(std::wstring(back->metadata->mapPackerMaterialName.c_str()), L"wood");
    EXPECT_EQ(back->metadata->packedBounds[2], 512);
    EXPECT_EQ(back->metadata->dirtyPackedBounds[0], 0);
    ASSERT_EQ(back->metadata->emptyBoxes.size(), 1u);
    EXPECT_EQ(back->metadata->emptyBoxes[0].height, 8);
    ASSERT_TRUE(back->cameras);
    EXPECT_TRUE(back->cameras->GetProject());
    const ZVUUID first = static_cast<Node*>(model->groups[0])->address.id;
    const ZVUUID second = static_cast<Node*>(model->groups[1])->address.id;
    EXPECT_TRUE(back->borderInfo.HasDependency(first, 3));
    EXPECT_TRUE(back->borderInfo.HasDependency(second, 1));
    EXPECT_FALSE(back->borderInfo.HasDependency(first, 1));
    ASSERT_EQ(back->groups.size(), 3u);
    for (Group* group : model->groups) {
        const Node* original = static_cast<const Node*>(group);
        const Node* read = FindNode(*back, original->address.id);
        ASSERT_TRUE(read);
        ExpectSameNode(*original, *read);
    }

    EXPECT_TRUE(GetMeshIOService()->HasThumbnail(file));
    unsigned long size = 0;
    auto thumbnail = GetMeshIOService()->GetThumbnailData(file, size);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(qint64(size), QFileInfo(texture).size());
    std::wstring extension;
    auto wood = GetMeshIOService()->GetTextureData(L"wood", size, extension, file);
    ASSERT_TRUE(wood);
    EXPECT_EQ(extension, L"png");
}

TEST_F(PackageTest, StreamedLoadHandsOverEveryGroupAndEndsOnce)
{
    std::unique_ptr<Model> model(MakeModel(texture));
    const std::wstring file = W(path("s.zvm"));
    ASSERT_TRUE(GetMeshIOService()->WriteMeshSynchronously(file, model.get()));
    {
        Handler handler;
        GetMeshIOService()->LoadMeshWithStreamingHandler(file, &handler);
        ASSERT_TRUE(handler.Wait());
        Drain();
        ASSERT_EQ(handler.statuses.size(), 1u);
        EXPECT_EQ(handler.statuses[0], Loaded);
        ASSERT_TRUE(handler.model);
        EXPECT_EQ(handler.groups.size(), 3u);
        EXPECT_TRUE(handler.groups.back()->lastInStream);
        EXPECT_EQ(GetMeshIOService()->GetCurrentlyLoadedMeshPath(), file);
    }
    {
        Handler handler(2);
        GetMeshIOService()->LoadMeshWithStreamingHandler(file, &handler);
        ASSERT_TRUE(handler.Wait());
        // The reader is joined before the outcome is told: what it sent is queued already.
        Drain();
        ASSERT_EQ(handler.statuses.size(), 1u);
        EXPECT_EQ(handler.statuses[0], Cancelled);
        EXPECT_EQ(handler.groups.size(), 2u);
        EXPECT_TRUE(GetMeshIOService()->GetCurrentlyLoadedMeshPath().empty());
    }
    // A load right after a cancelled one starts clean.
    Handler again;
    GetMeshIOService()->LoadMeshWithStreamingHandler(file, &again);
    ASSERT_TRUE(again.Wait());
    Drain();
    ASSERT_EQ(again.statuses.size(), 1u);
    EXPECT_EQ(again.statuses[0], Loaded);
    EXPECT_EQ(again.groups.size(), 3u);

    const struct { const char* name; MeshStatus status; } failures[] = {
        {"missing.zvm", FileNotFound}, {"plain.txt", UnsupportedFormat}};
    QFile text(path("plain.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello");
    text.close();
    for (const auto& c : failures) {
        Handler handler;
        GetMeshIOService()->LoadMeshWithStreamingHandler(W(path(c.name)), &handler);
        ASSERT_EQ(handler.statuses.size(), 1u) << c.name;
        EXPECT_EQ(handler.statuses[0], c.status) << c.name;
        EXPECT_TRUE(GetMeshIOService()->GetCurrentlyLoadedMeshPath().empty());
    }
}

namespace {
// A package written through the platform directly, with the given header text and mesh bytes.
void WriteRawPackage(const QString& file, const std::string& header, const std::vector<std::string>& meshEntries,
                     bool withMeshFolder = true, const std::string& metadata = std::string())
{
    PackagePtr package = zipsvc::Broker()->create(zipsvc::OpenRequest(1));
    const std::pair<ResourcePtr, const std::string*> documents[] = {
        {header.empty() ? nullptr : pkzGetHeaderResource(package, true), &header},
        {metadata.empty() ? nullptr : pkzGetMetadataResource(package, true), &metadata}};
    for (const auto& [entry, text] : documents) {
        if (!entry)
            continue;
        auto writer = entry->openWriteStream();
        writer->open();
        writer->write(text->data(), text->size());
        writer->close();
    }
    if (withMeshFolder)
        package->createFolder(MESH_FOLDER);
    for (const std::string& bytes : meshEntries) {
        ResourcePtr entry = pkzCreateMeshResource(package);
        auto writer = entry->openWriteStream();
        writer->open();
        if (!bytes.empty())
            writer->write(bytes.data(), bytes.size());
        writer->close();
    }
    ASSERT_TRUE(zipsvc::Broker()->saver()->save(package, zipsvc::CreatePackageLocator(file.toStdWString())));
}

std::string Record(std::int32_t p, std::int32_t n, std::int32_t t, std::int32_t i, std::int32_t indexType,
                   std::uint32_t maxIndex, std::size_t arrayBytes = std::string::npos, const std::u16string& name = u"")
{
    std::string out("^HSEMMVZ", 8);
    out.append(16, '\x11');
    const std::uint16_t lod = 15;
    out.append(reinterpret_cast<const char*>(&lod), 2);
    for (std::int32_t value : {indexType, p, n, t, i})
        out.append(reinterpret_cast<const char*>(&value), 4);
    out.append(48, '\0');
    out.append(reinterpret_cast<const char*>(name.data()), name.size() * 2);
    out.append(2, '\0'); // end of the name
    out.append(4, '\0'); // root cell
    if (arrayBytes != std::string::npos)
        return out + std::string(arrayBytes, '\0');
    std::string arrays(std::size_t(std::max(p, 0)) * 12 + std::size_t(std::max(n, 0)) * 12
                           + std::size_t(std::max(t, 0)) * 8, '\0');
    for (std::int32_t k = 0; k < i; ++k) {
        const std::uint32_t index = std::uint32_t(k) % (maxIndex + 1);
        arrays.append(reinterpret_cast<const char*>(&index), indexType == 0 ? 2 : 4);
    }
    return out + arrays;
}

const char* const kHeader = "<HeaderData name=\"x\" version=\"1.6\"/>";
}

TEST_F(PackageTest, DamagedPackagesEndWithAStatus)
{
    struct Case {
        const char* name;
        std::string header;
        std::vector<std::string> mesh;
        bool meshFolder;
        MeshStatus status;
        size_t groups;
    };
    const Case cases[] = {
        {"no header", "", {Record(3, 3, 0, 3, 0, 2)}, true, Corrupted, 0},
        {"bad header xml", "<HeaderData name=", {Record(3, 3, 0, 3, 0, 2)}, true, Corrupted, 0},
        {"other root", "<Other/>", {Record(3, 3, 0, 3, 0, 2)}, true, Corrupted, 0},
        {"newer", "<HeaderData version=\"1.7\"/>", {Record(3, 3, 0, 3, 0, 2)}, true, UnsupportedNewerVersion, 0},
        {"older", "<HeaderData version=\"0.5\"/>", {Record(3, 3, 0, 3, 0, 2)}, true, UnsupportedOlderVersion, 0},
        {"no mesh folder", kHeader, {}, false, Corrupted, 0},
        {"empty mesh folder", kHeader, {}, true, Corrupted, 0},
        {"empty mesh entry", kHeader, {std::string()}, true, Corrupted, 0},
        {"no normals", kHeader, {Record(3, 0, 0, 3, 1, 2) + Record(4, 4, 4, 6, 0, 3)}, true, Loaded, 2},
        {"truncated arrays", kHeader, {Record(3, 3, 0, 3, 0, 2, 20)}, true, Corrupted, 0},
        {"huge counts", kHeader, {Record(0x7fffffff, 0, 0, 3, 0, 2, 40)}, true, Corrupted, 0},
        {"negative counts", kHeader, {Record(-5, 0, 0, 3, 0, 2, 0)}, true, Corrupted, 0},
        {"index out of range", kHeader, {Record(3, 3, 0, 6, 0, 7)}, true, Corrupted, 0},
        {"normals not per vertex", kHeader, {Record(3, 2, 0, 3, 0, 2)}, true, Corrupted, 0},
        {"garbage after record", kHeader, {Record(3, 3, 0, 3, 0, 2) + "garbage!"}, true, Corrupted, 1},
        {"unpaired surrogate in a name", kHeader, {Record(3, 3, 0, 3, 0, 2, std::string::npos, u"a\xD800" u"b")}, true,
         Corrupted, 0},
        {"lone low surrogate after a good record", kHeader,
         {Record(3, 3, 0, 3, 0, 2, std::string::npos, u"ok") + Record(3, 3, 0, 3, 0, 2, std::string::npos, u"\xDC00")},
         true, Corrupted, 1},
    };
    for (const Case& c : cases) {
        const QString file = path("damaged.zvm");
        QFile::remove(file);
        WriteRawPackage(file, c.header, c.mesh, c.meshFolder);
        Handler handler;
        GetMeshIOService()->LoadMeshWithStreamingHandler(W(file), &handler);
        ASSERT_TRUE(handler.Wait()) << c.name;
        Drain();
        ASSERT_EQ(handler.statuses.size(), 1u) << c.name;
        EXPECT_EQ(handler.statuses[0], c.status) << c.name;
        EXPECT_EQ(handler.groups.size(), c.groups) << c.name;
        const LoadResult synchronous = GetMeshIOService()->LoadMeshSynchronously(W(file));
        const size_t synchronousGroups = synchronous.model ? synchronous.model->groups.size() : 0;
        const std::string& failure = synchronous.report.failure;
        if (c.status != Loaded) {
            EXPECT_EQ(synchronousGroups, c.groups) << c.name;
            // The reason names the package, streamed or not.
            EXPECT_NE(failure.find("damaged.zvm"), std::string::npos) << c.name << ": " << failure;
            EXPECT_NE(handler.report.failure.find("damaged.zvm"), std::string::npos)
                << c.name << ": " << handler.report.failure;
        } else {
            EXPECT_EQ(failure, "") << c.name;
            EXPECT_EQ(handler.report.failure, "") << c.name;
        }
    }
}


namespace {
// Prepares each group with its own name, or throws for the one named `refuse`.
class PreparingHandler : public Handler {
public:
    explicit PreparingHandler(std::wstring refuse = std::wstring()) : m_refuse(std::move(refuse)) {}
    void PrepareNode(Group* group) override
    {
        ++prepared;
        const std::wstring name = static_cast<Node*>(group)->name.c_str();
        if (name == m_refuse)
            throw std::runtime_error("cannot prepare");
        group->prepared = std::make_shared<std::wstring>(name);
    }
    void NodeLoaded(Group* group) override
    {
        const std::wstring name = static_cast<Node*>(group)->name.c_str();
        const auto made = std::static_pointer_cast<std::wstring>(group->prepared);
        seen.push_back(name + L"=" + (made ? *made : std::wstring(L"-")));
        Handler::NodeLoaded(group);
    }
    std::atomic<int> prepared{0};
    std::vector<std::wstring> seen;
private:
    std::wstring m_refuse;
};
}

// Groups are prepared on several threads but handed over in the order of the file, each with
// what was made from it; a damaged record still ends the stream where it is.
TEST_F(PackageTest, PreparedGroupsArriveInFileOrderWithTheirOwnPreparation)
{
    const int count = 70; // well past the groups read ahead
    auto records = [](int n, int damagedAt) {
        std::string bytes;
        for (int k = 0; k < n; ++k) {
            const std::u16string name = u"r" + QString::number(k).toStdU16String();
            bytes += k == damagedAt ? Record(3, 3, 0, 6, 0, 7, std::string::npos, name) // index out of range
                                    : Record(5 + k % 5, 0, 0, 3 * (1 + k % 4), k % 2, 2 + k % 3, std::string::npos, name);
        }
        return bytes;
    };
    auto expected = [](int n, int refused) {
        std::vector<std::wstring> out;
        for (int k = 0; k < n; ++k) {
            const std::wstring name = L"r" + std::to_wstring(k);
            out.push_back(name + L"=" + (k == refused ? std::wstring(L"-") : name));
        }
        return out;
    };
    const struct {
        const char* what;
        int damagedAt;
        const wchar_t* refuse;
        MeshStatus status;
        int delivered;
        int refused;
    } cases[] = {
        {"whole", -1, L"", Loaded, count, -1},
        {"damaged record", 41, L"", Corrupted, 41, -1},
        {"a preparation that throws", -1, L"r17", Loaded, count, 17},
    };
    for (const auto& c : cases) {
        const QString file = path("many.zvm");
        QFile::remove(file);
        WriteRawPackage(file, kHeader, {records(count, c.damagedAt)});
        PreparingHandler handler(c.refuse);
        GetMeshIOService()->LoadMeshWithStreamingHandler(W(file), &handler);
        ASSERT_TRUE(handler.Wait()) << c.what;
        Drain();
        ASSERT_EQ(handler.statuses.size(), 1u) << c.what;
        EXPECT_EQ(handler.statuses[0], c.status) << c.what;
        EXPECT_EQ(handler.seen, expected(c.delivered, c.refused)) << c.what;
        EXPECT_GE(handler.prepared.load(), c.delivered) << c.what;
    }
}

// Defects whose index lists name more faces than the mesh records could hold (a range of a
// dozen bytes stands for a million): the metadata is dropped as damaged, the loss is named,
// and the meshes load; a defect within the records' size reads.
TEST_F(PackageTest, MetadataNamingMoreFacesThanTheMeshesHoldIsDropped)
{
    auto issue = [](const std::string& faces) {
        return "<Metadata><Issue id=\"1\" type=\"ISLAND\"><CA a=\"1\"/><CFI i=\"" + faces + "\"/></Issue></Metadata>";
    };
    struct Case {
        const char* name;
        std::string metadata;
        bool read;
        size_t faces;
    };
    const Case cases[] = {
        {"within", issue("1"), true, 1},
        {"a million faces", issue("1-1000000"), false, 0},
        {"not a document", "<Metadata", false, 0},
    };
    for (const Case& c : cases) {
        const QString file = path("meta.zvm");
        QFile::remove(file);
        WriteRawPackage(file, kHeader, {Record(3, 3, 0, 3, 0, 2)}, true, c.metadata);
        const LoadResult loaded = GetMeshIOService()->LoadMeshSynchronously(W(file));
        Model* model = loaded.model.get();
        ASSERT_TRUE(model) << c.name;
        EXPECT_EQ(model->groups.size(), 1u) << c.name;
        EXPECT_EQ(bool(model->metadata), c.read) << c.name;
        if (model->metadata) {
            ASSERT_EQ(model->metadata->defects.size(), 1u) << c.name;
            EXPECT_EQ(model->metadata->defects[0].faces.size(), c.faces) << c.name;
        }
        bool named = false;
        for (const std::string& loss : loaded.report.losses)
            named = named || loss.find("meta.zvm: the metadata document is damaged") != std::string::npos;
        EXPECT_EQ(named, !c.read) << c.name;
    }
}

namespace {
class Feeder : public MeshWritingHandler {
public:
    explicit Feeder(Model* model, bool foreignGroup = false) : m_model(model), m_foreign(foreignGroup) {}
    Model* GetModel() override
    {
        Model* header = new Model();
        header->modelName(m_model->modelName());
        header->nodeCount = m_model->nodeCount;
        return header;
    }
    Group* GetNextNode() override
    {
        if (m_next >= m_model->groups.size())
            return nullptr;
        if (m_foreign && m_next == 1) {
            ++m_next;
            return new Group(); // not a node: the writer refuses it
        }
        const Node* source = static_cast<const Node*>(m_model->groups[m_next++]);
        Node* copy = new Node(source->address.id, source->mesh.indexType(), source->lodLevel);
        copy->address = source->address;
        for (size_t i = 0; i < source->mesh.positionsSize(); ++i)
            copy->mesh.pushBackPosition(const_cast<Node*>(source)->mesh.positionAt(i));
        for (size_t i = 0; i < source->mesh.indicesSize(); ++i)
            copy->mesh.pushBackIndex(static_cast<unsigned int>(source->mesh.indexAt(i)));
        copy->lastInStream = m_next == m_model->groups.size();
        return copy;
    }
    void Finished(MeshStatus status) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        statuses.push_back(status);
        m_done.notify_all();
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_done.wait_for(lock, std::chrono::seconds(30), [&] { return !statuses.empty(); });
    }
    std::vector<MeshStatus> statuses;
private:
    Model* m_model;
    bool m_foreign;
    unsigned long m_next = 0;
    std::mutex m_mutex;
    std::condition_variable m_done;
};

QByteArray FileBytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFileBytes(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
}

namespace {
// A loader whose reading throws, at the start or at its second group.
class ThrowingLoader : public IFileLoader {
public:
    explicit ThrowingLoader(bool atStart) : m_atStart(atStart) {}
    const wchar_t* FileExtension() const override { return L"throwing"; }
    Model* LoadStream(const std::wstring&, MeshStatus& status) override
    {
        if (m_atStart)
            throw std::range_error("unpaired UTF-16 surrogate");
        m_left = 3;
        status = InProgress;
        return new Model();
    }
    Group* ReadGroup() override
    {
        if (--m_left == 1)
            throw std::bad_alloc();
        Node* node = new Node(ZVUUID(), MeshIndexType32, 15);
        node->mesh.pushBackPosition(Vector3<float>(0, 0, 0));
        node->mesh.pushBackIndex(0u);
        return node;
    }
    void UnloadStream() override { ++unloaded; }
    bool EndOfStream() const override { return m_left <= 0; }
    int unloaded = 0;
private:
    bool m_atStart;
    int m_left = 0;
};
}

TEST_F(PackageTest, ALoaderThatThrowsEndsTheLoadWithAStatus)
{
    const QString file = path("model.throwing");
    ASSERT_TRUE(WriteFileBytes(file, "x"));
    for (bool atStart : {true, false}) {
        ThrowingLoader loader(atStart);
        ASSERT_TRUE(GetMeshIOService()->RegisterFileLoader(&loader));
        Handler handler;
        GetMeshIOService()->LoadMeshWithStreamingHandler(W(file), &handler);
        ASSERT_TRUE(handler.Wait()) << atStart;
        Drain();
        ASSERT_EQ(handler.statuses.size(), 1u) << atStart;
        EXPECT_EQ(handler.statuses[0], Corrupted) << atStart;
        EXPECT_EQ(handler.groups.size(), atStart ? 0u : 1u) << atStart;
        EXPECT_GE(loader.unloaded, 1) << atStart; // the reading thread ended and let go of the stream

        const LoadResult loaded = GetMeshIOService()->LoadMeshSynchronously(W(file));
        EXPECT_EQ(loaded.model == nullptr, atStart);
        if (loaded.model) {
            EXPECT_EQ(loaded.model->groups.size(), 1u); // what was read before the failure
        }
        const std::string& reason = loaded.report.failure;
        EXPECT_NE(reason.find(atStart ? "surrogate" : "bad_alloc"), std::string::npos) << reason;
        EXPECT_NE(handler.report.failure.find(atStart ? "surrogate" : "bad_alloc"), std::string::npos)
            << handler.report.failure;
        GetMeshIOService()->DeregisterFileLoader(&loader);
    }
}

namespace {
// A loader that holds its open until the test lets it go, then keeps the name it was given.
class HeldLoader : public IFileLoader {
public:
    explicit HeldLoader(bool opens) : m_opens(opens) {}
    const wchar_t* FileExtension() const override { return L"held"; }
    Model* LoadStream(const std::wstring& path, MeshStatus& status) override
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_entered = true;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_released; });
        }
        seen = path;
        status = m_opens ? InProgress : Corrupted;
        m_left = m_opens ? 1 : 0;
        return m_opens ? new Model() : nullptr;
    }
    Group* ReadGroup() override
    {
        --m_left;
        Node* node = new Node(ZVUUID(), MeshIndexType32, 15);
        node->mesh.pushBackPosition(Vector3<float>(0, 0, 0));
        node->mesh.pushBackIndex(0u);
        node->lastInStream = true;
        return node;
    }
    void UnloadStream() override {}
    bool EndOfStream() const override { return m_left <= 0; }
    void WaitUntilEntered()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_entered; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    std::wstring seen;
private:
    bool m_opens;
    int m_left = 0;
    bool m_entered = false, m_released = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
};
} // namespace

// The scene closes the open file on its own thread (a new document, its end) while a load's
// thread still opens it: the load keeps the file it began with to its end, and the file stays
// closed.
TEST_F(PackageTest, AFileClosedWhileItsLoadOpensItStaysWholeForThatLoad)
{
    const QString file = path("a model with a name longer than any short string keeps in itself.held");
    ASSERT_TRUE(WriteFileBytes(file, "x"));
    for (bool opens : {false, true}) {
        HeldLoader loader(opens);
        ASSERT_TRUE(GetMeshIOService()->RegisterFileLoader(&loader));
        Handler handler;
        GetMeshIOService()->LoadMeshWithStreamingHandler(W(file), &handler);
        loader.WaitUntilEntered();
        EXPECT_EQ(GetMeshIOService()->GetCurrentlyLoadedMeshPath(), W(file)) << opens;
        GetMeshIOService()->CloseCurrentlyLoadedMesh();
        EXPECT_TRUE(GetMeshIOService()->GetCurrentlyLoadedMeshPath().empty()) << opens;
        loader.Release();
        ASSERT_TRUE(handler.Wait()) << opens;
        Drain();
        EXPECT_EQ(loader.seen, W(file)) << opens;
        ASSERT_EQ(handler.statuses.size(), 1u) << opens;
        EXPECT_EQ(handler.statuses[0], opens ? Loaded : Corrupted) << opens;
        EXPECT_EQ(handler.groups.size(), opens ? 1u : 0u) << opens;
        EXPECT_TRUE(GetMeshIOService()->GetCurrentlyLoadedMeshPath().empty()) << opens;
        GetMeshIOService()->DeregisterFileLoader(&loader);
    }
}

TEST_F(PackageTest, SavingKeepsTheOldFileUntilTheNewOneIsComplete)
{
    std::unique_ptr<Model> model(MakeModel(texture));
    const QString file = path("keep.zvm");
    ASSERT_TRUE(GetMeshIOService()->WriteMeshSynchronously(W(file), model.get()));
    const QByteArray before = FileBytes(file);

    // Opened, then saved under its own name by a handler that hands over a foreign group.
    Handler load;
    GetMeshIOService()->LoadMeshWithStreamingHandler(W(file), &load);
    ASSERT_TRUE(load.Wait());
    Drain();
    Feeder failing(model.get(), true);
    ASSERT_TRUE(GetMeshIOService()->WriteMeshWithStreamingHandler(&failing, W(texture)));
    ASSERT_TRUE(failing.Wait());
    Drain();
    ASSERT_EQ(failing.statuses.size(), 1u);
    EXPECT_NE(failing.statuses[0], Written);
    EXPECT_EQ(FileBytes(file), before);
    EXPECT_EQ(GetMeshIOService()->GetCurrentlyLoadedMeshPath(), W(file));

    // The same save without the fault succeeds and keeps the file current.
    Feeder good(model.get());
    ASSERT_TRUE(GetMeshIOService()->WriteMeshWithStreamingHandler(W(path("saved-as.zvm")), &good, W(texture)));
    ASSERT_TRUE(good.Wait());
    Drain();
    EXPECT_EQ(good.statuses.at(0), Written);
    EXPECT_EQ(GetMeshIOService()->GetCurrentlyLoadedMeshPath(), W(path("saved-as.zvm")));
    EXPECT_TRUE(GetMeshIOService()->HasThumbnail(W(path("saved-as.zvm"))));
    // The open file is refused by the synchronous write whatever the spelling of its path.
    const std::wstring spelled = W(dir.path() + QStringLiteral("/./sub/../saved-as.zvm"));
    EXPECT_FALSE(GetMeshIOService()->WriteMeshSynchronously(spelled, model.get()));
    // No staging file is left behind.
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
}

#ifdef MW_TEST_AIDS
// A save onto a full disk (every archive write fails with ENOSPC) ends as a full disk, not as a
// writer's error, and the file saved before stays as it was.
TEST_F(PackageTest, ASaveOntoAFullDiskSaysSoAndKeepsTheOldFile)
{
    std::unique_ptr<Model> model(MakeModel(texture));
    const QString file = path("full.zvm");
    ASSERT_TRUE(GetMeshIOService()->WriteMeshSynchronously(W(file), model.get()));
    const QByteArray before = FileBytes(file);
    struct Unfail {
        ~Unfail() { pkz::package::services::provider::zip::FailWritesWith(0); }
    } unfail;
    pkz::package::services::provider::zip::FailWritesWith(ENOSPC);
    Feeder full(model.get());
    ASSERT_TRUE(GetMeshIOService()->WriteMeshWithStreamingHandler(W(file), &full, W(texture)));
    ASSERT_TRUE(full.Wait());
    Drain();
    ASSERT_EQ(full.statuses.size(), 1u);
    EXPECT_EQ(full.statuses[0], DiskFull);
    EXPECT_EQ(FileBytes(file), before);
}
#endif

// A model saved with every face deleted has no mesh record and a header that counts no node: it
// opens as an empty model, streamed or not. Without records, a header that counts nodes (or says
// nothing of them) is a damaged package, and the reason says which.
TEST_F(PackageTest, AModelSavedWithoutFacesOpensEmpty)
{
    std::unique_ptr<Model> model(MakeModel(texture));
    const QString file = path("emptied.zvm");
    ASSERT_TRUE(GetMeshIOService()->WriteMeshSynchronously(W(file), model.get()));
    Handler open;
    GetMeshIOService()->LoadMeshWithStreamingHandler(W(file), &open);
    ASSERT_TRUE(open.Wait());
    Drain();
    Model emptied;
    emptied.modelName(model->modelName());
    Feeder save(&emptied);
    ASSERT_TRUE(GetMeshIOService()->WriteMeshWithStreamingHandler(&save, W(texture)));
    ASSERT_TRUE(save.Wait());
    Drain();
    ASSERT_EQ(save.statuses.size(), 1u);
    ASSERT_EQ(save.statuses[0], Written);
    GetMeshIOService()->CloseCurrentlyLoadedMesh();

    Handler reopen;
    GetMeshIOService()->LoadMeshWithStreamingHandler(W(file), &reopen);
    ASSERT_TRUE(reopen.Wait());
    Drain();
    ASSERT_EQ(reopen.statuses.size(), 1u);
    EXPECT_EQ(reopen.statuses[0], Loaded) << reopen.report.failure;
    ASSERT_TRUE(reopen.model);
    EXPECT_EQ(reopen.model->nodeCount, 0);
    EXPECT_TRUE(reopen.groups.empty());
    EXPECT_EQ(GetMeshIOService()->GetCurrentlyLoadedMeshPath(), W(file));
    const LoadResult synchronous = GetMeshIOService()->LoadMeshSynchronously(W(file));
    ASSERT_TRUE(synchronous.model) << synchronous.report.failure;
    EXPECT_TRUE(synchronous.model->groups.empty());

    const struct {
        const char* header;
        const char* reason; // after the package's name
    } damaged[] = {
        {"<HeaderData name=\"x\" version=\"1.6\"><NumNodes val=\"2\"/></HeaderData>",
         ": package holds no mesh records, though its header names 2 nodes"},
        {kHeader, ": package holds no mesh records"},
    };
    for (const auto& c : damaged) {
        const QString broken = path("broken.zvm");
        QFile::remove(broken);
        WriteRawPackage(broken, c.header, {std::string()});
        Handler handler;
        GetMeshIOService()->LoadMeshWithStreamingHandler(W(broken), &handler);
        ASSERT_TRUE(handler.Wait()) << c.header;
        Drain();
        ASSERT_EQ(handler.statuses.size(), 1u);
        EXPECT_EQ(handler.statuses[0], Corrupted) << c.header;
        const std::string& failure = handler.report.failure;
        EXPECT_EQ(failure.substr(std::min(failure.size(), failure.find("broken.zvm") + 10)), c.reason) << failure;
    }
}

TEST_F(PackageTest, TextureTagsNamingOtherFilesAreNeverEmbedded)
{
    const QString secret = path("id_rsa");
    ASSERT_TRUE(WriteFileBytes(secret, "-----BEGIN OPENSSH PRIVATE KEY-----\nsecret\n"));
    std::unique_ptr<Model> model(MakeModel(texture));
    model->materials[1].textureTag(W(secret).c_str());
    RawMaterial other;
    other.textureTag(L"../../etc/passwd");
    model->materials.push_back(other);
    const std::wstring file = W(path("t.zvm"));
    ASSERT_TRUE(GetMeshIOService()->WriteMeshSynchronously(file, model.get()));
    PackagePtr package = zipsvc::Broker()->opener()->open(zipsvc::CreatePackageLocator(file), zipsvc::OpenRequest(0));
    ASSERT_TRUE(package);
    AssetPtr images;
    EXPECT_FALSE(package->findFolder(IMG_FOLDER, images)) << "nothing may land in the image folder";
    unsigned long size = 0;
    std::wstring extension;
    EXPECT_FALSE(GetMeshIOService()->GetTextureData(W(secret), size, extension, file));
    EXPECT_FALSE(GetMeshIOService()->GetTextureFileTemporary(W(secret), file));
    auto temporary = GetMeshIOService()->GetTextureFileTemporary(W(texture), file);
    ASSERT_TRUE(temporary);
    EXPECT_EQ(*temporary, W(texture));
}

TEST_F(PackageTest, FuzzedPackagesFailCleanly)
{
    std::unique_ptr<Model> model(MakeModel(texture));
    const QString file = path("seed.zvm");
    ASSERT_TRUE(GetMeshIOService()->WriteMeshSynchronously(W(file), model.get()));
    const QByteArray seed = FileBytes(file);
    ASSERT_FALSE(seed.isEmpty());
    std::uint32_t state = 12345;
    auto next = [&]() { state = state * 1664525u + 1013904223u; return state >> 8; };
    const QString target = path("fuzz.zvm");
    for (int round = 0; round < 120; ++round) {
        QByteArray bytes = seed;
        const int kind = round % 3;
        if (kind == 0) {
            for (int flips = 0; flips < 1 + int(next() % 8); ++flips)
                bytes[int(next() % unsigned(bytes.size()))] = char(next());
        } else if (kind == 1) {
            bytes.truncate(int(next() % unsigned(bytes.size())));
        } else {
            const int at = int(next() % unsigned(bytes.size()));
            for (int k = 0; k < 4 && at + k < bytes.size(); ++k)
                bytes[at + k] = char(0xFF);
        }
        QFile out(target);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        Model* loaded = nullptr;
        GetMeshIOService()->LoadMeshSynchronously(W(target).c_str(), loaded);
        delete loaded;
        Handler handler;
        GetMeshIOService()->LoadMeshWithStreamingHandler(W(target), &handler);
        ASSERT_TRUE(handler.Wait()) << round;
        Drain();
        EXPECT_EQ(handler.statuses.size(), 1u) << round;
    }
}

TEST_F(PackageTest, RewritingAPackageReplacesCamerasAndDropsEmptyMaterials)
{
    std::unique_ptr<Model> model(MakeModel(texture));
    model->cameras->GetProject()->SetApplication(L"first");
    const std::wstring file = W(path("rewrite.zvm"));
    ASSERT_TRUE(GetMeshIOService()->WriteMeshSynchronously(file, model.get()));
    model->cameras = std::make_shared<CtkmlDocument>();
    model->cameras->CreateProject()->SetApplication(L"edited");
    model->materials.clear();
    ASSERT_TRUE(GetMeshIOService()->WriteMeshSynchronously(file, model.get()));

    PackagePtr package = zipsvc::Broker()->opener()->open(zipsvc::CreatePackageLocator(file), zipsvc::OpenRequest(0));
    ASSERT_TRUE(package);
    std::shared_ptr<CtkmlDocument> cameras;
    ASSERT_TRUE(pkzReadCamerasData(package, cameras));
    EXPECT_EQ(cameras->GetProject()->GetApplication(), L"edited");
    EXPECT_FALSE(pkzGetMaterialsResource(package, false));
    EXPECT_TRUE(pkzGetTextureResource(package, L"wood")) << "textures of the older write stay";
    EXPECT_EQ(pkzGetMeshResources(package).size(), 1u) << "the older mesh entries are dropped";

    // The cameras entry of a package is written once from a document; a cameras file replaces it.
    PackagePtr fresh = zipsvc::Broker()->create(zipsvc::OpenRequest(1));
    ResourcePtr first = pkzWriteCamerasData(fresh, model->cameras);
    ASSERT_TRUE(first);
    auto other = std::make_shared<CtkmlDocument>();
    other->CreateProject()->SetApplication(L"other");
    EXPECT_EQ(pkzWriteCamerasData(fresh, other), first);
    const QString camerasFile = path("cameras.xml");
    QFile xml(camerasFile);
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.write("<?xml version=\"1.0\"?><NOTTKML/>");
    xml.close();
    ASSERT_TRUE(pkzWriteCamerasFile(fresh, W(camerasFile)));
    cameras.reset();
    EXPECT_FALSE(pkzReadCamerasData(fresh, cameras)); // not a photo-scene document
    EXPECT_FALSE(cameras);
    EXPECT_FALSE(pkzWriteThumbnailPNGData(fresh, nullptr, 4));
    ASSERT_TRUE(pkzWriteThumbnailPNGData(fresh, "PNG!", 4));
    std::shared_ptr<unsigned char> thumb;
    std::uint64_t size = 0;
    ASSERT_TRUE(pkzReadThumbnailData(fresh, thumb, size));
    EXPECT_EQ(size, 4u);
}

namespace {
// Python's zipfile names every entry of the archive with the MD5 of its bytes; empty when the
// judge is missing or the archive fails its test.
std::map<QString, QByteArray> EntryDigests(const QString& file)
{
    std::map<QString, QByteArray> out;
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys,zipfile,hashlib\n"
                                 "z=zipfile.ZipFile(sys.argv[1])\n"
                                 "assert z.testzip() is None\n"
                                 "for n in z.namelist(): print(n, hashlib.md5(z.read(n)).hexdigest())\n"),
                  file});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return out;
    for (const QByteArray& line : python.readAllStandardOutput().split('\n')) {
        const int space = line.lastIndexOf(' ');
        if (space > 0)
            out[QString::fromUtf8(line.left(space))] = line.mid(space + 1);
    }
    return out;
}

QByteArray Md5Hex(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex(); }
} // namespace

TEST_F(PackageTest, PicturesOfOneNameKeepPartsOfTheirOwn)
{
    // Pictures in different folders, or differing only by extension, with a material reusing one.
    struct Picture {
        const char* path;
        const char* format;
        Qt::GlobalColor colour;
        const char* entry; // where it must land
    };
    const Picture pictures[] = {{"a/tex.png", "PNG", Qt::red, "image/tex.png"},
                                {"b/tex.png", "PNG", Qt::blue, "image/tex-2.png"},
                                {"t1.png", "PNG", Qt::green, "image/t1.png"},
                                {"t1.jpg", "JPG", Qt::yellow, "image/t1-2.jpg"},
                                {"c/thumbnail.png", "PNG", Qt::cyan, "image/thumbnail-2.png"}};
    std::unique_ptr<Model> model(MakeModel(texture));
    model->materials.clear();
    for (const Picture& picture : pictures) {
        const QString file = path(picture.path);
        QDir().mkpath(QFileInfo(file).path());
        QImage image(6, 6, QImage::Format_RGB32);
        image.fill(picture.colour);
        ASSERT_TRUE(image.save(file, picture.format));
        RawMaterial material;
        material.materialName(W(QFileInfo(file).baseName() + QString::number(model->materials.size())).c_str());
        material.textureTag(W(file).c_str());
        model->materials.push_back(material);
    }
    RawMaterial again; // the first picture once more, through another spelling of its path
    again.materialName(L"again");
    again.textureTag(W(dir.path() + QStringLiteral("/b/../a/tex.png")).c_str());
    model->materials.push_back(again);
    const QString file = path("names.zvm");
    ASSERT_TRUE(GetMeshIOService()->WriteMeshSynchronously(W(file), model.get()));

    Model* loaded = nullptr;
    GetMeshIOService()->LoadMeshSynchronously(W(file).c_str(), loaded);
    ASSERT_TRUE(loaded);
    std::unique_ptr<Model> back(loaded);
    ASSERT_EQ(back->materials.size(), std::size(pictures) + 1);
    for (std::size_t m = 0; m < back->materials.size(); ++m) {
        const Picture& picture = pictures[m < std::size(pictures) ? m : 0];
        SCOPED_TRACE(picture.path);
        unsigned long size = 0;
        std::wstring extension;
        auto data = GetMeshIOService()->GetTextureData(back->materials[m].textureTag(), size, extension, W(file));
        ASSERT_TRUE(data);
        const QByteArray bytes(reinterpret_cast<const char*>(data.get()), int(size));
        EXPECT_EQ(bytes, FileBytes(path(picture.path)));
    }

    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) {
        mwtest::NoteMissingJudge("/usr/bin/python3");
        return;
    }
    const std::map<QString, QByteArray> entries = EntryDigests(file);
    ASSERT_FALSE(entries.empty());
    int images = 0;
    for (const auto& entry : entries)
        images += entry.first.startsWith(QStringLiteral("image/")) ? 1 : 0;
    EXPECT_EQ(images, int(std::size(pictures))); // one part each, the reused one once
    for (const Picture& picture : pictures) {
        const auto found = entries.find(QLatin1String(picture.entry));
        ASSERT_NE(found, entries.end()) << picture.entry;
        EXPECT_EQ(found->second, Md5Hex(FileBytes(path(picture.path)))) << picture.entry;
    }
}

TEST_F(PackageTest, LoadReadsEveryPartFromTheFileItOpened)
{
    // Another run puts a new package in place while this one is being read.
    std::unique_ptr<Model> first(MakeModel(texture));
    const QString file = path("replaced.zvm");
    ASSERT_TRUE(GetMeshIOService()->WriteMeshSynchronously(W(file), first.get()));
    const QString blue = path("other/wood.png");
    QDir().mkpath(QFileInfo(blue).path());
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(blue, "PNG"));
    std::unique_ptr<Model> second(MakeModel(blue));
    const QString other = path("other.zvm");
    ASSERT_TRUE(GetMeshIOService()->WriteMeshSynchronously(W(other), second.get()));

    IFileLoader* registered = GetMeshIOService()->FindLoaderForFile(W(file));
    ASSERT_TRUE(registered);
    LoadReport report;
    const std::unique_ptr<IFileLoader> load = registered->NewLoad(report);
    ASSERT_TRUE(load);
    IFileLoader* loader = load.get();
    const std::uint64_t opens = quarvel::platform::pkzdetail::ArchiveFileOpens();
    MeshStatus status = FileNotFound;
    std::unique_ptr<Model> model(loader->LoadStream(W(file), status));
    ASSERT_TRUE(model);
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
    std::vector<std::unique_ptr<Group>> groups;
    while (!loader->EndOfStream()) {
        Group* group = loader->ReadGroup();
        ASSERT_TRUE(group);
        groups.emplace_back(group);
    }
    unsigned long size = 0;
    std::wstring extension;
    auto wood = loader->GetTextureData(W(file), L"wood", size, extension);
    // The registered loader, which the service asks for the current file's pictures, finds the
    // package the load holds open.
    unsigned long registeredSize = 0;
    auto registeredWood = registered->GetTextureData(W(file), L"wood", registeredSize, extension);
    loader->UnloadStream();
    ASSERT_TRUE(registeredWood);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(registeredWood.get()), int(registeredSize)), FileBytes(texture));
    ASSERT_EQ(groups.size(), first->groups.size());
    for (const auto& group : groups) {
        const Node* read = static_cast<const Node*>(group.get());
        const Node* original = FindNode(*first, read->address.id);
        ASSERT_TRUE(original);
        ExpectSameNode(*original, *read);
    }
    ASSERT_TRUE(wood);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(wood.get()), int(size)), FileBytes(texture));
    EXPECT_EQ(quarvel::platform::pkzdetail::ArchiveFileOpens() - opens, 1u); // the path, once
}

// The canvas streams a damaged package while a tool loads a sound mesh on its own thread: the
// package's failure is told to the canvas's load alone, however the two interleave. The tool's
// load waits inside its reader until the streamed load has ended.
TEST_F(PackageTest, AStreamedLoadAndASynchronousLoadKeepTheirOwnReports)
{
    const QString damaged = path("damaged.zvm");
    WriteRawPackage(damaged, kHeader, {Record(3, 3, 0, 3, 0, 2) + Record(-5, 0, 0, 3, 0, 2, 0)});
    const QString sound = path("sound.obj");
    ASSERT_TRUE(WriteFileBytes(sound, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
    const std::string reason = ": mesh entry ";
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        Handler canvas;
        bool streamedEnded = false;
        Zenthor::Topology::ReadProgress progress([&](std::uint64_t, std::uint64_t) {
            if (streamedEnded)
                return;
            GetMeshIOService()->LoadMeshWithStreamingHandler(W(damaged), &canvas);
            streamedEnded = canvas.Wait();
        });
        const LoadResult tool = GetMeshIOService()->LoadMeshSynchronously(W(sound), &progress);
        ASSERT_TRUE(streamedEnded);
        Drain();
        ASSERT_EQ(canvas.statuses.size(), 1u);
        EXPECT_EQ(canvas.statuses[0], Corrupted);
        EXPECT_EQ(canvas.groups.size(), 1u);
        EXPECT_EQ(canvas.report.failure.rfind(damaged.toStdString() + reason, 0), 0u) << canvas.report.failure;
        ASSERT_TRUE(tool.model) << tool.report.failure;
        EXPECT_EQ(tool.status, Loaded);
        EXPECT_EQ(tool.report.failure, "");
        EXPECT_TRUE(tool.report.losses.empty());
        EXPECT_TRUE(tool.report.warnings.empty());
        ASSERT_EQ(tool.model->groups.size(), 1u);
        if (HasFailure())
            break;
    }
}
