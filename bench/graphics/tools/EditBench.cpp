// Editing tools on a 1M-face scan-like sphere of eight cells, each through its region and
// commit, against Open3D (python3, when installed) on the same mesh ("ratio": our time over
// Open3D's for the same operation, below 1 faster):
// - decimation to half: time and Hausdorff distance between the result and the input, both
//   ways on sampled points (each way a counter of its own);
// - filling 200 holes in one run: time, loops left;
// - Laplacian smoothing of a 200k-face selection: time, largest displacement. Ours is the
//   smoothing tool's whole run: the region of the cells the selection touches, its two passes
//   (weight 1, each vertex put back on the surface), the commit into cells. Open3D's is
//   filter_smooth_laplacian alone over the same 200k faces, read beforehand, with as many
//   passes and the same weight.
#include "graphics/system/TGSController.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/OctreeWorld.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/IEditTools.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/ZvmDecimationTool.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "graphics/tools/ZvmSmoothingTools.h"
#include "platform/kvx/devices/Effects.h"
#include "platform/torvel/SurfaceNearestPoint.h"
#include "platform/torvel/VFTriangleMesh.h"

#include "BenchSphere.h"

#include <benchmark/benchmark.h>

#include "tests/TestProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace Zenthor::Graphics;
using KVX::Graphics::ZvmSubRenderNode;
using KVX::Objects::AutoPtr;

