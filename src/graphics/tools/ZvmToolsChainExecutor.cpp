#include "graphics/tools/ZvmToolsChainExecutor.h"

#include "graphics/tools/ZvmSelectionSet.h"

#include <algorithm>

namespace Zenthor {
namespace Graphics {

ZvmToolsChainExecutor::ZvmToolsChainExecutor(IViewport* viewport, SceneItemType type, bool commit)
    : ZvmTool_Imp<IToolsChainExecutor>(viewport, type, false, commit)
{
}

ZvmToolsChainExecutor::~ZvmToolsChainExecutor()
{
    // The selection belongs to the first member, which deletes it.
    mSelectionSet = nullptr;
    for (IMeshTool* tool : mChain)
        delete tool;
    mChain.clear();
}

void ZvmToolsChainExecutor::StartOperation()
{
    if (mChain.empty() || !mChain.front())
        return;
    mChain.front()->StartOperation();
    mStatus = mChain.front()->OperationStatus();
}

void ZvmToolsChainExecutor::EndOperation()
{
    if (!mChain.empty() && mChain.back())
        mChain.back()->EndOperation();
}

void ZvmToolsChainExecutor::SetSelectionResult(const ISelectionSet*, bool)
{
    if (mChain.empty() || !mChain.front())
        return;
    // Referred to, not owned: the first member keeps owning its selection.
    mSelectionSet = dynamic_cast<ZvmSelectionSet*>(mChain.front()->GetSelectionSet());
}

void ZvmToolsChainExecutor::BuildROI()
{
    if (mChain.empty() || !mChain.front())
        return;
    mChain.front()->BuildROI();
    SetROI(mChain.front()->GetROI());
}

bool ZvmToolsChainExecutor::InternalDoOperation()
{
    for (IMeshTool* tool : mChain) {
        if (!tool)
            continue;
        if (tool->GetROI() != mROI.get())
            tool->SetROI(mROI.get());
        if (!tool->InternalDoOperation()) {
            tool->OperationStatus(StatusFailed);
            return false;
        }
    }
    return true;
}

void ZvmToolsChainExecutor::AddTool(IMeshTool* tool)
{
    if (std::find(mChain.begin(), mChain.end(), tool) != mChain.end())
        return;
    mChain.push_back(tool);
}

void ZvmToolsChainExecutor::RemoveTool(IMeshTool* tool)
{
    auto it = std::find(mChain.begin(), mChain.end(), tool);
    if (it == mChain.end())
        return;
    mChain.erase(it);
    delete tool;
}

} // namespace Graphics
} // namespace Zenthor
