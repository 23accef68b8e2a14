// The system's own material effect: one shader source per device kind, compiled in
// variants chosen by a 64-bit key whose bits switch the macros below.
#pragma once

#include "platform/kvx/RefCounted.h"
#include "platform/kvx/devices/Effects.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KVX {
namespace Devices {

class ZvmDrawContext;

// Key bits, in macro order (bit 0 first).
enum EZvmMaterialKeyBit : uint64_t {
    ZMK_EXTRA_LIGHTS = 1ull << 0,
    ZMK_TINT = 1ull << 1,
    ZMK_SPECULAR = 1ull << 2,
    ZMK_LOCAL_VIEWER = 1ull << 3,
    ZMK_FLIP_BACKFACING_NORMALS = 1ull << 4,
    ZMK_AMBIENT_VERTEX_COLORS = 1ull << 5,
    ZMK_DIFFUSE_VERTEX_COLORS = 1ull << 6,
    ZMK_DIFFUSE_VERTEX_COLORS_ALPHA = 1ull << 7,
    ZMK_DIFFUSE_EXTRA_COLOR = 1ull << 8,
    ZMK_BASE_TEXTURE = 1ull << 9,
    ZMK_BASE_TEXTURE_INVERT = 1ull << 10,
    ZMK_DECAL_TEXTURE_MODE = 1ull << 11,
    ZMK_REFLECTION = 1ull << 12,
    ZMK_SHADOW = 1ull << 13,
    ZMK_COMPUTE_FOG = 1ull << 14,
    ZMK_NO_COLOR_INTERPOLATION = 1ull << 15,
    ZMK_CLIPPING = 1ull << 16,
    ZMK_ALPHA_TEST = 1ull << 17,
    ZMK_LIGHT_DIRECTIONAL_SINGLE = 1ull << 18,
    ZMK_LIGHT_DIRECTIONAL_MULTIPLE = 1ull << 19,
    ZMK_LIGHT_POINT_SINGLE = 1ull << 20,
    ZMK_LIGHT_POINT_MULTIPLE = 1ull << 21,
    ZMK_LIGHT_SPOT_SINGLE = 1ull << 22,
    ZMK_LIGHT_SPOT_MULTIPLE = 1ull << 23,
    ZMK_INSTANCED = 1ull << 24,
    ZMK_SIMPLE_INSTANCED_DRAW = 1ull << 25,
    ZMK_DEPTH_PRIORITY = 1ull << 26,
    ZMK_UV_CLIP = 1ull << 27,
    ZMK_USE_IBL = 1ull << 28,
    ZMK_WEIGHTED_AVERAGE = 1ull << 29,
    ZMK_DEPTH_PEELING_INIT = 1ull << 30,
    ZMK_DEPTH_PEELING_PEEL = 1ull << 31,
    ZMK_DRAW_ORDER_Z = 1ull << 32,
    ZMK_WIREFRAME_OVERLAY = 1ull << 33,
    ZMK_XRAY_MODE = 1ull << 34,
    ZMK_OCCLUDE_VIEW_MODE = 1ull << 35,
    ZMK_CLIP_BORDER_HIGHLIGHT = 1ull << 36,
};

// The 37 macro names in key-bit order and the 22 semantics the variants' uniforms use.
const std::vector<std::string>& ZvmMaterialMacroNames();
const std::vector<std::string>& ZvmMaterialSemantics();
// The 27 parameter names in index order.
const std::vector<std::string>& ZvmMaterialParameterNames();

class ZvmBasicMaterialEffect : public ASpecializationEffect, public Objects::NetObjectCountImpl<ZvmBasicMaterialEffect> {
    KVX_DECLARE_NAMED_INTERFACE(ZvmBasicMaterialEffect, ASpecializationEffect, L"KVX.Devices.ZvmBasicMaterialEffect")
public:
    enum ColorSource { CS_Parameter = 0, CS_ExtraColor = 1, CS_VertexColors = 2 };
    enum TextureBlendMode { TB_Modulate = 0, TB_Decal = 1 };

    ZvmBasicMaterialEffect(AVirtualDevice* device, bool extraLights);

    bool ExtraLights() const { return mExtraLights; }
    // Lights a pass takes: 32 with extra lights, else 8.
    size_t LightLimit() const { return mExtraLights ? 32 : 8; }

