// Objects made by class name (the interned names classes answer with ClassName()).
#pragma once

#include "platform/kvx/RefCounted.h"

namespace KVX {
namespace Objects {

class ClassFactory {
public:
    using Creator = ARefCounted* (*)();
    // False for a null name or creator, or a name another creator holds.
    static bool Register(const UString* name, Creator creator);
    static bool Unregister(const UString* name);
    static bool IsRegistered(const UString* name);
    // A new object (no reference taken), or null for an unknown name.
    static ARefCounted* Create(const UString* name);
    static ARefCounted* Create(const wchar_t* name) { return Create(Intern(name)); }
};

} // namespace Objects
} // namespace KVX
