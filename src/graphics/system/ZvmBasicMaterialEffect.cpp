#include "graphics/system/ZvmBasicMaterialEffect.h"

#include "graphics/system/ZvmDrawContext.h"
#include "graphics/system/ZvmShaderPrograms.h"
#include "platform/kvx/ObjModel.h"
#include "platform/kvx/devices/Buffers.h"
#include "platform/kvx/devices/DrawContext.h"
#include "platform/kvx/devices/Lights.h"
#include "platform/kvx/devices/VirtualDevice.h"

#include <cmath>
#include <cstring>

namespace KVX {
namespace Devices {

namespace {

enum ParamIndex {
    P_Tint, P_Emissive, P_Ambient, P_AmbientSource, P_Diffuse, P_DiffuseSource, P_Specular, P_Glossiness,
    P_Opacity, P_BaseTexture, P_BaseTextureAlpha, P_BaseTextureBlend, P_EnvTexture, P_ReflectionBlend,
    P_Instanced, P_UVClipFlag, P_UVClipTransform, P_UseIBL, P_VertexColorAlpha, P_DrawOrderZ, P_SimpleInstanced,
    P_WireOverlay, P_WireColor, P_WireWidth, P_XRayMode, P_XRayColor, P_OcclusionDepth, P_Count
};

struct ParamSpec {
    const char* name;
    EParamKind kind;
    float f[4];
    int i;
};

const ParamSpec kParams[P_Count] = {
    {"Tint Color", PK_Float4, {1, 1, 1, 1}, 0},
    {"Emissive Color", PK_Float3, {0, 0, 0, 0}, 0},
    {"Ambient Color", PK_Float3, {1, 1, 1, 0}, 0},
    {"Ambient Color Source", PK_Int, {0, 0, 0, 0}, 0},
    {"Diffuse Color", PK_Float3, {1, 1, 1, 0}, 0},
    {"Diffuse Color Source", PK_Int, {0, 0, 0, 0}, 0},
    {"Specular Color", PK_Float3, {1, 1, 1, 0}, 0},
    {"Glossiness", PK_Float, {32, 0, 0, 0}, 0},
    {"Opacity", PK_Float, {1, 0, 0, 0}, 0},
    {"Base Texture", PK_Texture, {0, 0, 0, 0}, 0},
    {"Base Texture Alpha Flag", PK_Bool, {0, 0, 0, 0}, 0},
    {"Base Texture Blend Mode", PK_Int, {0, 0, 0, 0}, 0},
    {"Environment Texture", PK_Texture, {0, 0, 0, 0}, 0},
    {"Reflection Blend", PK_Float, {0, 0, 0, 0}, 0},
    {"Instanced Flag", PK_Bool, {0, 0, 0, 0}, 0},
    {"UV Clip Flag", PK_Bool, {0, 0, 0, 0}, 0},
    {"UV Clip Transform", PK_Matrix, {0, 0, 0, 0}, 0},
    {"Use IBL Flag", PK_Bool, {0, 0, 0, 0}, 0},
    {"VertexColorAlphaFlag", PK_Bool, {0, 0, 0, 0}, 0},
    {"UseDrawOrderZ", PK_Bool, {0, 0, 0, 0}, 0},
    {"UseSimpleInstancedDraw", PK_Bool, {0, 0, 0, 0}, 0},
    {"Enable Wireframe Overlay", PK_Bool, {0, 0, 0, 0}, 0},
    {"Wire Color", PK_Float4, {0.01f, 0.01f, 0.01f, 1}, 0},
    {"Wire Line Width", PK_Float, {0.1f, 0, 0, 0}, 0},
    {"Enable XRay Mode", PK_Bool, {0, 0, 0, 0}, 0},
    {"XRay Color", PK_Float3, {1, 1, 1, 0}, 0},
    {"Occlusion View Depth", PK_Float, {5, 0, 0, 0}, 0},
};

const char* name(ParamIndex i) { return kParams[i].name; }

bool inUnit(float v) { return v >= 0.0f && v <= 1.0f; }
bool inUnit(const Vec3& c) { return inUnit(c.x) && inUnit(c.y) && inUnit(c.z); }
bool nonNegative(const Vec3& c) { return c.x >= 0.0f && c.y >= 0.0f && c.z >= 0.0f; }
bool same(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Writes a value only when it differs, so an unchanged parameter keeps no change mark.
void setIfDifferent(ParameterSet& p, const char* n, const Vec3& v)
{
    if (!same(p.GetFloat3(n), v))
        p.SetFloat3(n, v);
}
void setIfDifferent(ParameterSet& p, const char* n, float v)
{
    if (p.GetFloat(n) != v)
        p.SetFloat(n, v);
}
void setIfDifferent(ParameterSet& p, const char* n, bool v)
{
    if (p.GetBool(n) != v)
        p.SetBool(n, v);
}

bool textureSet(const TextureInstance* t) { return t && !t->IsEmpty(); }

// Bits of a key that follow from the context alone.
const uint64_t kContextBits = ZMK_NO_COLOR_INTERPOLATION | ZMK_CLIPPING | ZMK_ALPHA_TEST | ZMK_LOCAL_VIEWER |
                              ZMK_FLIP_BACKFACING_NORMALS | ZMK_DEPTH_PRIORITY | ZMK_WEIGHTED_AVERAGE |
                              ZMK_DEPTH_PEELING_INIT | ZMK_DEPTH_PEELING_PEEL;

uint64_t contextBits(ADrawContext* d)
{
    uint64_t key = 0;
    if (d->LocalViewer())
        key |= ZMK_LOCAL_VIEWER;
    if (d->FlipBackfacingNormals())
        key |= ZMK_FLIP_BACKFACING_NORMALS;
    if (d->DepthPriority() != 0.0f)
        key |= ZMK_DEPTH_PRIORITY;
    if (d->Device() && !d->Device()->CurrentState().colorInterpolation)
        key |= ZMK_NO_COLOR_INTERPOLATION;
    if (d->EnabledClipPlaneCount() > 0)
        key |= ZMK_CLIPPING;
    if (d->AlphaTest())
        key |= ZMK_ALPHA_TEST;
    if (GraphicScheme* s = d->Scheme()) {
        switch (s->TransparencyTechnique()) {
        case 1: key |= ZMK_WEIGHTED_AVERAGE; break;
        case 2: key |= ZMK_DEPTH_PEELING_INIT; break;
        case 4: key |= ZMK_DEPTH_PEELING_PEEL; break;
        default: break;
        }
    }
    return key;
}

} // namespace

const std::vector<std::string>& ZvmMaterialMacroNames()
{
    static const std::vector<std::string> names = {
        "EXTRA_LIGHTS", "TINT", "SPECULAR", "LOCAL_VIEWER", "FLIP_BACKFACING_NORMALS", "AMBIENT_VERTEX_COLORS",
        "DIFFUSE_VERTEX_COLORS", "DIFFUSE_VERTEX_COLORS_ALPHA", "DIFFUSE_EXTRA_COLOR", "BASE_TEXTURE",
        "BASE_TEXTURE_INVERT", "DECAL_TEXTURE_MODE", "REFLECTION", "SHADOW", "COMPUTE_FOG", "NO_COLOR_INTERPOLATION",
        "CLIPPING", "ALPHA_TEST", "LIGHT_DIRECTIONAL_SINGLE", "LIGHT_DIRECTIONAL_MULTIPLE", "LIGHT_POINT_SINGLE",
        "LIGHT_POINT_MULTIPLE", "LIGHT_SPOT_SINGLE", "LIGHT_SPOT_MULTIPLE", "INSTANCED", "SIMPLE_INSTANCED_DRAW",
        "DEPTH_PRIORITY", "UV_CLIP", "USE_IBL", "WEIGHTED_AVERAGE", "DEPTH_PEELING_INIT", "DEPTH_PEELING_PEEL",
        "DRAW_ORDER_Z", "WIREFRAME_OVERLAY", "XRAY_MODE", "OCCLUDE_VIEW_MODE", "CLIP_BORDER_HIGHLIGHT"};
    return names;
}

const std::vector<std::string>& ZvmMaterialSemantics()
{
    static const std::vector<std::string> names = {
        "Tint", "Emissive", "Ambient", "Diffuse", "Specular", "SpecularPower", "Opacity", "BaseTexture",
        "BaseTextureSampler", "BaseTextureTransform", "BaseTextureTint", "BaseTextureAlphaFlag", "EnvironmentTexture",
        "EnvironmentTextureSampler", "ReflectionBlend", "UVClipTransform", "IBLSharpTexture", "IBLSharpTextureSampler",
        "WireColor", "WireLineWidth", "XRayColor", "OcclusionViewDepth"};
    return names;
}

const std::vector<std::string>& ZvmMaterialParameterNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const ParamSpec& p : kParams)
            n.push_back(p.name);
        return n;
    }();
    return names;
}

