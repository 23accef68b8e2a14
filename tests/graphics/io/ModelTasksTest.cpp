// Model tasks against the real mesh file service and package format: streamed load order
// and progress, levels joining their cells, missing files, the write order level by level
// with the last flag, cells without full level, declined synchronous writes, save and
// reload; and the texture fit into the device budget.
#include <gtest/gtest.h>

#include "graphics/io/IOTask.h"
#include "tests/graphics/io/IoTestSupport.h"
#include "tests/graphics/system/Fixtures.h"

#include "platform/torvel/Material.h"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

using namespace Zenthor::Graphics;
using namespace Zenthor::Objects;
using KVX::Objects::AutoPtr;
using Quarvel::Dorimund::Common::ZVUUID;

namespace {

struct Progress {
    int id;
    int status;
    float fraction;
};
std::mutex gProgressMutex;
std::vector<Progress> gProgress;
void record(int id, int status, float fraction)
{
    std::lock_guard<std::mutex> lock(gProgressMutex);
    gProgress.push_back({id, status, fraction});
}
std::vector<Progress> progress()
{
    std::lock_guard<std::mutex> lock(gProgressMutex);
    return gProgress;
}

// A node of n triangles at an address and level.
Node* makeNode(const ZVUUID& id, const OctreeCellAdress& at, unsigned short level, int triangles, float offset)
{
    Node* node = new Node(id, MeshIndexType32, level);
    node->address = OctreeNodeAddress(at, id);
    for (int t = 0; t < triangles; ++t) {
        const float x = offset + 0.1f * t;
        node->mesh.pushBackPosition(Vector3<float>(x, 0.1f, 0.1f));
        node->mesh.pushBackPosition(Vector3<float>(x + 0.05f, 0.1f, 0.1f));
        node->mesh.pushBackPosition(Vector3<float>(x, 0.15f, 0.1f));
        for (int k = 0; k < 3; ++k) {
            node->mesh.pushBackNormal(Vector3<float>(0, 0, 1));
            node->mesh.pushBackIndex(unsigned(3 * t + k));
        }
    }
    return node;
}

struct ModelTasksTest : ::testing::Test {
    static void SetUpTestSuite() { tgs_io_test::ensureCoreApplication(); }
    void SetUp() override
    {
        std::lock_guard<std::mutex> lock(gProgressMutex);
        gProgress.clear();
    }
    void TearDown() override { Zenthor::IO::GetMeshIOService()->CloseCurrentlyLoadedMesh(); }

    std::wstring path(const char* name) const { return dir.filePath(QLatin1String(name)).toStdWString(); }

    // Cell A: levels 2 and 15 at address 1; cell B: level 15 at address 8.
    std::wstring writePackage(const char* name)
    {
        Model model;
        model.modelName(L"two cells");
        model.extents = Box<double>(Vector3<double>(0, 0, 0), Vector3<double>(4, 4, 4));
        model.nodeCount = 2;
        RawMaterial wood;
        wood.materialName(L"wood");
        model.materials.push_back(wood);
        Node* a2 = makeNode(a, tgs_test::address({1}), 2, 1, 0.2f);
        a2->name = L"wood";
        Node* a15 = makeNode(a, tgs_test::address({1}), 15, 4, 0.2f);
        a15->name = L"wood";
        Node* b15 = makeNode(b, tgs_test::address({8}), 15, 3, 2.5f);
        b15->lastInStream = true;
        model.groups.push_back(a2);
        model.groups.push_back(a15);
        model.groups.push_back(b15);
        const std::wstring file = path(name);
        EXPECT_TRUE(Zenthor::IO::GetMeshIOService()->WriteMeshSynchronously(file, &model));
        return file;
    }

