#include "graphics/system/ZvmTransparencyAgent.h"

#include "platform/kvx/devices/Text.h"
#include "platform/kvx/graphics/World.h"

namespace KVX {
namespace Graphics {

using namespace Devices;

ZvmTransparencyAgent::ZvmTransparencyAgent() : mList(new RenderList)
{
    mAgentInputs.SetBool("TestTransparencyOfOriginalObject", false);
    mAgentInputs.SetBool("DiscardTransparentObjects", false);
    mAgentInputs.SetBool("KeepTextObjects", false);
    mAgentOutputs.SetObject("TransparencyList", mList);
}

void ZvmTransparencyAgent::BeginPass(ADrawContext&, PassState&)
{
    // The render script may have handed the agent a list of its own.
    auto* assigned = dynamic_cast<RenderList*>(mAgentOutputs.GetObject("TransparencyList"));
    if (assigned && assigned != mList.get())
        mList = assigned;
    else if (!assigned)
        mAgentOutputs.SetObject("TransparencyList", mList);
    mTestOriginal = mAgentInputs.GetBool("TestTransparencyOfOriginalObject");
    mDiscard = mAgentInputs.GetBool("DiscardTransparentObjects");
    mKeepText = mAgentInputs.GetBool("KeepTextObjects");
    mList->items.clear();
}

int ZvmTransparencyAgent::Visit(ADrawContext& context, PassState&, RenderItem& item)
{
    // Spatial cells are never judged themselves; their drawables are, when visited.
    if (!item.node || dynamic_cast<ISpatialCell*>(item.node.get()))
        return AR_Continue;
    EffectInstance* override = context.OverrideEffect();
    if (!mTestOriginal && override) {
        if (!override->IsTransparent(&context, &item.color))
            return AR_Continue;
        if (!mDiscard && item.mesh)
            mList->items.push_back(item);
        return AR_Skip;
    }
    EffectInstance* own = item.effect.get();
    if (!own || !own->IsTransparent(&context, &item.color))
        return AR_Continue;
    if (!mDiscard)
        mList->items.push_back(item);
    auto* text = dynamic_cast<Text::TextEffectInstance*>(own);
    if (mKeepText && text && !text->IsColorTransparent())
        return AR_Continue;
    return AR_Skip;
}

} // namespace Graphics
} // namespace KVX
