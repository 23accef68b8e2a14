// Cuts the whole main model with a plane: cells behind the plane go whole, crossed cells are
// cut in one SDK region, and a preview clips the cells in the renderer.
#pragma once

#include "graphics/tools/IEditTools.h"
#include "graphics/tools/ZvmTool_Imp.h"

#include <tbb/concurrent_vector.h>

#include <functional>
#include <memory>

namespace qlx {
class MeshPlaneCut;
}

namespace Zenthor {
namespace Graphics {

class ZvmSliceTool : public ZvmModelBasedTool<ISliceTool> {
public:
    // A clip plane of the preview in world coordinates: points with normal . p + offset < 0
    // are hidden (the part the cut removes). Bit 1 of flags switches it on.
    struct ClipPlane {
        Objects::Vector3<float> normal;
        float offset = 0;
        unsigned flags = 0;
    };
    // Queues the clip planes of one cell (null: none) with the scene; the renderer's side.
    typedef std::function<void(ZvmScene*, KVX::Graphics::ARenderNode* cell, const ClipPlane* plane)> ClipPlaneQueue;
    // Until set, the preview has no effect and says so in the log.
    static void SetClipPlaneQueue(ClipPlaneQueue queue);

    ZvmSliceTool(IViewport* viewport, SceneItemType type);
    ~ZvmSliceTool() override;

    void SetCutPlane(const Objects::Plane3<float>& plane) override { mPlane = plane; }
    const Objects::Plane3<float>& CutPlane() const override { return mPlane; }
    void CutType(const EZvmSliceCutType& type) override;
    EZvmSliceCutType CutType() const override;
    void FillType(const EZvmSliceFillType& type) override;
    EZvmSliceFillType FillType() const override;
    void PreviewSlice(bool on) override;

    void BuildROI() override;
    bool InternalDoOperation() override;
    bool Commit() override;

    // Cells the last BuildROI found wholly behind the plane.
    std::size_t RemovedCellCount() const { return mRemoved.size(); }

private:
    Objects::Plane3<float> modelPlane(KVX::Graphics::ZVMRenderNode* model) const;

    std::unique_ptr<qlx::MeshPlaneCut> mCut;
    Objects::Plane3<float> mPlane;
    tbb::concurrent_vector<KVX::Objects::AutoPtr<KVX::Graphics::ARenderNode>> mRemoved;
};

} // namespace Graphics
} // namespace Zenthor
