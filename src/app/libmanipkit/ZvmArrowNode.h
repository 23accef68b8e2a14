// An arrow of length 1 along +Z: a shaft, a cone head and the closed disc under the head.
#pragma once

#include "graphics/objects/ZvmGroupNode.h"

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace UiWidget {

class ZvmArrowNode : public Zenthor::Graphics::ZvmGroupNode, public KVX::Objects::NetObjectCountImpl<ZvmArrowNode> {
    KVX_DECLARE_INTERFACE(ZvmArrowNode, Zenthor::Graphics::ZvmGroupNode)
public:
    using KVX::Objects::NetObjectCountImpl<ZvmArrowNode>::mNetObjectCount;
    using KVX::Objects::NetObjectCountImpl<ZvmArrowNode>::NetObjectCount;

    void init() override;
};

} // namespace UiWidget
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel
