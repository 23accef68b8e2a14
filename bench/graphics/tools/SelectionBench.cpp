// Picking on 200 cells (1M faces): 100,000 hit-point picks over a screen grid (with Embree,
// the same rays cast by rtcIntersect1: the row's time is our picks' alone, "ratio" our time
// over Embree's, each a pick in microseconds, how many hit faces agree, and a first pass,
// which builds the cells' hierarchies, timed apart, the stage's settled scene then built and
// waited for); window and
// lasso selection of the centre of the view against one pass projecting every face
// centroid into the same rectangle; the visible window over a closed 1M-face sphere, whose
// far half is hidden, and the hit-point grid over it. With open3d in /usr/bin/python3, the
// same rays through its RaycastingScene.
#include "graphics/objects/ZvmSimpleMesh.h"
#include "graphics/system/OctreeWorld.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/selection/ZvmAreaSelectionTools.h"
#include "graphics/tools/selection/ZvmPointSelectionTool.h"
#include "graphics/tools/selection/ZvmSelectionManager.h"
#include "platform/kvx/graphics/SettledScene.h"

#include "BenchSphere.h"
#include "PeerRays.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#ifdef MW_WITH_EMBREE
#include <embree3/rtcore.h>
#endif

#include <chrono>
#include <thread>

#include <cmath>
#include <vector>

using namespace Zenthor::Graphics;
using KVX::Graphics::ZvmSubRenderNode;
using KVX::Objects::AutoPtr;
using V3 = Zenthor::Objects::Vector3<float>;

namespace {

constexpr int kSize = 1000;

struct View : IViewport {
    AutoPtr<ZvmScene> scene{new ZvmScene};
    void render() override {}
    void resize(int, int) override {}
    int width() const override { return kSize; }
    int height() const override { return kSize; }
    ICameraController* cameraController() const override { return nullptr; }
    IRenderSettingController* renderSettingController() const override { return nullptr; }
    ISelectionManager* selectionManager() const override { return nullptr; }
    bool useMainScene() const override { return true; }
    void useMainScene(bool) override {}
    ZvmScene* getScene() const override { return scene.get(); }
    void* windID() const override { return nullptr; }
    void setWinID(void*) override {}
};

// A gently curved sheet over [0, 8]^2 in 20 x 10 cells of 50 x 50 quads (5000 faces each).
struct Sheet {
    View view;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model{new KVX::Graphics::ZVMRenderNode(1)};
    std::vector<AutoPtr<ZvmSubRenderNode>> cells;
    std::vector<std::vector<float>> xyz;
    std::vector<std::vector<unsigned>> tris;
    Zenthor::Objects::CameraInfo camera;

    Sheet()
    {
        model->World(new KVX::Graphics::OctreeWorld(KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), model.get()));
        const int cx = 20, cy = 10, n = 50;
        for (int j0 = 0; j0 < cy; ++j0)
            for (int i0 = 0; i0 < cx; ++i0) {
                std::vector<float> p, normals;
                std::vector<unsigned> t;
                for (int j = 0; j <= n; ++j)
                    for (int i = 0; i <= n; ++i) {
                        const float x = float(i0 * n + i) / float(cx * n) * 8, y = float(j0 * n + j) / float(cy * n) * 8;
                        p.insert(p.end(), {x, y, 4.0f + 0.1f * std::sin(x) * std::cos(y)});
                        normals.insert(normals.end(), {0, 0, 1});
                    }
                for (int j = 0; j < n; ++j)
                    for (int i = 0; i < n; ++i) {
                        const unsigned a = unsigned(j * (n + 1) + i), b = a + 1, c = a + unsigned(n + 1), d = c + 1;
                        t.insert(t.end(), {a, b, d, a, d, c});
                    }
                AutoPtr<Zenthor::Graphics::ZvmSimpleMesh> mesh = Zenthor::Graphics::ZvmSimpleMesh::fromBuffers<unsigned>(
                    int(p.size() / 3), p.data(), normals.data(), nullptr, nullptr, int(t.size()), t.data());
                AutoPtr<ZvmSubRenderNode> cell(new ZvmSubRenderNode);
                cell->AddLodMesh(mesh.get(), 15);
                model->AddChild(cell.get());
                cells.push_back(cell);
                xyz.push_back(std::move(p));
                tris.push_back(std::move(t));
            }
        view.scene->addSceneItem(model.get(), Models);
        view.scene->syncChanges();
        camera.position = V3(4, 4, 16);
        camera.direction = V3(0, 0, -1);
        camera.up = V3(0, 1, 0);
        camera.fovy = 0.7f;
        camera.aspectRatio = 1;
        camera.nearClip = 1;
        camera.farClip = 100;
    }
};

