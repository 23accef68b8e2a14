// One million rays against a one-million-triangle height field through the face hierarchy,
// beside Embree on the same rays (single thread each).
#include "algorithm/repair/ZvmBVH.h"

#include <benchmark/benchmark.h>

#ifdef REPAIR_HAVE_EMBREE
#include <embree3/rtcore.h>
#endif

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

using Zenthor::Algorithm::HalfEdgeMesh;
using Zenthor::Algorithm::ZvmBVH;

namespace
{

const int kSide = 708; // 708 x 708 quads, two triangles each: about one million triangles
const int kRays = 1000000;

float height(float x, float y) { return 0.5f * std::sin(x * 0.05f) * std::cos(y * 0.07f); }

struct Scene
{
    HalfEdgeMesh mesh;
    std::unique_ptr<ZvmBVH> bvh;
    std::vector<ZvmBVH::Vec3> origins;
#ifdef REPAIR_HAVE_EMBREE
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;
#endif

    Scene()
    {
        std::vector<HalfEdgeMesh::VertexHandle> v;
        v.reserve(size_t(kSide + 1) * (kSide + 1));
        for (int j = 0; j <= kSide; ++j)
            for (int i = 0; i <= kSide; ++i)
                v.push_back(mesh.add_vertex(HalfEdgeMesh::Point(float(i), float(j), height(float(i), float(j)))));
        auto at = [&](int i, int j) { return v[size_t(j) * (kSide + 1) + i]; };
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i)
            {
                mesh.add_face(at(i, j), at(i + 1, j), at(i + 1, j + 1));
                mesh.add_face(at(i, j), at(i + 1, j + 1), at(i, j + 1));
            }
        bvh.reset(new ZvmBVH(10, ZvmBVH::MedianSplit));
        bvh->BuildBVH(&mesh);
        bvh->mbNearestHit = true;
        bvh->mbFrontSide = true;
        std::mt19937 random(7);
        std::uniform_real_distribution<float> coordinate(0.0f, float(kSide));
        origins.reserve(kRays);
        for (int r = 0; r < kRays; ++r)
            origins.emplace_back(coordinate(random), coordinate(random), 5.0f);
#ifdef REPAIR_HAVE_EMBREE
        device = rtcNewDevice("threads=1");
        scene = rtcNewScene(device);
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto* vb = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                               3 * sizeof(float), mesh.n_vertices()));
        for (auto vh : mesh.vertices())
            for (int k = 0; k < 3; ++k)
                vb[3 * vh.idx() + k] = mesh.point(vh)[k];
        auto* ib = static_cast<unsigned*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                                  3 * sizeof(unsigned), mesh.n_faces()));
        for (auto f : mesh.faces())
        {
            int k = 0;
            for (auto fv : mesh.fv_range(f))
                ib[3 * f.idx() + k++] = unsigned(fv.idx());
        }
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
        rtcCommitScene(scene);
#endif
    }

    ~Scene()
    {
#ifdef REPAIR_HAVE_EMBREE
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
#endif
    }

    long castHierarchy() const
    {
        long hits = 0;
        const ZvmBVH::Vec3 down(0, 0, -1);
        for (const auto& o : origins)
            hits += bvh->RaycastCheck(o, down, 100.0f, 0.0f).first >= 0;
        return hits;
    }

#ifdef REPAIR_HAVE_EMBREE
    long castEmbree() const
    {
        long hits = 0;
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        for (const auto& o : origins)
        {
            RTCRayHit rh;
            rh.ray.org_x = o[0];
            rh.ray.org_y = o[1];
            rh.ray.org_z = o[2];
            rh.ray.dir_x = 0;
            rh.ray.dir_y = 0;
            rh.ray.dir_z = -1;
            rh.ray.tnear = 0;
            rh.ray.tfar = 100.0f;
            rh.ray.mask = 0xFFFFFFFFu;
            rh.ray.flags = 0;
            rh.ray.time = 0;
            rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(scene, &context, &rh);
            hits += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        }
        return hits;
    }
#endif
};

Scene& scene()
{
    static Scene s;
    return s;
}

void BM_RaycastHierarchy(benchmark::State& state)
{
    Scene& s = scene();
    long hits = 0;
    double ours = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(hits = s.castHierarchy());
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["hits"] = double(hits);
    state.counters["rays_per_s"] = benchmark::Counter(double(kRays), benchmark::Counter::kIsIterationInvariantRate);
#ifdef REPAIR_HAVE_EMBREE
    // Embree on the same rays as many times, each side's mean time a cast (goal: within 3x).
    double embree = 0;
    long embreeHits = 0;
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        embreeHits = s.castEmbree();
        embree += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    if (embreeHits != hits)
        state.SetLabel("Embree hit " + std::to_string(embreeHits) + " of the rays, ours " + std::to_string(hits));
    const double n = double(state.iterations() ? state.iterations() : 1);
    state.counters["ours_s"] = ours / n;
    state.counters["peer_s"] = embree / n;
    if (embree > 0)
        state.counters["ratio"] = ours / embree;
#endif
}
BENCHMARK(BM_RaycastHierarchy)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef REPAIR_HAVE_EMBREE
void BM_RaycastEmbree(benchmark::State& state)
{
    Scene& s = scene();
    long hits = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(hits = s.castEmbree());
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_RaycastEmbree)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

} // namespace
