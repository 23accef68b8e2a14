// Volume of the main model and of the support its print would need, measured on a
// solid bit grid of the whole model; also the base of the resin slicer.
#pragma once

#include "graphics/system/ZVMRenderNode.h"
#include "graphics/tools/ZvmTool_Imp.h"
#include "graphics/tools/ZvmVolume.h"
#include "objects/Color.h"

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace Zenthor {
namespace Graphics {

class IVolumeAnalysisTool : public ITool {
public:
    virtual bool voxelize_current_model() = 0;
    virtual void display_voxels(bool show) = 0;
    virtual int size() const = 0;
    virtual void size(int cells) = 0;
    virtual void display_support(bool show) = 0;
    virtual double get_support_volume() = 0;
    virtual double get_model_volume() = 0;
    virtual void display_original_model(bool show) = 0;
    virtual void solid_voxelization(bool solid) = 0;
};

// Stopwatch of processor time that prints "<name> finished in <s> seconds." when it ends.
struct MfTimer {
    explicit MfTimer(std::string timerName) : name(std::move(timerName)), start(std::clock()) {}
    void end();

    std::string name;
    std::clock_t start;
    bool ended = false;
};

class ZvmVolumeAnalysisTool : public ZvmModelBasedTool<IVolumeAnalysisTool> {
public:
    ZvmVolumeAnalysisTool(IViewport* viewport, SceneItemType type);
    ~ZvmVolumeAnalysisTool() override;

    void EndOperation() override { reset(); }
    bool InternalDoOperation() override;

    bool voxelize_current_model() override;
    void display_voxels(bool show) override;
    int size() const override { return gridSize; }
    void size(int cells) override { gridSize = cells; }
    void display_support(bool show) override;
    double get_support_volume() override;
    double get_model_volume() override;
    void display_original_model(bool show) override;
    void solid_voxelization(bool solid) override { solidFlag = solid; }
    virtual void calculate_support_volume_gpu() {}

    void reset();
    void calculate_volume();
    // The voxel nodes carry no geometry in this system.
    void generate_mesh_from_volume(std::shared_ptr<ZvmVolume<bool>>, KVX::Graphics::ZVMRenderNode*,
                                   const Objects::Color4&) {}

    const std::shared_ptr<ZvmVolume<bool>>& modelVolumeGrid() const { return modelVolume; }
    const std::shared_ptr<ZvmVolume<bool>>& supportVolumeGrid() const { return supportVolume; }
    float voxelScale() const { return scale; }
    const float* gridOrigin() const { return origin; }
    bool isSupportShown() const { return supportShown; }
    bool isOriginalModelShown() const { return originalModelShown; }
    KVX::Graphics::ZVMRenderNode* modelVoxels() const { return modelVoxelNode.get(); }
    KVX::Graphics::ZVMRenderNode* supportVoxels() const { return supportVoxelNode.get(); }

protected:
    void addItems(bool add, const std::vector<KVX::Objects::AutoPtr<KVX::Graphics::ARenderNode>>& nodes,
                  SceneItemType layer);

    KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> modelVoxelNode;
    KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> supportVoxelNode;
    std::shared_ptr<ZvmVolume<bool>> modelVolume;
    bool volumesComputed = false;
    std::shared_ptr<ZvmVolume<bool>> supportVolume;
    float origin[3] = {0.0f, 0.0f, 0.0f};
    float scale = 1.0f;
    std::int32_t gridSize = 512;
    bool supportShown = false;
    bool originalModelShown = true;
    bool voxelsShown = false;
    double supportVolumeValue = 0.0;
    double modelVolumeValue = 0.0;
    double exactModelVolume = -1.0; // of a closed model, else negative
    bool solidFlag = true;
    std::vector<KVX::Objects::AutoPtr<KVX::Graphics::ARenderNode>> originalModelItems;
};

} // namespace Graphics
} // namespace Zenthor
