// Splits every triangle of the model that a convex polygon passes through, cell by cell on
// the display meshes; nothing is removed.
#pragma once

#include "graphics/tools/ZvmTool_Imp.h"
#include "objects/ConvexPolygon3.h"

namespace Zenthor {
namespace Graphics {

class ZvmBoundedSliceTool : public ZvmTool_Imp<IMeshTool> {
public:
    ZvmBoundedSliceTool(IViewport* viewport, SceneItemType type);

    void SetSliceSurface(const Objects::ConvexPolygon3<float>& polygon)
    {
        mSurface = Objects::ConvexPolygon3<float>(polygon.vertices());
    }
    const Objects::ConvexPolygon3<float>& GetSliceSurface() const { return mSurface; }

    void SetSelectionResult(const ISelectionSet*, bool) override {}
    void BuildROI() override {}
    bool InternalDoOperation() override;

private:
    Objects::ConvexPolygon3<float> mSurface;
};

} // namespace Graphics
} // namespace Zenthor
