#include "platform/kvx/graphics/StageParameters.h"

#include <algorithm>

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
    return std::any_of(mEntries.begin(), mEntries.end(), [name](const Entry& e) { return e.name == name; });
}

void StageParameters::Set(const UString* name, void* value)
{
    for (Entry& e : mEntries)
        if (e.name == name) {
            e.value = value;
            e.held = nullptr;
            return;
        }
    mEntries.push_back({name, value, nullptr});
}

void StageParameters::SetObject(const UString* name, Objects::ARefCounted* value)
{
    for (Entry& e : mEntries)
        if (e.name == name) {
            e.held = value;
            e.value = value;
            return;
        }
    mEntries.push_back({name, value, AutoPtr<Objects::ARefCounted>(value)});
}

void* StageParameters::Get(const UString* name) const
{
    for (const Entry& e : mEntries)
        if (e.name == name)
            return e.value;
    return nullptr;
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
