// The sculpt brush: every stroke sample lays an exponential map over the region's surface
// around the brush centre and lets an SDK brush operation, shaped by a stamp, move the
// vertices inside; normals follow and the changed triangles go to the region.
#pragma once

#include "graphics/tools/ZvmBrushBasedTool.h"

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Zenthor {
namespace Graphics {

// One shared instance of each stamp kind and brush type; null for kinds it does not know.
class TvBrushOperationFactory {
public:
    std::shared_ptr<qlx::ScalarStampUV> GetStampUV(EStampUV kind);
    std::shared_ptr<qlx::BrushOperationUV> GetBrushUV(EBrushTypeUV type);

private:
    std::map<int, std::shared_ptr<qlx::ScalarStampUV>> mStamps;
    std::map<int, std::shared_ptr<qlx::BrushOperationUV>> mBrushes;
};

class ZvmSurfaceBrushTool : public ZvmBrushBasedTool<IBrushOperationToolUV> {
public:
    explicit ZvmSurfaceBrushTool(IViewport* viewport);

    void SetStampUV(EStampUV kind) override;
    EStampUV GetStampUV() const override { return mStampKind; }
    void SetBrushTypeUV(EBrushTypeUV type) override;
    EBrushTypeUV GetBrushTypeUV() const override { return mBrushType; }

    // A move of the pointer is laid as dabs a fraction of the brush size apart along its path.
    bool Stroke(float x, float y) override;
    bool OnStartStroke(float x, float y) override;
    bool OnStroke(float x, float y) override;
    bool OnEndStroke(float, float) override { return true; }
    bool OnHover(float, float) override { return true; }
    void UpdateHoveringNode(const V3& point, const V3& normal) override;
    void OnBrushSizeChanged(float size) override;
    void Clear() override;

    void GetBrushROI();
    bool ApplyBrushOps();

    // State read by tests.
    qlx::ScalarStampUV* Stamp() const { return mStamp.get(); }
    qlx::BrushOperationUV* BrushOperation() const { return mBrushOperation.get(); }
    const std::vector<qlx::BrushROIBuffer>& Buffers() const { return mBuffers; }
    const Wm4::Vector3f& PreviousPosition() const { return mPreviousPosition; }
    const Wm4::Vector3f& CurrentPosition() const { return mCurrentPosition; }
    ZvmCircleNode* HoverCircle() const { return mHoverCircle.get(); }
    TvBrushOperationFactory& Factory() { return mFactory; }

private:
    // The stamp of the brush at its size; null for a kind the factory lacks.
    qlx::ScalarStampUV* BrushStamp();

    EStampUV mStampKind = StampUVBumpW;
    EBrushTypeUV mBrushType = BrushUVSmoothInflate;
    std::shared_ptr<qlx::BrushOperationUV> mBrushOperation;
    std::shared_ptr<qlx::ScalarStampUV> mStamp;
    std::vector<qlx::BrushROIBuffer> mBuffers;
    Wm4::Vector3f mPreviousPosition, mCurrentPosition;
    bool mFirstSample = false;
    TvBrushOperationFactory mFactory;
    // Where the running stroke found the vertices it has moved. Each dab is placed, measured
    // and turned on the surface as the stroke began: on the walls and floor its own earlier
    // dabs made, distances and normals would send a dab under the rim beside it.
    std::unordered_map<qlx::IMesh::VertexID, Wm4::Vector3f> mStrokeStart;
    // The screen rays of the last two samples (origin, unit direction; model coordinates): a
    // dab's travel is the pointer's move over the patch, whatever part of the surface the ray
    // meets first.
    std::pair<Wm4::Vector3f, Wm4::Vector3f> mPreviousRay, mCurrentRay;
    // The pointer's last sample in the stroke (screen pixels).
    float mLastX = 0, mLastY = 0;
};

} // namespace Graphics
} // namespace Zenthor
