// Agent of the scene pass that takes transparent drawables out of the opaque pass and
// collects them in a list, which the render script sorts by depth and blends.
#pragma once

#include "platform/kvx/devices/Fragments.h"

namespace KVX {
namespace Graphics {

class ZvmTransparencyAgent : public Devices::ARenderAgent {
public:
    ZvmTransparencyAgent();
    Devices::ARenderAgent* Clone() const override { return new ZvmTransparencyAgent; }
    void BeginPass(Devices::ADrawContext& context, Devices::PassState& pass) override;
    // AR_Continue when the item goes on to the next agent, AR_Skip when it is not drawn now.
    int Visit(Devices::ADrawContext& context, Devices::PassState& pass, Devices::RenderItem& item) override;
    void EndPass(Devices::ADrawContext&, Devices::PassState&) override {}

    Devices::RenderList* TransparencyList() const { return mList.get(); }

private:
    Objects::AutoPtr<Devices::RenderList> mList;
    bool mTestOriginal = false;
    bool mDiscard = false;
    bool mKeepText = false;
};

} // namespace Graphics
} // namespace KVX