    // The GUI thread's part: apply changes and run posted events until the final report.
    bool pump(ZvmScene* scene)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            scene->syncChanges();
            QCoreApplication::processEvents();
            const auto p = progress();
            if (!p.empty() && p.back().fraction == 1.0f && p.back().status != 7 && scene->taskCount() == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // (cell id, levels) of the main model.
    std::map<ZVUUID, std::set<int>> cellsOf(ZvmScene* scene)
    {
        std::map<ZVUUID, std::set<int>> out;
        AutoPtr<ZVMRenderNode> main = scene->getMainModelInternal();
        if (!main)
            return out;
        std::vector<AutoPtr<ZvmSubRenderNode>> cells;
        main->GetSubRenderNodes(cells);
        for (auto& c : cells)
            for (auto& l : c->LodMeshes())
                out[c->Identifier()].insert(l.first);
        return out;
    }

    QTemporaryDir dir;
    ZVUUID a, b;
};

} // namespace

TEST_F(ModelTasksTest, StreamedLoadBuildsCellsInOrderOnTheServiceThread)
{
    const std::wstring file = writePackage("two.zvm");
    AutoPtr<ZvmScene> scene(new ZvmScene);
    scene->loadModel(&record, file.c_str());
    ASSERT_TRUE(pump(scene));
    const auto p = progress();
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[0].status, 10);
    EXPECT_EQ(p[0].fraction, 0.0f);
    // A third of the bar for the nodes' first records, the rest for their full resolution,
    // and the last hundredth for the load's end: never full while records or work remain.
    const float expected[] = {0.0f, 1.0f / 6.0f, 4.0f / 6.0f, 0.99f};
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(p[i].status, 7);
        EXPECT_FLOAT_EQ(p[i].fraction, expected[i]);
    }
    EXPECT_EQ(p[4].status, 8);
    AutoPtr<ZVMRenderNode> main = scene->getMainModelInternal();
    ASSERT_TRUE(main);
    EXPECT_EQ(p[4].id, main->GetZVMIdentifier());
    EXPECT_EQ(main->GetStatus(), 0u);
    EXPECT_FALSE(scene->hasPendingUpdates(Models));
    const auto cells = cellsOf(scene);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells.at(a), (std::set<int>{2, 15}));
    EXPECT_EQ(cells.at(b), (std::set<int>{15}));
    auto cellA = scene->findNode(a);
    ASSERT_TRUE(cellA);
    EXPECT_EQ(cellA->LodMesh(15)->FaceCount(), 4u);
    EXPECT_EQ(cellA->LodMesh(2)->FaceCount(), 1u);
    EXPECT_EQ(tgs_test::codes(cellA->CellAddress()), std::vector<int>({1}));
    EXPECT_EQ(cellA->MaterialName(), L"wood");
    EXPECT_EQ(scene->findNode(b)->MaterialName(), kDefaultMaterialName);
}

TEST_F(ModelTasksTest, MissingFileReportsOnceAndLeavesTheSceneAlone)
{
    AutoPtr<ZvmScene> scene(new ZvmScene);
    scene->loadModel(&record, path("absent.zvm").c_str());
    const auto p = progress();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].id, -1);
    EXPECT_EQ(p[0].status, 0);
    EXPECT_EQ(p[0].fraction, 1.0f);
    EXPECT_EQ(scene->taskCount(), 0u);
    EXPECT_EQ(scene->getMainModel(), nullptr);
    scene->loadModel(&record, L"");
    EXPECT_EQ(progress().size(), 1u);
}

