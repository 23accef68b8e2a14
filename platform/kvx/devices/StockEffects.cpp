// The four stock effects and their program texts.
#include <string>

#include "platform/kvx/devices/DrawContext.h"
#include "platform/kvx/devices/Effects.h"
#include "platform/kvx/devices/VirtualDevice.h"

namespace KVX {
namespace Devices {

namespace {

// Shared by the stock programs: the transforms, clip distances and lights.
const char* const kCommon = R"GLSL(
[common]
uniform mat4 World;
uniform mat4 WorldViewProjection;
uniform mat4 WorldInverseTranspose;
uniform mat4 ViewInverse;
uniform vec4 ClippingPlanes[8];
uniform int ClippingPlaneCount;
uniform vec4 ExtraColorAndAlpha;
)GLSL";

const char* const kSolidSource = R"GLSL(
[vertex]
layout(location = 0) in vec3 inPosition;
layout(location = 3) in vec2 inTexCoord;
out vec2 vTexCoord;
#ifdef CLIPPING
out float gl_ClipDistance[8];
#endif
void main()
{
    vec4 p = vec4(inPosition, 1.0);
    gl_Position = WorldViewProjection * p;
    vTexCoord = inTexCoord;
#ifdef CLIPPING
    vec4 pw = World * p;
    for (int i = 0; i < 8; ++i)
        gl_ClipDistance[i] = i < ClippingPlaneCount ? dot(pw, ClippingPlanes[i]) : 1.0;
#endif
}
[fragment]
uniform vec3 Color;
uniform float Opacity;
#ifdef TEXTURE
uniform sampler2D Texture;
uniform bool TextureAlphaFlag;
#endif
in vec2 vTexCoord;
out vec4 fragColor;
void main()
{
    vec4 c = vec4(Color, Opacity);
#ifdef TEXTURE
    vec4 t = texture(Texture, vTexCoord);
    c.rgb *= t.rgb;
    if (TextureAlphaFlag)
        c.a *= t.a;
#endif
    fragColor = c * vec4(1.0, 1.0, 1.0, ExtraColorAndAlpha.a);
}
)GLSL";

const char* const kLineSource = R"GLSL(
[vertex]
layout(location = 0) in vec3 inPosition;
#ifdef CLIPPING
out float gl_ClipDistance[8];
#endif
void main()
{
    vec4 p = vec4(inPosition, 1.0);
    gl_Position = WorldViewProjection * p;
#ifdef CLIPPING
    vec4 pw = World * p;
    for (int i = 0; i < 8; ++i)
        gl_ClipDistance[i] = i < ClippingPlaneCount ? dot(pw, ClippingPlanes[i]) : 1.0;
#endif
}
[fragment]
uniform vec4 Color;
out vec4 fragColor;
void main()
{
    fragColor = Color;
}
)GLSL";

// Per-vertex lighting: directional, point and spot lights from the light array (seven
// 4-vectors a light: colour, ambient, specular, direction, position, attenuation, cone).
const char* const kBasicSource = R"GLSL(
[vertex]
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec4 inColor;
layout(location = 3) in vec2 inTexCoord;
uniform vec4 LightArray[56];
uniform int DirLightCount;
uniform int PointLightCount;
uniform int SpotLightCount;
uniform vec3 Ambient;
uniform vec3 Diffuse;
uniform vec3 Specular;
uniform vec3 Emissive;
uniform float SpecularPower;
uniform float Opacity;
out vec4 vColor;
out vec3 vSpecular;
out vec2 vTexCoord;
#ifdef CLIPPING
out float gl_ClipDistance[8];
#endif
void lightTerms(int i, vec3 l, float scale, vec3 n, vec3 v, inout vec3 amb, inout vec3 diff, inout vec3 spec)
{
    float d = max(0.0, dot(n, l));
    amb += LightArray[i * 7 + 1].rgb * scale;
    diff += LightArray[i * 7].rgb * d * scale;
#ifdef SPECULAR
    if (d > 0.0)
        spec += LightArray[i * 7 + 2].rgb * pow(max(0.0, dot(n, normalize(l - v))), SpecularPower) * scale;
#endif
}
void main()
{
    vec4 p = vec4(inPosition, 1.0);
    vec4 pw = World * p;
    gl_Position = WorldViewProjection * p;
    vec3 n = normalize((WorldInverseTranspose * vec4(inNormal, 0.0)).xyz);
    vec3 v = normalize(pw.xyz - ViewInverse[3].xyz);
    vec3 amb = vec3(0.0), diff = vec3(0.0), spec = vec3(0.0);
    int i = 0;
    for (int k = 0; k < DirLightCount; ++k, ++i)
        lightTerms(i, normalize(-LightArray[i * 7 + 3].xyz), 1.0, n, v, amb, diff, spec);
    for (int k = 0; k < PointLightCount + SpotLightCount; ++k, ++i) {
        vec3 toLight = LightArray[i * 7 + 4].xyz - pw.xyz;
        float dist = length(toLight);
        vec4 att = LightArray[i * 7 + 5];
        if (dist <= 0.0 || dist > att.w)
            continue;
        vec3 l = toLight / dist;
        float scale = 1.0 / max(1e-6, att.x + att.y * (dist + 1.0) + att.z * (dist + 1.0) * (dist + 1.0));
        if (k >= PointLightCount) {
            vec4 cone = LightArray[i * 7 + 6];
            scale *= clamp((dot(-l, normalize(LightArray[i * 7 + 3].xyz)) - cone.y) / max(1e-6, cone.x - cone.y), 0.0, 1.0);
        }
        lightTerms(i, l, scale, n, v, amb, diff, spec);
    }
#ifdef VERTEX_COLORS
    vec3 base = inColor.rgb;
    float alpha = inColor.a;
#else
    vec3 base = Diffuse;
    float alpha = Opacity;
#endif
    vColor = vec4(clamp(Ambient * amb + Emissive + base * diff, 0.0, 1.0), alpha);
    vSpecular = clamp(Specular * spec, 0.0, 1.0);
    vTexCoord = inTexCoord;
#ifdef CLIPPING
    for (int c = 0; c < 8; ++c)
        gl_ClipDistance[c] = c < ClippingPlaneCount ? dot(pw, ClippingPlanes[c]) : 1.0;
#endif
}
[fragment]
#ifdef TEXTURE
uniform sampler2D BaseTexture;
#endif
in vec4 vColor;
in vec3 vSpecular;
in vec2 vTexCoord;
layout(location = 0) out vec4 fragColor;
#ifdef WEIGHTED_AVERAGE
layout(location = 1) out vec4 fragCount;
#endif
void main()
{
    vec4 c = vColor;
#ifdef TEXTURE
    c *= texture(BaseTexture, vTexCoord);
#endif
    c.rgb += vSpecular;
    c.a *= ExtraColorAndAlpha.a;
#ifdef WEIGHTED_AVERAGE
    fragColor = vec4(max(c.rgb * c.a, 0.0), max(c.a, 0.0));
    fragCount = vec4(1.0, 0.0, 0.0, 0.0);
#else
    fragColor = c;
#endif
}
)GLSL";

