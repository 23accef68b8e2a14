// Passes every cell of the main model once through its own OpenMesh region and writes it
// back, all in one undo step.
#pragma once

#include "graphics/tools/ZvmTool_Imp.h"

namespace Zenthor {
namespace Graphics {

class ZvmModelOptimizer : public ZvmTool_Imp<ITool> {
public:
    ZvmModelOptimizer(IViewport* viewport, SceneItemType type);

    void SetSelectionResult(const ISelectionSet*, bool) override {}
    ISelectionSet* GetSelectionSet() override { return nullptr; }
    void BuildROI() override {}
    bool InternalDoOperation() override;
    bool Commit() override { return true; }
};

} // namespace Graphics
} // namespace Zenthor