TEST_F(ModelTasksTest, SaveAndReloadGiveTheSameCellsAndADeclinedWriteIsDropped)
{
    const std::wstring file = writePackage("source.zvm");
    AutoPtr<ZvmScene> scene(new ZvmScene);
    scene->loadModel(&record, file.c_str());
    ASSERT_TRUE(pump(scene));
    const auto before = cellsOf(scene);

    // The open package cannot be written synchronously over itself: declined, not kept.
    scene->writeMainModelSynchronously(file.c_str(), nullptr);
    EXPECT_EQ(scene->taskCount(), 0u);
    EXPECT_EQ(scene->getMainModelInternal()->GetStatus(), 0u);

    const std::wstring copy = path("copy.zvm");
    scene->writeMainModelSynchronously(copy.c_str(), nullptr);
    EXPECT_EQ(scene->taskCount(), 0u);
    scene->unloadAllModels();
    EXPECT_EQ(scene->getMainModel(), nullptr); // not refused by a stale write task

    {
        std::lock_guard<std::mutex> lock(gProgressMutex);
        gProgress.clear();
    }
    scene->loadModel(&record, copy.c_str());
    ASSERT_TRUE(pump(scene));
    EXPECT_EQ(progress().back().status, 8);
    EXPECT_EQ(cellsOf(scene), before);
    EXPECT_EQ(scene->findNode(a)->LodMesh(15)->FaceCount(), 4u);
    EXPECT_EQ(scene->findNode(b)->LodMesh(15)->FaceCount(), 3u);
}

namespace {

struct WriteOrder : ::testing::Test {
    AutoPtr<ZvmScene> scene{new ZvmScene};
    AutoPtr<ZVMRenderNode> model{new ZVMRenderNode(1)};
    std::vector<AutoPtr<ZvmSubRenderNode>> cells;
    void SetUp() override
    {
        model->World(new KVX::Graphics::OctreeWorld(KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), model));
        scene->addSceneItem(model, Models);
    }
    void addCell(int code, std::vector<int> levels)
    {
        const auto at = tgs_test::address({code});
        cells.emplace_back(new ZvmSubRenderNode(ZVUUID(), at));
        for (int l : levels)
            cells.back()->AddLodMesh(tgs_test::boxMesh(1, 2, l), l);
        model->AddChild(cells.back());
    }
    // (cell index, level, last flag) of every node the task hands out.
    std::vector<std::tuple<int, int, bool>> drain()
    {
        std::vector<std::tuple<int, int, bool>> out;
        WriteModelTask task(L"unused.zvm", scene, nullptr, nullptr);
        delete task.GetModel();
        while (Group* g = task.GetNextNode()) {
            std::unique_ptr<Group> owned(g);
            Node* n = dynamic_cast<Node*>(g);
            int index = -1;
            for (size_t i = 0; i < cells.size(); ++i)
                if (cells[i]->Identifier() == n->address.id)
                    index = int(i);
            EXPECT_EQ(n->mesh.indicesSize(), size_t(3 * n->lodLevel)); // the level's own mesh
            out.emplace_back(index, n->lodLevel, g->lastInStream);
            if (out.size() > 20)
                break;
        }
        return out;
    }
};

} // namespace

TEST_F(WriteOrder, LevelsRotateOverCellsAndTheLastFlagEndsTheStream)
{
    addCell(1, {2, 5, 15});
    addCell(2, {15});
    typedef std::vector<std::tuple<int, int, bool>> Order;
    EXPECT_EQ(drain(), (Order{{0, 2, false}, {1, 15, false}, {0, 5, false}, {0, 15, true}}));
}

TEST_F(WriteOrder, CellsWithoutFullLevelOrMeshesNeverCutTheStreamShort)
{
    addCell(1, {2, 5}); // no level 15
    addCell(2, {});     // no mesh at all
    addCell(3, {15});
    typedef std::vector<std::tuple<int, int, bool>> Order;
    EXPECT_EQ(drain(), (Order{{0, 2, false}, {2, 15, false}, {0, 5, true}}));
}

