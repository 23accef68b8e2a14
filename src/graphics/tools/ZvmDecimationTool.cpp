#include "graphics/tools/ZvmDecimationTool.h"

#include "graphics/system/Utils/MeshUtils.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmBasicMaterialEffect.h"
#include "graphics/system/ZvmMaterial.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/ZvmOpenMeshROI.h"
#include "graphics/tools/ZvmROIBuilders.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "platform/kvx/devices/Buffers.h"
#include "topology/OpenMeshUtility.h"

#include <algorithm>
#include <cmath>

namespace Zenthor {
namespace Graphics {

namespace {

const float kMinFraction = 1e-5f;

// A cell with a textured basic material and texture coordinates in its display mesh.
bool textured(KVX::Graphics::ZvmSubRenderNode* cell)
{
    auto* material = dynamic_cast<KVX::Devices::ZvmBasicMaterialEffectInstance*>(cell->MaterialInst());
    if (!material || !dynamic_cast<ZvmTexture*>(material->BaseTexture()))
        return false;
    KVX::Objects::AutoPtr<ZvmSimpleMesh> mesh = Utils::GetSimpleMeshOfSupportedTypes(cell);
    return mesh && mesh->VertexBuffer() &&
           KVX::Devices::AttributeOffset(mesh->VertexBuffer()->Format(), KVX::Devices::VF_TexCoord0) >= 0;
}

} // namespace

ZvmDecimationTool::ZvmDecimationTool(IViewport* viewport, SceneItemType type)
    : ZvmSelectionBasedTool<IDecimationTool>(viewport, type, true, true)
{
    mROIBuilder.reset(new ZvmOpenMeshROIBuilder(viewport->getScene()));
}

void ZvmDecimationTool::SetDecimationPercentage(float fraction)
{
    // NaN counts as the smallest fraction.
    mPercentage = std::isnan(fraction) ? kMinFraction : std::max(kMinFraction, std::min(1.0f, fraction));
}

void ZvmDecimationTool::BuildROI()
{
    if (!mROIBuilder)
        return;
    auto* set = dynamic_cast<ZvmSelectionSet*>(mSelectionSet);
    if (set && set->TriangleCount() > 0) {
        mROIBuilder->Build(mSelectionSet, false);
        return;
    }
    KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> model = mScene ? mScene->getMainModelInternal() : nullptr;
    if (model)
        mROIBuilder->Build(model.get(), false);
}

void ZvmDecimationTool::PreBuildROI(IZvmROI* region)
{
    auto* open = dynamic_cast<ZvmOpenMeshROI*>(region);
    if (open && open->mMesh)
        open->KeepEveryFace(mKeepEveryFace);
    if (!open || !open->mMesh || !mPreserveTexture || !mScene)
        return;
    KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> model = mScene->getMainModelInternal();
    if (!model)
        return;
    for (const auto& cell : model->GetSubRenderNodes()) {
        if (cell && textured(cell.get())) {
            open->RequestTextureMap();
            return;
        }
    }
}

bool ZvmDecimationTool::Decimate(ZvmOpenMeshROI* region, float fraction)
{
    if (!region || !region->mMesh || !(fraction >= kMinFraction) || !(fraction <= 1.0f))
        return false;
    // The region's cells are decimated at once, each on a processor of its own; a region of
    // one cell is decimated as a whole.
    mProgress.removed = 0;
    mProgress.toRemove = 0;
    mProgress.done = -1.0f;
    const bool done =
        Topology::OpenMeshUtility::DecimateMeshInParts(region->mMesh, fraction, true, region->FaceCells(), &mProgress);
    // Collapses are counted in steps: the end is the whole.
    mProgress.removed = mProgress.toRemove.load();
    mProgress.advance(1.0f);
    return done;
}

float ZvmDecimationTool::ProgressFraction() const
{
    // The decimation's share of its work done: the removed faces' count stands nearly still
    // while a vertex of very many neighbours is decimated.
    const float done = mProgress.done;
    return done >= 0 ? std::min(1.0f, done) : -1.0f;
}

bool ZvmDecimationTool::InternalDoOperation()
{
    if (!mROI)
        return false;
    if (!Decimate(dynamic_cast<ZvmOpenMeshROI*>(mROI.get()), mPercentage))
        return false;
    mROI->SetDirty(true);
    return true;
}

} // namespace Graphics
} // namespace Zenthor
