// Writes the whole loaded model to a mesh file (OBJ, STL, PLY from the half-edge region,
// ".wbx" through the mesh file service), optionally re-textured by map baking first, with
// the model's world placement (and an optional Y-up turn) applied.
#pragma once

#include "graphics/tools/IExportTool.h"
#include "graphics/tools/ZvmTool_Imp.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace Zenthor {
namespace Objects {
class Model;
}
namespace Graphics {

class ZvmExportTool : public ZvmModelBasedTool<IExportTool>, public ITransferMapTool {
public:
    ZvmExportTool(IViewport* viewport, SceneItemType type);
    ~ZvmExportTool() override;

    void BuildROI() override;
    bool InternalDoOperation() override;

    void ExportToFile(const std::string& path, const std::string& secondPath) override;
    bool NoTextureCoords() const override { return mNoTextureCoords; }
    void NoTextureCoords(bool on) override { mNoTextureCoords = on; }
    bool ForceYUp() const override { return mForceYUp; }
    void ForceYUp(bool on) override { mForceYUp = on; }
    std::vector<std::string> Losses() const override { return mLosses; }
    bool DiskFull() const override { return mDiskFull; }

    void PreBuildROI(IZvmROI* region) override;

    void SetMapSize(int width, int height) override;
    void SetPaddingWidth(int width) override { mPaddingWidth = width; }
    void EnableDiffuseColorMap(bool on) override { mDiffuse = on; }
    void EnableNormalMap(bool on) override { mNormal = on; }
    void EnableDisplacementMap(bool on) override { mDisplacement = on; }
    void EnableAOMap(bool on) override { mOcclusion = on; }
    void EnableLuminanceNormMap(bool on) override { mLuminance = on; }
    void SetMaxResolution(bool on) override { mMaxResolution = on; }
    void SetProgress(bool inProgress) override { mInProgress = inProgress; }
    bool IsInProgress() const override { return mInProgress; }
    double GetProgressMeter() const override;

    virtual KVX::Objects::ADevMatrix GetTransformationMatrix(KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> node) const;
    // Moves the extra maps of every material next to the export as "NormalMap_<n>.jpg" and the
    // like, n counting materials from 1; a target that exists already is left alone.
    virtual void CopyAdditionalTextureFile(const Objects::Model* model, std::string path);

    const std::string& ExportPath() const { return mExportPath; }
    const std::string& SecondPath() const { return mSecondPath; }
    int MapWidth() const { return mMapWidth; }
    int MapHeight() const { return mMapHeight; }
    bool BakingAsked() const { return mDiffuse || mNormal || mDisplacement || mOcclusion || mLuminance; }
    // The failure log next to the export path.
    static void WriteFailureLog(const std::string& exportPath);

private:
    // Whether a cell of the main model shows a picture through texture coordinates.
    bool modelTextured() const;
    bool writeModel(std::shared_ptr<Objects::Model> baked, const Objects::Matrix4<float>& m,
                    KVX::Graphics::ZVMRenderNode* main);

    std::string mExportPath;
    std::string mSecondPath;
    int mMapWidth = 1024;
    int mMapHeight = 1024;
    int mPaddingWidth = 0;
    bool mDiffuse = false;
    bool mNormal = false;
    bool mDisplacement = false;
    bool mOcclusion = false;
    bool mLuminance = false;
    bool mMaxResolution = false;
    bool mNoTextureCoords = false;
    bool mForceYUp = false;
    std::atomic<bool> mInProgress{false};
    std::atomic<double> mProgress{0.0};
    std::vector<std::string> mLosses;
    bool mDiskFull = false;
};

} // namespace Graphics
} // namespace Zenthor