TEST(TextureFit, HalvingPassesStopAtTheBudgetOrAtASmallTexture)
{
    const uint64_t MB = 1u << 20;
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> sizes;
        uint64_t budget, vertex;
        std::vector<std::pair<int, int>> expected;
    };
    const std::vector<Case> cases = {
        {"fits", {{1024, 1024}}, 8 * MB, 0, {{1024, 1024}}},
        {"one halving", {{1024, 1024}, {1024, 1024}}, 5 * MB, 0, {{512, 512}, {512, 512}}},
        {"stops at 256", {{1024, 1024}, {1024, 1024}}, 1, 0, {{256, 256}, {256, 256}}},
        {"small side ends it", {{300, 4096}, {2048, 2048}}, 1, 0, {{300, 4096}, {1024, 1024}}},
        {"oversized vertex data ignored", {{1024, 1024}}, 8 * MB, 64 * MB, {{1024, 1024}}},
        {"vertex data counts", {{1024, 1024}}, 5 * MB, 2 * MB, {{512, 512}}},
        // 2^30 pixels: a 32-bit product would wrap to 0 and call it fitting.
        {"no 32-bit wrap", {{32768, 32768}}, 1024 * MB, 0, {{8192, 8192}}},
    };
    for (const Case& c : cases) {
        TextureFit fit;
        fit.sizes = c.sizes;
        FitTexturesIntoBudget(fit, c.budget, c.vertex);
        EXPECT_EQ(fit.sizes, c.expected) << c.what;
    }
}

TEST_F(ModelTasksTest, DamagedPackagesEndWithOneFinalReportAndKeepWhatArrived)
{
    const std::wstring good = writePackage("good.zvm");
    QFile source(QString::fromStdWString(good));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    ASSERT_GT(bytes.size(), 200);
    struct Case {
        const char* name;
        QByteArray data;
    };
    std::vector<Case> cases;
    for (int cut : {30, bytes.size() / 3, bytes.size() / 2, bytes.size() - 40})
        cases.push_back({"truncated", bytes.left(cut)});
    for (int at : {bytes.size() / 4, bytes.size() / 2, 3 * bytes.size() / 4}) {
        QByteArray flipped = bytes;
        for (int i = at; i < at + 64 && i < flipped.size(); ++i)
            flipped[i] = char(flipped[i] ^ 0x5a);
        cases.push_back({"flipped", flipped});
    }
    for (size_t k = 0; k < cases.size(); ++k) {
        const std::wstring file = path(("damaged" + std::to_string(k) + ".zvm").c_str());
        {
            QFile out(QString::fromStdWString(file));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(cases[k].data);
        }
        {
            std::lock_guard<std::mutex> lock(gProgressMutex);
            gProgress.clear();
        }
        AutoPtr<ZvmScene> scene(new ZvmScene);
        scene->loadModel(&record, file.c_str());
        ASSERT_TRUE(pump(scene)) << cases[k].name << " " << k;
        const auto p = progress();
        int finals = 0;
        for (const auto& r : p)
            finals += (r.status != 7 && r.status != 10) ? 1 : 0;
        EXPECT_EQ(finals, 1) << cases[k].name << " " << k;
        EXPECT_EQ(p.back().fraction, 1.0f);
        EXPECT_LE(cellsOf(scene).size(), 2u);
        EXPECT_FALSE(scene->hasPendingUpdates(Models));
        Zenthor::IO::GetMeshIOService()->CloseCurrentlyLoadedMesh();
    }
}

