// Filling editable regions from 200 cells (1M faces in all) per kernel against building the
// same indexed triangles straight in the kernel; the half-edge commit up to the sync; a full
// defect refresh against detection on a directly built polyhedron. Peak memory as a counter.
#include "algorithm/defects/DefectPolyhedronBuilder.h"
#include "algorithm/defects/MeshDefects.h"
#include "graphics/objects/ZvmSimpleMesh.h"
#include "graphics/system/OctreeWorld.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/DefectManager.h"
#include "graphics/tools/ZvmOpenMeshROI.h"
#include "graphics/tools/ZvmPolyhedronROI.h"
#include "graphics/tools/ZvmTorvelROI.h"
#include "platform/kvx/devices/Effects.h"
#include "platform/torvel/GSurface.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <map>
#include <vector>

using namespace Zenthor::Graphics;
using KVX::Graphics::ZvmSubRenderNode;
using KVX::Objects::AutoPtr;

namespace {

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A wavy height field cut into cellsX x cellsY cells of n x n quads; neighbouring cells
// repeat their shared border vertices bit for bit.
struct Field {
    int cellsX, cellsY, n;
    std::vector<std::vector<float>> xyz;
    std::vector<std::vector<unsigned>> tris;

    Field(int cx, int cy, int quads) : cellsX(cx), cellsY(cy), n(quads)
    {
        for (int cy0 = 0; cy0 < cellsY; ++cy0)
            for (int cx0 = 0; cx0 < cellsX; ++cx0) {
                std::vector<float> p;
                std::vector<unsigned> t;
                for (int j = 0; j <= n; ++j)
                    for (int i = 0; i <= n; ++i) {
                        const int gx = cx0 * n + i, gy = cy0 * n + j;
                        const float x = float(gx) / float(cellsX * n) * 8.0f, y = float(gy) / float(cellsY * n) * 8.0f;
                        p.insert(p.end(), {x, y, 4.0f + 0.2f * float((gx * 7 + gy * 13) % 17) / 17.0f});
                    }
                for (int j = 0; j < n; ++j)
                    for (int i = 0; i < n; ++i) {
                        const unsigned a = unsigned(j * (n + 1) + i), b = a + 1, c = a + unsigned(n + 1), d = c + 1;
                        t.insert(t.end(), {a, b, d, a, d, c});
                    }
                xyz.push_back(std::move(p));
                tris.push_back(std::move(t));
            }
    }
};

const Field& field()
{
    static const Field f(20, 10, 50); // 200 cells of 5000 faces
    return f;
}

struct SceneOfCells {
    AutoPtr<ZvmScene> scene{new ZvmScene};
    AutoPtr<KVX::Graphics::ZVMRenderNode> model{new KVX::Graphics::ZVMRenderNode(1)};
    std::vector<AutoPtr<ZvmSubRenderNode>> cells;

    SceneOfCells()
    {
        model->World(new KVX::Graphics::OctreeWorld(KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), model.get()));
        AutoPtr<KVX::Devices::AEffect> effect(KVX::Devices::CreateStockEffect(nullptr, "Stock_BasicMaterial"));
        AutoPtr<KVX::Devices::EffectInstance> material(effect ? effect->NewInstance() : nullptr);
        if (material)
            material->SetMaterialName(L"field");
        const Field& f = field();
        for (std::size_t c = 0; c < f.xyz.size(); ++c) {
            std::vector<float> normals(f.xyz[c].size(), 0.0f);
            for (std::size_t i = 2; i < normals.size(); i += 3)
                normals[i] = 1.0f;
            AutoPtr<ZvmSimpleMesh> mesh = ZvmSimpleMesh::fromBuffers<unsigned int>(
                int(f.xyz[c].size() / 3), f.xyz[c].data(), normals.data(), nullptr, nullptr, int(f.tris[c].size()),
                f.tris[c].data());
            AutoPtr<ZvmSubRenderNode> cell(new ZvmSubRenderNode);
            cell->AddLodMesh(mesh.get(), 15);
            cell->MaterialInst(material.get());
            model->AddChild(cell.get());
            cells.push_back(cell);
        }
        scene->addSceneItem(model.get(), Zenthor::Graphics::Models);
        scene->syncChanges();
    }
};

SceneOfCells& cells()
{
    static SceneOfCells s;
    return s;
}

template <class Region>
AutoPtr<Region> filled()
{
    SceneOfCells& s = cells();
    AutoPtr<Region> roi(new Region(s.scene.get()));
    for (const auto& c : s.cells)
        roi->AddNode(IZvmROI::NodePtr(c.get()), false, false);
    return roi;
}

void BM_AddNodeOpenMesh(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(filled<ZvmOpenMeshROI>().get());
    state.counters["peak_kb"] = double(peakKb());
}

void BM_AddNodePolyhedron(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(filled<ZvmPolyhedronROI>().get());
    state.counters["peak_kb"] = double(peakKb());
}

