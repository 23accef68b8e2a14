// Point picks through the selection stage over 1M triangles in 200 cells, against the
// same rays cast with Embree's rtcIntersect1 (counter "ratio": our time over Embree's, below
// 1 faster); and the build time of one cell's triangle hierarchy.
#include "platform/kvx/devices/Buffers.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "platform/kvx/graphics/SelectionStage.h"
#include "platform/kvx/graphics/SettledScene.h"
#include "platform/kvx/graphics/TriangleBVH.h"

#include <thread>
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <chrono>
#include <cmath>
#include <random>

using namespace KVX;
using namespace KVX::Graphics;
using Objects::AutoPtr;

namespace {

constexpr int kCells = 200;
constexpr int kTrianglesPerCell = 5000; // 1M in all

// A wavy sheet per cell, cells on a 20 x 10 grid facing the camera.
struct Cell {
    std::vector<float> xyz;
    std::vector<std::uint32_t> idx;
};

Cell makeCell(int c)
{
    Cell cell;
    const int n = 50; // 50 x 50 vertices, 49 x 49 x 2 ~ 4802 triangles, topped up below
    const float ox = float(c % 20), oy = float(c / 20);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const float x = ox + float(i) / (n - 1), y = oy + float(j) / (n - 1);
            cell.xyz.insert(cell.xyz.end(), {x, y, 0.05f * std::sin(7 * x) * std::cos(5 * y)});
        }
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            const std::uint32_t a = std::uint32_t(j * n + i), b = a + 1, d = a + std::uint32_t(n), e = d + 1;
            cell.idx.insert(cell.idx.end(), {a, b, e, a, e, d});
        }
    while (cell.idx.size() / 3 < std::size_t(kTrianglesPerCell))
        cell.idx.insert(cell.idx.end(), {0, 1, std::uint32_t(n)});
    return cell;
}

struct Fixture {
    std::vector<Cell> cells;
    AutoPtr<ARenderList> world{new ARenderList(nullptr, 1)};
    AutoPtr<Devices::ARenderCamera> camera{new Devices::ARenderCamera};
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;
    float width = 1024, height = 768;

    Fixture()
    {
        device = rtcNewDevice(nullptr);
        scene = rtcNewScene(device);
        for (int c = 0; c < kCells; ++c) {
            cells.push_back(makeCell(c));
            const Cell& cell = cells.back();
            Devices::VertexBufferBuilder vb(Devices::VF_Position);
            vb.SetPositions(cell.xyz.data(), std::uint32_t(cell.xyz.size() / 3));
            Devices::IndexBufferBuilder ib;
            ib.SetIndices(cell.idx.data(), std::uint32_t(cell.idx.size()));
            AutoPtr<Devices::AVertexBuffer> v(vb.Build());
            AutoPtr<Devices::AIndexBuffer> i(ib.Build());
            AutoPtr<Devices::SimpleMesh> mesh(Devices::SimpleMesh::Create(v, i, Devices::PT_TriangleList));
            AutoPtr<GeometryNode> node(new GeometryNode);
            node->RenderGeometry(mesh);
            world->Add(node);

            RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
            float* gv = static_cast<float*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                                    3 * sizeof(float), cell.xyz.size() / 3));
            std::copy(cell.xyz.begin(), cell.xyz.end(), gv);
            auto* gi = static_cast<unsigned*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                                      3 * sizeof(unsigned), cell.idx.size() / 3));
            std::copy(cell.idx.begin(), cell.idx.end(), gi);
            rtcCommitGeometry(g);
            rtcAttachGeometry(scene, g);
            rtcReleaseGeometry(g);
        }
        rtcCommitScene(scene);
        camera->LookAt(vec3<float>(10, 5, 14), vec3<float>(10, 5, 0), vec3<float>(0, 1, 0));
        camera->Perspective(1.2f, width / height, 0.1f, 100.0f);
        // Build every hierarchy once, as the first picks would.
        for (const auto& n : world->Nodes())
            n->PickTriangles();
    }
    ~Fixture()
    {
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }
};

Fixture& fixture()
{
    static Fixture* f = new Fixture;
    return *f;
}

