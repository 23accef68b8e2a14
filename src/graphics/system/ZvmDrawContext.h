// The draw context of a viewport: the device's context plus the display flags the
// material effect reads when it chooses its shader variant.
#pragma once

#include "platform/kvx/RefCounted.h"
#include "platform/kvx/devices/DrawContext.h"

namespace KVX {
namespace Devices {

class ZvmDrawContext : public ADrawContext, public Objects::NetObjectCountImpl<ZvmDrawContext> {
    KVX_DECLARE_INTERFACE(ZvmDrawContext, ADrawContext)
public:
    explicit ZvmDrawContext(AVirtualDevice* device) : ADrawContext(device) {}
    ZvmDrawContext(const ZvmDrawContext& other) = default;
    ADrawContext* Clone() const override { return new ZvmDrawContext(*this); }

    // Live draw contexts of this kind.
    static int CurObjectCount() { return NetObjectCount(); }

    bool WireframeOverlay() const { return mWireframeOverlay; }
    void WireframeOverlay(bool on) { mWireframeOverlay = on; }
    bool TexturesShown() const { return mTexturesShown; }
    void TexturesShown(bool on) { mTexturesShown = on; }
    bool XRay() const { return mXRay; }
    void XRay(bool on) { mXRay = on; }
    bool OcclusionView() const { return mOcclusionView; }
    void OcclusionView(bool on) { mOcclusionView = on; }
    bool ClippingBorderHighlight() const { return mClipBorder; }
    void ClippingBorderHighlight(bool on) { mClipBorder = on; }

private:
    bool mWireframeOverlay = false;
    bool mTexturesShown = true;
    bool mXRay = false;
    bool mOcclusionView = false;
    bool mClipBorder = false;
};

} // namespace Devices
} // namespace KVX