// ---------------------------------------------------------------- effect

ZvmBasicMaterialEffect::ZvmBasicMaterialEffect(AVirtualDevice* device, bool extraLights)
    : ASpecializationEffect(device, "ZvmBasicMaterialEffect"), mExtraLights(extraLights)
{
    const char* source = ZvmBasicMaterialSource(device ? device->TypeName() : "");
    InitializeSpecializationTable(source, std::strlen(source), ZvmMaterialMacroNames(), ZvmMaterialSemantics());
    for (const ParamSpec& spec : kParams) {
        EffectParameter* p = mParameters.At(mParameters.Add(spec.name, spec.kind));
        if (spec.kind != PK_Matrix)
            std::memcpy(p->f, spec.f, sizeof spec.f);
        p->i = spec.i;
    }
}

EffectInstance* ZvmBasicMaterialEffect::NewInstance()
{
    auto* instance = new ZvmBasicMaterialEffectInstance(this);
    instance->SetNumber(mInstanceCounter++);
    return instance;
}

AEffect* ZvmBasicMaterialEffect::CloneEffect(AVirtualDevice* device) { return new ZvmBasicMaterialEffect(device, mExtraLights); }

unsigned ZvmBasicMaterialEffect::VertexFormatOfKey(uint64_t key) const
{
    unsigned format = VF_Position | VF_Normal;
    if (key & (ZMK_DIFFUSE_VERTEX_COLORS | ZMK_AMBIENT_VERTEX_COLORS))
        format |= VF_Color;
    if (key & (ZMK_BASE_TEXTURE | ZMK_UV_CLIP))
        format |= VF_TexCoord0;
    return format;
}

