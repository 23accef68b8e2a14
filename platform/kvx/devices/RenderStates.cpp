#include "platform/kvx/devices/RenderStates.h"

#include <map>
#include <mutex>

#include "platform/kvx/Intern.h"

namespace KVX {
namespace Devices {

void RenderState::ApplyTo(DeviceState& state) const
{
    switch (mKind) {
    case Rasterizer:
        state.fill = mValues.fill;
        state.cull = mValues.cull;
        break;
    case DepthStencil:
        state.depthTest = mValues.depthTest;
        state.depthFunc = mValues.depthFunc;
        state.depthWrite = mValues.depthWrite;
        break;
    case Blend:
        state.blend = mValues.blend;
        break;
    }
}

namespace {

using StateTable = std::map<std::string, AutoPtr<RenderState>>;

StateTable makeStates()
{
    StateTable t;
    auto raster = [&](const char* name, EFillMode fill, ECullMode cull) {
        DeviceState s;
        s.fill = fill;
        s.cull = cull;
        t[name] = new RenderState(name, RenderState::Rasterizer, s);
    };
    auto depth = [&](const char* name, bool test, EDepthFunc f, bool write) {
        DeviceState s;
        s.depthTest = test;
        s.depthFunc = f;
        s.depthWrite = write;
        t[name] = new RenderState(name, RenderState::DepthStencil, s);
    };
    auto blend = [&](const char* name, EBlendMode b) {
        DeviceState s;
        s.blend = b;
        t[name] = new RenderState(name, RenderState::Blend, s);
    };
    // CCW names the winding that is culled.
    raster("FillCullCCW", EFillSolid, ECullBack);
    raster("FillCullCW", EFillSolid, ECullFront);
    raster("FillNoCull", EFillSolid, ECullNone);
    raster("WireCullCCW", EFillWireFrame, ECullBack);
    raster("WireCullCW", EFillWireFrame, ECullFront);
    raster("WireNoCull", EFillWireFrame, ECullNone);
    depth("ZLessEqual", true, DF_LessEqual, true);
    depth("ZLess", true, DF_Less, true);
    depth("ZAlways", true, DF_Always, true);
    depth("ZLessEqualNoW", true, DF_LessEqual, false);
    depth("ZOff", false, DF_Always, false);
    blend("BlendOff", BM_Off);
    blend("BlendOver", BM_Over);
    blend("BlendMultOver", BM_MultOver);
    blend("BlendAdd", BM_Add);
    return t;
}

const StateTable& states()
{
    static const StateTable table = makeStates();
    return table;
}

} // namespace

RenderState* RenderStateCache::Acquire(const std::string& name)
{
    const auto& t = states();
    auto it = t.find(name);
    return it == t.end() ? nullptr : it->second.get();
}

RenderState* RenderStateCache::Acquire(const wchar_t* name)
{
    return name ? Acquire(Objects::ToUtf8(name)) : nullptr;
}

bool SetStateParameter(DeviceState& state, const std::string& name, int value)
{
    if (name == "FillMode") {
        if (value != EFillSolid && value != EFillWireFrame)
            return false;
        state.fill = EFillMode(value);
    } else if (name == "CullMode") {
        if (value < ECullNone || value > ECullBack)
            return false;
        state.cull = ECullMode(value);
    } else if (name == "SetBlendEnable") {
        state.blend = value ? BM_MultOver : BM_Off;
    } else if (name == "DepthWrite") {
        state.depthWrite = value != 0;
    } else if (name == "DepthTest") {
        state.depthTest = value != 0;
    } else if (name == "ColorInterpolation") {
        state.colorInterpolation = value != 0;
    } else {
        return false;
    }
    return true;
}

} // namespace Devices
} // namespace KVX
