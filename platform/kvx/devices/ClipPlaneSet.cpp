#include "platform/kvx/devices/ClipPlaneSet.h"

#include <cmath>

#include "platform/kvx/devices/VirtualDevice.h"

namespace KVX {
namespace Devices {

ClipPlaneSet::ClipPlaneSet(const std::vector<Vec4>& planes)
{
    for (const Vec4& p : planes) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(p.w))
            continue;
        if (p.x == 0.0f && p.y == 0.0f && p.z == 0.0f)
            continue;
        mPlanes.push_back(p);
    }
}

ScopedClipPlanes::ScopedClipPlanes(ADrawContext* context, const ClipPlaneSet* set) : mContext(context)
{
    if (!context || !set)
        return;
    int slot = 0;
    for (const Vec4& plane : set->Planes()) {
        while (slot < ADrawContext::MaxClipPlanes && context->GetClipPlane(slot).enabled)
            ++slot;
        if (slot == ADrawContext::MaxClipPlanes)
            break;
        mSaved[mCount] = context->GetClipPlane(slot);
        if (!context->SetClipPlane(slot, plane, true))
            continue;
        mSlots[mCount++] = slot++;
    }
}

ScopedClipPlanes::~ScopedClipPlanes()
{
    for (int i = mCount - 1; i >= 0; --i)
        mContext->SetClipPlane(mSlots[i], mSaved[i].plane, mSaved[i].enabled);
}

bool AVirtualDevice::Draw(ADrawContext* context, SimpleMesh* mesh, EffectInstance* effect, const Mat4& world,
                          const ClipPlaneSet* planes)
{
    ScopedClipPlanes clip(context, planes);
    return Draw(context, mesh, effect, world);
}

} // namespace Devices
} // namespace KVX