TEST_F(ModelTasksTest, PaintingStateComesBackWithTheModelAndIsSavedWithIt)
{
    // A painted texture beside the package, named by the painting material's texture tag.
    QImage picture(64, 32, QImage::Format_RGBA8888);
    picture.fill(Qt::red);
    const std::wstring texture = path("paint.png");
    ASSERT_TRUE(picture.save(QString::fromStdWString(texture)));

    Model model;
    model.modelName(L"painted");
    model.extents = Box<double>(Vector3<double>(0, 0, 0), Vector3<double>(4, 4, 4));
    model.nodeCount = 1;
    RawMaterial paint;
    paint.materialName(L"paint");
    paint.textureTag(texture.c_str());
    model.materials.push_back(paint);
    Node* node = makeNode(a, tgs_test::address({1}), 15, 2, 0.2f);
    node->name = L"paint";
    node->lastInStream = true;
    model.groups.push_back(node);
    auto* meta = new Metadata;
    meta->mapPackerMaterialName = L"paint";
    meta->packedBounds = {{1, 2, 30, 20}};
    meta->dirtyPackedBounds = {{9, 9, 9, 9}};
    const int empty[3][4] = {{40, 0, 24, 8}, {0, 24, 16, 8}, {40, 16, 8, 8}};
    for (const auto& e : empty) {
        Box2<int> box;
        box.x = e[0];
        box.y = e[1];
        box.width = e[2];
        box.height = e[3];
        meta->emptyBoxes.push_back(box);
    }
    model.metadata = meta;
    const std::wstring file = path("painted.zvm");
    ASSERT_TRUE(Zenthor::IO::GetMeshIOService()->WriteMeshSynchronously(file, &model));

    AutoPtr<ZvmScene> scene(new ZvmScene);
    scene->loadModel(&record, file.c_str());
    ASSERT_TRUE(pump(scene));
    ASSERT_EQ(progress().back().status, 8);
    AutoPtr<ZVMRenderNode> main = scene->getMainModelInternal();
    ASSERT_EQ(main->GetMaterials().size(), 1u);
    EXPECT_NE(main->GetMaterials()[0].textureTag(), nullptr);
    std::shared_ptr<ZvmModelCache> cache = scene->GetZvmModelCache(main.get());
    ASSERT_TRUE(cache);
    boost::shared_ptr<qlx::Material> material = cache->CurrentMaterial();
    ASSERT_TRUE(material);
    EXPECT_EQ(material->GetName(), "paint");
    EXPECT_FALSE(material->GetTextureName().empty()); // the tag, here the picture inside the package
    EXPECT_EQ(material->GetTextureMode(), 1);
    ASSERT_TRUE(material->GetTexture());
    EXPECT_EQ(material->GetTexture()->GetWidth(), 64); // the picture's own size
    ASSERT_TRUE(material->GetImagePacker());
    qlx::ImagePacker& packer = *material->GetImagePacker();
    EXPECT_EQ(packer.GetImage(), material->GetTexture());
    EXPECT_EQ(packer.GetPackedBounds(), (qlx::ImagePacker::Bounds{{1, 2, 30, 20}}));
    EXPECT_EQ(packer.GetDirtyPackedBounds(), (qlx::ImagePacker::Bounds{{0, 0, 0, 0}})); // not restored
    ASSERT_EQ(packer.GetEmptyBlocks().size(), 3u);

    // Saved: the name, both bounds and the free blocks in the packer's order.
    packer.SetDirtyPackedBounds({{3, 4, 5, 6}});
    const std::wstring copy = path("painted-copy.zvm");
    scene->writeMainModelSynchronously(copy.c_str(), nullptr);
    scene->unloadAllModels();
    Zenthor::IO::GetMeshIOService()->CloseCurrentlyLoadedMesh();
    Model* saved = nullptr;
    Zenthor::IO::GetMeshIOService()->LoadMeshSynchronously(copy.c_str(), saved);
    ASSERT_NE(saved, nullptr);
    std::unique_ptr<Model> own(saved);
    ASSERT_NE(saved->metadata, nullptr);
    EXPECT_EQ(std::wstring(saved->metadata->mapPackerMaterialName.c_str()), L"paint");
    EXPECT_EQ(saved->metadata->packedBounds, (std::array<int, 4>{{1, 2, 30, 20}}));
    EXPECT_EQ(saved->metadata->dirtyPackedBounds, (std::array<int, 4>{{3, 4, 5, 6}}));
    std::vector<std::array<int, 4>> boxes;
    for (const auto& b : saved->metadata->emptyBoxes)
        boxes.push_back({{b.x, b.y, b.width, b.height}});
    EXPECT_EQ(boxes, (std::vector<std::array<int, 4>>{{{0, 24, 16, 8}}, {{40, 0, 24, 8}}, {{40, 16, 8, 8}}}));
    ASSERT_EQ(saved->materials.size(), 1u);
    EXPECT_EQ(std::wstring(saved->materials[0].materialName()), L"paint");

}

TEST_F(ModelTasksTest, LoadTellsTheCellsOfAClosedSurfaceThatTheyCloseIt)
{
    // The unit cube's faces (counter-clockwise seen from outside) in two cells, three faces
    // each; with a face left out the cells leave a hole.
    auto cubeCell = [](const ZVUUID& id, const OctreeCellAdress& at, int firstFace, int faces, bool last) {
        Node* node = new Node(id, MeshIndexType32, 15);
        node->address = OctreeNodeAddress(at, id);
        for (int f = firstFace; f < firstFace + faces; ++f) {
            const int axis = f / 2, sign = f % 2 ? 1 : -1, u = (axis + 1) % 3, v = (axis + 2) % 3;
            const unsigned base = unsigned(node->mesh.positionsSize());
            const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (const auto& c : corners) {
                float q[3];
                q[axis] = sign > 0 ? 1.0f : 0.0f;
                q[u] = c[0];
                q[v] = c[1];
                node->mesh.pushBackPosition(Vector3<float>(q[0], q[1], q[2]));
                node->mesh.pushBackNormal(Vector3<float>(axis == 0 ? float(sign) : 0.0f, axis == 1 ? float(sign) : 0.0f,
                                                         axis == 2 ? float(sign) : 0.0f));
            }
            const unsigned quad[6] = {0, 1, 2, 0, 2, 3}, flipped[6] = {0, 2, 1, 0, 3, 2};
            for (unsigned k : sign > 0 ? quad : flipped)
                node->mesh.pushBackIndex(base + k);
        }
        node->lastInStream = last;
        return node;
    };
    for (const int faces : {6, 5}) {
        Model model;
        model.extents = Box<double>(Vector3<double>(0, 0, 0), Vector3<double>(1, 1, 1));
        model.nodeCount = 2;
        model.groups.push_back(cubeCell(a, tgs_test::address({1}), 0, 3, false));
        model.groups.push_back(cubeCell(b, tgs_test::address({8}), 3, faces - 3, true));
        const std::wstring file = path(faces == 6 ? "closed.zvm" : "open.zvm");
        ASSERT_TRUE(Zenthor::IO::GetMeshIOService()->WriteMeshSynchronously(file, &model));
        AutoPtr<ZvmScene> scene(new ZvmScene);
        {
            std::lock_guard<std::mutex> lock(gProgressMutex);
            gProgress.clear();
        }
        scene->loadModel(&record, file.c_str());
        ASSERT_TRUE(pump(scene));
        auto cellA = scene->findNode(a), cellB = scene->findNode(b);
        ASSERT_TRUE(cellA && cellB);
        AutoPtr<KVX::Graphics::SurfaceClosure> closure = cellA->Closure();
        if (faces == 6) {
            ASSERT_TRUE(closure);
            EXPECT_EQ(cellB->Closure().get(), closure.get());
            EXPECT_EQ(closure->Members(), 2u);
            EXPECT_EQ(closure->Orientation(), 1);
            EXPECT_TRUE(closure->Holds(*cellA) && closure->Holds(*cellB));
        } else {
            EXPECT_FALSE(closure);
            EXPECT_FALSE(cellB->Closure());
        }
        Zenthor::IO::GetMeshIOService()->CloseCurrentlyLoadedMesh();
    }
    // The package of open triangles gives none either.
    const std::wstring file = writePackage("two.zvm");
    AutoPtr<ZvmScene> scene(new ZvmScene);
    {
        std::lock_guard<std::mutex> lock(gProgressMutex);
        gProgress.clear();
    }
    scene->loadModel(&record, file.c_str());
    ASSERT_TRUE(pump(scene));
    ASSERT_TRUE(scene->findNode(a));
    EXPECT_FALSE(scene->findNode(a)->Closure());
}
