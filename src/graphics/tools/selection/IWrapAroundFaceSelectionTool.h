// The surface brush selection interface: a circle-like brush whose radius the canvas sets,
// with a crease limit, a probe of the surface under the brush and a brush type.
#pragma once

#include "graphics/tools/ITool.h"
#include "graphics/tools/selection/ISelectionTools.h"
#include "objects/Vector.h"

namespace Zenthor {
namespace Graphics {

// 0 geodesic disc, 1 crease-limited disc, 2 boundary loop.
enum EZvmBrushType : std::int32_t { BrushGeodesic = 0, BrushCreaseLimited = 1, BrushBoundaryLoop = 2 };

class IWrapAroundFaceSelectionTool : public ICircleSelectionTool {
public:
    virtual void SetCreaseThreshold(float radians) = 0;
    virtual float GetCreaseThreshold() const = 0;
    virtual void GetPositionAndNormal(Objects::Vector3<float>& position, Objects::Vector3<float>& normal) = 0;
    virtual void SetBrushType(EZvmBrushType type) = 0;
    virtual EZvmBrushType GetBrushType() = 0;
};

} // namespace Graphics
} // namespace Zenthor
