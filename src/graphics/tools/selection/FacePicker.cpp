#include "graphics/tools/selection/FacePicker.h"

#include <mutex>

namespace Zenthor {
namespace Graphics {

namespace {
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

void FacePicker::SetPickerFactory(PickerFactory factory)
{
    std::lock_guard<std::mutex> hold(factoryLock());
    pickerFactory() = std::move(factory);
}

void FacePicker::SetRegionBrushFactory(BrushFactory factory)
{
    std::lock_guard<std::mutex> hold(factoryLock());
    brushFactory() = std::move(factory);
}

std::unique_ptr<IFacePicker> FacePicker::CreatePicker(IViewport* viewport, SceneItemType type)
{
    PickerFactory factory;
    {
        std::lock_guard<std::mutex> hold(factoryLock());
        factory = pickerFactory();
    }
    return factory ? factory(viewport, type) : nullptr;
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
