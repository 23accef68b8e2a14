// Map baking at the smallest bake size (4096²): all five maps from a wavy textured reference
// onto a coarser copy, and the normal map alone. Reference rays per second and peak memory
// as counters (against the 256 MiB a buffer takes). Also the reference rays alone: the
// bake's hierarchy over the 2M-face reference against Embree's rtcIntersect1 on one thread
// over the same segments (counter "ratio": our time over Embree's, below 1 faster) and
// Open3D's RaycastingScene.cast_rays on the same rays, unbounded (run once through
// /usr/bin/python3 when present).
#include "algorithm/repair/ZvmBVH.h"
#include "graphics/tools/ZvmTransferMapTool.h"
#include "topology/ZvmOMTopology.h"
#include "objects/RawMaterial.h"
#include "objects/RawMesh.h"
#include "objects/Util.h"

#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "tests/TestProcess.h"

#include "PeerRays.h"

#ifdef MW_WITH_EMBREE
#include <embree3/rtcore.h>
#endif

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace Zenthor::Graphics;
using KVX::Objects::AutoPtr;

namespace {

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Side of the sheets in model units. The hierarchies take triangles whose doubled area is
// below 1e-5 as parallel to every ray, so a unit sheet of a million quads would be missed.
constexpr float kSide = 100.0f;

// An n x n quad height field over [0, kSide]² with a gentle wave, and a block under it for depth.
AutoPtr<ZvmOpenMeshROI> field(int n, const Zenthor::Objects::RawMaterial* material, const std::wstring& meshPath)
{
    Zenthor::Objects::RawMesh mesh(Zenthor::Objects::MeshIndexType32);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float x = float(i) / n, y = float(j) / n;
            mesh.pushBackPosition({kSide * x, kSide * y, kSide * 0.02f * std::sin(12.0f * x) * std::cos(9.0f * y)});
            mesh.pushBackNormal({0, 0, 1});
            mesh.pushBackTextureCoord({x, y});
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const unsigned a = unsigned(j * (n + 1) + i), b = a + 1, c = a + unsigned(n) + 2, d = a + unsigned(n) + 1;
            for (unsigned k : {a, b, c, a, c, d})
                mesh.pushBackIndex(k);
        }
    const unsigned base = unsigned(mesh.positionsSize());
    for (const auto& p : {std::array<float, 3>{2, 2, -0.5f}, {2.1f, 2, -0.5f}, {2.1f, 2.1f, -0.5f}}) {
        mesh.pushBackPosition({kSide * p[0], kSide * p[1], kSide * p[2]});
        mesh.pushBackNormal({0, 0, 1});
        mesh.pushBackTextureCoord({0, 0});
    }
    for (unsigned k : {base, base + 1, base + 2})
        mesh.pushBackIndex(k);
    mesh.calculate_normals();
    mesh.calculate_tangent_normals();
    AutoPtr<ZvmOpenMeshROI> region(new ZvmOpenMeshROI(nullptr));
    if (material)
        region->RequestTextureMap();
    region->AddRawMesh(&mesh, material, meshPath);
    return region;
}

void bake(benchmark::State& state, int maps)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath("reference.png");
    QImage image(2048, 2048, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x ^ y) % 256));
    image.save(picture);
    Zenthor::Objects::RawMaterial material;
    material.materialName(L"reference");
    const std::wstring tag = picture.toStdWString();
    material.textureTag(tag.c_str());
    long long texels = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ZvmTransferMapTool tool;
        tool.SetWorkingROI(field(int(state.range(0)), nullptr, std::wstring()).get());
        tool.SetRefROI(field(int(state.range(1)), &material, tag).get());
        tool.EnableDiffuseColorMap(maps & 1);
        tool.EnableNormalMap(maps & 2);
        tool.EnableDisplacementMap(maps & 4);
        tool.EnableAOMap(maps & 8);
        tool.EnableLuminanceNormalizeMap(maps & 16);
        state.ResumeTiming();
        double progress = 0;
        benchmark::DoNotOptimize(tool.GenerateTransferMaps(progress));
        texels += 4096LL * 4096LL;
    }
    state.counters["reference_rays_per_s"] = benchmark::Counter(double(texels), benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = double(peakKb()) / 1024.0;
}

// The sheet's height at (x, y) of the unit square, in model units.
float wave(float x, float y) { return kSide * 0.02f * std::sin(12.0f * x) * std::cos(9.0f * y); }

// The reference field of the bake benchmarks as a half-edge mesh, and as a PLY file.
struct RayScene {
    Zenthor::Topology::ZvmOMTopology mesh;
    std::vector<float> rays; // origin, direction per ray
    QTemporaryDir dir;
    std::string meshPath, rayPath;
    static constexpr float kCage = 0.01f * kSide;

