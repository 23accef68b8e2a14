// In-place tools over the selected faces: Laplacian smoothing, smoothing of the border loops
// that run wholly through the selection, and one subdivision step.
#pragma once

#include "graphics/tools/ITool.h"
#include "graphics/tools/ZvmSelectionBasedTool.h"

namespace Zenthor {
namespace Graphics {

// The three tools' common part: a region over the SDK's kernel, and a run over a selection
// that put no cell into the region succeeds without writing anything back.
class ZvmMarkedFacesTool : public ZvmSelectionBasedTool<IMeshTool> {
public:
    ZvmMarkedFacesTool(IViewport* viewport, SceneItemType type);
    bool Commit() override;
};

class ZvmSmootherTool : public ZvmMarkedFacesTool {
public:
    // A run's smoothing passes and their weight.
    static constexpr int kPasses = 2;
    static constexpr float kWeight = 1.0f;

    ZvmSmootherTool(IViewport* viewport, SceneItemType type);
    bool InternalDoOperation() override;
};

class ZvmSmoothBoundaryTool : public ZvmMarkedFacesTool {
public:
    ZvmSmoothBoundaryTool(IViewport* viewport, SceneItemType type);
    bool InternalDoOperation() override;
};

class ZvmSubdividerTool : public ZvmMarkedFacesTool {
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