unsigned ZvmBasicMaterialEffect::RequiredVertexFormat(EffectInstance* instance, unsigned)
{
    AutoPtr<EffectInstance> standIn;
    if (!instance) {
        if (mDrawVariant)
            return VertexFormatOfKey(mCurrentKey);
        standIn = NewInstance();
        instance = standIn.get();
    }
    auto* own = dynamic_cast<ZvmBasicMaterialEffectInstance*>(instance);
    if (!own)
        return VertexFormatOfKey(0);
    return VertexFormatOfKey(own->ComputeSpecializationKey(nullptr, LightLimit()));
}

void ZvmBasicMaterialEffect::Update(ADrawContext* context, EffectInstance* instance)
{
    auto* own = dynamic_cast<ZvmBasicMaterialEffectInstance*>(instance);
    if (!own) {
        UpdateSpecialization(context, 0, nullptr);
        return;
    }
    uint64_t key = own->ComputeSpecializationKey(context, LightLimit());
    if (mExtraLights)
        key |= ZMK_EXTRA_LIGHTS;
    EffectInstance* variant = nullptr;
    UpdateSpecialization(context, key, instance, &variant);
    if (variant)
        variant->ReleaseRef();
}

void ZvmBasicMaterialEffect::TranslateValues(ADrawContext*, EffectInstance* source, EffectInstance* variant, bool all)
{
    if (!source || !variant)
        return;
    const ParameterSet& from = source->Parameters();
    ParameterSet& to = variant->Parameters();
    const uint64_t key = mCurrentKey;
    // A variant that did not draw last time missed the marks cleared since: it gets everything.
    if (auto* own = dynamic_cast<ZvmBasicMaterialEffectInstance*>(source))
        all = own->SwitchVariant(variant) || all;
    auto changed = [&](ParamIndex i) { return all || from.Changed(name(i)); };
    auto copy = [&](ParamIndex i, const char* semantic) {
        if (!changed(i))
            return;
        const EffectParameter* p = from.Get(name(i));
        if (!p)
            return;
        EffectParameter* q = to.At(to.Add(semantic, p->kind));
        if (q->kind != p->kind)
            return;
        *q = *p;
        q->name = semantic;
        q->changed = true;
    };
    if (key & ZMK_TINT)
        copy(P_Tint, "Tint");
    copy(P_Emissive, "Emissive");
    if (!(key & ZMK_AMBIENT_VERTEX_COLORS))
        copy(P_Ambient, "Ambient");
    if (!(key & (ZMK_DIFFUSE_VERTEX_COLORS | ZMK_DIFFUSE_EXTRA_COLOR)))
        copy(P_Diffuse, "Diffuse");
    if (key & ZMK_SPECULAR) {
        copy(P_Specular, "Specular");
        copy(P_Glossiness, "SpecularPower");
    }
    if (!(key & ZMK_DIFFUSE_VERTEX_COLORS_ALPHA))
        copy(P_Opacity, "Opacity");
    if (key & ZMK_BASE_TEXTURE) {
        TextureInstance* t = from.GetTexture(name(P_BaseTexture));
        if (all || from.Changed(name(P_BaseTexture)) || (t && t->Changed())) {
            to.SetTexture("BaseTexture", t);
            to.SetInt("BaseTextureSampler", t ? int(t->Sampler().filter) * 2 + int(t->Sampler().address) : -1);
            to.SetMatrix("BaseTextureTransform", t ? t->Transform() : Mat4());
            to.SetFloat3("BaseTextureTint", t ? t->Tint() : Vec3(1, 1, 1));
            copy(P_BaseTextureAlpha, "BaseTextureAlphaFlag");
            if (t)
                t->ClearChanged();
        } else {
            copy(P_BaseTextureAlpha, "BaseTextureAlphaFlag");
        }
    }
    if (key & ZMK_REFLECTION) {
        if (!(key & ZMK_USE_IBL) && changed(P_EnvTexture)) {
            TextureInstance* e = from.GetTexture(name(P_EnvTexture));
            to.SetTexture("EnvironmentTexture", e);
            to.SetInt("EnvironmentTextureSampler", e ? int(e->Sampler().filter) * 2 + int(e->Sampler().address) : -1);
        }
        copy(P_ReflectionBlend, "ReflectionBlend");
    }
    if (key & ZMK_UV_CLIP)
        copy(P_UVClipTransform, "UVClipTransform");
    if (key & ZMK_WIREFRAME_OVERLAY) {
        copy(P_WireColor, "WireColor");
        copy(P_WireWidth, "WireLineWidth");
    }
    if (key & ZMK_XRAY_MODE)
        copy(P_XRayColor, "XRayColor");
    if (key & ZMK_OCCLUDE_VIEW_MODE)
        copy(P_OcclusionDepth, "OcclusionViewDepth");
}

