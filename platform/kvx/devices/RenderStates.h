// Named render states and the state a device draws with.
#pragma once

#include <string>

#include "platform/kvx/Intern.h"
#include "platform/kvx/devices/Base.h"

namespace KVX {
namespace Devices {

enum EFillMode { EFillSolid = 0, EFillWireFrame = 1 };
// Faces are culled by their winding on screen: CCW = counter-clockwise.
enum ECullMode { ECullNone = 0, ECullFront = 1, ECullBack = 2 };
enum EDepthFunc { DF_Never = 1, DF_Less = 2, DF_Equal = 3, DF_LessEqual = 4, DF_Greater = 5, DF_NotEqual = 6, DF_GreaterEqual = 7, DF_Always = 8 };
enum EBlendMode { BM_Off = 0, BM_Over = 1, BM_MultOver = 2, BM_Add = 3 };

// What a device draws with. Back faces are the counter-clockwise ones on screen.
struct DeviceState {
    EFillMode fill = EFillSolid;
    ECullMode cull = ECullNone;
    bool depthTest = true;
    EDepthFunc depthFunc = DF_LessEqual;
    bool depthWrite = true;
    EBlendMode blend = BM_Off;
    bool colorInterpolation = true;
    // Depth offset in units of the depth range, and the offset per unit of depth slope.
    float depthBias = 0.0f;
    float slopeScaledDepthBias = 0.0f;

    bool operator==(const DeviceState& o) const
    {
        return fill == o.fill && cull == o.cull && depthTest == o.depthTest && depthFunc == o.depthFunc &&
               depthWrite == o.depthWrite && blend == o.blend && colorInterpolation == o.colorInterpolation &&
               depthBias == o.depthBias && slopeScaledDepthBias == o.slopeScaledDepthBias;
    }
    bool operator!=(const DeviceState& o) const { return !(*this == o); }
};

// One named state: it sets the fields of its kind and leaves the others.
class RenderState : public ARefCounted {
public:
    enum EKind { Rasterizer = 1, DepthStencil = 2, Blend = 3 };

    RenderState(const std::string& name, EKind kind, const DeviceState& values)
        : mName(name), mKind(kind), mValues(values) {}
    const std::string& Name() const { return mName; }
    EKind Kind() const { return mKind; }
    void ApplyTo(DeviceState& state) const;

private:
    std::string mName;
    EKind mKind;
    DeviceState mValues;
};

// The named states: rasterizer "FillCullCCW", "FillCullCW", "FillNoCull", "WireCullCCW",
// "WireCullCW", "WireNoCull"; depth "ZLessEqual", "ZLess", "ZAlways", "ZLessEqualNoW", "ZOff";
// blend "BlendOff", "BlendOver" (premultiplied colours), "BlendMultOver", "BlendAdd".
class RenderStateCache {
public:
    // The state of that name (owned by the cache), or null for an unknown name.
    static RenderState* Acquire(const std::string& name);
    static RenderState* Acquire(const wchar_t* name);
    static RenderState* Acquire(const Objects::UString* name);
};

// Sets one field by its parameter name: "FillMode" (EFillMode), "CullMode" (ECullMode),
// "SetBlendEnable" (0 off, otherwise "BlendMultOver"), "DepthWrite", "DepthTest",
// "ColorInterpolation". False for an unknown name.
bool SetStateParameter(DeviceState& state, const std::string& name, int value);

} // namespace Devices
} // namespace KVX
