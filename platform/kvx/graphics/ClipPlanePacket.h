// A change packet that gives a render node its own clip planes (or takes them away) when the
// scene applies its changes, so the planes change between frames, never inside one.
#pragma once

#include "platform/kvx/graphics/ChangePacket.h"

namespace KVX {
namespace Devices {
class ClipPlaneSet;
}
namespace Graphics {

class ClipPlaneChangePacket : public ChangePacket {
    KVX_DECLARE_INTERFACE(ClipPlaneChangePacket, ChangePacket)
public:
    explicit ClipPlaneChangePacket(ARenderNode* node);
    ~ClipPlaneChangePacket() override;

    // Null or an empty set removes the node's planes.
    void NewClipPlanes(Devices::ClipPlaneSet* planes);
    Devices::ClipPlaneSet* NewClipPlanes() const;

protected:
    // A newer packet's planes replace these.
    void mergeFields(ChangePacket& newer) override;
    bool applyFields() override;

private:
    Objects::AutoPtr<Objects::ARefCounted> mPlanes; // a Devices::ClipPlaneSet
};

} // namespace Graphics
} // namespace KVX