class StockEffect : public ASpecializationEffect {
public:
    StockEffect(AVirtualDevice* device, const std::string& name, const std::string& source,
                const std::vector<std::string>& macros, unsigned format)
        : ASpecializationEffect(device, name), mFormat(format), mFull(std::string(kCommon) + source)
    {
        InitializeSpecializationTable(mFull.data(), mFull.size(), macros, {});
    }
    EffectInstance* NewInstance() override
    {
        EffectInstance* inst = nullptr;
        if (mName == "Stock_BasicMaterial")
            inst = new BasicMaterialEffectInstance(this);
        else if (mName == "Stock_Line")
            inst = new LineEffectInstance(this);
        else
            inst = new SolidEffectInstance(this);
        inst->SetNumber(mInstanceCounter++);
        return inst;
    }
    unsigned VertexFormatOfKey(uint64_t key) const override
    {
        unsigned f = mFormat;
        if (key & SM_Texture)
            f |= VF_TexCoord0;
        if (mName == "Stock_BasicMaterial" && (key & SM_VertexColors))
            f |= VF_Color;
        return f;
    }
    AEffect* CloneEffect(AVirtualDevice* device) override { return CreateStockEffect(device, mName); }

private:
    unsigned mFormat;
    std::string mFull;
};

const std::vector<std::string>& stockMacros()
{
    static const std::vector<std::string> m = {"TEXTURE", "VERTEX_COLORS", "SPECULAR", "CLIPPING", "WEIGHTED_AVERAGE"};
    return m;
}

uint64_t contextBits(ADrawContext* context)
{
    uint64_t key = 0;
    if (context && context->EnabledClipPlaneCount() > 0)
        key |= SM_Clipping;
    if (context && context->Scheme() && context->Scheme()->TransparencyTechnique() == 1)
        key |= SM_WeightedAverage;
    return key;
}

} // namespace

AEffect* CreateStockEffect(AVirtualDevice* device, const std::string& name)
{
    if (name == "Stock_Solid" || name == "Stock_SolidT")
        return new StockEffect(device, name, kSolidSource, stockMacros(), VF_Position);
    if (name == "Stock_BasicMaterial")
        return new StockEffect(device, name, kBasicSource, stockMacros(), VF_Position | VF_Normal);
    if (name == "Stock_Line")
        return new StockEffect(device, name, kLineSource, stockMacros(), VF_Position);
    return nullptr;
}

// ---------------------------------------------------------------- solid

SolidEffectInstance::SolidEffectInstance(AEffect* effect) : ASpecializationEffectInstance(effect)
{
    mParameters.SetFloat3("Color", Vec3(1, 1, 1));
    mParameters.SetFloat("Opacity", 1.0f);
    mParameters.SetTexture("Texture", nullptr);
    mParameters.SetBool("TextureAlphaFlag", false);
}

