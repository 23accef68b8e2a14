#include "graphics/tools/ZvmSmoothingTools.h"

#include "algorithm/defects/TorVelSmartSelect.h"
#include "graphics/system/ConfigController.h"
#include "graphics/system/TGSController.h"
#include "graphics/tools/ZvmROIBuilders.h"
#include "graphics/tools/ZvmTorvelROI.h"
#include "platform/torvel/MeshRefinement.h"
#include "platform/torvel/MeshSmoother.h"
#include "platform/torvel/UVLayerMesh.h"
#include "topology/TorVelUtility.h"

#include <algorithm>

namespace Zenthor {
namespace Graphics {

using Topology::TorVelUtility;

namespace {

// The region's surface when it is a region over the SDK's kernel with a mesh.
ZvmTorvelROI* torvelRegion(IZvmROI* roi)
{
    auto* region = dynamic_cast<ZvmTorvelROI*>(roi);
    if (!region || !region->GetMesh() || !region->GetMesh()->GetMesh())
        return nullptr;
    return region;
}

std::vector<unsigned> markedTriangles(const qlx::VFTriangleMesh& mesh)
{
    std::vector<unsigned> out;
    for (unsigned t : mesh.Triangles())
        if (mesh.GetBitT(t, ZvmTorvelROI::SelectedBit))
            out.push_back(t);
    return out;
}

} // namespace

ZvmMarkedFacesTool::ZvmMarkedFacesTool(IViewport* viewport, SceneItemType type)
    : ZvmSelectionBasedTool<IMeshTool>(viewport, type, true, true)
{
    mROIBuilder.reset(new ZvmTorvelROIBuilder(viewport->getScene(), false));
}

bool ZvmMarkedFacesTool::Commit()
{
    if (mROI && mROI->RefNodes().empty()) {
        mROI->Clear(true);
        return true;
    }
    return ZvmSelectionBasedTool<IMeshTool>::Commit();
}

ZvmSmootherTool::ZvmSmootherTool(IViewport* viewport, SceneItemType type) : ZvmMarkedFacesTool(viewport, type) {}

bool ZvmSmootherTool::InternalDoOperation()
{
    ZvmTorvelROI* region = torvelRegion(mROI.get());
    if (!region)
        return false;
    qlx::VFTriangleMesh& mesh = *region->GetMesh()->GetMesh();
    qlx::MeshSelection selection(mesh);
    for (unsigned t : markedTriangles(mesh))
        selection.SelectFace(t);
    qlx::MeshSmoother smoother;
    smoother.SetSurface(&mesh);
    smoother.SetMask(&selection);
    smoother.DoLaplacianSmooth(kPasses, kWeight);
    region->SetDirty(true);
    return true;
}

ZvmSmoothBoundaryTool::ZvmSmoothBoundaryTool(IViewport* viewport, SceneItemType type) : ZvmMarkedFacesTool(viewport, type) {}

bool ZvmSmoothBoundaryTool::InternalDoOperation()
{
    ZvmTorvelROI* region = torvelRegion(mROI.get());
    if (!region)
        return false;
    std::vector<std::vector<unsigned>> loops, paths;
    TorVelUtility::FindBoundariesWithFlag(*region->GetMesh()->GetMesh(), ZvmTorvelROI::SelectedBit, loops, paths);
    if (loops.empty()) {
        Discard();
        return false;
    }
    float smoothness = 1.0f, preserve = 0.5f;
    int iterations = 50, expand = 3;
    TGSController* controller = GetTGSCtrl(nullptr);
    if (IConfigController* config = controller ? controller->configController() : nullptr) {
        smoothness = config->Smoothness();
        preserve = config->PreserveShape();
        iterations = config->Iterations();
        expand = config->ExpandLoops();
    }
    const bool done = Algorithm::TorVel_EdgeLoopSmoother::SmoothBoundary(region->GetMesh().get(), loops, smoothness,
                                                                          preserve, iterations, expand, true);
    region->SetDirty(true);
    return done;
}

ZvmSubdividerTool::ZvmSubdividerTool(IViewport* viewport, SceneItemType type) : ZvmMarkedFacesTool(viewport, type) {}

bool ZvmSubdividerTool::InternalDoOperation()
{
    ZvmTorvelROI* region = torvelRegion(mROI.get());
    if (!region)
        return false;
    qlx::GSurface& surface = *region->GetMesh();
    const std::vector<unsigned> list = markedTriangles(*surface.GetMesh());
    qlx::MeshRefinement refinement;
    refinement.SetMesh(surface.GetMesh(), nullptr);
    if (surface.GetUVLayerCount() > 0)
        refinement.AppendUVLayer(surface.UVLayer(0, false));
    refinement.SetCurrentROI(list, false);
    refinement.SetEnableChangeSignals(true);
    refinement.SetRefineParameters(1e-5f, 0.0025f);
    refinement.ApplyRefinementStep();
    region->SetDirty(true);
    return true;
}

void ZvmSubdividerTool::Subdivide()
{
    ZvmTorvelROI* region = torvelRegion(mROI.get());
    if (!region)
        return;
    qlx::GSurface& surface = *region->GetMesh();
    qlx::VFTriangleMesh& mesh = *surface.GetMesh();
    qlx::VFTriangleMesh* layer = surface.GetUVLayerCount() > 0 ? surface.UVLayer(0, false) : nullptr;
    auto* groups = dynamic_cast<qlx::UVLayerMesh*>(layer);
    for (unsigned t : markedTriangles(mesh)) {
        qlx::IMesh::VertexID v[3];
        mesh.GetTriangle(t, v);
        Wm4::Vector3f p[3], n[3];
        for (int i = 0; i < 3; ++i) {
            p[i] = mesh.GetVertex(v[i]);
            n[i] = mesh.GetNormal(v[i]);
        }
        const bool textured = layer && layer->IsTriangle(t);
        Wm4::Vector3f uv[3];
        if (textured) {
            qlx::IMesh::VertexID l[3];
            layer->GetTriangle(t, l);
            for (int i = 0; i < 3; ++i)
                uv[i] = layer->GetVertex(l[i]);
        }
        unsigned mid[3], uvMid[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3;
            Wm4::Vector3f normal = (n[i] + n[j]) * 0.5f;
            mid[i] = mesh.AppendVertex((p[i] + p[j]) * 0.5f, &normal);
            if (textured)
                uvMid[i] = layer->AppendVertex((uv[i] + uv[j]) * 0.5f);
        }
        qlx::IMesh::VertexID lc[3] = {0, 0, 0};
        if (textured) {
            layer->GetTriangle(t, lc);
            layer->RemoveTriangle(t);
        }
        const unsigned group = mesh.GetGroupT(t), flags = mesh.GetFlagsT(t);
        mesh.RemoveTriangle(t);
        const unsigned pieces[4][3] = {{v[0], mid[0], mid[2]}, {mid[0], v[1], mid[1]}, {mid[2], mid[1], v[2]}, {mid[0], mid[1], mid[2]}};
        const unsigned uvPieces[4][3] = {{lc[0], uvMid[0], uvMid[2]}, {uvMid[0], lc[1], uvMid[1]}, {uvMid[2], uvMid[1], lc[2]}, {uvMid[0], uvMid[1], uvMid[2]}};
        for (int k = 0; k < 4; ++k) {
            const unsigned added = mesh.AppendTriangle(pieces[k][0], pieces[k][1], pieces[k][2], group);
            if (added == qlx::IMesh::InvalidID)
                continue;
            mesh.SetFlagsT(added, flags);
            if (textured)
                layer->InsertTriangle(added, uvPieces[k][0], uvPieces[k][1], uvPieces[k][2], group);
        }
        if (groups && groups->GetMaxGroupID() < group)
            groups->SetMaxGroupID(group);
    }
    region->SetDirty(true);
}

} // namespace Graphics
} // namespace Zenthor