    RayScene(int n, int side)
    {
        std::vector<Zenthor::Topology::ZvmOMTopology::VertexHandle> v;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                const float x = float(i) / n, y = float(j) / n;
                v.push_back(mesh.add_vertex({kSide * x, kSide * y, wave(x, y)}));
            }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
                mesh.add_face(v[a], v[b], v[c]);
                mesh.add_face(v[a], v[c], v[d]);
            }
        mesh.request_face_normals();
        mesh.request_vertex_normals();
        mesh.update_normals();
        meshPath = dir.filePath("reference.ply").toStdString();
        std::ofstream ply(meshPath, std::ios::binary);
        ply << "ply\nformat binary_little_endian 1.0\nelement vertex " << mesh.n_vertices()
            << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << mesh.n_faces()
            << "\nproperty list uchar int vertex_indices\nend_header\n";
        for (auto vh : mesh.vertices())
            ply.write(reinterpret_cast<const char*>(mesh.point(vh).data()), 3 * sizeof(float));
        for (auto fh : mesh.faces()) {
            const unsigned char three = 3;
            ply.write(reinterpret_cast<const char*>(&three), 1);
            for (auto fv : mesh.fv_range(fh)) {
                const int index = fv.idx();
                ply.write(reinterpret_cast<const char*>(&index), sizeof index);
            }
        }
        // One inward ray per texel of a side x side grid over the sheet, started a cage
        // above the surface as the bake starts its first try.
        rays.reserve(std::size_t(side) * side * 6);
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) {
                const float x = (i + 0.5f) / side, y = (j + 0.5f) / side;
                // The gradient is the same in model units: height and side scale alike.
                float nx = -0.24f * std::cos(12.0f * x) * std::cos(9.0f * y), ny = 0.18f * std::sin(12.0f * x) * std::sin(9.0f * y),
                      nz = 1.0f;
                const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
                nx /= length, ny /= length, nz /= length;
                const float z = wave(x, y);
                rays.insert(rays.end(), {kSide * x + kCage * nx, kSide * y + kCage * ny, z + kCage * nz, -nx, -ny, -nz});
            }
        rayPath = dir.filePath("rays.f32").toStdString();
        std::ofstream(rayPath, std::ios::binary).write(reinterpret_cast<const char*>(rays.data()),
                                                      std::streamsize(rays.size() * sizeof(float)));
    }
};

// Open3D's time for the rays and its hits within two cages (no shell); empty when it cannot run.
std::map<std::string, double> open3dRays(const RayScene& scene)
{
    std::map<std::string, double> values;
    if (::access("/usr/bin/python3", X_OK) != 0)
        return values;
    std::vector<std::string> args{"/usr/bin/python3", "-c",
                                  "import sys, time, numpy as np, open3d as o3d\n"
                                  "m = o3d.io.read_triangle_mesh(sys.argv[1])\n"
                                  "s = o3d.t.geometry.RaycastingScene()\n"
                                  "s.add_triangles(o3d.core.Tensor(np.asarray(m.vertices), dtype=o3d.core.float32),\n"
                                  "                o3d.core.Tensor(np.asarray(m.triangles), dtype=o3d.core.uint32))\n"
                                  "r = o3d.core.Tensor(np.fromfile(sys.argv[2], dtype=np.float32).reshape(-1, 6))\n"
                                  "t = time.perf_counter(); hit = s.cast_rays(r)['t_hit'].numpy(); t = time.perf_counter() - t\n"
                                  "print('seconds', t)\n"
                                  "print('hits', int((hit <= 2 * float(sys.argv[3])).sum()))\n",
                                  scene.meshPath, scene.rayPath, std::to_string(RayScene::kCage)};
    std::string output;
    TestTools::capture(args, output);
    return TestTools::keyValues(output);
}

