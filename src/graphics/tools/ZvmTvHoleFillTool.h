// Closes the holes around the selected faces: complete boundary loops first, partial runs
// of selected boundary only when the selection holds no complete loop.
#pragma once

#include "graphics/tools/IEditTools.h"
#include "graphics/tools/IToolProgress.h"
#include "graphics/tools/ZvmSelectionBasedTool.h"
#include "objects/Vector.h"

#include <atomic>
#include <vector>

namespace Zenthor {
namespace Graphics {

class ZvmTvHoleFillTool : public ZvmSelectionBasedTool<IFillTool>, public IToolProgress {
public:
    ZvmTvHoleFillTool(IViewport* viewport, SceneItemType type);
    // Works on a region shared with another tool; no builder.
    ZvmTvHoleFillTool(KVX::Objects::AutoPtr<IZvmROI> region, IViewport* viewport, SceneItemType type);

    void SetFillType(EZvmFillType type) override { mFillType = type; }
    EZvmFillType GetFillType() const override { return mFillType; }
    void BuildROI() override;
    bool InternalDoOperation() override;
    bool Commit() override;
    bool Discard() override;

    // How far the run has come: the region gathered cell by cell, the clean-up of its faces,
    // the fills hole by hole, the commit; negative before the run. A fill runs to its end (no
    // cancel).
    float ProgressFraction() const override { return mProgress.load(); }
    void RequestCancel() override {}
    bool CancelRequested() const override { return false; }
    bool Cancellable() const override { return false; }

    // Fills only the holes whose border passes through one of these positions (every hole of
    // the selection while the list is empty).
    void FillOnlyAt(std::vector<Objects::Vector3<float>> corners) { mOnlyAt = std::move(corners); }

protected:
    void RegionGrown(float fraction) override;
    // Moves the progress forward to the fraction (never back).
    virtual void Reached(float fraction);

private:
    typedef std::vector<std::vector<unsigned>> VertexLists;
    bool FillHoles(const VertexLists& loops);
    bool FillPartialHoles(VertexLists& paths);

    EZvmFillType mFillType = ZvmFillSmooth;
    std::vector<Objects::Vector3<float>> mOnlyAt;
    std::atomic<float> mProgress{-1.0f};
};

} // namespace Graphics
} // namespace Zenthor
