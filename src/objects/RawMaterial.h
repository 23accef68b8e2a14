// Material record: Phong colours, opacity, glossiness, name, texture and map paths.
#pragma once

#include "objects/Color.h"
#include "objects/TypedList.h"
#include "objects/ZvmBasicString.h"

namespace Zenthor {
namespace Objects {

class RawMaterial {
public:
    Color3 ambient;
    Color3 diffuse;
    Color3 specular;
    float opacity;
    float glossiness;

    RawMaterial();
    RawMaterial(const Color3& ambient_, const Color3& diffuse_, const Color3& specular_, float opacity_, float glossiness_)
        : ambient(ambient_), diffuse(diffuse_), specular(specular_), opacity(opacity_), glossiness(glossiness_),
          mDisplacementFactor(0.0f), mDisplacementOffset(0.0f)
    {
    }
    RawMaterial(const RawMaterial& other);
    RawMaterial& operator=(const RawMaterial& other);
    virtual ~RawMaterial();

    const wchar_t* materialName() const;
    void materialName(const wchar_t* text);
    const wchar_t* textureTag() const;
    void textureTag(const wchar_t* text);
    const wchar_t* normalMapPath() const;
    void normalMapPath(const wchar_t* text);
    const wchar_t* displacementMapPath() const;
    void displacementMapPath(const wchar_t* text);
    const wchar_t* aoMapPath() const;
    void aoMapPath(const wchar_t* text);
    const wchar_t* luminanceNormalizeMapPath() const;
    void luminanceNormalizeMapPath(const wchar_t* text);

    float displacementFactor() const;
    void displacementFactor(float value);
    float displacementOffset() const;
    void displacementOffset(float value);

private:
    ZvmBasicString<wchar_t> mName;
    ZvmBasicString<wchar_t> mTextureTag;
    ZvmBasicString<wchar_t> mNormalMapPath;
    ZvmBasicString<wchar_t> mDisplacementMapPath;
    ZvmBasicString<wchar_t> mAoMapPath;
    ZvmBasicString<wchar_t> mLuminanceNormalizeMapPath;
    float mDisplacementFactor;
    float mDisplacementOffset;
};

ZVM_DECLARE_LIST(RawMaterialList, RawMaterial);

} // namespace Objects
} // namespace Zenthor