void BM_PointPicks(benchmark::State& state)
{
    Fixture& f = fixture();
    AutoPtr<SelectionStage> stage(new SelectionStage);
    Devices::SelectionContext context;
    Devices::IIntersectionList list;
    stage->Setup(true);
    stage->SetWorld(f.world);
    stage->SetCamera(f.camera);
    stage->SetSelectionContext(&context);
    stage->SetIntersectionList(&list);
    stage->Setup(0);
    // The stage's scenes of the world are made before the timed picks, as Embree's scene is: a
    // first pick makes the instances, and the settled scene is built at once and waited for.
#ifdef MW_TEST_AIDS
    const double delay = SettledScene::Delay();
    SettledScene::SetDelay(0);
#else
    // Without the testing aids the settled scene is asked for once the world has stayed as it is.
    const auto made = std::chrono::steady_clock::now();
#endif
    for (int k = 0; k < 2; ++k) {
#ifndef MW_TEST_AIDS
        if (k == 1)
            std::this_thread::sleep_until(made + std::chrono::duration<double>(SettledScene::Delay() * 1.5));
#endif
        AutoPtr<Devices::PointRegion> region(new Devices::PointRegion(f.width / 2, f.height / 2));
        region->SetViewportSize(f.width, f.height, 1 / f.width, 1 / f.height);
        list.Clear();
        stage->SetSelectionRegion(region);
        stage->Run();
        SettledScene::WaitAll();
    }
#ifdef MW_TEST_AIDS
    SettledScene::SetDelay(delay);
#endif
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> ux(0, f.width), uy(0, f.height);

    // The same rays through Embree, timed apart, each from its pixel as ours. Its one nearest hit
    // stands for our nearest hit of each mesh: the cells do not overlap, so a ray meets one mesh.
    const Objects::ADevMatrix vp(Objects::ADevMatrix::Multiply(f.camera->ViewMatrix()->Matrix(),
                                                               f.camera->ProjectionMatrix()->Matrix()));
    const Objects::ADevMatrix inv = Objects::ADevMatrix::Invert(vp);
    const vec3<float> eye = f.camera->EyePosition();
    std::int64_t picks = 0, hits = 0;
    double embreeSeconds = 0, ourSeconds = 0;
    double ourHitSeconds = 0, ourMissSeconds = 0, embreeHitSeconds = 0, embreeMissSeconds = 0;
    // As the point tool picks: one region moved from pick to pick, held by the stage for the run.
    AutoPtr<Devices::PointRegion> region(new Devices::PointRegion(0, 0, 1.0f));
    for (auto _ : state) {
        const float x = ux(rng), y = uy(rng);
        const auto s0 = std::chrono::steady_clock::now();
        region->SetCentre(x, y);
        region->SetViewportSize(f.width, f.height, 1 / f.width, 1 / f.height);
        list.Clear();
        stage->SetSelectionRegion(region);
        stage->Run();
        stage->SetSelectionRegion(nullptr);
        const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - s0).count();
        ourSeconds += ours;
        const bool hit = list.Count() > 0;
        hits += hit;
        (hit ? ourHitSeconds : ourMissSeconds) += ours;
        ++picks;

        state.PauseTiming();
        // From the same pixel, as our pick: its ray is made in the timed part too.
        const auto t0 = std::chrono::steady_clock::now();
        vec3<float> far;
        inv.TransformPointProjective(vec3<float>(2 * x / f.width - 1, 1 - 2 * y / f.height, 0.5f), far);
        RTCRayHit rh;
        rh.ray.org_x = eye.x; rh.ray.org_y = eye.y; rh.ray.org_z = eye.z;
        rh.ray.dir_x = far.x - eye.x; rh.ray.dir_y = far.y - eye.y; rh.ray.dir_z = far.z - eye.z;
        rh.ray.tnear = 0; rh.ray.tfar = INFINITY; rh.ray.mask = ~0u; rh.ray.flags = 0; rh.ray.time = 0;
        rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        RTCIntersectContext ic;
        rtcInitIntersectContext(&ic);
        rtcIntersect1(f.scene, &ic, &rh);
        const double theirs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        embreeSeconds += theirs;
        (hit ? embreeHitSeconds : embreeMissSeconds) += theirs;
        benchmark::DoNotOptimize(rh.hit.geomID);
        state.ResumeTiming();
    }
    state.counters["hit_rate"] = double(hits) / double(picks ? picks : 1);
    state.counters["embree_picks_per_s"] = embreeSeconds > 0 ? double(picks) / embreeSeconds : 0;
    state.counters["picks_per_s"] = ourSeconds > 0 ? double(picks) / ourSeconds : 0;
    // Nanoseconds per pick that hits and per pick that misses, ours and Embree's.
    const auto ns = [](double seconds, std::int64_t n) { return n > 0 ? 1e9 * seconds / double(n) : 0.0; };
    state.counters["hit_ns"] = ns(ourHitSeconds, hits);
    state.counters["miss_ns"] = ns(ourMissSeconds, picks - hits);
    state.counters["embree_hit_ns"] = ns(embreeHitSeconds, hits);
    state.counters["embree_miss_ns"] = ns(embreeMissSeconds, picks - hits);
    state.counters["ratio"] = (ourSeconds > 0 && embreeSeconds > 0) ? ourSeconds / embreeSeconds : 0;
    // Both sides' mean time a pick, as the ratio takes them (the row's own time holds the loop's
    // other work too).
    state.counters["ours_s"] = picks > 0 ? ourSeconds / double(picks) : 0;
    state.counters["peer_s"] = picks > 0 ? embreeSeconds / double(picks) : 0;
}
BENCHMARK(BM_PointPicks)->Unit(benchmark::kMicrosecond);

void BM_BuildCellHierarchy(benchmark::State& state)
{
    const Cell cell = makeCell(0);
    for (auto _ : state) {
        TriangleBVH bvh;
        bvh.Build(cell.xyz.data(), std::uint32_t(cell.xyz.size() / 3), 3, cell.idx.data(),
                  std::uint32_t(cell.idx.size()));
        benchmark::DoNotOptimize(bvh.TriangleCount());
    }
    state.counters["triangles"] = double(cell.idx.size() / 3);
}
BENCHMARK(BM_BuildCellHierarchy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
