#include "graphics/tools/selection/FacePicker.h"

#include "graphics/tools/selection/ZvmPointSelectionTool.h"

#include <mutex>

namespace Zenthor {
namespace Graphics {

namespace {

// The point selection tool's pick of the cell face under a screen point.
class PointToolPicker : public IFacePicker {
public:
    PointToolPicker(IViewport* viewport, SceneItemType type) : mTool(viewport, type) {}
    bool GetHitPoint(float x, float y, Objects::OctreeNodeAddress& address, int& face) override
    {
        return mTool.GetHitPoint(Objects::Vector2<float>(x, y), address, face, HitFilter());
    }

private:
    ZvmPointSelectionTool mTool;
};

std::mutex& factoryLock()
{
    static std::mutex lock;
    return lock;
}
FacePicker::PickerFactory& pickerFactory()
{
    static FacePicker::PickerFactory factory;
    return factory;
}
FacePicker::BrushFactory& brushFactory()
{
    static FacePicker::BrushFactory factory;
    return factory;
}
} // namespace

#ifdef MW_TEST_AIDS
void FacePicker::SetPickerFactory(PickerFactory factory)
{
    std::lock_guard<std::mutex> hold(factoryLock());
    pickerFactory() = std::move(factory);
}
#endif

void FacePicker::SetRegionBrushFactory(BrushFactory factory)
{
    std::lock_guard<std::mutex> hold(factoryLock());
    brushFactory() = std::move(factory);
}

FacePicker::BrushFactory FacePicker::RegionBrushFactory()
{
    std::lock_guard<std::mutex> hold(factoryLock());
    return brushFactory();
}

std::unique_ptr<IFacePicker> FacePicker::CreatePicker(IViewport* viewport, SceneItemType type)
{
    PickerFactory factory;
    {
        std::lock_guard<std::mutex> hold(factoryLock());
        factory = pickerFactory();
    }
    if (factory)
        return factory(viewport, type);
    return std::unique_ptr<IFacePicker>(new PointToolPicker(viewport, type));
}

std::unique_ptr<IRegionBrush> FacePicker::CreateRegionBrush(IViewport* viewport, SceneItemType type)
{
    BrushFactory factory;
    {
        std::lock_guard<std::mutex> hold(factoryLock());
        factory = brushFactory();
    }
    return factory ? factory(viewport, type) : nullptr;
}

} // namespace Graphics
} // namespace Zenthor
