#include "graphics/tools/selection/ZvmDefectSelectionTool.h"

#include "graphics/tools/ZvmROIBuilders.h"
#include "graphics/tools/ZvmTorvelROI.h"
#include "topology/TorVelUtility.h"

#include <tbb/parallel_for.h>

#include <unordered_set>
#include <vector>

namespace Zenthor {
namespace Graphics {

namespace {

IScene* sceneOf(IViewport* viewport)
{
    return viewport ? viewport->getScene() : nullptr;
}

} // namespace

ZvmDefectSelectionTool::ZvmDefectSelectionTool(IViewport* viewport, SceneItemType type)
    : ZvmSelectionToolImp<IDefectSelectionTool>(viewport, type), mSet(sceneOf(viewport))
{
    mSet.Clear();
}

ZvmDefectSelectionTool::~ZvmDefectSelectionTool()
{
    mSet.Clear();
    mBuilder.reset();
    mRegion = nullptr;
}

void ZvmDefectSelectionTool::addFaces(const Objects::Defect& defect)
{
    if (!defect.faces.empty())
        mSelector->Select(defect.faces, mSet);
}

bool ZvmDefectSelectionTool::DoSelection(const Objects::Defect& defect)
{
    mSet.Clear();
    addFaces(defect);
    return mSet.TriangleCount() > 0;
}

bool ZvmDefectSelectionTool::DoSelection(const Objects::DefectPtrList& defects)
{
    mSet.Clear();
    std::vector<const Objects::Defect*> list(defects.begin(), defects.end());
    tbb::parallel_for(std::size_t(0), list.size(), [&](std::size_t i) {
        if (list[i])
            addFaces(*list[i]);
    });
    return mSet.TriangleCount() > 0;
}

bool ZvmDefectSelectionTool::ExpandSelection(int rings)
{
    if (rings < 1)
        return false;
    // A fresh region each time: cells and flags of earlier selections must not join.
    mBuilder.reset(new ZvmTorvelROIBuilder(mSet.Scene(), true));
    mRegion = mBuilder->mROI;
    mBuilder->Build(&mSet, false);
    auto* region = dynamic_cast<ZvmTorvelROI*>(mBuilder->mROI);
    boost::shared_ptr<qlx::GSurface> surface = region ? region->GetMesh() : nullptr;
    if (!surface || !surface->GetMesh())
        return false;
    const qlx::VFTriangleMesh& mesh = *surface->GetMesh();
    const unsigned before = mSet.TriangleCount();
    std::unordered_set<unsigned int> grown;
    grown.max_load_factor(1.0f);
    for (int pass = 0; pass < rings; ++pass) {
        for (unsigned t = 0, n = mesh.GetMaxTriangleID(); t < n; ++t)
            if (mesh.IsTriangle(t) && mesh.GetBitT(t, ZvmTorvelROI::SelectedBit))
                grown.insert(t);
        std::vector<unsigned int> ring, ringVertices;
        Topology::TorVelUtility::TrisToOneRing(mesh, grown, ring, ringVertices);
        for (unsigned t : ring) {
            KVX::Graphics::ARenderNode* cell = nullptr;
            const std::int32_t face = region->GetNodeFaceIndex(t, cell);
            if (face == -1 || !KVX::Objects::InterfaceCast<KVX::Graphics::GeometryNode>(cell))
                continue;
            grown.insert(t);
            mSet.AppendNodeFace(cell, face);
        }
    }
    return mSet.TriangleCount() > before;
}

} // namespace Graphics
} // namespace Zenthor
