#include "platform/kvx/devices/Lights.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>

namespace KVX {
namespace Devices {

namespace {
bool finite4(const Vec4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w); }

uint64_t mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}
} // namespace

bool LightInstance::IsDegenerate() const
{
    if (!finite4(color) || !finite4(ambient) || !finite4(specular) || !Math::IsFinite(direction) ||
        !Math::IsFinite(position))
        return true;
    if (mType == LT_Directional || mType == LT_Spot)
        return direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f;
    return mType != LT_Point;
}

void LightInstance::Pack(float out[28]) const
{
    const Vec4 v[7] = {color, ambient, specular, Vec4(direction.x, direction.y, direction.z, 0.0f),
                       Vec4(position.x, position.y, position.z, 1.0f), attenuation, cone};
    for (int i = 0; i < 7; ++i) {
        out[4 * i] = v[i].x;
        out[4 * i + 1] = v[i].y;
        out[4 * i + 2] = v[i].z;
        out[4 * i + 3] = v[i].w;
    }
}

uint64_t LightInstance::ValueHash() const
{
    float packed[28];
    Pack(packed);
    uint64_t h = mix(0x51ed27u, uint64_t(mType));
    for (float f : packed) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        h = mix(h, bits);
    }
    h = mix(h, shadowed ? 1 : 0);
    return mix(h, activated ? 1 : 0);
}

void GraphicScheme::AddLight(LightInstance* light)
{
    if (light)
        mLights.emplace_back(light);
}

void GraphicScheme::RemoveLight(LightInstance* light)
{
    mLights.erase(std::remove_if(mLights.begin(), mLights.end(),
                                 [light](const AutoPtr<LightInstance>& l) { return l.get() == light; }),
                  mLights.end());
}

void GraphicScheme::ClearLights() { mLights.clear(); }

std::vector<LightInstance*> GraphicScheme::ActiveLights() const
{
    std::vector<LightInstance*> out;
    for (ELightType t : {LT_Directional, LT_Point, LT_Spot})
        for (const auto& l : mLights)
            if (l->activated && l->Type() == t && !l->IsDegenerate())
                out.push_back(l.get());
    return out;
}

uint64_t GraphicScheme::CompositeKey() const
{
    if (mLights.empty())
        return 0;
    uint64_t h = 0xcbf29ce484222325ull;
    for (const auto& l : mLights)
        h = mix(h, l->ValueHash());
    return h ? h : 1;
}

namespace {
struct SetTable {
    std::mutex mutex;
    std::map<std::pair<uint64_t, std::string>, AutoPtr<LightSetList>> lists;
};
SetTable& table()
{
    static SetTable* t = new SetTable; // lives until the process ends
    return *t;
}
} // namespace

LightSetList* LightSetCache::Find(uint64_t compositeKey, const std::string& name)
{
    SetTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.lists.find(std::make_pair(compositeKey, name));
    return it == t.lists.end() ? nullptr : it->second.get();
}

LightSetList* LightSetCache::Store(uint64_t compositeKey, const std::string& name, LightSetList* list)
{
    AutoPtr<LightSetList> hold(list);
    SetTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto& slot = t.lists[std::make_pair(compositeKey, name)];
    if (!slot)
        slot = list;
    return slot.get();
}

size_t LightSetCache::Size()
{
    SetTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.lists.size();
}

size_t LightSetCache::Bucket(uint64_t compositeKey, const std::string& name, size_t buckets)
{
    if (buckets == 0)
        return 0;
    const uint64_t nameHash = std::hash<std::string>()(name);
    uint64_t v = 31487u + nameHash;
    if (compositeKey)
        v += std::hash<uint64_t>()(compositeKey) * 37u;
    return size_t(v % buckets);
}

} // namespace Devices
} // namespace KVX
