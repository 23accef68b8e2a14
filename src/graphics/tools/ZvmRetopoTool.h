// Turns the whole model into a quad mesh of a chosen size with the retopology library and
// writes it to a file; the model in the scene never changes (no commit, no undo step).
#pragma once

#include "graphics/tools/IRetopoTool.h"
#include "graphics/tools/IToolProgress.h"
#include "graphics/tools/ZvmTool_Imp.h"

#include <memory>
#include <string>

namespace Zenthor {
namespace Graphics {

class ZvmRetopoTool : public ZvmModelBasedTool<IRetopoTool>, public IToolProgress {
public:
    class Imp;

    ZvmRetopoTool(IViewport* viewport, SceneItemType type);
    ~ZvmRetopoTool() override;

    bool InternalDoOperation() override;
    int MaxSupportedFaceCount() const override { return 700000; }
    void TargetBaseFaceCount(int count) override;
    int TargetBaseFaceCount() const override;
    void TargetFaceUniformity(float uniformity) override;
    float TargetFaceUniformity() const override;
    void OutputFileName(const wchar_t* name) override { mOutputFileName = name ? name : L""; }
    const wchar_t* OutputFileName() const override { return mOutputFileName.c_str(); }
    void PostBuildROI(IZvmROI*) override {}
    bool LayoutFailed() const override { return mLayoutFailed; }

    // The library's phases as they pass; a cancel stops the library at its next check and
    // nothing is written.
    float ProgressFraction() const override;
    void RequestCancel() override;
    bool CancelRequested() const override;

    // Repairs non-manifold vertices in the region's copy; false when the region is not a
    // half-edge one, has too many faces or stays non-manifold.
    virtual bool ValidateMesh();
    virtual bool RetopoAndExport(const std::wstring& name);

    // What the last library run was given (read by tests).
    float LastFaceSize() const;
    int LastIslandCount() const;

private:
    std::wstring mOutputFileName;
    std::unique_ptr<Imp> mImp;
    bool mLayoutFailed = false;
};

} // namespace Graphics
} // namespace Zenthor
