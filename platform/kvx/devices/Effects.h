// Effects: parameter sets with change marks, effect instances, specialisation effects
// compiled in variants per 64-bit key, and the per-device effect cache.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kvx/devices/Textures.h"

namespace KVX {
namespace Devices {

class AVirtualDevice;
class ADrawContext;
class GraphicScheme;
class LightSetList;
class EffectInstance;

// PK_Object holds any counted object (render targets read as textures, lists, renderers).
enum EParamKind { PK_Bool, PK_Int, PK_Float, PK_Float2, PK_Float3, PK_Float4, PK_Matrix, PK_Texture, PK_FloatArray, PK_Object };

struct EffectParameter {
    std::string name;
    EParamKind kind = PK_Float;
    float f[16] = {0};
    int i = 0;
    AutoPtr<TextureInstance> texture;
    AutoPtr<Objects::ARefCounted> object;
    std::vector<float> array;
    bool changed = true;
};

// Parameters by position and name; every setter marks its parameter changed.
class ParameterSet {
public:
    int Add(const std::string& name, EParamKind kind);
    int Find(const std::string& name) const; // -1 when absent
    size_t Size() const { return mParams.size(); }
    EffectParameter* At(int index);
    const EffectParameter* At(int index) const;
    EffectParameter* Get(const std::string& name);
    const EffectParameter* Get(const std::string& name) const;

    // Setters add the parameter when it is missing; false when it exists with another kind.
    bool SetBool(const std::string& name, bool v);
    bool SetInt(const std::string& name, int v);
    bool SetFloat(const std::string& name, float v);
    bool SetFloat2(const std::string& name, float x, float y);
    bool SetFloat3(const std::string& name, const Vec3& v);
    bool SetFloat4(const std::string& name, const Vec4& v);
    bool SetMatrix(const std::string& name, const Mat4& m);
    bool SetTexture(const std::string& name, TextureInstance* t);
    bool SetFloatArray(const std::string& name, const float* values, size_t count);
    bool SetObject(const std::string& name, Objects::ARefCounted* object);

    bool GetBool(const std::string& name, bool fallback = false) const;
    int GetInt(const std::string& name, int fallback = 0) const;
    float GetFloat(const std::string& name, float fallback = 0.0f) const;
    Vec3 GetFloat3(const std::string& name, const Vec3& fallback = Vec3()) const;
    Vec4 GetFloat4(const std::string& name, const Vec4& fallback = Vec4()) const;
    Mat4 GetMatrix(const std::string& name) const;
    TextureInstance* GetTexture(const std::string& name) const;
    Objects::ARefCounted* GetObject(const std::string& name) const;

    bool Changed(const std::string& name) const;
    bool AnyChanged() const;
    void ClearChanges();
    void MarkAll();

private:
    EffectParameter* prepare(const std::string& name, EParamKind kind);
    std::vector<EffectParameter> mParams;
    std::map<std::string, int> mIndex;
};

struct ShaderMacro {
    std::string name;
    std::string value = "1";
};

// One compiled program of an effect: the stage texts with their macros, and what the
// device made of them.
class ShaderVariant : public ARefCounted {
public:
    uint64_t key = 0;
    std::string technique;
    std::string vertex, geometry, fragment; // complete texts; geometry may be empty
    bool compiled = false;
    bool failed = false;
    std::string log;
    DeviceResources& Resources() const { return mResources; }

private:
    mutable DeviceResources mResources;
};

// Splits a source of the effect text format into techniques and stages. The format:
// lines "[technique NAME]" open a technique (text before the first belongs to "Main"),
// "[common]", "[vertex]", "[geometry]" and "[fragment]" open a stage; the common text
// precedes every stage. "[geometry NAME]" opens a geometry stage that only variants
// defining the macro NAME get. Answers false when the technique has no vertex or fragment stage.
bool BuildStageTexts(const std::string& source, const std::string& technique,
                     const std::vector<ShaderMacro>& macros, ShaderVariant& out);

class AEffect : public ARefCounted {
    KVX_DECLARE_INTERFACE(AEffect, ARefCounted)
public:
    AEffect(AVirtualDevice* device, const std::string& name);
    ~AEffect() override;

