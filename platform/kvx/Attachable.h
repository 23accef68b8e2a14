// Objects that carry untyped attachments under interned keys.
#pragma once

#include "platform/kvx/RefCounted.h"
#include "platform/kvx/Threads.h"

#include <utility>
#include <vector>

namespace KVX {
namespace Objects {

// Keys compare by address (interned texts). The attachments are not owned.
class AAttachable : public ARefCounted {
    KVX_DECLARE_INTERFACE(AAttachable, ARefCounted)
public:
    // Adds the pair; false (and no change) when the key is null or already present.
    bool AddVoidAttachment(const UString* key, void* data);
    // Adds or replaces; false for a null key.
    bool SetVoidAttachment(const UString* key, void* data);
    void* GetAttachmentVoidData(const UString* key) const;
    bool HasAttachment(const UString* key) const;
    // False when the key was absent.
    bool RemoveAttachment(const UString* key);
    int AttachmentCount() const;

private:
    mutable Threads::SpinMutex mAttachmentLock;
    std::vector<std::pair<const UString*, void*>> mAttachments;
};

} // namespace Objects
} // namespace KVX