void BM_ReferenceRays(benchmark::State& state)
{
    RayScene scene(int(state.range(0)), int(state.range(1)));
    Zenthor::Algorithm::ZvmBVH hierarchy(10, Zenthor::Algorithm::ZvmBVH::MedianSplit);
    hierarchy.BuildBVH(&scene.mesh);
    hierarchy.mbNearestHit = true;
    hierarchy.mbFrontSide = true;
    const std::size_t count = scene.rays.size() / 6;
    long long hits = 0;
    double ourSeconds = 0;
    for (auto _ : state) {
        hits = 0;
        const auto t0 = std::chrono::steady_clock::now();
        // Neighbouring texels four at a time, as the bake casts a face's texels.
        for (std::size_t k = 0; k < count; k += 4) {
            Zenthor::Algorithm::ZvmBVH::PacketRay packet[4];
            unsigned active = 0;
            for (std::size_t l = 0; l < 4 && k + l < count; ++l) {
                const float* r = &scene.rays[6 * (k + l)];
                // The bake's first try: a segment of two cages from a cage behind the texel.
                packet[l].origin = OpenMesh::Vec3f(r[0] + RayScene::kCage * r[3], r[1] + RayScene::kCage * r[4],
                                                   r[2] + RayScene::kCage * r[5]);
                packet[l].direction = OpenMesh::Vec3f(r[3], r[4], r[5]);
                packet[l].maxDistance = 2.0f * RayScene::kCage;
                packet[l].backOff = RayScene::kCage;
                active |= 1u << l;
            }
            std::pair<int, float> results[4];
            hierarchy.RaycastCheckPacket(packet, active, results);
            for (const auto& hit : results)
                hits += hit.first >= 0;
        }
        ourSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["rays_per_s"] = benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["hits"] = double(hits);
#ifdef MW_WITH_EMBREE
    {
        // The same segments, timed once outside the benchmark's loop.
        RTCDevice device = rtcNewDevice("threads=1");
        RTCScene embree = rtcNewScene(device);
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto* vb = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                               3 * sizeof(float), scene.mesh.n_vertices()));
        for (auto vh : scene.mesh.vertices())
            std::copy(scene.mesh.point(vh).data(), scene.mesh.point(vh).data() + 3, vb + 3 * vh.idx());
        auto* ib = static_cast<unsigned*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                                  3 * sizeof(unsigned), scene.mesh.n_faces()));
        for (auto fh : scene.mesh.faces()) {
            int k = 0;
            for (auto fv : scene.mesh.fv_range(fh))
                ib[3 * fh.idx() + k++] = unsigned(fv.idx());
        }
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(embree, geometry);
        rtcReleaseGeometry(geometry);
        rtcCommitScene(embree);
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        long long embreeHits = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t k = 0; k < count; ++k) {
            const float* r = &scene.rays[6 * k];
            RTCRayHit rh;
            rh.ray.org_x = r[0];
            rh.ray.org_y = r[1];
            rh.ray.org_z = r[2];
            rh.ray.dir_x = r[3];
            rh.ray.dir_y = r[4];
            rh.ray.dir_z = r[5];
            rh.ray.tnear = 0.0f;
            // Our segment: from the ray's start, two cages along it (see above).
            rh.ray.tfar = 2.0f * RayScene::kCage;
            rh.ray.mask = ~0u;
            rh.ray.flags = 0;
            rh.ray.time = 0;
            rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(embree, &context, &rh);
            embreeHits += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        rtcReleaseScene(embree);
        rtcReleaseDevice(device);
        if (seconds > 0 && ourSeconds > 0) {
            state.counters["embree_rays_per_s"] = double(count) / seconds;
            state.counters["embree_hits"] = double(embreeHits);
            state.counters["ratio"] = ourSeconds / seconds;
            // The two times the ratio sets side by side, for the table.
            state.counters["ours_s"] = ourSeconds;
            state.counters["peer_s"] = seconds;
        }
    }
#endif
    const std::map<std::string, double> open3d = open3dRays(scene);
    auto it = open3d.find("seconds");
    if (it != open3d.end() && it->second > 0) {
        state.counters["open3d_rays_per_s"] = double(count) / it->second;
        const double open3dHits = open3d.count("hits") ? open3d.at("hits") : 0.0;
        state.counters["open3d_hits"] = open3dHits;
        // Its rate is no peer's for the same work when its rays find nothing of what ours hit.
        if (open3dHits == 0 && hits > 0) {
            const std::string cause = Open3dMissCause();
            state.SetLabel("Open3D's rays hit nothing" + (cause.empty() ? std::string() : " (" + cause + ")") +
                           ": the ratio is Embree's");
        }
    } else {
        state.SetLabel("Open3D not available");
    }
}

void BM_BakeAllMaps(benchmark::State& state) { bake(state, 31); }
void BM_BakeNormalMap(benchmark::State& state) { bake(state, 2); }

} // namespace

// Working quads per side, reference quads per side.
BENCHMARK(BM_BakeAllMaps)->Args({220, 1000})->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_BakeNormalMap)->Args({220, 1000})->Unit(benchmark::kSecond)->Iterations(1);
// Reference quads per side (2M faces), rays per side of the grid.
BENCHMARK(BM_ReferenceRays)->Args({1000, 2048})->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
