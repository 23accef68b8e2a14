// An axis tripod: three short coloured arrows along Z, X and Y, each with its letter.
#pragma once

#include "graphics/objects/ZvmGroupNode.h"

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace UiWidget {

class ZvmUpVectorNode : public Zenthor::Graphics::ZvmGroupNode, public KVX::Objects::NetObjectCountImpl<ZvmUpVectorNode> {
    KVX_DECLARE_INTERFACE(ZvmUpVectorNode, Zenthor::Graphics::ZvmGroupNode)
public:
    using KVX::Objects::NetObjectCountImpl<ZvmUpVectorNode>::mNetObjectCount;
    using KVX::Objects::NetObjectCountImpl<ZvmUpVectorNode>::NetObjectCount;

    // Children in order: the Z, X and Y sub-groups, each holding its arrow and its label.
    void init() override;
    // Every move, turn and scale ends here: the labels' billboards, which replace their nodes'
    // placement, are anchored again where the tripod now puts them.
    void setWorldMatrix(KVX::Objects::SharedMatrix* m) override;

private:
    void placeLabels();
};

} // namespace UiWidget
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel
