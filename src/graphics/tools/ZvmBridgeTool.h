// Joins two runs of selected open boundary with a strip of new triangles.
#pragma once

#include "graphics/tools/IEditTools.h"
#include "graphics/tools/ZvmSelectionBasedTool.h"

namespace Zenthor {
namespace Graphics {

class ZvmBridgeTool : public ZvmSelectionBasedTool<IBridgeTool> {
public:
    // Longest boundary run the tool bridges, in vertices.
    static const unsigned MaxPathVertices = 50;

    ZvmBridgeTool(IViewport* viewport, SceneItemType type);

    void SetFillType(EZvmFillType type) override { mFillType = type; }
    EZvmFillType GetFillType() const override { return mFillType; }
    void BuildROI() override { this->BuildROIWithCells(); }
    bool InternalDoOperation() override;

private:
    EZvmFillType mFillType = ZvmFillSmooth;
};

} // namespace Graphics
} // namespace Zenthor
