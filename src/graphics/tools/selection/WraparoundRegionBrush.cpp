#include "graphics/tools/selection/WraparoundRegionBrush.h"

#include "graphics/tools/ZvmTorvelROI.h"
#include "graphics/tools/selection/ZvmWraparoundFaceSelectionTool.h"

namespace Zenthor {
namespace Graphics {

WraparoundRegionBrush::WraparoundRegionBrush(IViewport* viewport, SceneItemType type)
    : mTool(new ZvmWraparoundFaceSelectionTool(viewport, type))
{
}

WraparoundRegionBrush::~WraparoundRegionBrush() = default;

std::vector<std::uint32_t> WraparoundRegionBrush::GetTrianglesInRegion(float x, float y,
                                                                      KVX::Objects::AutoPtr<ZvmTorvelROI> region)
{
    const std::vector<unsigned> triangles = mTool->GetTrianglesInRegion(x, y, region.get());
    return std::vector<std::uint32_t>(triangles.begin(), triangles.end());
}

void WraparoundRegionBrush::SetSelectionRadius(float radius) { mTool->SetSelectionRadius(radius); }

namespace {

const bool kBrushSet = [] {
    FacePicker::SetRegionBrushFactory([](IViewport* viewport, SceneItemType type) -> std::unique_ptr<IRegionBrush> {
        return std::unique_ptr<IRegionBrush>(new WraparoundRegionBrush(viewport, type));
    });
    return true;
}();

} // namespace

} // namespace Graphics
} // namespace Zenthor
