// Named values of stages, agents and style fragments.
#pragma once

#include "platform/kvx/RefCounted.h"

#include <vector>

namespace KVX {
namespace Graphics {

// Named values of a stage or an agent: counted objects are held, other values not.
class StageParameters {
public:
    void Add(const Objects::UString* name);
    bool Has(const Objects::UString* name) const;
    void Set(const Objects::UString* name, void* value);
    void SetObject(const Objects::UString* name, Objects::ARefCounted* value);
    void* Get(const Objects::UString* name) const;
    // Where a name's value stands (-1 if it has none): it keeps its place while the values live.
    int IndexOf(const Objects::UString* name) const;
    void* ValueAt(int index) const { return mEntries[std::size_t(index)].value; }
    void SetObjectAt(int index, Objects::ARefCounted* value)
    {
        Entry& e = mEntries[std::size_t(index)];
        e.held = value;
        e.value = value;
    }
    // A value set without a reference (the one held before is released): the caller keeps it
    // alive while it stands.
    void LendAt(int index, void* value)
    {
        Entry& e = mEntries[std::size_t(index)];
        e.held = nullptr;
        e.value = value;
    }
    std::vector<const Objects::UString*> Names() const;

private:
    struct Entry {
        const Objects::UString* name;
        void* value;
        Objects::AutoPtr<Objects::ARefCounted> held;
    };
    std::vector<Entry> mEntries;
};

} // namespace Graphics
} // namespace KVX
