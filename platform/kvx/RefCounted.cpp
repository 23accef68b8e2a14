#include "platform/kvx/RefCounted.h"

namespace KVX {
namespace Objects {

const UString* ARefCounted::StaticInterfaceID()
{
    static const UString* id = Intern(L"ARefCounted");
    return id;
}

void* ARefCounted::GetInterface(const UString* id)
{
    return id == StaticInterfaceID() ? this : nullptr;
}

} // namespace Objects
} // namespace KVX