Sheet& sheet()
{
    static Sheet s;
    return s;
}

// The pinhole ray of the sheet's camera through a pixel (image x = up x forward).
V3 rayThrough(float px, float py)
{
    const Sheet& s = sheet();
    const V3 f = s.camera.direction, up = s.camera.up;
    const V3 right(up.y * f.z - up.z * f.y, up.z * f.x - up.x * f.z, up.x * f.y - up.y * f.x);
    const float tanHalf = std::tan(s.camera.fovy / 2);
    const float nx = (px / kSize - 0.5f) * 2 * tanHalf, ny = (0.5f - py / kSize) * 2 * tanHalf;
    return V3(f.x + right.x * nx + up.x * ny, f.y + right.y * nx + up.y * ny, f.z + right.z * nx + up.z * ny);
}

// The benchmark's screen grid: 400 x 250 pixels.
template <class F>
void forEachPixel(const F& f)
{
    for (int j = 0; j < 250; ++j)
        for (int i = 0; i < 400; ++i)
            f(2.5f * float(i) + 0.5f, 4.0f * float(j) + 0.5f);
}

// Milliseconds one call of the work takes.
template <typename Work>
double milliseconds(Work work)
{
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

template <class Tool>
void aim(Tool& tool)
{
    tool.Selector()->SetCamera(sheet().camera);
    tool.SetSelectionArea(float(kSize), float(kSize));
}

void BM_HitPointGrid(benchmark::State& state)
{
    ZvmPointSelectionTool tool(&sheet().view, Models);
    aim(tool);
    std::int64_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (int j = 0; j < 250; ++j)
            for (int i = 0; i < 400; ++i) {
                V3 point;
                const Zenthor::Objects::Vector2<float> pixel(2.5f * float(i) + 0.5f, 4.0f * float(j) + 0.5f);
                hits += tool.GetHitPoint(pixel, point, true, HitFilter());
            }
    }
    state.counters["hits"] = double(hits);
}

