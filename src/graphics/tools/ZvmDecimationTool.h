// Quadric edge-collapse decimation of the selected faces, or of the whole model without a
// selection, on an OpenMesh region; texture coordinates kept on request.
#pragma once

#include "graphics/tools/ITool.h"
#include "graphics/tools/IToolProgress.h"
#include "graphics/tools/ZvmSelectionBasedTool.h"
#include "topology/DecimationProgress.h"

namespace Zenthor {
namespace Graphics {

class ZvmOpenMeshROI;

class IDecimationTool : public IMeshTool {
public:
    virtual void PreserveTexture(bool keep) = 0;
    virtual bool PreserveTexture() const = 0;
    // Fraction of the region's faces to remove, kept within [1e-5, 1].
    virtual void SetDecimationPercentage(float fraction) = 0;
    // The region keeps the faces an edit leaves out (for an export, which writes every face).
    virtual void KeepEveryFace(bool keep) = 0;
};

class ZvmDecimationTool : public ZvmSelectionBasedTool<IDecimationTool>, public IToolProgress {
public:
    ZvmDecimationTool(IViewport* viewport, SceneItemType type);

    void BuildROI() override;
    bool InternalDoOperation() override;
    void PreserveTexture(bool keep) override { mPreserveTexture = keep; }
    bool PreserveTexture() const override { return mPreserveTexture; }
    void SetDecimationPercentage(float fraction) override;
    void KeepEveryFace(bool keep) override { mKeepEveryFace = keep; }
    void PreBuildROI(IZvmROI* region) override;
    // False for a null region or a fraction outside [1e-5, 1]; otherwise whether a collapse was made.
    virtual bool Decimate(ZvmOpenMeshROI* region, float fraction);

    // The faces removed so far of those to remove; a decimation runs to its end (no cancel).
    float ProgressFraction() const override;
    void RequestCancel() override {}
    bool CancelRequested() const override { return false; }
    bool Cancellable() const override { return false; }

private:
    Topology::DecimationProgress mProgress;
    float mPercentage = 0.5f;
    bool mPreserveTexture = true;
    bool mKeepEveryFace = false;
};

} // namespace Graphics
} // namespace Zenthor
