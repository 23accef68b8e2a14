// In-place tools over the selected faces: Laplacian smoothing, smoothing of the border loops
// that run wholly through the selection, and one subdivision step.
#pragma once

#include "graphics/tools/ITool.h"
#include "graphics/tools/ZvmSelectionBasedTool.h"

namespace Zenthor {
namespace Graphics {

class ZvmSmootherTool : public ZvmSelectionBasedTool<IMeshTool> {
public:
    ZvmSmootherTool(IViewport* viewport, SceneItemType type);
    bool InternalDoOperation() override;
};

class ZvmSmoothBoundaryTool : public ZvmSelectionBasedTool<IMeshTool> {
public:
    ZvmSmoothBoundaryTool(IViewport* viewport, SceneItemType type);
    bool InternalDoOperation() override;
};

class ZvmSubdividerTool : public ZvmSelectionBasedTool<IMeshTool> {
public:
    ZvmSubdividerTool(IViewport* viewport, SceneItemType type);
    bool InternalDoOperation() override;
    // Splits every selected triangle into four at its edge mid-points, texture coordinates of
    // the first layer along; neighbours are left as they are.
    void Subdivide();
    void UpdateVertexBitFlag(unsigned, unsigned, unsigned) {}
};

} // namespace Graphics
} // namespace Zenthor
