#include "platform/kvx/graphics/StageParameters.h"

namespace KVX {
namespace Graphics {

using Objects::AutoPtr;
using Objects::UString;

void StageParameters::Add(const UString* name)
{
    if (!Has(name))
        mEntries.push_back({name, nullptr, nullptr});
}

bool StageParameters::Has(const UString* name) const
{
    return IndexOf(name) >= 0;
}

void StageParameters::Set(const UString* name, void* value)
{
    const int at = IndexOf(name);
    if (at < 0) {
        mEntries.push_back({name, value, nullptr});
        return;
    }
    Entry& e = mEntries[std::size_t(at)];
    e.value = value;
    e.held = nullptr;
}

void StageParameters::SetObject(const UString* name, Objects::ARefCounted* value)
{
    const int at = IndexOf(name);
    if (at >= 0)
        SetObjectAt(at, value);
    else
        mEntries.push_back({name, value, AutoPtr<Objects::ARefCounted>(value)});
}

void* StageParameters::Get(const UString* name) const
{
    const int at = IndexOf(name);
    return at < 0 ? nullptr : ValueAt(at);
}

int StageParameters::IndexOf(const UString* name) const
{
    for (std::size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].name == name)
            return int(i);
    return -1;
}

std::vector<const UString*> StageParameters::Names() const
{
    std::vector<const UString*> out;
    for (const Entry& e : mEntries)
        out.push_back(e.name);
    return out;
}

} // namespace Graphics
} // namespace KVX
