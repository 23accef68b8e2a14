// A test tool: the whole main model through the SDK region and back, a random face as a
// selection, and removal of a random cell.
#pragma once

#include "graphics/tools/IEditTools.h"
#include "graphics/tools/ZvmSelectionBasedTool.h"

namespace Zenthor {
namespace Graphics {

class ZvmDebugTool : public ZvmSelectionBasedTool<IMeshTool>, public IDebugTool {
public:
    ZvmDebugTool(IViewport* viewport, SceneItemType type);

    void BuildROI() override;
    bool InternalDoOperation() override { return true; }

    bool BuildAndCommit() override;
    // False without a model, or when the chosen model has no cell (no scene operation opened).
    bool DeleteRandomNode() override;
    ISelectionSet* SelectRandomFace() override;
};

} // namespace Graphics
} // namespace Zenthor
