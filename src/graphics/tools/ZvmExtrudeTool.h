// Pulls the longest selected boundary loop out to a plane, optionally capping it.
#pragma once

#include "graphics/tools/IEditTools.h"
#include "graphics/tools/ZvmSelectionBasedTool.h"

namespace Zenthor {
namespace Graphics {

class ZvmExtrudeTool : public ZvmSelectionBasedTool<IExtrudeTool> {
public:
    ZvmExtrudeTool(IViewport* viewport, SceneItemType type);

    void SetExtrudeEndType(EZvmExtrudeEndType type) override { mEndType = type; }
    EZvmExtrudeEndType GetExtrudeEndType() const override { return mEndType; }
    void SetFillExtrusion(bool fill) override { mFillExtrusion = fill; }
    bool GetFillExtrusion() const override { return mFillExtrusion; }
    void SetSmoothBoundary(bool smooth) override { mSmoothBoundary = smooth; }
    bool GetSmoothBoundary() const override { return mSmoothBoundary; }
    void SetExtrudePoint(const Objects::Vector3<float>& point) override { mPoint = point; }
    Objects::Vector3<float> GetExtrudePoint() const override { return mPoint; }
    void SetExtrudeDirection(const Objects::Vector3<float>& direction) override;
    Objects::Vector3<float> GetExtrudeDirection() const override { return mDirection; }

    bool InternalDoOperation() override;

private:
    Objects::Vector3<float> mDirection{0, 0, -1};
    Objects::Vector3<float> mPoint{0, 0, 0};
    EZvmExtrudeEndType mEndType = ZvmExtrudeEndFlat;
    bool mFillExtrusion = false;
    bool mSmoothBoundary = true;
};

} // namespace Graphics
} // namespace Zenthor