LightSetList* ZvmBasicMaterialEffect::CreateLightSets(GraphicScheme* scheme)
{
    if (!scheme || scheme->Lights().empty())
        return nullptr;
    const size_t limit = LightLimit();
    const std::string listName = "BasicMaterial" + std::to_string(limit);
    const uint64_t compositeKey = scheme->CompositeKey();
    if (LightSetList* stored = LightSetCache::Find(compositeKey, listName))
        return stored;
    AutoPtr<LightSetList> list(new LightSetList);
    for (const auto& light : scheme->Lights())
        if (light->shadowed) {
            LightSet set;
            set.lights.push_back(light);
            set.shadowSet = true;
            list->sets.push_back(set);
        }
    // Which native lights a shadow set of a light of this type can take.
    auto takes = [](const LightSet& set, const LightInstance& x, size_t limit) {
        if (set.lights.size() >= limit)
            return false;
        if (!set.shadowSet)
            return true;
        switch (set.lights.front()->Type()) {
        case LT_Directional: return true;
        case LT_Point: return x.Type() == LT_Point || x.Type() == LT_Spot;
        case LT_Spot: return x.Type() == LT_Spot;
        }
        return false;
    };
    for (const auto& light : scheme->Lights()) {
        if (light->shadowed)
            continue;
        bool placed = false;
        for (LightSet& set : list->sets)
            if (takes(set, *light, limit)) {
                set.lights.push_back(light);
                placed = true;
                break;
            }
        if (!placed) {
            LightSet set;
            set.lights.push_back(light);
            list->sets.push_back(set);
        }
    }
    for (LightSet& set : list->sets)
        for (const auto& other : scheme->Others())
            if (!dynamic_cast<LightInstance*>(other.get()))
                set.others.push_back(other);
    return LightSetCache::Store(compositeKey, listName, list);
}

// ---------------------------------------------------------------- instance

ZvmBasicMaterialEffectInstance::ZvmBasicMaterialEffectInstance(ZvmBasicMaterialEffect* effect)
    : ASpecializationEffectInstance(effect)
{
    mSet0.ambient = Vec3(1, 1, 1);
    mSet0.diffuse = Vec3(1, 1, 1);
    mSet0.specular = Vec3(0, 0, 0);
    mSet1.ambient = Vec3(0.2f, 0.2f, 0.2f);
    mSet1.diffuse = Vec3(0.8f, 0.8f, 0.8f);
    mSet1.specular = Vec3(0, 0, 0);
}

