#include "platform/kvx/graphics/GFXToolkit.h"

#include "platform/kvx/graphics/RenderNode.h"
#include "platform/kvx/graphics/Styles.h"

#include <atomic>

namespace KVX {
namespace Graphics {

namespace {
std::atomic<bool> gInitialized{false};
}

void InitStyleGraphs()
{
    StyleGraphs::Symbolize();
    StyleGraphs::ScreenSymbolizationGraph();
}

void GFXToolkit::Initialize()
{
    RegisterSceneClasses();
    InitStyleGraphs();
    InitRetainedVisualEffects();
    gInitialized = true;
}

void GFXToolkit::Reset()
{
    ARenderNode::GeometryChanged();
}

void GFXToolkit::Shutdown()
{
    gInitialized = false;
}

bool GFXToolkit::IsInitialized()
{
    return gInitialized.load();
}

} // namespace Graphics
} // namespace KVX
