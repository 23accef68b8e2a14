// Deviation of the shown model from a reference mesh file: per vertex, the signed distance
// along the vertex normal to the reference surface, coloured from an 18-band scale, shown as
// a vertex-coloured copy in place of the model.
#pragma once

#include "graphics/system/ZVMRenderNode.h"
#include "graphics/tools/ZvmTool_Imp.h"
#include "objects/Color.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace Zenthor {
namespace Objects {
class Model;
}
namespace Algorithm {
class ZvmBVHRawMesh;
}

namespace Graphics {

class IDiffAnalysisTool : public IMeshTool {
public:
    virtual void ReferenceModel(const wchar_t* path) = 0;
    virtual const wchar_t* ReferenceModel() const = 0;
    virtual void LeftLowerBound(double value) = 0;
    virtual double LeftLowerBound() const = 0;
    virtual void RightLowerBound(double value) = 0;
    virtual double RightLowerBound() const = 0;
    virtual void Range(double value) = 0;
    virtual double Range() const = 0;
    virtual void OutRangeColor(const Objects::Color3& colour) = 0;
    virtual Objects::Color3 OutRangeColor() const = 0;
    virtual double MinDiffVaule() const = 0;
    virtual double MaxDiffVaule() const = 0;
};

// One band of the deviation scale: positions strictly between lower and upper take colour.
struct DiffColorBand {
    double lower, upper;
    std::uint32_t colour; // packed ARGB
};

class ZvmDiffAnalysisTool : public ZvmModelBasedTool<IDiffAnalysisTool> {
public:
    ZvmDiffAnalysisTool(IViewport* viewport, SceneItemType type);
    ~ZvmDiffAnalysisTool() override;

    void StartOperation() override;
    void EndOperation() override;
    void BuildROI() override {}
    bool InternalDoOperation() override;
    bool Commit() override { return false; }

    void ReferenceModel(const wchar_t* path) override { mReferencePath = path ? path : L""; }
    const wchar_t* ReferenceModel() const override { return mReferencePath.c_str(); }
    void LeftLowerBound(double value) override;
    double LeftLowerBound() const override { return mLowerBand; }
    void RightLowerBound(double value) override;
    double RightLowerBound() const override { return mUpperBand; }
    void Range(double value) override;
    double Range() const override { return mRange; }
    void OutRangeColor(const Objects::Color3& colour) override;
    Objects::Color3 OutRangeColor() const override;
    double MinDiffVaule() const override { return mSmallest; }
    double MaxDiffVaule() const override { return mLargest; }

    // 0xFF000000 | r << 16 | g << 8 | b, each channel truncated from c x 255 in single precision.
    static std::uint32_t PackColor(const Objects::Color3& colour);
    static const std::array<DiffColorBand, 18>& ColorBands();
    // The colour a distance takes under the current band ends and range.
    std::uint32_t QuerryColorTable(double distance) const;

    // Distance value of a vertex whose ray met no reference surface.
    static constexpr float kMissing = -3.4028235e38f;

    double SearchDistance() const { return mSearchDistance; }
    bool DistancesComputed() const { return mComputed; }
    bool ColorsDirty() const { return mColorsDirty; }
    std::uint32_t InToleranceColor() const { return mInToleranceColour; }
    Objects::Model* WorkingModel() const { return mWorking.get(); }
    KVX::Graphics::ZVMRenderNode* DisplayNode() const { return mDisplay.get(); }
    KVX::Graphics::ZVMRenderNode* MainModel() const { return mMainModel.get(); }
    long MissingRays() const { return mMissing; }

private:
    void DoDiff();
    bool GenerateColor();
    void removeDisplay();
    void queueModelFlags(std::uint32_t flags);

    KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> mMainModel;
    KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> mDisplay;
    std::shared_ptr<Objects::Model> mWorking;
    std::shared_ptr<Algorithm::ZvmBVHRawMesh> mHierarchy;
    std::wstring mReferencePath;
    double mLowerBand = 0.0;
    double mUpperBand = 0.0;
    double mLargest = -3.4028234663852886e38;
    double mSmallest = 3.4028234663852886e38;
    double mRange = 0.0;
    double mSearchDistance = 0.0;
    std::uint32_t mOutRangeColour = 0xFF7F007F;
    std::uint32_t mInToleranceColour = 0xFF4D763A;
    bool mColorsDirty = true;
    bool mComputed = false;
    long mMissing = 0;
};

} // namespace Graphics
} // namespace Zenthor