Vec4 ZvmBasicMaterialEffectInstance::TintColor() const { return mParameters.GetFloat4(name(P_Tint), Vec4(1, 1, 1, 1)); }
void ZvmBasicMaterialEffectInstance::TintColor(const Vec4& c) { mParameters.SetFloat4(name(P_Tint), c); }
Vec3 ZvmBasicMaterialEffectInstance::EmissiveColor() const { return mParameters.GetFloat3(name(P_Emissive)); }
void ZvmBasicMaterialEffectInstance::EmissiveColor(const Vec3& c)
{
    if (nonNegative(c))
        mParameters.SetFloat3(name(P_Emissive), c);
}
Vec3 ZvmBasicMaterialEffectInstance::AmbientColor() const { return mParameters.GetFloat3(name(P_Ambient)); }
void ZvmBasicMaterialEffectInstance::AmbientColor(const Vec3& c)
{
    if (!inUnit(c))
        return;
    mParameters.SetFloat3(name(P_Ambient), c);
    mSet0.ambient = c;
}
int ZvmBasicMaterialEffectInstance::AmbientColorSource() const { return mParameters.GetInt(name(P_AmbientSource)); }
void ZvmBasicMaterialEffectInstance::AmbientColorSource(int source)
{
    if (source == ZvmBasicMaterialEffect::CS_ExtraColor) {
        Objects::ObjModel::Warning(L"The ambient color does not support the extra color as a source.");
        return;
    }
    mParameters.SetInt(name(P_AmbientSource), source);
}
Vec3 ZvmBasicMaterialEffectInstance::DiffuseColor() const { return mParameters.GetFloat3(name(P_Diffuse)); }
void ZvmBasicMaterialEffectInstance::DiffuseColor(const Vec3& c)
{
    if (!inUnit(c))
        return;
    mParameters.SetFloat3(name(P_Diffuse), c);
    mSet0.diffuse = c;
}
int ZvmBasicMaterialEffectInstance::DiffuseColorSource() const { return mParameters.GetInt(name(P_DiffuseSource)); }
void ZvmBasicMaterialEffectInstance::DiffuseColorSource(int source) { mParameters.SetInt(name(P_DiffuseSource), source); }
Vec3 ZvmBasicMaterialEffectInstance::SpecularColor() const { return mParameters.GetFloat3(name(P_Specular)); }
void ZvmBasicMaterialEffectInstance::SpecularColor(const Vec3& c)
{
    if (!inUnit(c))
        return;
    mParameters.SetFloat3(name(P_Specular), c);
    mSet0.specular = c;
}
float ZvmBasicMaterialEffectInstance::Glossiness() const { return mParameters.GetFloat(name(P_Glossiness)); }
void ZvmBasicMaterialEffectInstance::Glossiness(float g)
{
    if (!(g >= 0.0f))
        return;
    mParameters.SetFloat(name(P_Glossiness), g);
    mSet0.glossiness = g;
}
float ZvmBasicMaterialEffectInstance::Opacity() const { return mParameters.GetFloat(name(P_Opacity), 1.0f); }
void ZvmBasicMaterialEffectInstance::Opacity(float a)
{
    if (!inUnit(a))
        return;
    mParameters.SetFloat(name(P_Opacity), a);
    mSet0.opacity = a;
}
TextureInstance* ZvmBasicMaterialEffectInstance::BaseTexture() const { return mParameters.GetTexture(name(P_BaseTexture)); }
void ZvmBasicMaterialEffectInstance::BaseTexture(TextureInstance* t) { mParameters.SetTexture(name(P_BaseTexture), t); }
bool ZvmBasicMaterialEffectInstance::BaseTextureAlphaFlag() const { return mParameters.GetBool(name(P_BaseTextureAlpha)); }
void ZvmBasicMaterialEffectInstance::BaseTextureAlphaFlag(bool on) { mParameters.SetBool(name(P_BaseTextureAlpha), on); }
int ZvmBasicMaterialEffectInstance::BaseTextureBlendMode() const { return mParameters.GetInt(name(P_BaseTextureBlend)); }
void ZvmBasicMaterialEffectInstance::BaseTextureBlendMode(int mode) { mParameters.SetInt(name(P_BaseTextureBlend), mode); }
TextureInstance* ZvmBasicMaterialEffectInstance::EnvironmentTexture() const { return mParameters.GetTexture(name(P_EnvTexture)); }
void ZvmBasicMaterialEffectInstance::EnvironmentTexture(TextureInstance* t) { mParameters.SetTexture(name(P_EnvTexture), t); }
float ZvmBasicMaterialEffectInstance::ReflectionBlend() const { return mParameters.GetFloat(name(P_ReflectionBlend)); }
void ZvmBasicMaterialEffectInstance::ReflectionBlend(float b)
{
    if (inUnit(b))
        mParameters.SetFloat(name(P_ReflectionBlend), b);
}
bool ZvmBasicMaterialEffectInstance::InstancedFlag() const { return mParameters.GetBool(name(P_Instanced)); }
bool ZvmBasicMaterialEffectInstance::InstancedFlag(bool on)
{
    mParameters.SetBool(name(P_Instanced), on);
    return true;
}
bool ZvmBasicMaterialEffectInstance::UVClipFlag() const { return mParameters.GetBool(name(P_UVClipFlag)); }
void ZvmBasicMaterialEffectInstance::UVClipFlag(bool on) { mParameters.SetBool(name(P_UVClipFlag), on); }
Mat4 ZvmBasicMaterialEffectInstance::UVClipTransform() const { return mParameters.GetMatrix(name(P_UVClipTransform)); }
void ZvmBasicMaterialEffectInstance::UVClipTransform(const Mat4& m) { mParameters.SetMatrix(name(P_UVClipTransform), m); }
bool ZvmBasicMaterialEffectInstance::UseIBLFlag() const { return mParameters.GetBool(name(P_UseIBL)); }
void ZvmBasicMaterialEffectInstance::UseIBLFlag(bool on) { mParameters.SetBool(name(P_UseIBL), on); }
bool ZvmBasicMaterialEffectInstance::VertexColorAlphaFlag() const { return mParameters.GetBool(name(P_VertexColorAlpha)); }
void ZvmBasicMaterialEffectInstance::VertexColorAlphaFlag(bool on) { mParameters.SetBool(name(P_VertexColorAlpha), on); }
bool ZvmBasicMaterialEffectInstance::UseDrawOrderZ() const { return mParameters.GetBool(name(P_DrawOrderZ)); }
void ZvmBasicMaterialEffectInstance::UseDrawOrderZ(bool on) { mParameters.SetBool(name(P_DrawOrderZ), on); }
bool ZvmBasicMaterialEffectInstance::UseSimpleInstancedDraw() const { return mParameters.GetBool(name(P_SimpleInstanced)); }
void ZvmBasicMaterialEffectInstance::UseSimpleInstancedDraw(bool on) { mParameters.SetBool(name(P_SimpleInstanced), on); }
bool ZvmBasicMaterialEffectInstance::EnableWireframeOverlay() const { return mParameters.GetBool(name(P_WireOverlay)); }
void ZvmBasicMaterialEffectInstance::EnableWireframeOverlay(bool on) { mParameters.SetBool(name(P_WireOverlay), on); }
Vec4 ZvmBasicMaterialEffectInstance::WireColor() const { return mParameters.GetFloat4(name(P_WireColor)); }
void ZvmBasicMaterialEffectInstance::WireColor(const Vec4& c) { mParameters.SetFloat4(name(P_WireColor), c); }
float ZvmBasicMaterialEffectInstance::WireLineWidth() const { return mParameters.GetFloat(name(P_WireWidth)); }
void ZvmBasicMaterialEffectInstance::WireLineWidth(float w) { mParameters.SetFloat(name(P_WireWidth), w); }
bool ZvmBasicMaterialEffectInstance::EnableXRayMode() const { return mParameters.GetBool(name(P_XRayMode)); }
void ZvmBasicMaterialEffectInstance::EnableXRayMode(bool on) { mParameters.SetBool(name(P_XRayMode), on); }
Vec3 ZvmBasicMaterialEffectInstance::XRayColor() const { return mParameters.GetFloat3(name(P_XRayColor)); }
void ZvmBasicMaterialEffectInstance::XRayColor(const Vec3& c)
{
    if (nonNegative(c))
        mParameters.SetFloat3(name(P_XRayColor), c);
}
float ZvmBasicMaterialEffectInstance::OcclusionViewDepth() const { return mParameters.GetFloat(name(P_OcclusionDepth)); }
void ZvmBasicMaterialEffectInstance::OcclusionViewDepth(float d) { mParameters.SetFloat(name(P_OcclusionDepth), d); }

