// Runs several mesh tools as one operation on one region: the first tool builds it, each
// tool applies its operation in turn, and the region is committed once at the end.
#pragma once

#include "graphics/tools/ZvmTool_Imp.h"

#include <list>

namespace Zenthor {
namespace Graphics {

class ZvmToolsChainExecutor : public ZvmTool_Imp<IToolsChainExecutor> {
public:
    ZvmToolsChainExecutor(IViewport* viewport, SceneItemType type, bool commit);
    ~ZvmToolsChainExecutor() override;

    void StartOperation() override;
    void EndOperation() override;
    void SetSelectionResult(const ISelectionSet* set, bool copy) override;
    void BuildROI() override;
    bool InternalDoOperation() override;
    void AddTool(IMeshTool* tool) override;
    void RemoveTool(IMeshTool* tool) override;
    std::list<IMeshTool*> GetTools() override { return mChain; }

private:
    std::list<IMeshTool*> mChain;
};

} // namespace Graphics
} // namespace Zenthor