    AVirtualDevice* Device() const { return mDevice; }
    // The device is going: the effect draws nowhere from now on.
    void DeviceGone() { mDevice = nullptr; }
    const std::string& Name() const { return mName; }

    // Declarations and defaults; each new instance starts with a copy.
    ParameterSet& Parameters() { return mParameters; }
    const ParameterSet& Parameters() const { return mParameters; }

    virtual EffectInstance* NewInstance();
    // Called by the device before every draw with the instance; chooses what DrawVariant
    // and DrawUniforms answer.
    virtual void Update(ADrawContext* context, EffectInstance* instance);
    virtual unsigned RequiredVertexFormat(EffectInstance* instance, unsigned stages = 0);
    virtual AEffect* CloneEffect(AVirtualDevice* device);

    // What the last Update chose; null skips the draw.
    virtual ShaderVariant* DrawVariant() const { return nullptr; }
    virtual const ParameterSet* DrawUniforms() const { return nullptr; }

protected:
    AVirtualDevice* mDevice;
    std::string mName;
    ParameterSet mParameters;
    int mInstanceCounter = 0;
};

class EffectInstance : public ARefCounted {
    KVX_DECLARE_INTERFACE(EffectInstance, ARefCounted)
public:
    explicit EffectInstance(AEffect* effect);
    EffectInstance(const EffectInstance& other);
    ~EffectInstance() override;

    AEffect* Effect() const { return mEffect.get(); }
    ParameterSet& Parameters() { return mParameters; }
    const ParameterSet& Parameters() const { return mParameters; }

    // Whether drawing needs blending: opacity below 1, or the colour's (or else the
    // context's extra) alpha below 1.
    virtual bool IsTransparent(ADrawContext* context, const Vec4* colour) const;
    virtual EffectInstance* Clone() const;
    virtual bool InstancedFlag() const { return false; }
    virtual bool InstancedFlag(bool) { return false; }

    const std::wstring& MaterialName() const { return mMaterialName; }
    void SetMaterialName(const std::wstring& n) { mMaterialName = n; }
    int Number() const { return mNumber; }
    void SetNumber(int n) { mNumber = n; }

protected:
    AutoPtr<AEffect> mEffect;
    ParameterSet mParameters;
    std::wstring mMaterialName;
    int mNumber = 0;
};

// Instance of a specialisation effect: keeps one variant instance per key.
class ASpecializationEffectInstance : public EffectInstance {
    KVX_DECLARE_INTERFACE(ASpecializationEffectInstance, EffectInstance)
public:
    explicit ASpecializationEffectInstance(AEffect* effect) : EffectInstance(effect) {}
    ASpecializationEffectInstance(const ASpecializationEffectInstance& o);
    EffectInstance* Clone() const override { return new ASpecializationEffectInstance(*this); }
    // The key the instance draws with in the context; stock instances compute it from their
    // parameters.
    virtual uint64_t SpecializationKey(ADrawContext* context);

    // Variant instance of a key (null when none yet); the bool tells whether it is new.
    EffectInstance* VariantInstance(uint64_t key, AEffect* effect, bool& fresh);

private:
    std::map<uint64_t, AutoPtr<EffectInstance>> mVariants;
};

// Effect compiled from one source in variants: bit i of a key switches macro i.
class ASpecializationEffect : public AEffect {
    KVX_DECLARE_INTERFACE(ASpecializationEffect, AEffect)
public:
    ASpecializationEffect(AVirtualDevice* device, const std::string& name);
    ~ASpecializationEffect() override;

    // Keeps the source (length characters), the macro names in bit order and the
    // semantics the variants' uniforms are bound by. False for an empty source or more
    // than 64 macros.
    bool InitializeSpecializationTable(const char* source, size_t length, const std::vector<std::string>& macros,
                                       const std::vector<std::string>& semantics);
    const std::string& Source() const { return mSource; }
    const std::vector<std::string>& MacroNames() const { return mMacros; }
    const std::vector<std::string>& Semantics() const { return mSemantics; }
    std::vector<ShaderMacro> MacrosOfKey(uint64_t key) const;