void ZvmBasicMaterialEffectInstance::RestoreColorSet(EColorSet which)
{
    const ColorSet& set = GetColorSet(which);
    setIfDifferent(mParameters, name(P_Ambient), set.ambient);
    setIfDifferent(mParameters, name(P_Diffuse), set.diffuse);
    setIfDifferent(mParameters, name(P_Specular), set.specular);
    setIfDifferent(mParameters, name(P_Opacity), set.opacity);
    setIfDifferent(mParameters, name(P_Glossiness), set.glossiness);
}

uint64_t ZvmBasicMaterialEffectInstance::SpecializationKey(ADrawContext* context)
{
    auto* effect = dynamic_cast<ZvmBasicMaterialEffect*>(mEffect.get());
    const size_t limit = effect ? effect->LightLimit() : 8;
    uint64_t key = ComputeSpecializationKey(context, limit);
    if (effect && effect->ExtraLights())
        key |= ZMK_EXTRA_LIGHTS;
    return key;
}

uint64_t ZvmBasicMaterialEffectInstance::ComputeSpecializationKey(ADrawContext* d, size_t maxLights)
{
    auto* system = dynamic_cast<ZvmDrawContext*>(d);
    GraphicScheme* scheme = d ? d->Scheme() : nullptr;
    const bool textured = textureSet(BaseTexture());

    // 1. The stored key serves while nothing it depends on changed.
    const bool marked = mParameters.AnyChanged();
    if (d) {
        const uint32_t stamp = d->Device() ? d->Device()->FrameStamp() : 0;
        bool stale = marked || stamp != mKeyFrameStamp || (mKey & kContextBits) != contextBits(d);
        if (scheme && (scheme->ShadowSwitch() != mShadowSwitch || scheme->DrawingLightSet() >= 0))
            stale = true;
        if (system && !stale) {
            stale = system->WireframeOverlay() != bool(mKey & ZMK_WIREFRAME_OVERLAY) ||
                    (textured && system->TexturesShown() != bool(mKey & ZMK_BASE_TEXTURE)) ||
                    system->XRay() != bool(mKey & ZMK_XRAY_MODE) ||
                    system->OcclusionView() != bool(mKey & ZMK_OCCLUDE_VIEW_MODE) ||
                    system->ClippingBorderHighlight() != bool(mKey & ZMK_CLIP_BORDER_HIGHLIGHT);
        }
        if (!stale)
            return mKey;
        mKeyFrameStamp = stamp;
        if (scheme)
            mShadowSwitch = scheme->ShadowSwitch();
    } else {
        if (!marked && mKeyFrameStamp == 0 && mKey != 0)
            return mKey;
        // A key made without a context never stands in for a draw's.
        mKeyFrameStamp = 0;
    }

    uint64_t key = 0;
    // 2.
    const Vec4 tint = TintColor();
    if (tint.x != 1.0f || tint.y != 1.0f || tint.z != 1.0f || tint.w != 1.0f)
        key |= ZMK_TINT;
    const Vec3 specular = SpecularColor();
    if (specular.x != 0.0f || specular.y != 0.0f || specular.z != 0.0f)
        key |= ZMK_SPECULAR;
    // 3.
    if (!d || d->LocalViewer())
        key |= ZMK_LOCAL_VIEWER;
    if (d && d->FlipBackfacingNormals())
        key |= ZMK_FLIP_BACKFACING_NORMALS;
    // 4.
    const int diffuseSource = DiffuseColorSource();
    if (diffuseSource == ZvmBasicMaterialEffect::CS_VertexColors) {
        key |= ZMK_DIFFUSE_VERTEX_COLORS;
        if (VertexColorAlphaFlag())
            key |= ZMK_DIFFUSE_VERTEX_COLORS_ALPHA;
    } else if (diffuseSource == ZvmBasicMaterialEffect::CS_ExtraColor) {
        key |= ZMK_DIFFUSE_EXTRA_COLOR;
    }
    if (AmbientColorSource() == ZvmBasicMaterialEffect::CS_VertexColors)
        key |= ZMK_AMBIENT_VERTEX_COLORS;
    // 5. Untextured (or texture-hidden) materials draw with the untextured colour set.
    const bool shown = textured && (!system || system->TexturesShown());
    if (shown) {
        if (!(mKey & ZMK_BASE_TEXTURE))
            RestoreColorSet(CS_Material);
        key |= ZMK_BASE_TEXTURE;
        if (BaseTexture()->Invert())
            key |= ZMK_BASE_TEXTURE_INVERT;
    } else {
        RestoreColorSet(CS_Untextured);
    }
    // The colour set may have changed the specular colour.
    const Vec3 drawnSpecular = SpecularColor();
    if (drawnSpecular.x != 0.0f || drawnSpecular.y != 0.0f || drawnSpecular.z != 0.0f)
        key |= ZMK_SPECULAR;
    else
        key &= ~uint64_t(ZMK_SPECULAR);
    // 6.
    if (BaseTextureBlendMode() == ZvmBasicMaterialEffect::TB_Decal)
        key |= ZMK_DECAL_TEXTURE_MODE;
    // 7.
    const bool ibl = UseIBLFlag();
    if (ibl && d && FindIBLMap(scheme, "IrradianceEnv") && FindIBLMap(scheme, "GlossyEnv"))
        key |= ZMK_USE_IBL;
    // 8.
    if ((key & ZMK_SPECULAR) && ReflectionBlend() > 0.0f) {
        if (ibl) {
            if (d && FindIBLMap(scheme, "RadianceEnv"))
                key |= ZMK_REFLECTION | ZMK_USE_IBL;
        } else if (textureSet(EnvironmentTexture())) {
            key |= ZMK_REFLECTION;
        }
    }
    // 9.
    if (d && scheme && scheme->ShadowSwitch() && !scheme->Lights().empty()) {
        bool shadowed = false;
        if (const LightSet* set = scheme->DrawingSet()) {
            for (const auto& l : set->lights)
                shadowed = shadowed || l->shadowed;
        } else {
            for (const auto& l : scheme->Lights())
                shadowed = shadowed || l->shadowed;
        }
        if (shadowed)
            key |= ZMK_SHADOW;
    }
    // 10.
    if (InstancedFlag())
        key |= ZMK_INSTANCED;
    if (UseSimpleInstancedDraw())
        key |= ZMK_SIMPLE_INSTANCED_DRAW;
    if (UVClipFlag())
        key |= ZMK_UV_CLIP;
    // 11.
    if (d)
        key |= contextBits(d) & ~uint64_t(ZMK_LOCAL_VIEWER | ZMK_FLIP_BACKFACING_NORMALS);
    // 12.
    if (system && system->OcclusionView())
        key |= ZMK_OCCLUDE_VIEW_MODE;
    // 13.
    if (!d) {
        key |= ZMK_LIGHT_DIRECTIONAL_SINGLE;
    } else {
        int directional = 0, point = 0, spot = 0;
        for (LightInstance* light : d->DrawLights(maxLights)) {
            switch (light->Type()) {
            case LT_Directional: ++directional; break;
            case LT_Point: ++point; break;
            case LT_Spot: ++spot; break;
            }
        }
        if (directional == 1)
            key |= ZMK_LIGHT_DIRECTIONAL_SINGLE;
        else if (directional > 1)
            key |= ZMK_LIGHT_DIRECTIONAL_MULTIPLE;
        if (point == 1)
            key |= ZMK_LIGHT_POINT_SINGLE;
        else if (point > 1)
            key |= ZMK_LIGHT_POINT_MULTIPLE;
        if (spot == 1)
            key |= ZMK_LIGHT_SPOT_SINGLE;
        else if (spot > 1)
            key |= ZMK_LIGHT_SPOT_MULTIPLE;
        if (directional + point + spot == 0)
            key |= ZMK_LIGHT_DIRECTIONAL_SINGLE;
    }
    // 14.
    if (UseDrawOrderZ())
        key |= ZMK_DRAW_ORDER_Z;
    // 15.
    if (system) {
        setIfDifferent(mParameters, name(P_WireOverlay), system->WireframeOverlay());
        setIfDifferent(mParameters, name(P_XRayMode), system->XRay());
        if (system->WireframeOverlay())
            key |= ZMK_WIREFRAME_OVERLAY;
        if (system->XRay())
            key |= ZMK_XRAY_MODE;
        if (system->ClippingBorderHighlight())
            key |= ZMK_CLIP_BORDER_HIGHLIGHT;
    }
    mKey = key;
    return key;
}