    EffectInstance* NewInstance() override;
    AEffect* CloneEffect(AVirtualDevice* device) override;
    unsigned RequiredVertexFormat(EffectInstance* instance, unsigned stages = 0) override;
    unsigned VertexFormatOfKey(uint64_t key) const override;
    void Update(ADrawContext* context, EffectInstance* instance) override;
    void TranslateValues(ADrawContext* context, EffectInstance* source, EffectInstance* variant, bool all) override;
    LightSetList* CreateLightSets(GraphicScheme* scheme) override;

private:
    bool mExtraLights;
};

class ZvmBasicMaterialEffectInstance : public ASpecializationEffectInstance,
                                       public Objects::NetObjectCountImpl<ZvmBasicMaterialEffectInstance> {
    KVX_DECLARE_INTERFACE(ZvmBasicMaterialEffectInstance, ASpecializationEffectInstance)
public:
    enum EColorSet { CS_Material = 0, CS_Untextured = 1 };
    // Ambient, diffuse and specular colour, opacity and glossiness.
    struct ColorSet {
        Vec3 ambient, diffuse, specular;
        float opacity = 1.0f, glossiness = 32.0f;
    };

    explicit ZvmBasicMaterialEffectInstance(ZvmBasicMaterialEffect* effect);
    ZvmBasicMaterialEffectInstance(const ZvmBasicMaterialEffectInstance& other) = default;
    EffectInstance* Clone() const override { return new ZvmBasicMaterialEffectInstance(*this); }

    Vec4 TintColor() const;
    void TintColor(const Vec4& c);
    Vec3 EmissiveColor() const;
    void EmissiveColor(const Vec3& c);
    Vec3 AmbientColor() const;
    void AmbientColor(const Vec3& c);
    int AmbientColorSource() const;
    void AmbientColorSource(int source);
    Vec3 DiffuseColor() const;
    void DiffuseColor(const Vec3& c);
    int DiffuseColorSource() const;
    void DiffuseColorSource(int source);
    Vec3 SpecularColor() const;
    void SpecularColor(const Vec3& c);
    float Glossiness() const;
    void Glossiness(float g);
    float Opacity() const;
    void Opacity(float a);
    TextureInstance* BaseTexture() const;
    void BaseTexture(TextureInstance* t);
    bool BaseTextureAlphaFlag() const;
    void BaseTextureAlphaFlag(bool on);
    int BaseTextureBlendMode() const;
    void BaseTextureBlendMode(int mode);
    TextureInstance* EnvironmentTexture() const;
    void EnvironmentTexture(TextureInstance* t);
    float ReflectionBlend() const;
    void ReflectionBlend(float b);
    bool InstancedFlag() const override;
    bool InstancedFlag(bool on) override;
    bool UVClipFlag() const;
    void UVClipFlag(bool on);
    Mat4 UVClipTransform() const;
    void UVClipTransform(const Mat4& m);
    bool UseIBLFlag() const;
    void UseIBLFlag(bool on);
    bool VertexColorAlphaFlag() const;
    void VertexColorAlphaFlag(bool on);
    bool UseDrawOrderZ() const;
    void UseDrawOrderZ(bool on);
    bool UseSimpleInstancedDraw() const;
    void UseSimpleInstancedDraw(bool on);
    bool EnableWireframeOverlay() const;
    void EnableWireframeOverlay(bool on);
    Vec4 WireColor() const;
    void WireColor(const Vec4& c);
    float WireLineWidth() const;
    void WireLineWidth(float w);
    bool EnableXRayMode() const;
    void EnableXRayMode(bool on);
    Vec3 XRayColor() const;
    void XRayColor(const Vec3& c);
    float OcclusionViewDepth() const;
    void OcclusionViewDepth(float d);

    // The key for a draw in the context (or for none) with at most maxLights lights.
    uint64_t ComputeSpecializationKey(ADrawContext* context, size_t maxLights);
    uint64_t SpecializationKey(ADrawContext* context) override;
    void RestoreColorSet(EColorSet set);
    const ColorSet& GetColorSet(EColorSet set) const { return set == CS_Material ? mSet0 : mSet1; }
    bool IsTransparent(ADrawContext* context, const Vec4* colour) const override;

    uint64_t StoredKey() const { return mKey; }
    // Records the variant instance that receives the values now; true when it is another
    // than last time (it then needs every value, not only the marked ones).
    bool SwitchVariant(const EffectInstance* variant)
    {
        const bool other = variant != mLastVariant;
        mLastVariant = variant;
        return other;
    }

private:
    const EffectInstance* mLastVariant = nullptr; // compared only, never dereferenced
    uint64_t mKey = 0;
    uint32_t mKeyFrameStamp = 0;
    bool mShadowSwitch = true;
    ColorSet mSet0, mSet1;
};

// The texture of an image-based-lighting map of the scheme ("IrradianceEnv", "GlossyEnv" or
// "RadianceEnv"), or null.
TextureInstance* FindIBLMap(GraphicScheme* scheme, const std::string& mapName);

} // namespace Devices
} // namespace KVX
