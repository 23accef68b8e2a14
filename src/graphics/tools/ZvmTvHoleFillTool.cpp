#include "graphics/tools/ZvmTvHoleFillTool.h"

#include "algorithm/repair/MeshHoleFill.h"
#include "graphics/tools/ZvmROIBuilders.h"
#include "graphics/tools/ZvmTorvelROI.h"
#include "topology/TorVelUtility.h"

#include <algorithm>
#include <array>
#include <functional>
#include <iostream>
#include <set>

namespace Zenthor {
namespace Graphics {

using Topology::TorVelUtility;

namespace {

// Turns over each flagged triangle that is wound against every neighbour it shares an edge
// with (at least two of them): in the analysed surface such a face leaves a gap that is
// reported as a hole. Edges on the border or of more than two triangles have no say. The
// number of triangles turned; the share of the triangles looked at is told as it goes.
unsigned TurnReversedTriangles(qlx::GSurface& surface, unsigned bit, const std::function<void(float)>& told)
{
    qlx::VFTriangleMesh& mesh = *surface.GetMesh();
    std::vector<unsigned> reversed;
    const unsigned whole = std::max(1u, mesh.GetTriangleCount());
    unsigned seen = 0;
    for (unsigned t : mesh.Triangles()) {
        if (++seen % 16384 == 0)
            told(float(seen) / float(whole));
        if (!mesh.GetBitT(t, bit))
            continue;
        unsigned v[3];
        mesh.GetTriangle(t, v);
        int against = 0, along = 0;
        for (int k = 0; k < 3; ++k) {
            const unsigned a = v[k], b = v[(k + 1) % 3];
            const std::vector<unsigned> sharing = mesh.GetEdgeTriangles(mesh.FindEdge(a, b));
            if (sharing.size() != 2)
                continue;
            unsigned w[3];
            mesh.GetTriangle(sharing[0] == t ? sharing[1] : sharing[0], w);
            bool sameWay = false;
            for (int j = 0; j < 3; ++j)
                sameWay = sameWay || (w[j] == a && w[(j + 1) % 3] == b);
            ++(sameWay ? against : along);
        }
        if (against >= 2 && along == 0)
            reversed.push_back(t);
    }
    qlx::VFTriangleMesh* uv = surface.GetUVLayerCount() > 0 ? surface.UVLayer(0, false) : nullptr;
    for (unsigned t : reversed) {
        unsigned v[3];
        mesh.GetTriangle(t, v);
        const unsigned flags = mesh.GetFlagsT(t), group = mesh.GetGroupT(t);
        mesh.RemoveTriangle(t);
        mesh.InsertTriangle(t, v[0], v[2], v[1], group);
        mesh.SetFlagsT(t, flags);
        if (uv && uv->IsTriangle(t)) {
            unsigned u[3];
            uv->GetTriangle(t, u);
            const unsigned uvFlags = uv->GetFlagsT(t), uvGroup = uv->GetGroupT(t);
            uv->RemoveTriangle(t);
            uv->InsertTriangle(t, u[0], u[2], u[1], uvGroup);
            uv->SetFlagsT(t, uvFlags);
        }
    }
    return unsigned(reversed.size());
}

// Where each part of a run ends, as shares of the whole. With a whole 1.5M-face model selected,
// gathering the region takes about two fifths of the time, the look for faces at non-manifold
// vertices a quarter, the look for turned faces an eighth, the commit a fifth, the fills little.
const float kRegionGathered = 0.4f;
const float kNonManifoldRemoved = 0.64f;
const float kTurned = 0.77f;
const float kBoundariesFound = 0.78f;
const float kFilled = 0.8f;

} // namespace

ZvmTvHoleFillTool::ZvmTvHoleFillTool(IViewport* viewport, SceneItemType type)
    : ZvmSelectionBasedTool<IFillTool>(viewport, type, true, true)
{
    if (!IsRollingROI())
        mROIBuilder.reset(new ZvmTorvelROIBuilder(viewport->getScene(), true));
}

ZvmTvHoleFillTool::ZvmTvHoleFillTool(KVX::Objects::AutoPtr<IZvmROI> region, IViewport* viewport, SceneItemType type)
    : ZvmSelectionBasedTool<IFillTool>(viewport, type, true, true)
{
    if (!IsRollingROI())
        mROI = region;
}

void ZvmTvHoleFillTool::BuildROI()
{
    Reached(0.0f);
    this->BuildROIWithCells();
    Reached(kRegionGathered);
}

void ZvmTvHoleFillTool::RegionGrown(float fraction)
{
    Reached(kRegionGathered * fraction);
}

void ZvmTvHoleFillTool::Reached(float fraction)
{
    float now = mProgress.load();
    while (now < fraction && !mProgress.compare_exchange_weak(now, fraction)) {
    }
}

bool ZvmTvHoleFillTool::Commit()
{
    Reached(kFilled);
    auto* region = dynamic_cast<ZvmTorvelROI*>(mROI.get());
    if (region)
        region->SetCommitListener([this](float done) { Reached(kFilled + (1.0f - kFilled) * done); });
    const bool done = ZvmSelectionBasedTool<IFillTool>::Commit();
    if (region)
        region->SetCommitListener(nullptr);
    Reached(1.0f);
    return done;
}

bool ZvmTvHoleFillTool::Discard()
{
    const bool done = ZvmSelectionBasedTool<IFillTool>::Discard();
    Reached(1.0f);
    return done;
}

bool ZvmTvHoleFillTool::InternalDoOperation()
{
    auto* region = dynamic_cast<ZvmTorvelROI*>(mROI.get());
    if (!region)
        return false;
    boost::shared_ptr<qlx::GSurface> surface = region->GetMesh();
    if (!surface || !surface->GetMesh())
        return false;
    qlx::VFTriangleMesh& mesh = *surface->GetMesh();
    const unsigned removed = TorVelUtility::RemoveFacesConnectedToNonManifoldVertices(
        mesh, ZvmTorvelROI::SelectedBit, 16, [this](float looked) {
            Reached(kRegionGathered + (kNonManifoldRemoved - kRegionGathered) * std::min(1.0f, looked));
        });
    Reached(kNonManifoldRemoved);
    const unsigned turned = TurnReversedTriangles(*surface, ZvmTorvelROI::SelectedBit, [this](float looked) {
        Reached(kNonManifoldRemoved + (kTurned - kNonManifoldRemoved) * std::min(1.0f, looked));
    });
    Reached(kTurned);
    VertexLists loops, paths;
    TorVelUtility::FindBoundariesWithFlag(mesh, ZvmTorvelROI::SelectedBit, loops, paths);
    Reached(kBoundariesFound);
    if (!mOnlyAt.empty()) {
        std::set<std::array<float, 3>> wanted;
        for (const auto& c : mOnlyAt)
            wanted.insert({c.x, c.y, c.z});
        auto elsewhere = [&](const std::vector<unsigned>& border) {
            for (unsigned v : border) {
                const Wm4::Vector3f p = mesh.GetVertex(v);
                if (wanted.count({p.X(), p.Y(), p.Z()}))
                    return false;
            }
            return true;
        };
        loops.erase(std::remove_if(loops.begin(), loops.end(), elsewhere), loops.end());
        paths.erase(std::remove_if(paths.begin(), paths.end(), elsewhere), paths.end());
    }
    bool changed = FillHoles(loops) || removed > 0 || turned > 0;
    if (loops.empty()) {
        TorVelUtility::RemovePathsAdjacentToLongerPaths(mesh, paths, ZvmTorvelROI::SelectedBit);
        if (FillPartialHoles(paths))
            changed = true;
    }
    region->SetDirty(changed);
    Reached(kFilled);
    return changed;
}

bool ZvmTvHoleFillTool::FillHoles(const VertexLists& loops)
{
    std::cout << "Start fixing " << loops.size() << " holes... " << std::endl;
    auto* region = static_cast<ZvmTorvelROI*>(mROI.get());
    boost::shared_ptr<qlx::SurfaceChange> change(new qlx::SurfaceChange);
    bool any = false;
    std::size_t done = 0;
    for (const auto& loop : loops) {
        if (Algorithm::MeshHoleFill::FillHole(region->GetMesh(), loop, Algorithm::EMeshFillType(mFillType), change,
                                              false))
            any = true;
        Reached(kBoundariesFound + (kFilled - kBoundariesFound) * float(++done) / float(loops.size()));
    }
    std::vector<unsigned> materials;
    region->HandleChanges(change.get(), materials);
    return any;
}

bool ZvmTvHoleFillTool::FillPartialHoles(VertexLists& paths)
{
    std::cout << "Start filling " << paths.size() << " partial holes..." << std::endl;
    auto* region = static_cast<ZvmTorvelROI*>(mROI.get());
    boost::shared_ptr<qlx::SurfaceChange> change(new qlx::SurfaceChange);
    bool any = false;
    std::size_t done = 0;
    for (auto& path : paths) {
        if (Algorithm::MeshHoleFill::FillHolePartial(region->GetMesh(), path, Algorithm::EMeshFillType(mFillType),
                                                     change, boost::shared_ptr<qlx::Material>()))
            any = true;
        Reached(kBoundariesFound + (kFilled - kBoundariesFound) * float(++done) / float(paths.size()));
    }
    std::vector<unsigned> materials;
    region->HandleChanges(change.get(), materials);
    return any;
}

} // namespace Graphics
} // namespace Zenthor