namespace {

const int kRings = 500, kSectors = 1000; // about 1M faces

typedef std::array<float, 3> P3;
typedef std::vector<std::array<P3, 3>> Soup;

// The model's level-15 triangles as positions.
Soup soupOf(KVX::Graphics::ZVMRenderNode* model)
{
    Soup out;
    for (const auto& cell : model->GetSubRenderNodes()) {
        ZvmSimpleMesh* mesh = cell->LodMesh(15);
        if (!mesh || !mesh->VertexBuffer() || !mesh->IndexBuffer())
            continue;
        const float* words = mesh->VertexBuffer()->Data();
        const unsigned stride = mesh->VertexBuffer()->Stride();
        for (std::uint32_t k = 0; 3 * k + 2 < mesh->IndexBuffer()->IndexCount(); ++k) {
            std::array<P3, 3> t;
            for (int j = 0; j < 3; ++j) {
                const float* p = words + std::size_t(mesh->IndexBuffer()->Index(3 * k + j)) * stride;
                t[j] = {p[0], p[1], p[2]};
            }
            out.push_back(t);
        }
    }
    return out;
}

// Boundary loops of a soup welded on exact position (connected groups of boundary edges).
std::size_t loopsOf(const Soup& soup)
{
    std::map<std::pair<P3, P3>, int> edges;
    for (const auto& t : soup)
        for (int i = 0; i < 3; ++i) {
            const P3 &a = t[i], &b = t[(i + 1) % 3];
            edges[a < b ? std::make_pair(a, b) : std::make_pair(b, a)]++;
        }
    std::map<P3, P3> parent;
    auto find = [&](P3 p) {
        while (parent[p] != p)
            p = parent[p];
        return p;
    };
    for (const auto& e : edges) {
        if (e.second != 1)
            continue;
        for (const P3& p : {e.first.first, e.first.second})
            if (!parent.count(p))
                parent[p] = p;
        parent[find(e.first.first)] = find(e.first.second);
    }
    std::set<P3> roots;
    for (const auto& p : parent)
        roots.insert(find(p.first));
    return roots.size();
}

qlx::VFTriangleMesh meshOf(const Soup& soup)
{
    qlx::VFTriangleMesh m;
    std::map<P3, unsigned> index;
    for (const auto& t : soup) {
        unsigned v[3];
        for (int j = 0; j < 3; ++j) {
            auto found = index.find(t[j]);
            if (found == index.end())
                found = index.emplace(t[j], m.AppendVertex(Wm4::Vector3f(t[j][0], t[j][1], t[j][2]))).first;
            v[j] = found->second;
        }
        m.AppendTriangle(v[0], v[1], v[2]);
    }
    return m;
}

// Largest distance from a vertex of `from` to the surface of `to`.
double oneSidedHausdorff(const Soup& from, const Soup& to)
{
    const qlx::VFTriangleMesh target = meshOf(to);
    qlx::SurfaceNearestPoint nearest(target);
    double worst = 0;
    for (const auto& t : from)
        for (const P3& p : t) {
            const Wm4::Vector3f q(p[0], p[1], p[2]);
            worst = std::max(worst, double((nearest.FindNearestPoint(q) - q).Length()));
        }
    return worst;
}

// Largest distance from points of `from` to the surface of `to`: the corners and the centroid of
// about `faces` of its faces, evenly spread. Unlike the corners alone, it sees what a decimation
// removed (its result's corners all lie on the input) and what it moved.
double sampledDistance(const Soup& from, const Soup& to, std::size_t faces)
{
    const qlx::VFTriangleMesh target = meshOf(to);
    qlx::SurfaceNearestPoint nearest(target);
    const std::size_t stride = std::max<std::size_t>(1, from.size() / std::max<std::size_t>(1, faces));
    double worst = 0;
    auto measure = [&](float x, float y, float z) {
        const Wm4::Vector3f q(x, y, z);
        worst = std::max(worst, double((nearest.FindNearestPoint(q) - q).Length()));
    };
    for (std::size_t f = 0; f < from.size(); f += stride) {
        const auto& t = from[f];
        for (const P3& p : t)
            measure(p[0], p[1], p[2]);
        measure((t[0][0] + t[1][0] + t[2][0]) / 3, (t[0][1] + t[1][1] + t[2][1]) / 3, (t[0][2] + t[1][2] + t[2][2]) / 3);
    }
    return worst;
}

void writePly(const Soup& soup, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "ply\nformat binary_little_endian 1.0\nelement vertex " << 3 * soup.size()
        << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << soup.size()
        << "\nproperty list uchar int vertex_indices\nend_header\n";
    for (const auto& t : soup)
        for (const P3& p : t)
            out.write(reinterpret_cast<const char*>(p.data()), 12);
    for (std::size_t f = 0; f < soup.size(); ++f) {
        const unsigned char three = 3;
        const int v[3] = {int(3 * f), int(3 * f + 1), int(3 * f + 2)};
        out.write(reinterpret_cast<const char*>(&three), 1);
        out.write(reinterpret_cast<const char*>(v), 12);
    }
}

// Runs python3 with the script and the arguments (no shell); its standard output, empty
// when python3 or Open3D is missing or the script fails.
std::string runPython(const std::string& script, const std::vector<std::string>& args)
{
    if (::access("/usr/bin/python3", X_OK) != 0)
        return std::string();
    std::vector<std::string> all = {"/usr/bin/python3", "-c", script};
    all.insert(all.end(), args.begin(), args.end());
    std::string out;
    return TestTools::capture(all, out) ? out : std::string();
}

// The sphere in a scene with its tools controller; runs are inline (no task).
struct EditBenchScene {
    Viewport viewport{800, 800, nullptr, nullptr, false};
    ToolsController controller{viewport.getScene()};
    AutoPtr<KVX::Graphics::ZVMRenderNode> model{new KVX::Graphics::ZVMRenderNode(1)};