void BM_AddNodeTorvel(benchmark::State& state)
{
    SceneOfCells& s = cells();
    for (auto _ : state) {
        AutoPtr<ZvmTorvelROI> roi(new ZvmTorvelROI(s.scene.get(), false));
        for (const auto& c : s.cells)
            roi->AddNode(IZvmROI::NodePtr(c.get()), false, false);
        benchmark::DoNotOptimize(roi.get());
    }
    state.counters["peak_kb"] = double(peakKb());
}

// The same welded triangles built straight in each kernel.
struct Welded {
    std::vector<float> xyz;
    std::vector<unsigned> tris;
    Welded()
    {
        const Field& f = field();
        std::map<std::array<float, 3>, unsigned> index;
        for (std::size_t c = 0; c < f.xyz.size(); ++c) {
            std::vector<unsigned> local(f.xyz[c].size() / 3);
            for (std::size_t i = 0; i < local.size(); ++i) {
                const std::array<float, 3> p{f.xyz[c][3 * i], f.xyz[c][3 * i + 1], f.xyz[c][3 * i + 2]};
                auto found = index.emplace(p, unsigned(index.size()));
                if (found.second)
                    xyz.insert(xyz.end(), p.begin(), p.end());
                local[i] = found.first->second;
            }
            for (unsigned k : f.tris[c])
                tris.push_back(local[k]);
        }
    }
};

const Welded& welded()
{
    static const Welded w;
    return w;
}

void BM_DirectOpenMesh(benchmark::State& state)
{
    const Welded& w = welded();
    for (auto _ : state) {
        ZvmOpenMeshROI::Mesh mesh;
        std::vector<OpenMesh::VertexHandle> v;
        for (std::size_t i = 0; i < w.xyz.size(); i += 3)
            v.push_back(mesh.add_vertex(ZvmOpenMeshROI::Mesh::Point(w.xyz[i], w.xyz[i + 1], w.xyz[i + 2])));
        for (std::size_t k = 0; k < w.tris.size(); k += 3)
            mesh.add_face(v[w.tris[k]], v[w.tris[k + 1]], v[w.tris[k + 2]]);
        benchmark::DoNotOptimize(mesh.n_faces());
    }
}

void BM_DirectTorvel(benchmark::State& state)
{
    const Welded& w = welded();
    for (auto _ : state) {
        qlx::VFTriangleMesh mesh;
        for (std::size_t i = 0; i < w.xyz.size(); i += 3)
            mesh.AppendVertex(Wm4::Vector3f(w.xyz[i], w.xyz[i + 1], w.xyz[i + 2]));
        for (std::size_t k = 0; k < w.tris.size(); k += 3)
            mesh.AppendTriangle(w.tris[k], w.tris[k + 1], w.tris[k + 2]);
        benchmark::DoNotOptimize(mesh.GetTriangleCount());
    }
}

void BM_DirectPolyhedron(benchmark::State& state)
{
    const Welded& w = welded();
    const std::vector<double> xyz(w.xyz.begin(), w.xyz.end());
    const std::vector<int> tris(w.tris.begin(), w.tris.end());
    for (auto _ : state) {
        ReMesh::Polyhedron p;
        ReMesh::BuildDefectPolyhedron(p, xyz, tris, nullptr);
        benchmark::DoNotOptimize(p.size_of_facets());
    }
}

// Fill, commit and the scene's sync that applies the new cells (and undo puts them back).
void BM_CommitOpenMesh(benchmark::State& state)
{
    SceneOfCells& s = cells();
    for (auto _ : state) {
        AutoPtr<ZvmOpenMeshROI> roi = filled<ZvmOpenMeshROI>();
        s.scene->startOperation(true);
        roi->Commit();
        s.scene->endOperation(false);
        s.scene->syncChanges();
        state.PauseTiming();
        s.scene->undoManager()->undo();
        s.scene->syncChanges();
        state.ResumeTiming();
    }
    state.counters["peak_kb"] = double(peakKb());
}

void BM_RefreshFull(benchmark::State& state)
{
    SceneOfCells& s = cells();
    auto* manager = dynamic_cast<DefectManager*>(s.scene->defectManager());
    DefectManager::DetectionSettings settings;
    for (auto _ : state)
        benchmark::DoNotOptimize(manager && manager->refreshDefects(true, settings));
    state.counters["peak_kb"] = double(peakKb());
}

void BM_IdentifyDefectsDirect(benchmark::State& state)
{
    const Welded& w = welded();
    const std::vector<double> xyz(w.xyz.begin(), w.xyz.end());
    const std::vector<int> tris(w.tris.begin(), w.tris.end());
    Zenthor::Algorithm::DetectionSettings settings;
    settings.excludedTypes = 64;
    for (auto _ : state) {
        ReMesh::Polyhedron p;
        ReMesh::BuildDefectPolyhedron(p, xyz, tris, nullptr);
        Zenthor::Objects::DefectList defects;
        Zenthor::Algorithm::MeshDefects::IdentifyDefects(p, defects, settings);
        benchmark::DoNotOptimize(defects.size());
    }
}

} // namespace

BENCHMARK(BM_AddNodeOpenMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectOpenMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddNodeTorvel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectTorvel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddNodePolyhedron)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectPolyhedron)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitOpenMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentifyDefectsDirect)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