    EffectInstance* NewInstance() override;
    // The variant of the key, compiled on the first request (a failed compile is reported
    // once through the error channel and never retried); on success the variant instance of
    // the source instance gets the source's values (TranslateValues; everything when the
    // variant instance is new) and becomes what the next draw uses. variant, when given,
    // receives the variant instance with one reference added.
    bool UpdateSpecialization(ADrawContext* context, uint64_t key, EffectInstance* source,
                              EffectInstance** variant = nullptr);
    // The default Update draws the source instance's SpecializationKey.
    void Update(ADrawContext* context, EffectInstance* instance) override;
    unsigned RequiredVertexFormat(EffectInstance* instance, unsigned stages = 0) override;
    // Vertex format a key needs; the base answers position and normal.
    virtual unsigned VertexFormatOfKey(uint64_t key) const;

    // Copies the source's parameters (changed ones, or all) to the variant's uniforms; the
    // base copies every parameter under its own name.
    virtual void TranslateValues(ADrawContext* context, EffectInstance* source, EffectInstance* variant, bool all);
    // Light sets of a scheme, one drawing pass each; the base makes none.
    virtual LightSetList* CreateLightSets(GraphicScheme* scheme);

    ShaderVariant* DrawVariant() const override { return mDrawVariant.get(); }
    const ParameterSet* DrawUniforms() const override;