    explicit EditBenchScene(float noise, const std::set<long long>& holes = {})
    {
        model->World(new KVX::Graphics::OctreeWorld(KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), model.get()));
        AutoPtr<KVX::Devices::AEffect> stock(KVX::Devices::CreateStockEffect(nullptr, "Stock_BasicMaterial"));
        AutoPtr<KVX::Devices::EffectInstance> effect(stock ? stock->NewInstance() : nullptr);
        for (const auto& entry : BenchSphere::sphereCells(kRings, kSectors, noise, holes)) {
            Zenthor::Objects::OctreeCellAdress address;
            address.push_back((unsigned char)entry.first);
            AutoPtr<ZvmSubRenderNode> cell(new ZvmSubRenderNode(Quarvel::Dorimund::Common::ZVUUID(), address));
            cell->AddLodMesh(BenchSphere::toMesh(entry.second).get(), 15);
            cell->MaterialInst(effect.get());
            model->AddChild(cell.get());
        }
        scene()->addSceneItem(model.get(), Models);
        scene()->syncChanges();
    }
    ~EditBenchScene() { model = nullptr; }
    ZvmScene* scene() { return viewport.getScene(); }
    // Seconds of one inline run with the selection (may be null; the tool takes it over and
    // deletes it with itself).
    double run(IMeshTool* tool, ZvmSelectionSet* selection)
    {
        tool->Asyn(false);
        const auto start = std::chrono::steady_clock::now();
        tool->StartOperation();
        if (selection)
            tool->SetSelectionResult(selection, false);
        tool->DoOperation();
        scene()->syncChanges();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        tool->EndOperation();
        controller.DeleteTool(tool);
        return seconds;
    }
};

double firstNumber(const std::string& text, std::size_t index)
{
    std::istringstream in(text);
    double v = 0;
    for (std::size_t i = 0; i <= index && (in >> v); ++i) {
    }
    return v;
}

void BM_DecimateToHalf(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        EditBenchScene s(0.01f);
        const Soup input = soupOf(s.model.get());
        auto* tool = s.controller.GetDecimationTool(&s.viewport);
        tool->SetDecimationPercentage(0.5f);
        state.ResumeTiming();
        const double seconds = s.run(tool, nullptr);
        state.PauseTiming();
        const Soup output = soupOf(s.model.get());
        // Both ways, sampled: the result to the input, and the input to the result.
        const double outToIn = sampledDistance(output, input, 200000);
        const double inToOut = sampledDistance(input, output, 200000);
        const double distance = std::max(outToIn, inToOut);
        state.counters["faces_out"] = double(output.size());
        state.counters["hausdorff"] = distance;
        state.counters["hausdorff_out_to_in"] = outToIn;
        state.counters["hausdorff_in_to_out"] = inToOut;
        const std::string ply = std::string(MW_BINARY_DIR) + "/edit_bench_decimate.ply";
        writePly(input, ply);
        // Open3D's decimation to the same face count, its distance measured alike: vertices and
        // sampled surface points, both ways.
        const std::string o3d = runPython(
            "import sys, time\n"
            "import numpy as np\n"
            "import open3d as o3d\n"
            "m = o3d.io.read_triangle_mesh(sys.argv[1]); m.remove_duplicated_vertices()\n"
            "t = time.time(); d = m.simplify_quadric_decimation(int(sys.argv[2])); t = time.time() - t\n"
            "def far(points, mesh):\n"
            "    s = o3d.t.geometry.RaycastingScene(); s.add_triangles(o3d.t.geometry.TriangleMesh.from_legacy(mesh))\n"
            "    return float(s.compute_distance(o3d.core.Tensor(np.asarray(points, dtype=np.float32))).max().item())\n"
            "def points(mesh):\n"
            "    return np.vstack([np.asarray(mesh.vertices), np.asarray(mesh.sample_points_uniformly(200000).points)])\n"
            "print(t, max(far(points(d), m), far(points(m), d)))\n",
            {ply, std::to_string(output.size())});
        std::remove(ply.c_str());
        if (!o3d.empty()) {
            state.counters["ratio"] = seconds / std::max(1e-9, firstNumber(o3d, 0));
            state.counters["hausdorff_vs_open3d"] = distance / std::max(1e-12, firstNumber(o3d, 1));
        }
        state.ResumeTiming();
    }
}

std::set<long long> twoHundredHoles()
{
    std::set<long long> holes;
    for (int k = 0; k < 200; ++k) {
        const int ring = 20 + (k % 20) * 23, sector = 13 + (k / 20) * 97 + (k % 20) * 3;
        holes.insert((long long)ring * kSectors + sector % kSectors);
    }
    return holes;
}

