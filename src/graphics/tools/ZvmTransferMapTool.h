// Re-texturing of a mesh: the working region is unwrapped into texture atlases and up to
// five maps per atlas (diffuse, normal, displacement, ambient occlusion, luminance-normalised)
// are baked by casting rays from its texels onto the textured reference region.
#pragma once

#include "graphics/tools/ZvmOpenMeshROI.h"
#include "graphics/tools/ZvmTexelBuffers.h"
#include "objects/Vector.h"

#include <QImage>
#include <boost/filesystem/path.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class QTemporaryDir;

namespace Zenthor {
namespace Objects {
class Model;
}
namespace Graphics {

class ZvmTransferMapTool {
public:
    enum EMap { DiffuseMap = 1, NormalMap = 2, DisplacementMap = 4, AOMap = 8, LuminanceNormalizeMap = 16 };

    ZvmTransferMapTool();
    ~ZvmTransferMapTool();
    ZvmTransferMapTool(const ZvmTransferMapTool&) = delete;
    ZvmTransferMapTool& operator=(const ZvmTransferMapTool&) = delete;

    void SetMapSize(int width, int height);
    void SetMaxResolution(bool on) { mMaxResolution = on; }
    void SetPaddingWidth(int width) { mPaddingWidth = width; }
    void EnableDiffuseColorMap(bool on) { enable(DiffuseMap, on); }
    void EnableNormalMap(bool on) { enable(NormalMap, on); }
    void EnableDisplacementMap(bool on) { enable(DisplacementMap, on); }
    void EnableAOMap(bool on) { enable(AOMap, on); }
    void EnableLuminanceNormalizeMap(bool on) { enable(LuminanceNormalizeMap, on); }
    void SetWorkingROI(ZvmOpenMeshROI* region);
    void SetRefROI(ZvmOpenMeshROI* region);

    // The whole bake. False when a region is missing, the UV stage failed, or (unlike a bake
    // that ignores its writes) a map could not be written.
    bool GenerateTransferMaps(double& progress);
    // The same with a progress value that other threads read while the bake adds to it;
    // mirror, when given, receives the value at the run's milestones.
    bool GenerateTransferMaps(std::atomic<double>& progress, double* mirror = nullptr);

    // Luminance normalisation and its colour operations.
    bool GenerateLuminanceNormalizeMaps(const QImage& diffuse, const QImage& occlusion, const boost::filesystem::path& file);
    static std::vector<Objects::Vector3<float>> ConvertRGBToLABSpace(const QImage& picture);
    static QImage ConvertLABToRGBSpace(const std::vector<Objects::Vector3<float>>& lab, const QImage& like);
    static std::vector<Objects::Vector3<float>> Level(const std::vector<Objects::Vector3<float>>& lab, float black,
                                                       float white, float gamma);
    static void BlendMaskLayer(std::vector<Objects::Vector3<float>>& lab, std::vector<Objects::Vector3<float>>& mask,
                               int width, int height);
    static void BlendAOMap(std::vector<Objects::Vector3<float>>& lab, QImage& grey);
    static void ConvertToGrayScale(QImage& picture);
    static QImage ConvertToGrayScale(std::vector<Objects::Vector3<float>>& lab, QImage& like);

    int MapWidth() const { return mMapWidth; }
    int MapHeight() const { return mMapHeight; }
    int PaddingWidth() const { return mPaddingWidth; }
    int EnabledMaps() const { return mEnabledMaps; }
    ZvmOpenMeshROI* WorkingROI() const { return mWorkingROI.get(); }
    ZvmOpenMeshROI* RefROI() const { return mRefROI.get(); }
    std::shared_ptr<Objects::Model> BakedModel() const { return mBakedModel; }
    ZvmOpenMeshROI* ResultROI() const { return mResultROI.get(); }
    // The run's private folder of written maps (empty before a run); removed with the tool.
    std::wstring WorkingFolder() const;

    // Occlusion settings (rays per texel and the three radii as fractions of the model's size).
    int mOcclusionRays = 30;
    float mNearFraction = 0.005f;
    float mMediumFraction = 0.05f;
    float mRangeFraction = 0.25f;

private:
    void enable(int bit, bool on) { mEnabledMaps = on ? (mEnabledMaps | bit) : (mEnabledMaps & ~bit); }
    bool enabled(int bit) const { return (mEnabledMaps & bit) != 0; }

    int mMapWidth = 1024;
    int mMapHeight = 1024;
    bool mMaxResolution = false;
    int mEnabledMaps = 31;
    int mPaddingWidth = 10;
    KVX::Objects::AutoPtr<ZvmOpenMeshROI> mWorkingROI;
    KVX::Objects::AutoPtr<ZvmOpenMeshROI> mRefROI;
    std::shared_ptr<Objects::Model> mBakedModel;
    KVX::Objects::AutoPtr<ZvmOpenMeshROI> mResultROI;
    std::unique_ptr<QTemporaryDir> mFolder;
};

} // namespace Graphics
} // namespace Zenthor
