// The outline of a unit square in the node's XY plane, centred on its origin. Its frame
// (position, axes, lengths) is read from the first three stored corners.
#pragma once

#include "graphics/objects/ZvmPrimitiveNode.h"
#include "platform/kvx/devices/Effects.h"

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace UiWidget {

class ZvmHollowPlaneNode : public Zenthor::Graphics::ZvmPolylineNode,
                           public KVX::Objects::NetObjectCountImpl<ZvmHollowPlaneNode> {
    KVX_DECLARE_INTERFACE(ZvmHollowPlaneNode, Zenthor::Graphics::ZvmPolylineNode)
public:
    using KVX::Objects::NetObjectCountImpl<ZvmHollowPlaneNode>::mNetObjectCount;
    using KVX::Objects::NetObjectCountImpl<ZvmHollowPlaneNode>::NetObjectCount;

    void init() override;
    // Zero vectors while fewer than three corners are stored.
    vec3 getUntransformedPosition() override;
    vec3 getUntransformedXDirection() override;
    vec3 getUntransformedYDirection() override;
    vec3 getUntransformedZDirection() override;
    float getUntransformedXLength() override;
    float getUntransformedYLength() override;
    float getUntransformedZLength() override { return 0.0f; }

private:
    // False while fewer than three corners are stored.
    bool corners(vec3& p0, vec3& p1, vec3& p2) const;
};

} // namespace UiWidget
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel
