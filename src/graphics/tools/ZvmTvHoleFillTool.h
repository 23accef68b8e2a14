// Closes the holes around the selected faces: complete boundary loops first, partial runs
// of selected boundary only when the selection holds no complete loop.
#pragma once

#include "graphics/tools/IEditTools.h"
#include "graphics/tools/ZvmSelectionBasedTool.h"
#include "objects/Vector.h"

#include <vector>

namespace Zenthor {
namespace Graphics {

class ZvmTvHoleFillTool : public ZvmSelectionBasedTool<IFillTool> {
public:
    ZvmTvHoleFillTool(IViewport* viewport, SceneItemType type);
    // Works on a region shared with another tool; no builder.
    ZvmTvHoleFillTool(KVX::Objects::AutoPtr<IZvmROI> region, IViewport* viewport, SceneItemType type);

    void SetFillType(EZvmFillType type) override { mFillType = type; }
    EZvmFillType GetFillType() const override { return mFillType; }
    void BuildROI() override { this->BuildROIWithCells(); }
    bool InternalDoOperation() override;

    // Fills only the holes whose border passes through one of these positions (every hole of
    // the selection while the list is empty).
    void FillOnlyAt(std::vector<Objects::Vector3<float>> corners) { mOnlyAt = std::move(corners); }

private:
    typedef std::vector<std::vector<unsigned>> VertexLists;
    bool FillHoles(const VertexLists& loops);
    bool FillPartialHoles(VertexLists& paths);

    EZvmFillType mFillType = ZvmFillSmooth;
    std::vector<Objects::Vector3<float>> mOnlyAt;
};

} // namespace Graphics
} // namespace Zenthor