bool ZvmBasicMaterialEffectInstance::IsTransparent(ADrawContext* context, const Vec4* colour) const
{
    if (Opacity() < 1.0f)
        return true;
    if (colour ? colour->w < 1.0f : (context && context->CurrentAlpha() < 1.0f))
        return true;
    if (DiffuseColorSource() == ZvmBasicMaterialEffect::CS_VertexColors && VertexColorAlphaFlag())
        return true;
    if (BaseTexture() && BaseTextureAlphaFlag())
        return true;
    if (auto* system = dynamic_cast<ZvmDrawContext*>(context))
        return system->XRay() || system->OcclusionView();
    return false;
}

TextureInstance* FindIBLMap(GraphicScheme* scheme, const std::string& mapName)
{
    if (!scheme)
        return nullptr;
    const auto& others = scheme->Others();
    const std::wstring wide = Objects::FromUtf8(mapName);
    for (auto it = others.rbegin(); it != others.rend(); ++it) {
        ARefCounted* object = it->get();
        if (auto* instance = dynamic_cast<EffectInstance*>(object)) {
            if (instance->MaterialName() == wide) {
                const EffectParameter* cube = instance->Parameters().Get("cube");
                if (cube && cube->kind == PK_Texture)
                    return cube->texture.get();
            }
        } else if (auto* ibl = dynamic_cast<IBLInstance*>(object)) {
            const ParameterSet& set = mapName == "IrradianceEnv" ? ibl->IrradianceParameters() : ibl->RadianceParameters();
            const char* texture = mapName == "IrradianceEnv" ? "tex" : mapName == "GlossyEnv" ? "glossy_tex" : "radiance_tex";
            const EffectParameter* p = set.Get(texture);
            if (p && p->kind == PK_Texture)
                return p->texture.get();
        }
    }
    return nullptr;
}

} // namespace Devices
} // namespace KVX