Vec3 SolidEffectInstance::Color() const { return mParameters.GetFloat3("Color"); }
void SolidEffectInstance::Color(const Vec3& rgb) { mParameters.SetFloat3("Color", rgb); }
float SolidEffectInstance::Opacity() const { return mParameters.GetFloat("Opacity", 1.0f); }
void SolidEffectInstance::Opacity(float a) { mParameters.SetFloat("Opacity", a); }
TextureInstance* SolidEffectInstance::Texture() const { return mParameters.GetTexture("Texture"); }
void SolidEffectInstance::Texture(TextureInstance* t) { mParameters.SetTexture("Texture", t); }
bool SolidEffectInstance::TextureAlphaFlag() const { return mParameters.GetBool("TextureAlphaFlag"); }
void SolidEffectInstance::TextureAlphaFlag(bool v) { mParameters.SetBool("TextureAlphaFlag", v); }

bool SolidEffectInstance::IsTransparent(ADrawContext* context, const Vec4* colour) const
{
    if (Texture() && TextureAlphaFlag())
        return true;
    return EffectInstance::IsTransparent(context, colour);
}

uint64_t SolidEffectInstance::SpecializationKey(ADrawContext* context)
{
    uint64_t key = contextBits(context) & ~uint64_t(SM_WeightedAverage);
    if (Texture() && !Texture()->IsEmpty())
        key |= SM_Texture;
    return key;
}

// ---------------------------------------------------------------- basic material

BasicMaterialEffectInstance::BasicMaterialEffectInstance(AEffect* effect) : ASpecializationEffectInstance(effect)
{
    mParameters.SetFloat3("Ambient", Vec3(0.2f, 0.2f, 0.2f));
    mParameters.SetFloat3("Diffuse", Vec3(0.8f, 0.8f, 0.8f));
    mParameters.SetFloat3("Specular", Vec3(0, 0, 0));
    mParameters.SetFloat3("Emissive", Vec3(0, 0, 0));
    mParameters.SetFloat("Opacity", 1.0f);
    mParameters.SetFloat("SpecularPower", 32.0f);
    mParameters.SetTexture("BaseTexture", nullptr);
    mParameters.SetBool("VertexColors", false);
}

void BasicMaterialEffectInstance::AmbientColor(const Vec3& c) { mParameters.SetFloat3("Ambient", c); }
void BasicMaterialEffectInstance::DiffuseColor(const Vec3& c) { mParameters.SetFloat3("Diffuse", c); }
void BasicMaterialEffectInstance::SpecularColor(const Vec3& c) { mParameters.SetFloat3("Specular", c); }
void BasicMaterialEffectInstance::EmissiveColor(const Vec3& c) { mParameters.SetFloat3("Emissive", c); }
void BasicMaterialEffectInstance::Opacity(float a) { mParameters.SetFloat("Opacity", a); }
void BasicMaterialEffectInstance::Glossiness(float g) { mParameters.SetFloat("SpecularPower", g); }
void BasicMaterialEffectInstance::BaseTexture(TextureInstance* t) { mParameters.SetTexture("BaseTexture", t); }
void BasicMaterialEffectInstance::VertexColors(bool on) { mParameters.SetBool("VertexColors", on); }
Vec3 BasicMaterialEffectInstance::DiffuseColor() const { return mParameters.GetFloat3("Diffuse"); }
float BasicMaterialEffectInstance::Opacity() const { return mParameters.GetFloat("Opacity", 1.0f); }
TextureInstance* BasicMaterialEffectInstance::BaseTexture() const { return mParameters.GetTexture("BaseTexture"); }

bool BasicMaterialEffectInstance::IsTransparent(ADrawContext* context, const Vec4* colour) const
{
    return EffectInstance::IsTransparent(context, colour);
}

uint64_t BasicMaterialEffectInstance::SpecializationKey(ADrawContext* context)
{
    uint64_t key = contextBits(context);
    if (BaseTexture() && !BaseTexture()->IsEmpty())
        key |= SM_Texture;
    if (mParameters.GetBool("VertexColors"))
        key |= SM_VertexColors;
    const Vec3 s = mParameters.GetFloat3("Specular");
    if (s.x != 0.0f || s.y != 0.0f || s.z != 0.0f)
        key |= SM_Specular;
    return key;
}

// ---------------------------------------------------------------- line

LineEffectInstance::LineEffectInstance(AEffect* effect) : ASpecializationEffectInstance(effect)
{
    mParameters.SetFloat4("Color", Vec4(1, 1, 1, 1));
}

void LineEffectInstance::Color(const Vec4& rgba) { mParameters.SetFloat4("Color", rgba); }
Vec4 LineEffectInstance::Color() const { return mParameters.GetFloat4("Color", Vec4(1, 1, 1, 1)); }

bool LineEffectInstance::IsTransparent(ADrawContext* context, const Vec4* colour) const
{
    if (Color().w < 1.0f)
        return true;
    return EffectInstance::IsTransparent(context, colour);
}

} // namespace Devices
} // namespace KVX