#ifdef MW_WITH_EMBREE
// The same grid of rays through Embree: one geometry per cell, so (geometry, primitive) is
// (cell, face).
void BM_HitPointGridAgainstEmbree(benchmark::State& state)
{
    Sheet& s = sheet();
    RTCDevice device = rtcNewDevice(nullptr);
    RTCScene scene = rtcNewScene(device);
    for (std::size_t c = 0; c < s.xyz.size(); ++c) {
        RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto* v = static_cast<float*>(
            rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), s.xyz[c].size() / 3));
        std::copy(s.xyz[c].begin(), s.xyz[c].end(), v);
        auto* t = static_cast<unsigned*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                                 3 * sizeof(unsigned), s.tris[c].size() / 3));
        std::copy(s.tris[c].begin(), s.tris[c].end(), t);
        rtcCommitGeometry(g);
        rtcAttachGeometry(scene, g);
        rtcReleaseGeometry(g);
    }
    rtcCommitScene(scene);
    ZvmPointSelectionTool tool(&s.view, Models);
    aim(tool);
    // The cells' hierarchies are built by the picks that first reach them: a first pass over
    // the grid is timed apart (as Embree's scene is made before its rays).
    state.counters["first_pass_ms"] = milliseconds([&] {
        forEachPixel([&](float px, float py) {
            Zenthor::Objects::OctreeNodeAddress address;
            int face = -1;
            tool.GetHitPoint(Zenthor::Objects::Vector2<float>(px, py), address, face, HitFilter());
        });
    });
    // Once the world has stayed as it is for the settling delay, a pick asks for the stage's
    // scene of all the cells' triangles, which is built on a thread of its own and waited for.
    {
        std::this_thread::sleep_for(std::chrono::duration<double>(KVX::Graphics::SettledScene::Delay() * 1.5));
        Zenthor::Objects::OctreeNodeAddress address;
        int face = -1;
        tool.GetHitPoint(Zenthor::Objects::Vector2<float>(kSize / 2.0f, kSize / 2.0f), address, face, HitFilter());
        KVX::Graphics::SettledScene::WaitAll();
    }
    const V3 eye = s.camera.position;
    double ours = 0, embree = 0;
    std::int64_t agree = 0, picks = 0;
    for (auto _ : state) {
        const double before = ours;
        for (int j = 0; j < 250; ++j)
            for (int i = 0; i < 400; ++i) {
                const float px = 2.5f * float(i) + 0.5f, py = 4.0f * float(j) + 0.5f;
                const auto t0 = std::chrono::steady_clock::now();
                Zenthor::Objects::OctreeNodeAddress address;
                int face = -1;
                const bool hit = tool.GetHitPoint(Zenthor::Objects::Vector2<float>(px, py), address, face, HitFilter());
                const auto t1 = std::chrono::steady_clock::now();
                const V3 d = rayThrough(px, py);
                RTCRayHit rh;
                rh.ray.org_x = eye.x, rh.ray.org_y = eye.y, rh.ray.org_z = eye.z;
                rh.ray.dir_x = d.x, rh.ray.dir_y = d.y, rh.ray.dir_z = d.z;
                rh.ray.tnear = 0, rh.ray.tfar = INFINITY, rh.ray.mask = ~0u, rh.ray.flags = 0, rh.ray.time = 0;
                rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
                RTCIntersectContext context;
                rtcInitIntersectContext(&context);
                rtcIntersect1(scene, &context, &rh);
                const auto t2 = std::chrono::steady_clock::now();
                ours += std::chrono::duration<double>(t1 - t0).count();
                embree += std::chrono::duration<double>(t2 - t1).count();
                ++picks;
                const bool embreeHit = rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
                if (!hit && !embreeHit)
                    ++agree;
                else if (hit && embreeHit && int(rh.hit.primID) == face &&
                         s.view.scene->findNode(address).get() == s.cells[rh.hit.geomID].get())
                    ++agree;
            }
        // The row's time is that of our picks alone; Embree's follows from the ratio.
        state.SetIterationTime(ours - before);
    }
    state.counters["agree"] = double(agree) / double(picks ? picks : 1);
    state.counters["ratio"] = embree > 0 ? ours / embree : 0;
    state.counters["ours_us"] = 1e6 * ours / double(picks ? picks : 1);
    state.counters["embree_us"] = 1e6 * embree / double(picks ? picks : 1);
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
}
BENCHMARK(BM_HitPointGridAgainstEmbree)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
#endif

