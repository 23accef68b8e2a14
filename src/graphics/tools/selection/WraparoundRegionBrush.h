// The smart selection tool's surface brush: the wrap-around face selection tool over the
// region it is handed. Installed as the face picker's region brush when the library loads.
#pragma once

#include "graphics/tools/selection/FacePicker.h"

#include <memory>

namespace Zenthor {
namespace Graphics {

class ZvmWraparoundFaceSelectionTool;

class WraparoundRegionBrush : public IRegionBrush {
public:
    WraparoundRegionBrush(IViewport* viewport, SceneItemType type);
    ~WraparoundRegionBrush() override;

    std::vector<std::uint32_t> GetTrianglesInRegion(float x, float y, KVX::Objects::AutoPtr<ZvmTorvelROI> region) override;
    void SetSelectionRadius(float radius) override;

    ZvmWraparoundFaceSelectionTool& Tool() { return *mTool; }

private:
    std::unique_ptr<ZvmWraparoundFaceSelectionTool> mTool;
};

} // namespace Graphics
} // namespace Zenthor
