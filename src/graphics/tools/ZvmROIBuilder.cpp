#include "graphics/tools/ZvmROIBuilder.h"

#include "graphics/system/ZVMRenderNode.h"

namespace Zenthor {
namespace Graphics {

void ZvmROIBuilder::Build(KVX::Graphics::ZVMRenderNode* model, bool referenceOnly)
{
    if (!model)
        return;
    if (mPreBuild)
        mPreBuild(mROI);
    if (mROI) {
        std::vector<KVX::Objects::AutoPtr<KVX::Graphics::ZvmSubRenderNode>> nodes;
        model->GetSubRenderNodes(nodes);
        for (const auto& node : nodes)
            mROI->AddNode(KVX::Objects::AutoPtr<KVX::Graphics::ARenderNode>(node.get()), true, referenceOnly);
    }
    if (mPostBuild)
        mPostBuild(mROI);
}

void ZvmROIBuilder::Build(ISelectionSet* set, bool flag)
{
    if (mPreBuild)
        mPreBuild(mROI);
    BuildROI(set, flag);
    if (mPostBuild)
        mPostBuild(mROI);
}

} // namespace Graphics
} // namespace Zenthor
