#include "platform/kvx/graphics/ClipPlanePacket.h"

#include "platform/kvx/devices/ClipPlaneSet.h"
#include "platform/kvx/graphics/RenderNode.h"

namespace KVX {
namespace Graphics {

ClipPlaneChangePacket::ClipPlaneChangePacket(ARenderNode* node) : ChangePacket(node) {}

ClipPlaneChangePacket::~ClipPlaneChangePacket() = default;

void ClipPlaneChangePacket::NewClipPlanes(Devices::ClipPlaneSet* planes)
{
    Objects::Threads::SpinLock lock(mMutex);
    mPlanes = planes && !planes->IsEmpty() ? planes : nullptr;
}

Devices::ClipPlaneSet* ClipPlaneChangePacket::NewClipPlanes() const
{
    return static_cast<Devices::ClipPlaneSet*>(mPlanes.get());
}

void ClipPlaneChangePacket::mergeFields(ChangePacket& newer)
{
    ChangePacket::mergeFields(newer);
    if (auto* other = dynamic_cast<ClipPlaneChangePacket*>(&newer))
        mPlanes = other->mPlanes;
}

bool ClipPlaneChangePacket::applyFields()
{
    ChangePacket::applyFields();
    mNode->SetClipPlanes(NewClipPlanes());
    return true;
}

} // namespace Graphics
} // namespace KVX
