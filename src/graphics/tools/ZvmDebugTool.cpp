#include "graphics/tools/ZvmDebugTool.h"

#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/ZvmROIBuilders.h"

#include <cstdlib>

namespace Zenthor {
namespace Graphics {

using KVX::Objects::AutoPtr;

ZvmDebugTool::ZvmDebugTool(IViewport* viewport, SceneItemType type)
    : ZvmSelectionBasedTool<IMeshTool>(viewport, type, true, true)
{
    if (!IsRollingROI()) {
        mROIBuilder.reset(new ZvmTorvelROIBuilder(viewport->getScene(), false));
        mROI = mROIBuilder->mROI;
    }
}

void ZvmDebugTool::BuildROI()
{
    if (!mScene || !mROIBuilder)
        return;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = mScene->getMainModelInternal();
    if (model)
        mROIBuilder->Build(model.get(), false);
}

bool ZvmDebugTool::BuildAndCommit()
{
    BuildROI();
    return Commit();
}

ISelectionSet* ZvmDebugTool::SelectRandomFace()
{
    BuildROI();
    const int r = std::rand();
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = mScene ? mScene->getMainModelInternal() : nullptr;
    if (!model || !mROI)
        return nullptr;
    const std::uint64_t faces = model->FacetCount();
    if (faces == 0)
        return nullptr;
    KVX::Graphics::ARenderNode* cell = nullptr;
    const std::int32_t face = mROI->GetNodeFaceIndex(unsigned(std::uint64_t(r) % faces), cell);
    if (!cell || face < 0)
        return nullptr;
    auto* set = new ZvmSelectionSet(mScene);
    set->AppendNodeFace(cell, face);
    return set;
}

bool ZvmDebugTool::DeleteRandomNode()
{
    if (!mScene)
        return false;
    std::vector<AutoPtr<KVX::Graphics::ZVMRenderNode>> models;
    mScene->getAllModels(models);
    if (models.empty())
        return false;
    const int a = std::rand();
    const int b = std::rand();
    KVX::Graphics::ZVMRenderNode* model = models[std::size_t(a) % models.size()].get();
    const std::vector<AutoPtr<KVX::Graphics::ZvmSubRenderNode>> cells = model->GetSubRenderNodes();
    if (cells.empty())
        return false;
    mScene->startOperation(true);
    AutoPtr<KVX::Graphics::ZvmGroupChangePacket> packet(new KVX::Graphics::ZvmGroupChangePacket(model));
    packet->ChildToRemove(cells[std::size_t(b) % cells.size()].get());
    mScene->changeNode(packet.get(), Models);
    mScene->endOperation(false);
    mScene->syncChanges();
    return true;
}

} // namespace Graphics
} // namespace Zenthor
