#include "objects/RawMaterial.h"
#include "objects/TypedListImpl.h"

namespace Zenthor {
namespace Objects {

RawMaterial::RawMaterial()
    : ambient(0.0f, 0.0f, 0.0f), diffuse(0.8f, 0.8f, 0.8f), specular(0.0f, 0.0f, 0.0f), opacity(1.0f),
      glossiness(32.0f), mDisplacementFactor(0.0f), mDisplacementOffset(0.0f)
{
}

RawMaterial::RawMaterial(const RawMaterial& other) = default;

RawMaterial& RawMaterial::operator=(const RawMaterial& other)
{
    if (this == &other)
        return *this;
    ambient = other.ambient;
    diffuse = other.diffuse;
    specular = other.specular;
    opacity = other.opacity;
    glossiness = other.glossiness;
    mName = other.mName;
    mTextureTag = other.mTextureTag;
    mNormalMapPath = other.mNormalMapPath;
    mDisplacementMapPath = other.mDisplacementMapPath;
    mAoMapPath = other.mAoMapPath;
    mLuminanceNormalizeMapPath = other.mLuminanceNormalizeMapPath;
    mDisplacementFactor = other.mDisplacementFactor;
    mDisplacementOffset = other.mDisplacementOffset;
    return *this;
}

RawMaterial::~RawMaterial() = default;

#define ZVM_MATERIAL_STRING(Name, Field)                                                    \
    const wchar_t* RawMaterial::Name() const { return Field.c_str(); }                      \
    void RawMaterial::Name(const wchar_t* text) { Field = ZvmBasicString<wchar_t>(text); }

ZVM_MATERIAL_STRING(materialName, mName)
ZVM_MATERIAL_STRING(textureTag, mTextureTag)
ZVM_MATERIAL_STRING(normalMapPath, mNormalMapPath)
ZVM_MATERIAL_STRING(displacementMapPath, mDisplacementMapPath)
ZVM_MATERIAL_STRING(aoMapPath, mAoMapPath)
ZVM_MATERIAL_STRING(luminanceNormalizeMapPath, mLuminanceNormalizeMapPath)

#undef ZVM_MATERIAL_STRING

float RawMaterial::displacementFactor() const { return mDisplacementFactor; }
void RawMaterial::displacementFactor(float value) { mDisplacementFactor = value; }
float RawMaterial::displacementOffset() const { return mDisplacementOffset; }
void RawMaterial::displacementOffset(float value) { mDisplacementOffset = value; }

ZVM_DEFINE_LIST(RawMaterialList)

} // namespace Objects
} // namespace Zenthor
