#pragma once
// Scenes of the editing tools' tests: a holed sphere of eight cells (or any cells), tools run
// through the tools controller on the scheduler with their report heard at the sync, and the
// model read back as one welded triangle soup: boundary loops, volume, per-cell hashes.

#include "SphereFixture.h"

#include "graphics/system/TGSController.h"
#include "graphics/tools/IEditTools.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/ZvmSelectionSet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

namespace Zenthor {
namespace Graphics {
namespace EditTest {

using namespace RegionTest;
using KVX::Graphics::ZvmSubRenderNode;
using KVX::Objects::AutoPtr;

typedef std::array<float, 3> P3;

// Every level-15 triangle of the model's cells as corner positions.
inline std::vector<std::array<P3, 3>> modelTriangles(KVX::Graphics::ZVMRenderNode* model)
{
    std::vector<std::array<P3, 3>> out;
    for (const auto& cell : model->GetSubRenderNodes())
        for (const auto& t : triangleSet(cell.get()))
            out.push_back({P3{t[0], t[1], t[2]}, P3{t[3], t[4], t[5]}, P3{t[6], t[7], t[8]}});
    return out;
}

// The sorted triangle sets of the cells, one per cell, sorted: equal for the same cells.
inline std::vector<std::vector<std::array<float, 9>>> cellHashes(KVX::Graphics::ZVMRenderNode* model)
{
    std::vector<std::vector<std::array<float, 9>>> out;
    for (const auto& cell : model->GetSubRenderNodes())
        out.push_back(triangleSet(cell.get()));
    std::sort(out.begin(), out.end());
    return out;
}

struct MeshTopology {
    std::size_t triangles = 0;
    std::size_t boundaryEdges = 0;
    std::size_t loops = 0;           // connected groups of boundary edges
    std::size_t nonManifoldEdges = 0; // edges of three or more triangles
    std::size_t misorientedEdges = 0; // edges two triangles run along the same way
    double volume = 0;                // signed, of the soup as it stands
    std::set<P3> boundaryPoints;
};

// Welds on exact position, as the regions do.
inline MeshTopology topologyOf(const std::vector<std::array<P3, 3>>& tris)
{
    MeshTopology t;
    t.triangles = tris.size();
    std::map<std::pair<P3, P3>, int> edges;
    std::map<std::pair<P3, P3>, int> directed;
    for (const auto& tri : tris) {
        for (int i = 0; i < 3; ++i) {
            const P3& a = tri[i];
            const P3& b = tri[(i + 1) % 3];
            edges[a < b ? std::make_pair(a, b) : std::make_pair(b, a)]++;
            if (++directed[std::make_pair(a, b)] == 2)
                ++t.misorientedEdges;
        }
        const P3 &a = tri[0], &b = tri[1], &c = tri[2];
        t.volume += (double(a[0]) * (double(b[1]) * c[2] - double(b[2]) * c[1]) -
                     double(a[1]) * (double(b[0]) * c[2] - double(b[2]) * c[0]) +
                     double(a[2]) * (double(b[0]) * c[1] - double(b[1]) * c[0])) /
                    6.0;
    }
    std::map<P3, P3> parent;
    std::function<P3(const P3&)> find = [&](const P3& p) {
        P3 r = p;
        while (parent[r] != r)
            r = parent[r];
        return r;
    };
    for (const auto& e : edges) {
        if (e.second >= 3)
            ++t.nonManifoldEdges;
        if (e.second != 1)
            continue;
        ++t.boundaryEdges;
        for (const P3& p : {e.first.first, e.first.second})
            if (!parent.count(p))
                parent[p] = p;
        parent[find(e.first.first)] = find(e.first.second);
        t.boundaryPoints.insert(e.first.first);
        t.boundaryPoints.insert(e.first.second);
    }
    std::set<P3> roots;
    for (const auto& p : parent)
        roots.insert(find(p.first));
    t.loops = roots.size();
    return t;
}

class Reactor : public ToolsControllerReactor {
public:
    void OperationStateChanged(ITool* tool, const ZvmOperationState& s) override { heard.push_back({tool, s.state}); }
    std::vector<std::pair<ITool*, int>> heard;
};

// A closed cube [1, 7]^3 of unit squares (two triangles each, outward winding), split into the
// eight octants of [0, 8] by face centroid like the sphere.
struct Cube {
    static constexpr int kCells = 6;
    std::vector<float> xyz;
    std::vector<std::array<unsigned, 3>> faces;

