// Region builders fill a tool's editable region from a whole model or from a selection,
// calling optional hooks just before and just after the fill.
#pragma once

#include "graphics/tools/ITool.h"

#include <functional>

namespace KVX {
namespace Graphics {
class ZVMRenderNode;
}
} // namespace KVX

namespace Zenthor {
namespace Graphics {

class IScene;

class ZvmROIBuilder {
public:
    typedef std::function<void(IZvmROI*)> Hook;

    explicit ZvmROIBuilder(IScene* scene) : mScene(scene) {}
    virtual ~ZvmROIBuilder() = default;
    // Every sub render node of the model, all faces selected; nothing for a null model.
    virtual void Build(KVX::Graphics::ZVMRenderNode* model, bool referenceOnly);
    // The hooks run around BuildROI, also for a null set.
    virtual void Build(ISelectionSet* set, bool flag);
    virtual void BuildROI(ISelectionSet* set, bool flag) = 0;

    void PreBuildROI(const Hook& hook) { mPreBuild = hook; }
    void PostBuildROI(const Hook& hook) { mPostBuild = hook; }

    IZvmROI* mROI = nullptr; // created by the concrete builder, never released by it
    Hook mPreBuild;
    Hook mPostBuild;
    IScene* mScene;
};

} // namespace Graphics
} // namespace Zenthor
