// End to end on the recording device: the converter program writes a package of several
// cells with reduced levels; loadModel streams it on the file service's thread while this
// (GUI) thread applies the changes; the layer's level choice draws reduced levels from afar
// and level 15 from near; an undoable hide and mesh change are undone and redone with the
// cells' meshes restored; and the package saved from the scene reloads as the same cells.
#include <gtest/gtest.h>

#include "graphics/io/IOTask.h"
#include "platform/kvx/devices/DrawManager.h"
#include "platform/kvx/devices/NullDevice.h"
#include "platform/kvx/graphics/LODSchema.h"
#include "tests/graphics/io/IoTestSupport.h"
#include "tests/graphics/system/Fixtures.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>

using namespace Zenthor::Graphics;
using KVX::Objects::AutoPtr;
using Quarvel::Dorimund::Common::ZVUUID;
using KVX::Graphics::ZvmSubRenderNodeChangePacket;

namespace {

std::mutex gMutex;
std::vector<std::pair<int, float>> gReports;
void record(int, int status, float fraction)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gReports.emplace_back(status, fraction);
}
std::vector<std::pair<int, float>> reports()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gReports;
}

size_t meshHash(const ZvmSimpleMesh* m)
{
    if (!m || !m->VertexBuffer() || !m->VertexBuffer()->Data())
        return 0;
    const auto* v = m->VertexBuffer();
    const std::string bytes(reinterpret_cast<const char*>(v->Data()), size_t(v->VertexCount()) * v->Stride() * 4);
    return std::hash<std::string>()(bytes) ^ (size_t(m->FaceCount()) << 1);
}

struct Milestone : ::testing::Test {
    static void SetUpTestSuite() { tgs_io_test::ensureCoreApplication(); }
    void TearDown() override { Zenthor::IO::GetMeshIOService()->CloseCurrentlyLoadedMesh(); }

