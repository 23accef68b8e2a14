// A unit cube centred on the origin, made of six outlined squares whose faces can be
// filled one by one (the print volume shows the walls a model touches this way).
#pragma once

#include "graphics/objects/ZvmGroupNode.h"

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace UiWidget {

class ZvmBoxNode : public Zenthor::Graphics::ZvmGroupNode, public KVX::Objects::NetObjectCountImpl<ZvmBoxNode> {
    KVX_DECLARE_INTERFACE(ZvmBoxNode, Zenthor::Graphics::ZvmGroupNode)
public:
    using KVX::Objects::NetObjectCountImpl<ZvmBoxNode>::mNetObjectCount;
    using KVX::Objects::NetObjectCountImpl<ZvmBoxNode>::NetObjectCount;

    // The index of the face in the child list.
    enum Plane { PositiveX = 0, NegativeX = 1, PositiveY = 2, NegativeY = 3, PositiveZ = 4, NegativeZ = 5 };

    void init() override;
    // Fills or empties the face and gives it the colour (its outline too when not filled).
    // A slot that is empty or holds no square is left alone.
    void setFillWithColor(Plane plane, bool fill, const vec4& colour);
};

} // namespace UiWidget
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel
