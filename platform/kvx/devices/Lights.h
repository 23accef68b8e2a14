// Lights, graphic schemes and light sets (one drawing pass each).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kvx/devices/Base.h"

namespace KVX {
namespace Devices {

enum ELightType { LT_Point = 1, LT_Spot = 2, LT_Directional = 3 };

class LightInstance : public ARefCounted {
public:
    explicit LightInstance(ELightType type = LT_Directional) : mType(type) {}
    ELightType Type() const { return mType; }
    void Type(ELightType t) { mType = t; }

    Vec4 color{1, 1, 1, 1};
    Vec4 ambient{0, 0, 0, 1};
    Vec4 specular{1, 1, 1, 1};
    Vec3 direction{0, 0, -1}; // the way the light travels
    Vec3 position{0, 0, 0};
    Vec4 attenuation{1, 0, 0, 1e30f}; // constant, linear, quadratic, range
    Vec4 cone{1, 0.5f, 0, 0};         // cosines of the inner and outer angles
    bool shadowed = false;
    bool activated = true;

    // Non-finite values, or no direction where the type needs one.
    bool IsDegenerate() const;
    // The seven 4-vectors of the light array: colour, ambient, specular, direction,
    // position, attenuation, cone.
    void Pack(float out[28]) const;
    // Hash of the light's values (equal lights hash alike).
    uint64_t ValueHash() const;

private:
    ELightType mType;
};

// A set of lights drawn in one pass, with the scheme's other instances.
struct LightSet {
    std::vector<AutoPtr<LightInstance>> lights;
    std::vector<AutoPtr<ARefCounted>> others;
    bool shadowSet = false;
};

class LightSetList : public ARefCounted {
public:
    std::vector<LightSet> sets;
};

// The lights and environment a draw is lit by.
class GraphicScheme : public ARefCounted {
public:
    void AddLight(LightInstance* light);
    void RemoveLight(LightInstance* light);
    void ClearLights();
    const std::vector<AutoPtr<LightInstance>>& Lights() const { return mLights; }
    // Activated, non-degenerate lights in order: directional first, then point, then spot.
    std::vector<LightInstance*> ActiveLights() const;
    void AddInstance(ARefCounted* instance) { mOthers.emplace_back(instance); }
    const std::vector<AutoPtr<ARefCounted>>& Others() const { return mOthers; }

    bool ShadowSwitch() const { return mShadow; }
    void ShadowSwitch(bool on) { mShadow = on; }
    // 0 none, 1 weighted average, 2 depth-peeling first layer, 4 depth-peeling peel.
    int TransparencyTechnique() const { return mTechnique; }
    void TransparencyTechnique(int t) { mTechnique = t; }

    // Key made of the lights the scheme holds (0 without lights): two schemes with the
    // same lights share it.
    uint64_t CompositeKey() const;

    // The set being drawn (index into the scheme's light sets), or -1.
    int DrawingLightSet() const { return mDrawingSet; }
    void DrawingLightSet(int index, const LightSet* set)
    {
        mDrawingSet = index;
        mDrawingSetPtr = set;
    }
    const LightSet* DrawingSet() const { return mDrawingSetPtr; }

private:
    std::vector<AutoPtr<LightInstance>> mLights;
    std::vector<AutoPtr<ARefCounted>> mOthers;
    bool mShadow = false;
    int mTechnique = 0;
    int mDrawingSet = -1;
    const LightSet* mDrawingSetPtr = nullptr;
};

// Process-wide table of light-set lists keyed by (composite key of the lights, name).
class LightSetCache {
public:
    static LightSetList* Find(uint64_t compositeKey, const std::string& name);
    // Stores the list (the table holds a reference) unless one is stored; answers the stored one.
    static LightSetList* Store(uint64_t compositeKey, const std::string& name, LightSetList* list);
    static size_t Size();
    // Bucket of a key in a table of the given bucket count.
    static size_t Bucket(uint64_t compositeKey, const std::string& name, size_t buckets);
};

} // namespace Devices
} // namespace KVX