    bool pump(ZvmScene* scene)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < end) {
            scene->syncChanges();
            QCoreApplication::processEvents();
            const auto r = reports();
            if (!r.empty() && r.back().first != 7 && r.back().first != 10 && scene->taskCount() == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    std::vector<AutoPtr<ZvmSubRenderNode>> cells(ZvmScene* scene)
    {
        std::vector<AutoPtr<ZvmSubRenderNode>> out;
        if (AutoPtr<ZVMRenderNode> main = scene->getMainModelInternal())
            main->GetSubRenderNodes(out);
        return out;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(Milestone, ConvertedPackageStreamsDrawsByDistanceUndoesAndRoundTrips)
{
    const QString converter = QStringLiteral(MW_BINARY_DIR "/bin/ZVMConverter");
    if (!QFile::exists(converter)) {
        if (qgetenv("CI") == "true")
            FAIL() << "ZVMConverter was not built";
        GTEST_SKIP() << "ZVMConverter was not built";
    }
    const int n = qEnvironmentVariableIsSet("MW_MILESTONE_GRID") ? qEnvironmentVariableIntValue("MW_MILESTONE_GRID") : 710;
    const QString ply = dir.filePath(QStringLiteral("grid.ply"));
    const QString zvm = dir.filePath(QStringLiteral("grid.zvm"));
    ASSERT_TRUE(tgs_io_test::writeGridPly(ply, n));
    QProcess run;
    run.start(converter, {QStringLiteral("--input"), ply, QStringLiteral("--output"), zvm});
    ASSERT_TRUE(run.waitForStarted(30000));
    ASSERT_TRUE(run.waitForFinished(300000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().constData();

    AutoPtr<ZvmScene> scene(new ZvmScene);
    scene->loadModel(&record, zvm.toStdWString().c_str());
    ASSERT_TRUE(pump(scene));
    const auto r = reports();
    ASSERT_GE(r.size(), 3u);
    EXPECT_EQ(r.front().first, 10);
    for (size_t i = 1; i + 1 < r.size(); ++i)
        EXPECT_EQ(r[i].first, 7);
    EXPECT_EQ(r.back().first, 8);
    EXPECT_EQ(r.back().second, 1.0f);

    const auto loaded = cells(scene);
    ASSERT_GT(loaded.size(), 1u);
    uint64_t faces = 0;
    bool reduced = false;
    for (const auto& c : loaded) {
        ASSERT_NE(c->LodMesh(15), nullptr);
        faces += c->LodMesh(15)->FaceCount();
        const auto levels = c->LodMeshes();
        if (levels.begin()->first < 15) {
            reduced = true;
            EXPECT_LT(levels.begin()->second->FaceCount(), c->LodMesh(15)->FaceCount());
        }
    }
    EXPECT_EQ(faces, uint64_t(2) * (n - 1) * (n - 1));
    EXPECT_TRUE(reduced);

    // Level choice by the cells' size on screen, drawn on the recording device.
    AutoPtr<KVX::Devices::AVirtualDevice> device(KVX::Devices::Sys::DefaultVirtualDevice("Null"));
    AutoPtr<KVX::Devices::ADrawContext> context(new KVX::Devices::ADrawContext(device));
    AutoPtr<KVX::Devices::EffectInstance> effect(device->Effects().Acquire("Stock_Solid")->NewInstance());
    context->SetEffect(effect);
    KVX::Graphics::PixelBasedLODStrategy strategy(512.0);
    auto drawAll = [&](double distance) {
        auto* null = static_cast<KVX::Devices::NullDevice*>(device.get());
        null->ClearRecords();
        for (const auto& c : loaded) {
            KVX::Objects::SBox3 box = c->ModelBox();
            const double radius = box.ComputeSphere();
            const int level = strategy.LevelForSphere(radius, distance, M_PI / 4, 800.0);
            c->MeshForLevel(level)->Draw(*context, 0, 0, 0);
        }
        uint64_t drawn = 0;
        for (const auto& d : null->RecordsOf(KVX::Devices::DeviceRecord::Draw))
            drawn += d.primitives;
        return drawn;
    };
    const uint64_t far = drawAll(1e5), near = drawAll(1.0);
    EXPECT_EQ(near, faces);
    EXPECT_LT(far, faces);

    // An undoable hide and a new mesh, undone and redone.
    AutoPtr<ZvmSubRenderNode> hidden = loaded[0], edited = loaded[1];
    std::vector<size_t> before;
    for (const auto& c : loaded)
        before.push_back(meshHash(c->GetBestLODMesh()));
    scene->startOperation(true);
    scene->hideNode(hidden, Models);
    AutoPtr<ZvmSubRenderNodeChangePacket> change(static_cast<ZvmSubRenderNodeChangePacket*>(edited->NewChangePacket()));
    change->NewGeometry(tgs_test::boxMesh(0, 1, 3));
    change->SetFlags(KVX::Graphics::CF_NewGeometry);
    scene->changeNode(change, Models);
    scene->endOperation(false);
    scene->syncChanges();
    EXPECT_TRUE(hidden->IsHidden());
    EXPECT_EQ(edited->GetBestLODMesh()->FaceCount(), 3u);
    scene->undoManager()->undo();
    scene->syncChanges();
    EXPECT_FALSE(hidden->IsHidden());
    for (size_t i = 0; i < loaded.size(); ++i)
        EXPECT_EQ(meshHash(loaded[i]->GetBestLODMesh()), before[i]) << i;
    scene->undoManager()->redo();
    scene->syncChanges();
    EXPECT_TRUE(hidden->IsHidden());
    EXPECT_EQ(edited->GetBestLODMesh()->FaceCount(), 3u);
    scene->undoManager()->undo();
    scene->syncChanges();

    // Saved from the scene and loaded again: the same cells with the same levels.
    std::map<ZVUUID, std::pair<std::set<int>, unsigned>> shape;
    for (const auto& c : loaded) {
        std::set<int> levels;
        for (const auto& l : c->LodMeshes())
            levels.insert(l.first);
        shape[c->Identifier()] = {levels, c->LodMesh(15)->FaceCount()};
    }
    const std::wstring copy = dir.filePath(QStringLiteral("copy.zvm")).toStdWString();
    scene->writeMainModelSynchronously(copy.c_str(), nullptr);
    scene->unloadAllModels();
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gReports.clear();
    }
    scene->loadModel(&record, copy.c_str());
    ASSERT_TRUE(pump(scene));
    EXPECT_EQ(reports().back().first, 8);
    std::map<ZVUUID, std::pair<std::set<int>, unsigned>> again;
    for (const auto& c : cells(scene)) {
        std::set<int> levels;
        for (const auto& l : c->LodMeshes())
            levels.insert(l.first);
        again[c->Identifier()] = {levels, c->LodMesh(15)->FaceCount()};
    }
    EXPECT_EQ(again, shape);
}