    // Variants compiled so far (failed ones included) and the key of the last draw.
    int CompileCount() const { return mCompileCount; }
    size_t VariantCount() const { return mVariants.size(); }
    uint64_t CurrentKey() const { return mCurrentKey; }
    ShaderVariant* Variant(uint64_t key) const;

protected:
    std::string mSource;
    std::vector<std::string> mMacros;
    std::vector<std::string> mSemantics;
    std::map<uint64_t, AutoPtr<ShaderVariant>> mVariants;
    AutoPtr<ShaderVariant> mDrawVariant;
    AutoPtr<EffectInstance> mDrawInstance;
    uint64_t mCurrentKey = 0;
    int mCompileCount = 0;
};

// A plain effect: one technique of a source, compiled once.
class SourceEffect : public ASpecializationEffect {
    KVX_DECLARE_INTERFACE(SourceEffect, ASpecializationEffect)
public:
    SourceEffect(AVirtualDevice* device, const std::string& name, const std::string& source,
                 const std::string& technique, const std::vector<ShaderMacro>& macros);
    const std::string& Technique() const { return mTechnique; }
    const std::vector<ShaderMacro>& FixedMacros() const { return mFixed; }

private:
    std::string mTechnique;
    std::vector<ShaderMacro> mFixed;
};

// An effect read from a file of the effect text format.
class AFXEffect : public SourceEffect {
    KVX_DECLARE_INTERFACE(AFXEffect, SourceEffect)
public:
    AFXEffect(AVirtualDevice* device, const std::wstring& path, const std::string& source, const std::string& technique,
              const std::vector<ShaderMacro>& macros)
        : SourceEffect(device, technique, source, technique, macros), mPath(path) {}
    const std::wstring& Path() const { return mPath; }

private:
    std::wstring mPath;
};

// An image-based-lighting environment held by a graphic scheme: the irradiance map ("tex")
// and the radiance maps ("glossy_tex", "radiance_tex").
class IBLInstance : public ARefCounted {
    KVX_DECLARE_INTERFACE(IBLInstance, ARefCounted)
public:
    ParameterSet& IrradianceParameters() { return mIrradiance; }
    ParameterSet& RadianceParameters() { return mRadiance; }
    const ParameterSet& IrradianceParameters() const { return mIrradiance; }
    const ParameterSet& RadianceParameters() const { return mRadiance; }

private:
    ParameterSet mIrradiance, mRadiance;
};

// ---- stock effects ------------------------------------------------------------------

// "Stock_Solid" and "Stock_SolidT": one colour (times the texture with "Stock_SolidT").
class SolidEffectInstance : public ASpecializationEffectInstance {
    KVX_DECLARE_INTERFACE(SolidEffectInstance, ASpecializationEffectInstance)
public:
    explicit SolidEffectInstance(AEffect* effect);
    EffectInstance* Clone() const override { return new SolidEffectInstance(*this); }
    Vec3 Color() const;
    void Color(const Vec3& rgb);
    float Opacity() const;
    void Opacity(float a);
    TextureInstance* Texture() const;
    void Texture(TextureInstance* t);
    bool TextureAlphaFlag() const;
    void TextureAlphaFlag(bool v);
    bool IsTransparent(ADrawContext* context, const Vec4* colour) const override;
    uint64_t SpecializationKey(ADrawContext* context) override;
};

// "Stock_BasicMaterial": per-vertex lighting by the context's lights with ambient,
// diffuse, specular and emissive colours, opacity, glossiness and an optional texture.
class BasicMaterialEffectInstance : public ASpecializationEffectInstance {
    KVX_DECLARE_INTERFACE(BasicMaterialEffectInstance, ASpecializationEffectInstance)
public:
    explicit BasicMaterialEffectInstance(AEffect* effect);
    EffectInstance* Clone() const override { return new BasicMaterialEffectInstance(*this); }
    void AmbientColor(const Vec3& c);
    void DiffuseColor(const Vec3& c);
    void SpecularColor(const Vec3& c);
    void EmissiveColor(const Vec3& c);
    void Opacity(float a);
    void Glossiness(float g);
    void BaseTexture(TextureInstance* t);
    void VertexColors(bool on);
    Vec3 DiffuseColor() const;
    float Opacity() const;
    TextureInstance* BaseTexture() const;
    bool IsTransparent(ADrawContext* context, const Vec4* colour) const override;
    uint64_t SpecializationKey(ADrawContext* context) override;
};

// "Stock_Line": lines of one colour.
class LineEffectInstance : public ASpecializationEffectInstance {
    KVX_DECLARE_INTERFACE(LineEffectInstance, ASpecializationEffectInstance)
public:
    explicit LineEffectInstance(AEffect* effect);
    EffectInstance* Clone() const override { return new LineEffectInstance(*this); }
    void Color(const Vec4& rgba);
    Vec4 Color() const;
    bool IsTransparent(ADrawContext* context, const Vec4* colour) const override;
};

// Key bits of the stock material effect.
enum EStockMaterialBits : uint64_t {
    SM_Texture = 1ull << 0,
    SM_VertexColors = 1ull << 1,
    SM_Specular = 1ull << 2,
    SM_Clipping = 1ull << 3,
    SM_WeightedAverage = 1ull << 4,
};

// Creates one of the four stock effects on a device; null for another name.
AEffect* CreateStockEffect(AVirtualDevice* device, const std::string& name);

// Effects of a device by (first name, second name).
class EffectCache {
public:
    explicit EffectCache(AVirtualDevice* device) : mDevice(device) {}
    ~EffectCache();
    // A registered effect, else a stock effect created on first request; null otherwise.
    AEffect* Acquire(const std::string& name, const std::string& second = std::string());
    // Static form on a device's cache.
    static AEffect* Acquire(AVirtualDevice* device, const std::string& name);
    // A plain effect compiled from a source technique (cached by source, technique and
    // macros); null when the technique is missing.
    AEffect* AcquireFromSource(const std::string& source, const std::string& technique,
                               const std::vector<ShaderMacro>& macros = {});
    // An effect compiled from the file's text (cached by path, technique and macros); null
    // when the file cannot be read or lacks the technique.
    AEffect* AcquireFromFile(const std::wstring& path, const std::string& technique,
                             const std::vector<ShaderMacro>& macros = {});
    // Registers (or replaces) an effect; the cache holds a reference. Null removes.
    void Add(const std::string& name, const std::string& second, AEffect* effect);
    AEffect* Find(const std::string& name, const std::string& second = std::string()) const;
    void Clear();
    size_t Size() const;
    // Tells every effect of the cache that the device is going.
    void DetachDevice();

private:
    AVirtualDevice* mDevice;
    mutable std::mutex mMutex;
    std::map<std::pair<std::string, std::string>, AutoPtr<AEffect>> mEffects;
    std::map<std::string, AutoPtr<AEffect>> mSourceEffects;
};

} // namespace Devices
} // namespace KVX
