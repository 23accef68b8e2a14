#include "platform/kvx/Attachable.h"

namespace KVX {
namespace Objects {

bool AAttachable::AddVoidAttachment(const UString* key, void* data)
{
    if (!key)
        return false;
    Threads::SpinLock lock(mAttachmentLock);
    for (const auto& a : mAttachments)
        if (a.first == key)
            return false;
    mAttachments.emplace_back(key, data);
    return true;
}

bool AAttachable::SetVoidAttachment(const UString* key, void* data)
{
    if (!key)
        return false;
    Threads::SpinLock lock(mAttachmentLock);
    for (auto& a : mAttachments)
        if (a.first == key) {
            a.second = data;
            return true;
        }
    mAttachments.emplace_back(key, data);
    return true;
}

void* AAttachable::GetAttachmentVoidData(const UString* key) const
{
    Threads::SpinLock lock(mAttachmentLock);
    for (const auto& a : mAttachments)
        if (a.first == key)
            return a.second;
    return nullptr;
}

bool AAttachable::HasAttachment(const UString* key) const
{
    Threads::SpinLock lock(mAttachmentLock);
    for (const auto& a : mAttachments)
        if (a.first == key)
            return true;
    return false;
}

bool AAttachable::RemoveAttachment(const UString* key)
{
    Threads::SpinLock lock(mAttachmentLock);
    for (auto it = mAttachments.begin(); it != mAttachments.end(); ++it)
        if (it->first == key) {
            mAttachments.erase(it);
            return true;
        }
    return false;
}

int AAttachable::AttachmentCount() const
{
    Threads::SpinLock lock(mAttachmentLock);
    return int(mAttachments.size());
}

} // namespace Objects
} // namespace KVX