    Cube()
    {
        std::map<P3, unsigned> index;
        auto vertex = [&](float x, float y, float z) {
            const P3 p{x, y, z};
            auto found = index.find(p);
            if (found != index.end())
                return found->second;
            const unsigned v = unsigned(xyz.size() / 3);
            xyz.insert(xyz.end(), {x, y, z});
            index.emplace(p, v);
            return v;
        };
        // For each axis and side: the face square (u, v) with the normal along +axis or -axis.
        for (int axis = 0; axis < 3; ++axis)
            for (int side = 0; side < 2; ++side)
                for (int i = 0; i < kCells; ++i)
                    for (int j = 0; j < kCells; ++j) {
                        auto at = [&](int a, int b) {
                            float p[3];
                            p[axis] = side ? 7.0f : 1.0f;
                            p[(axis + 1) % 3] = float(1 + a);
                            p[(axis + 2) % 3] = float(1 + b);
                            return vertex(p[0], p[1], p[2]);
                        };
                        unsigned q[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
                        if (side) {
                            faces.push_back({q[0], q[1], q[2]});
                            faces.push_back({q[0], q[2], q[3]});
                        } else {
                            faces.push_back({q[0], q[2], q[1]});
                            faces.push_back({q[0], q[3], q[2]});
                        }
                    }
    }
    std::map<int, MeshSpec> cells() const
    {
        std::map<int, MeshSpec> out;
        std::map<int, std::map<unsigned, unsigned>> local;
        for (const auto& f : faces) {
            float c[3] = {0, 0, 0};
            for (unsigned k : f)
                for (int a = 0; a < 3; ++a)
                    c[a] += xyz[3 * k + a] / 3;
            const int code = Sphere::octant(c[0], c[1], c[2]);
            MeshSpec& spec = out[code];
            auto& map = local[code];
            for (unsigned k : f) {
                auto found = map.find(k);
                if (found == map.end()) {
                    found = map.emplace(k, unsigned(spec.xyz.size() / 3)).first;
                    spec.xyz.insert(spec.xyz.end(), {xyz[3 * k], xyz[3 * k + 1], xyz[3 * k + 2]});
                }
                spec.tris.push_back(found->second);
            }
        }
        return out;
    }
};

// A scene, its tools controller and a reactor; cells added by the test, then published.
struct EditScene {
    MaterialFactoryScope materials;
    RegionScene s;
    ToolsController controller{s.scene()};
    Reactor reactor;

    EditScene()
    {
        TGSController* ctrl = GetTGSCtrl(nullptr);
        if (!ctrl->TaskScheduler())
            ctrl->Initialize();
        s.scene()->Register(controller.sceneReactor());
        controller.Register(&reactor);
    }
    ~EditScene() { s.scene()->Unregister(controller.sceneReactor()); }

    ZvmScene* scene() const { return s.scene(); }
    IViewport* viewport() { return &s.viewport; }
    KVX::Graphics::ZVMRenderNode* model() const { return s.model.get(); }
    MeshTopology topology() const { return topologyOf(modelTriangles(model())); }
    unsigned short undoSteps() const { return scene()->undoManager()->getUndoStackSize(); }
    void undo()
    {
        scene()->undoManager()->undo();
        scene()->syncChanges();
    }

    // Runs a tool as the canvas does; the set (may be null) goes to the tool.
    EOperationStatus run(IMeshTool* tool, ZvmSelectionSet* set)
    {
        tool->StartOperation();
        if (set)
            tool->SetSelectionResult(set, false);
        return finish(tool);
    }
    // Runs the started tool's operation and syncs the scene, as the canvas does, until the
    // operation's end has been heard (or a generous limit: a retopology run that takes seconds
    // alone can take minutes on a loaded machine, and the tool must not be deleted while its
    // operation still runs).
    void awaitEnd(ITool* tool)
    {
        const std::size_t before = reactor.heard.size();
        tool->DoOperation();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (reactor.heard.size() == before && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            scene()->syncChanges();
        }
    }
    EOperationStatus finish(ITool* tool)
    {
        const std::size_t before = reactor.heard.size();
        awaitEnd(tool);
        EXPECT_EQ(reactor.heard.size(), before + 1);
        scene()->syncChanges();
        tool->EndOperation();
        const EOperationStatus status = tool->OperationStatus();
        controller.DeleteTool(tool);
        return status;
    }
};

// The holed sphere with a map from global sphere faces to (cell, face in that cell).
struct SphereScene : EditScene {
    Sphere sphere;
    std::set<int> holes;
    std::map<int, AutoPtr<ZvmSubRenderNode>> cellOf; // octant code -> cell
    std::vector<std::pair<int, int>> where;         // global face -> (code, local face), (-1, -1) for holes

    explicit SphereScene(const std::set<int>& holeQuads) : holes(holeQuads)
    {
        std::map<int, int> count;
        where.assign(sphere.faces.size(), {-1, -1});
        for (std::size_t f = 0; f < sphere.faces.size(); ++f) {
            if (holes.count(sphere.quadOfFace[f]))
                continue;
            const int code = sphere.octantOfFace(f);
            where[f] = {code, count[code]++};
        }
        for (const auto& cell : sphere.cells(holes))
            cellOf[cell.first] = s.addCell(cell.second, cell.first);
        s.publish();
    }

    static int quad(int ring, int sector) { return ring * Sphere::kSectors + (sector + Sphere::kSectors) % Sphere::kSectors; }

    // A new set of the faces of the listed quads (holes skipped).
    ZvmSelectionSet* select(const std::set<int>& quads) const
    {
        auto* set = new ZvmSelectionSet(scene());
        for (std::size_t f = 0; f < sphere.faces.size(); ++f)
            if (quads.count(sphere.quadOfFace[f]) && where[f].first > 0)
                set->AppendNodeFace(cellOf.at(where[f].first).get(), where[f].second);
        return set;
    }
    // The quads around a rectangle of quads (rings r0..r1, sectors s0..s1), the ring of one quad.
    static std::set<int> around(int r0, int r1, int s0, int s1)
    {
        std::set<int> out;
        for (int r = r0 - 1; r <= r1 + 1; ++r)
            for (int sct = s0 - 1; sct <= s1 + 1; ++sct)
                if (r < r0 || r > r1 || sct < s0 || sct > s1)
                    out.insert(quad(r, sct));
        return out;
    }
    // Corner positions of a quad (its four sphere vertices).
    std::set<P3> cornersOf(int q) const
    {
        std::set<P3> out;
        for (const auto& t : sphere.quadFaces(q))
            for (const auto& p : t)
                out.insert(P3{p[0], p[1], p[2]});
        return out;
    }
};

} // namespace EditTest
} // namespace Graphics
} // namespace Zenthor