void BM_FillTwoHundredHoles(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        EditBenchScene s(0.0f, twoHundredHoles());
        const Soup input = soupOf(s.model.get());
        auto* set = new ZvmSelectionSet(s.scene());
        for (const auto& cell : s.model->GetSubRenderNodes())
            set->InsertNodeFaces(cell.get(), nullptr, false);
        IFillTool* tool = s.controller.GetTvHoleFillTool(&s.viewport);
        state.ResumeTiming();
        const double seconds = s.run(tool, set);
        state.PauseTiming();
        state.counters["loops_before"] = double(loopsOf(input));
        state.counters["loops_left"] = double(loopsOf(soupOf(s.model.get())));
        const std::string ply = std::string(MW_BINARY_DIR) + "/edit_bench_holes.ply";
        writePly(input, ply);
        // The file holds each triangle's own corners: welded first, as the tool's cells are, or
        // every triangle would be a hole of its own to the peer.
        const std::string o3d = runPython(
            "import sys, time\n"
            "import open3d as o3d\n"
            "w = o3d.io.read_triangle_mesh(sys.argv[1]); w.remove_duplicated_vertices()\n"
            "m = o3d.t.geometry.TriangleMesh.from_legacy(w)\n"
            "t = time.time(); f = m.fill_holes(); t = time.time() - t\n"
            "print(t, f.triangle.indices.shape[0] - m.triangle.indices.shape[0])\n",
            {ply});
        std::remove(ply.c_str());
        if (!o3d.empty()) {
            state.counters["ratio"] = seconds / std::max(1e-9, firstNumber(o3d, 0));
            state.counters["open3d_faces_added"] = firstNumber(o3d, 1);
        }
        state.ResumeTiming();
    }
}

void BM_SmoothTwoHundredThousandFaces(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        EditBenchScene s(0.01f);
        const Soup input = soupOf(s.model.get());
        // The first 200k faces of the cells, in cell order.
        auto* set = new ZvmSelectionSet(s.scene());
        int left = 200000;
        for (const auto& cell : s.model->GetSubRenderNodes()) {
            ZvmSimpleMesh* mesh = cell->LodMesh(15);
            const int faces = mesh && mesh->IndexBuffer() ? int(mesh->IndexBuffer()->IndexCount() / 3) : 0;
            for (int f = 0; f < faces && left > 0; ++f, --left)
                set->AppendNodeFace(cell.get(), f);
        }
        IMeshTool* tool = s.controller.GetSmootherTool(&s.viewport);
        state.ResumeTiming();
        const double seconds = s.run(tool, set);
        state.PauseTiming();
        const Soup output = soupOf(s.model.get());
        state.counters["largest_displacement"] = oneSidedHausdorff(output, input);
        const std::string ply = std::string(MW_BINARY_DIR) + "/edit_bench_smooth.ply";
        Soup part(input.begin(), input.begin() + std::min<std::size_t>(input.size(), 200000));
        writePly(part, ply);
        const std::string o3d = runPython(
            "import sys, time\n"
            "import open3d as o3d\n"
            "m = o3d.io.read_triangle_mesh(sys.argv[1]); m.remove_duplicated_vertices()\n"
            "t = time.time(); m.filter_smooth_laplacian(int(sys.argv[2]), float(sys.argv[3])); t = time.time() - t\n"
            "print(t)\n",
            {ply, std::to_string(ZvmSmootherTool::kPasses), std::to_string(ZvmSmootherTool::kWeight)});
        std::remove(ply.c_str());
        if (!o3d.empty()) {
            const double peer = firstNumber(o3d, 0);
            state.counters["ours_s"] = seconds;
            state.counters["peer_s"] = peer;
            state.counters["ratio"] = seconds / std::max(1e-9, peer);
        }
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_DecimateToHalf)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FillTwoHundredHoles)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SmoothTwoHundredThousandFaces)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