// The same grid of rays through Open3D's RaycastingScene (/usr/bin/python3 with open3d): one
// mesh per cell, so (geometry id, primitive id) is (cell, face). Counters: "ratio" = our cast
// time over Open3D's, "agree" = share of rays with the same hit face or both missing.
void BM_HitPointGridAgainstOpen3D(benchmark::State& state)
{
    Sheet& s = sheet();
    QTemporaryDir dir;
    const QString meshes = dir.filePath("cells.bin"), rays = dir.filePath("rays.bin"), hits = dir.filePath("hits.bin");
    {
        QFile out(meshes);
        if (!out.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the cells");
            return;
        }
        for (std::size_t c = 0; c < s.xyz.size(); ++c) {
            const std::uint32_t counts[2] = {std::uint32_t(s.xyz[c].size() / 3), std::uint32_t(s.tris[c].size() / 3)};
            out.write(reinterpret_cast<const char*>(counts), sizeof(counts));
            out.write(reinterpret_cast<const char*>(s.xyz[c].data()), qint64(s.xyz[c].size() * sizeof(float)));
            out.write(reinterpret_cast<const char*>(s.tris[c].data()), qint64(s.tris[c].size() * sizeof(unsigned)));
        }
        QFile grid(rays);
        if (!grid.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the rays");
            return;
        }
        const V3 eye = s.camera.position;
        forEachPixel([&](float px, float py) {
            const V3 d = rayThrough(px, py);
            const float ray[6] = {eye.x, eye.y, eye.z, d.x, d.y, d.z};
            grid.write(reinterpret_cast<const char*>(ray), sizeof(ray));
        });
    }
    ZvmPointSelectionTool tool(&s.view, Models);
    aim(tool);
    std::vector<std::pair<int, int>> ours; // (cell, face), (-1, -1) for a miss
    double oursSeconds = 0;
    for (auto _ : state) {
        ours.clear();
        const auto t0 = std::chrono::steady_clock::now();
        forEachPixel([&](float px, float py) {
            Zenthor::Objects::OctreeNodeAddress address;
            int face = -1;
            if (!tool.GetHitPoint(Zenthor::Objects::Vector2<float>(px, py), address, face, HitFilter())) {
                ours.emplace_back(-1, -1);
                return;
            }
            const auto cell = s.view.scene->findNode(address);
            int index = -1;
            for (std::size_t c = 0; c < s.cells.size() && cell; ++c)
                if (s.cells[c].get() == cell.get())
                    index = int(c);
            ours.emplace_back(index, face);
        });
        oursSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const QString script = QStringLiteral(
        "import sys, time\n"
        "import numpy as np\n"
        "import open3d as o3d\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "scene = o3d.t.geometry.RaycastingScene()\n"
        "at = 0\n"
        "while at < len(data):\n"
        "    nv, nt = np.frombuffer(data, np.uint32, 2, at)\n"
        "    at += 8\n"
        "    v = np.frombuffer(data, np.float32, 3 * int(nv), at).reshape(-1, 3)\n"
        "    at += 12 * int(nv)\n"
        "    t = np.frombuffer(data, np.uint32, 3 * int(nt), at).reshape(-1, 3)\n"
        "    at += 12 * int(nt)\n"
        "    scene.add_triangles(o3d.core.Tensor(v), o3d.core.Tensor(t))\n"
        "    if at == 8 + 12 * (int(nv) + int(nt)):\n"
        "        c = v[t[0]].mean(0)\n"
        "        probe = np.array([[c[0], c[1], c[2] + 1, 0, 0, -1]], np.float32)\n"
        "rays = o3d.core.Tensor(np.fromfile(sys.argv[2], np.float32).reshape(-1, 6))\n"
        "if scene.cast_rays(o3d.core.Tensor(probe))['geometry_ids'].numpy()[0] != 0:\n"
        "    sys.exit('a ray straight onto the first face misses')\n"
        "scene.cast_rays(rays[:1])\n"
        "start = time.perf_counter()\n"
        "r = scene.cast_rays(rays)\n"
        "seconds = time.perf_counter() - start\n"
        "g = r['geometry_ids'].numpy().astype(np.int64)\n"
        "p = r['primitive_ids'].numpy().astype(np.int64)\n"
        "miss = g == o3d.t.geometry.RaycastingScene.INVALID_ID\n"
        "g[miss] = -1\n"
        "p[miss] = -1\n"
        "np.stack([g, p], 1).astype(np.int32).tofile(sys.argv[3])\n"
        "print(seconds)\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, meshes, rays, hits});
    if (!python.waitForFinished(600000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        std::string reason = python.readAllStandardError().right(200).trimmed().toStdString();
        const std::string cause = Open3dMissCause();
        if (reason.find("misses") != std::string::npos && !cause.empty())
            reason += " (" + cause + ")";
        state.SkipWithError(("open3d unavailable: " + reason).c_str());
        return;
    }
    const double theirSeconds = python.readAllStandardOutput().trimmed().split('\n').last().toDouble();
    QFile in(hits);
    if (!in.open(QIODevice::ReadOnly) || in.size() != qint64(ours.size() * 2 * sizeof(std::int32_t))) {
        state.SkipWithError("open3d wrote no hits");
        return;
    }
    const QByteArray bytes = in.readAll();
    const auto* theirs = reinterpret_cast<const std::int32_t*>(bytes.constData());
    std::int64_t agree = 0;
    for (std::size_t k = 0; k < ours.size(); ++k)
        agree += ours[k].first == theirs[2 * k] && (ours[k].first < 0 || ours[k].second == theirs[2 * k + 1]);
    state.counters["agree"] = double(agree) / double(ours.empty() ? 1 : ours.size());
    state.counters["ratio"] = theirSeconds > 0 ? oursSeconds / theirSeconds : 0;
}
BENCHMARK(BM_HitPointGridAgainstOpen3D)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WindowSelection(benchmark::State& state)
{
    ZvmWindowSelectionTool tool(&sheet().view, Models);
    aim(tool);
    for (auto _ : state)
        tool.DoSelection({250.3f, 250.3f}, {750.7f, 750.7f});
    state.counters["hits"] = double(tool.Selector()->GeIntersectionList()->Count());
}

// The same window in the visible mode: the sheet's 200 cells all face the camera.
void BM_VisibleWindowOverCells(benchmark::State& state)
{
    ZvmWindowSelectionTool tool(&sheet().view, Models);
    aim(tool);
    tool.SetSelectionMode(SelectionModeVisible);
    // The hierarchies are built by the first pick, timed apart: the user's first selection.
    state.counters["first_ms"] = milliseconds([&] { tool.DoSelection({250.3f, 250.3f}, {750.7f, 750.7f}); });
    for (auto _ : state)
        tool.DoSelection({250.3f, 250.3f}, {750.7f, 750.7f});
    state.counters["hits"] = double(tool.Selector()->GeIntersectionList()->Count());
}

void BM_LassoSelection(benchmark::State& state)
{
    ZvmPolygonSelectionTool tool(&sheet().view, Models);
    aim(tool);
    Zenthor::Objects::Point2fList points;
    for (int k = 0; k < 64; ++k) {
        const float a = 6.2831853f * float(k) / 64;
        points.push_back(Zenthor::Objects::Vector2<float>(500 + 300 * std::cos(a), 500 + 200 * std::sin(a)));
    }
    for (auto _ : state)
        tool.DoSelection(points);
    state.counters["hits"] = double(tool.Selector()->GeIntersectionList()->Count());
}

// A closed sphere of 999,000 faces in eight cells, seen whole.
struct Sphere {
    View view;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model{new KVX::Graphics::ZVMRenderNode(1)};
    std::vector<AutoPtr<ZvmSubRenderNode>> cells;
    Zenthor::Objects::CameraInfo camera;
    int faces = 0;

    Sphere()
    {
        model->World(new KVX::Graphics::OctreeWorld(KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), model.get()));
        for (const auto& entry : BenchSphere::sphereCells(500, 1000)) {
            AutoPtr<ZvmSubRenderNode> cell(new ZvmSubRenderNode);
            cell->AddLodMesh(BenchSphere::toMesh(entry.second).get(), 15);
            model->AddChild(cell.get());
            cells.push_back(cell);
            faces += int(entry.second.tris.size() / 3);
        }
        view.scene->addSceneItem(model.get(), Models);
        view.scene->syncChanges();
        camera = sheet().camera;
    }
};

Sphere& sphere()
{
    static Sphere s;
    return s;
}

// The visible window over the whole sphere: every face is a candidate, the near half is kept.
void BM_VisibleWindowSelection(benchmark::State& state)
{
    Sphere& s = sphere();
    ZvmWindowSelectionTool tool(&s.view, Models);
    tool.Selector()->SetCamera(s.camera);
    tool.SetSelectionArea(float(kSize), float(kSize));
    tool.SetSelectionMode(SelectionModeVisible);
    // The hierarchies are built by the first pick, timed apart: the user's first selection.
    state.counters["first_ms"] = milliseconds([&] { tool.DoSelection({0.5f, 0.5f}, {999.5f, 999.5f}); });
    // Apart from the pick: the selection manager taking the hits, as the canvas has it next.
    ZvmSelectionManager manager(s.view.scene.get());
    double managerSeconds = 0;
    for (auto _ : state) {
        tool.DoSelection({0.5f, 0.5f}, {999.5f, 999.5f});
        state.PauseTiming();
        manager.Clear();
        const auto t0 = std::chrono::steady_clock::now();
        manager.ProcessResult(tool, false);
        managerSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.ResumeTiming();
    }
    state.counters["manager_ms"] = 1e3 * managerSeconds / double(state.iterations());
    state.counters["faces"] = double(s.faces);
    state.counters["hits"] = double(tool.Selector()->GeIntersectionList()->Count());
}

// The hit-point grid over the sphere: a ray meets it twice, on two of its cells, and each
// cell's nearest hit is found. As on the sheet, the first pass and the settled scene are made
// before the timed picks.
void BM_HitPointGridOverSphere(benchmark::State& state)
{
    Sphere& s = sphere();
    ZvmPointSelectionTool tool(&s.view, Models);
    tool.Selector()->SetCamera(s.camera);
    tool.SetSelectionArea(float(kSize), float(kSize));
    auto pick = [&tool](float px, float py) {
        Zenthor::Objects::OctreeNodeAddress address;
        int face = -1;
        return tool.GetHitPoint(Zenthor::Objects::Vector2<float>(px, py), address, face, HitFilter());
    };
    state.counters["first_pass_ms"] = milliseconds([&] { forEachPixel(pick); });
    std::this_thread::sleep_for(std::chrono::duration<double>(KVX::Graphics::SettledScene::Delay() * 1.5));
    pick(kSize / 2.0f, kSize / 2.0f);
    KVX::Graphics::SettledScene::WaitAll();
    std::int64_t hits = 0, picks = 0;
    double seconds = 0;
    for (auto _ : state) {
        hits = picks = 0;
        seconds = 1e-3 * milliseconds([&] {
            forEachPixel([&](float px, float py) {
                hits += pick(px, py);
                ++picks;
            });
        });
    }
    state.counters["hits"] = double(hits);
    state.counters["ours_us"] = 1e6 * seconds / double(picks ? picks : 1);
}

// The baseline: every face centroid projected once and tested against the window.
void BM_CentroidPass(benchmark::State& state)
{
    const Sheet& s = sheet();
    const KVX::Objects::ADevMatrix view = KVX::Objects::ADevMatrix::ComputeViewMatrix(
        KVX::vec3<float>(s.camera.position), KVX::vec3<float>(s.camera.direction), KVX::vec3<float>(s.camera.up));
    const KVX::Objects::ADevMatrix projection =
        KVX::Objects::ADevMatrix::ComputeFOVProjection(s.camera.fovy, 1, s.camera.nearClip, s.camera.farClip, false);
    const KVX::Objects::ADevMatrix vp(KVX::Objects::ADevMatrix::Multiply(view, projection));
    std::int64_t inside = 0;
    for (auto _ : state) {
        inside = 0;
        for (std::size_t c = 0; c < s.xyz.size(); ++c) {
            const std::vector<float>& p = s.xyz[c];
            const std::vector<unsigned>& t = s.tris[c];
            for (std::size_t k = 0; k + 2 < t.size(); k += 3) {
                float q[3] = {0, 0, 0};
                for (int e = 0; e < 3; ++e)
                    for (int a = 0; a < 3; ++a)
                        q[a] += p[3 * t[k + std::size_t(e)] + std::size_t(a)] / 3;
                KVX::vec3<float> ndc;
                if (!vp.TransformPointProjective(KVX::vec3<float>(q[0], q[1], q[2]), ndc))
                    continue;
                const float x = (ndc.x * 0.5f + 0.5f) * kSize, y = (0.5f - ndc.y * 0.5f) * kSize;
                inside += x >= 250.3f && x <= 750.7f && y >= 250.3f && y <= 750.7f;
            }
        }
        benchmark::DoNotOptimize(inside);
    }
    state.counters["inside"] = double(inside);
}

} // namespace

BENCHMARK(BM_HitPointGrid)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WindowSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LassoSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CentroidPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisibleWindowSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisibleWindowOverCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HitPointGridOverSphere)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
