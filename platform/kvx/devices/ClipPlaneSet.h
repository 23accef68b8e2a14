// Clip planes that belong to one drawn object rather than to the whole draw context: the
// planes of a render node, put into the context's free clip slots for that node's draws only.
#pragma once

#include <vector>

#include "platform/kvx/devices/DrawContext.h"

namespace KVX {
namespace Devices {

class ClipPlaneSet : public ARefCounted {
    KVX_DECLARE_INTERFACE(ClipPlaneSet, ARefCounted)
public:
    ClipPlaneSet() = default;
    // Planes in world space: points p with (p, 1)·plane >= 0 are kept. Planes with a
    // non-finite or zero normal are left out.
    explicit ClipPlaneSet(const std::vector<Vec4>& planes);
    const std::vector<Vec4>& Planes() const { return mPlanes; }
    bool IsEmpty() const { return mPlanes.empty(); }

private:
    std::vector<Vec4> mPlanes;
};

// Adds a set's planes to the context's disabled slots and puts the slots back as they were
// when it goes. Planes beyond the free slots are dropped (the count that fitted is kept).
class ScopedClipPlanes {
public:
    ScopedClipPlanes(ADrawContext* context, const ClipPlaneSet* set);
    ~ScopedClipPlanes();
    ScopedClipPlanes(const ScopedClipPlanes&) = delete;
    ScopedClipPlanes& operator=(const ScopedClipPlanes&) = delete;
    int Added() const { return mCount; }

private:
    ADrawContext* mContext;
    int mSlots[ADrawContext::MaxClipPlanes];
    ClipPlane mSaved[ADrawContext::MaxClipPlanes];
    int mCount = 0;
};

} // namespace Devices
} // namespace KVX
