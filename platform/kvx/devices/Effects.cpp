#include "platform/kvx/devices/Effects.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/kvx/devices/DrawContext.h"
#include "platform/kvx/devices/DrawManager.h"
#include "platform/kvx/devices/VirtualDevice.h"

namespace KVX {
namespace Devices {

// ---------------------------------------------------------------- parameters

int ParameterSet::Add(const std::string& name, EParamKind kind)
{
    auto it = mIndex.find(name);
    if (it != mIndex.end())
        return it->second;
    EffectParameter p;
    p.name = name;
    p.kind = kind;
    if (kind == PK_Matrix) {
        const Mat4 identity;
        std::memcpy(p.f, identity.m, sizeof p.f);
    }
    mParams.push_back(p);
    const int index = int(mParams.size()) - 1;
    mIndex[name] = index;
    return index;
}

int ParameterSet::Find(const std::string& name) const
{
    auto it = mIndex.find(name);
    return it == mIndex.end() ? -1 : it->second;
}

EffectParameter* ParameterSet::At(int index)
{
    return index >= 0 && size_t(index) < mParams.size() ? &mParams[index] : nullptr;
}

const EffectParameter* ParameterSet::At(int index) const
{
    return index >= 0 && size_t(index) < mParams.size() ? &mParams[index] : nullptr;
}

EffectParameter* ParameterSet::Get(const std::string& name) { return At(Find(name)); }
const EffectParameter* ParameterSet::Get(const std::string& name) const { return At(Find(name)); }

EffectParameter* ParameterSet::prepare(const std::string& name, EParamKind kind)
{
    EffectParameter* p = At(Add(name, kind));
    if (p->kind != kind)
        return nullptr;
    p->changed = true;
    return p;
}

bool ParameterSet::SetBool(const std::string& name, bool v)
{
    EffectParameter* p = prepare(name, PK_Bool);
    if (!p) return false;
    p->i = v ? 1 : 0;
    return true;
}

bool ParameterSet::SetInt(const std::string& name, int v)
{
    EffectParameter* p = prepare(name, PK_Int);
    if (!p) return false;
    p->i = v;
    return true;
}

bool ParameterSet::SetFloat(const std::string& name, float v)
{
    EffectParameter* p = prepare(name, PK_Float);
    if (!p) return false;
    p->f[0] = v;
    return true;
}

bool ParameterSet::SetFloat2(const std::string& name, float x, float y)
{
    EffectParameter* p = prepare(name, PK_Float2);
    if (!p) return false;
    p->f[0] = x;
    p->f[1] = y;
    return true;
}

bool ParameterSet::SetFloat3(const std::string& name, const Vec3& v)
{
    EffectParameter* p = prepare(name, PK_Float3);
    if (!p) return false;
    p->f[0] = v.x;
    p->f[1] = v.y;
    p->f[2] = v.z;
    return true;
}

bool ParameterSet::SetFloat4(const std::string& name, const Vec4& v)
{
    EffectParameter* p = prepare(name, PK_Float4);
    if (!p) return false;
    p->f[0] = v.x;
    p->f[1] = v.y;
    p->f[2] = v.z;
    p->f[3] = v.w;
    return true;
}

bool ParameterSet::SetMatrix(const std::string& name, const Mat4& m)
{
    EffectParameter* p = prepare(name, PK_Matrix);
    if (!p) return false;
    std::memcpy(p->f, m.m, sizeof p->f);
    return true;
}

bool ParameterSet::SetTexture(const std::string& name, TextureInstance* t)
{
    EffectParameter* p = prepare(name, PK_Texture);
    if (!p) return false;
    p->texture = t;
    return true;
}

bool ParameterSet::SetFloatArray(const std::string& name, const float* values, size_t count)
{
    EffectParameter* p = prepare(name, PK_FloatArray);
    if (!p) return false;
    p->array.assign(values, values ? values + count : values);
    return true;
}

bool ParameterSet::SetObject(const std::string& name, Objects::ARefCounted* object)
{
    EffectParameter* p = prepare(name, PK_Object);
    if (!p) return false;
    p->object = object;
    return true;
}

Objects::ARefCounted* ParameterSet::GetObject(const std::string& name) const
{
    const EffectParameter* p = Get(name);
    return p && p->kind == PK_Object ? p->object.get() : nullptr;
}

bool ParameterSet::GetBool(const std::string& name, bool fallback) const
{
    const EffectParameter* p = Get(name);
    return p && (p->kind == PK_Bool || p->kind == PK_Int) ? p->i != 0 : fallback;
}

int ParameterSet::GetInt(const std::string& name, int fallback) const
{
    const EffectParameter* p = Get(name);
    return p && (p->kind == PK_Int || p->kind == PK_Bool) ? p->i : fallback;
}

float ParameterSet::GetFloat(const std::string& name, float fallback) const
{
    const EffectParameter* p = Get(name);
    return p && p->kind == PK_Float ? p->f[0] : fallback;
}

Vec3 ParameterSet::GetFloat3(const std::string& name, const Vec3& fallback) const
{
    const EffectParameter* p = Get(name);
    return p && (p->kind == PK_Float3 || p->kind == PK_Float4) ? Vec3(p->f[0], p->f[1], p->f[2]) : fallback;
}

Vec4 ParameterSet::GetFloat4(const std::string& name, const Vec4& fallback) const
{
    const EffectParameter* p = Get(name);
    return p && p->kind == PK_Float4 ? Vec4(p->f[0], p->f[1], p->f[2], p->f[3]) : fallback;
}

Mat4 ParameterSet::GetMatrix(const std::string& name) const
{
    Mat4 m;
    const EffectParameter* p = Get(name);
    if (p && p->kind == PK_Matrix)
        std::memcpy(m.m, p->f, sizeof m.m);
    return m;
}

TextureInstance* ParameterSet::GetTexture(const std::string& name) const
{
    const EffectParameter* p = Get(name);
    return p && p->kind == PK_Texture ? p->texture.get() : nullptr;
}

bool ParameterSet::Changed(const std::string& name) const
{
    const EffectParameter* p = Get(name);
    return p && p->changed;
}

bool ParameterSet::AnyChanged() const
{
    return std::any_of(mParams.begin(), mParams.end(), [](const EffectParameter& p) { return p.changed; });
}

void ParameterSet::ClearChanges()
{
    for (auto& p : mParams)
        p.changed = false;
}

void ParameterSet::MarkAll()
{
    for (auto& p : mParams)
        p.changed = true;
}

// ---------------------------------------------------------------- source texts

bool BuildStageTexts(const std::string& source, const std::string& technique,
                     const std::vector<ShaderMacro>& macros, ShaderVariant& out)
{
    std::string common, vertex, geometry, fragment;
    std::string currentTechnique = "Main";
    std::string* stage = &common;
    std::string sink;
    bool found = false;
    std::istringstream in(source);
    std::string line;
    int lineNo = 0;
    // Every stage keeps its line numbers so that compiler logs point into the source.
    auto append = [&](std::string* target, const std::string& text) { *target += text + "\n"; };
    while (std::getline(in, line)) {
        ++lineNo;
        std::string trimmed = line;
        trimmed.erase(0, trimmed.find_first_not_of(" \t\r"));
        while (!trimmed.empty() && (trimmed.back() == '\r' || trimmed.back() == ' ' || trimmed.back() == '\t'))
            trimmed.pop_back();
        if (trimmed.size() > 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            const std::string tag = trimmed.substr(1, trimmed.size() - 2);
            if (tag.compare(0, 10, "technique ") == 0) {
                currentTechnique = tag.substr(10);
                stage = &sink;
                continue;
            }
            const bool mine = currentTechnique == technique;
            // "[geometry NAME]": a geometry stage only for variants that define NAME.
            if (tag.compare(0, 9, "geometry ") == 0) {
                const std::string wanted = tag.substr(9);
                const bool defined = std::any_of(macros.begin(), macros.end(),
                                                 [&](const ShaderMacro& m) { return m.name == wanted; });
                stage = mine && defined ? &geometry : &sink;
                if (stage != &sink)
                    append(stage, "#line " + std::to_string(lineNo + 1));
                continue;
            }
            if (tag == "common")
                stage = mine || currentTechnique == "Main" ? &common : &sink;
            else if (tag == "vertex")
                stage = mine ? &vertex : &sink;
            else if (tag == "geometry")
                stage = mine ? &geometry : &sink;
            else if (tag == "fragment")
                stage = mine ? &fragment : &sink;
            else {
                append(stage, line);
                continue;
            }
            if (mine)
                found = true;
            if (stage != &sink)
                append(stage, "#line " + std::to_string(lineNo + 1));
            continue;
        }
        append(stage, line);
    }
    if (!found || vertex.empty() || fragment.empty())
        return false;
    std::string header = "#version 330 core\n";
    for (const auto& m : macros)
        header += "#define " + m.name + " " + (m.value.empty() ? std::string("1") : m.value) + "\n";
    out.technique = technique;
    out.vertex = header + common + vertex;
    out.geometry = geometry.empty() ? std::string() : header + common + geometry;
    out.fragment = header + common + fragment;
    return true;
}

// ---------------------------------------------------------------- effects

AEffect::AEffect(AVirtualDevice* device, const std::string& name) : mDevice(device), mName(name) {}
AEffect::~AEffect() = default;

EffectInstance* AEffect::NewInstance()
{
    auto* inst = new EffectInstance(this);
    inst->SetNumber(mInstanceCounter++);
    return inst;
}

void AEffect::Update(ADrawContext*, EffectInstance*) {}

unsigned AEffect::RequiredVertexFormat(EffectInstance*, unsigned) { return VF_Position | VF_Normal; }

AEffect* AEffect::CloneEffect(AVirtualDevice* device)
{
    auto* e = new AEffect(device, mName);
    e->mParameters = mParameters;
    return e;
}

EffectInstance::EffectInstance(AEffect* effect) : mEffect(effect)
{
    if (effect) {
        mParameters = effect->Parameters();
        mParameters.MarkAll();
    }
}

EffectInstance::EffectInstance(const EffectInstance& other)
    : ARefCounted(other), mEffect(other.mEffect), mParameters(other.mParameters),
      mMaterialName(other.mMaterialName), mNumber(other.mNumber)
{
    mParameters.MarkAll();
}

EffectInstance::~EffectInstance() = default;

bool EffectInstance::IsTransparent(ADrawContext* context, const Vec4* colour) const
{
    if (mParameters.GetFloat("Opacity", 1.0f) < 1.0f)
        return true;
    if (colour)
        return colour->w < 1.0f;
    return context && context->CurrentAlpha() < 1.0f;
}

EffectInstance* EffectInstance::Clone() const { return new EffectInstance(*this); }

ASpecializationEffectInstance::ASpecializationEffectInstance(const ASpecializationEffectInstance& o)
    : EffectInstance(o)
{
    // Variants belong to the original; the copy makes its own when first drawn.
}

uint64_t ASpecializationEffectInstance::SpecializationKey(ADrawContext*) { return 0; }

EffectInstance* ASpecializationEffectInstance::VariantInstance(uint64_t key, AEffect* effect, bool& fresh)
{
    auto& slot = mVariants[key];
    fresh = !slot;
    if (!slot) {
        slot = new EffectInstance(nullptr);
        (void)effect;
    }
    return slot.get();
}

ASpecializationEffect::ASpecializationEffect(AVirtualDevice* device, const std::string& name)
    : AEffect(device, name) {}

ASpecializationEffect::~ASpecializationEffect() = default;

bool ASpecializationEffect::InitializeSpecializationTable(const char* source, size_t length,
                                                          const std::vector<std::string>& macros,
                                                          const std::vector<std::string>& semantics)
{
    if (!source || length == 0 || macros.size() > 64)
        return false;
    mSource.assign(source, length);
    mMacros = macros;
    mSemantics = semantics;
    mVariants.clear();
    mDrawVariant = nullptr;
    mDrawInstance = nullptr;
    return true;
}

std::vector<ShaderMacro> ASpecializationEffect::MacrosOfKey(uint64_t key) const
{
    std::vector<ShaderMacro> out;
    for (size_t i = 0; i < mMacros.size(); ++i)
        if (key & (uint64_t(1) << i))
            out.push_back(ShaderMacro{mMacros[i], "1"});
    return out;
}

EffectInstance* ASpecializationEffect::NewInstance()
{
    auto* inst = new ASpecializationEffectInstance(this);
    inst->SetNumber(mInstanceCounter++);
    return inst;
}

ShaderVariant* ASpecializationEffect::Variant(uint64_t key) const
{
    auto it = mVariants.find(key);
    return it == mVariants.end() ? nullptr : it->second.get();
}

bool ASpecializationEffect::UpdateSpecialization(ADrawContext* context, uint64_t key, EffectInstance* source,
                                                 EffectInstance** variant)
{
    if (variant)
        *variant = nullptr;
    mDrawVariant = nullptr;
    mDrawInstance = nullptr;
    mCurrentKey = key;
    if (!mDevice || mSource.empty())
        return false;
    AutoPtr<ShaderVariant>& slot = mVariants[key];
    if (!slot) {
        slot = new ShaderVariant;
        slot->key = key;
        ++mCompileCount;
        std::vector<ShaderMacro> macros = MacrosOfKey(key);
        std::string technique = "Main";
        if (auto* plain = dynamic_cast<SourceEffect*>(this)) {
            technique = plain->Technique();
            macros.insert(macros.begin(), plain->FixedMacros().begin(), plain->FixedMacros().end());
        }
        if (!BuildStageTexts(mSource, technique, macros, *slot)) {
            slot->failed = true;
            slot->log = "technique \"" + technique + "\" has no vertex and fragment stage";
        } else if (!mDevice->CompileVariant(*slot)) {
            slot->failed = true;
        }
        if (slot->failed) {
            std::ostringstream msg;
            msg << "Effect \"" << mName << "\": variant 0x" << std::hex << key << " failed to compile: " << slot->log;
            Sys::Error(msg.str());
        }
    }
    if (slot->failed)
        return false;
    auto* specialised = dynamic_cast<ASpecializationEffectInstance*>(source);
    EffectInstance* target = source;
    bool fresh = true;
    if (specialised)
        target = specialised->VariantInstance(key, this, fresh);
    if (source && target != source) {
        TranslateValues(context, source, target, fresh);
        source->Parameters().ClearChanges();
    }
    mDrawVariant = slot.get();
    mDrawInstance = target;
    if (variant && target) {
        target->AddRef();
        *variant = target;
    }
    return true;
}

void ASpecializationEffect::Update(ADrawContext* context, EffectInstance* instance)
{
    uint64_t key = 0;
    if (auto* s = dynamic_cast<ASpecializationEffectInstance*>(instance))
        key = s->SpecializationKey(context);
    UpdateSpecialization(context, key, instance);
}

unsigned ASpecializationEffect::RequiredVertexFormat(EffectInstance* instance, unsigned)
{
    uint64_t key = mCurrentKey;
    if (auto* s = dynamic_cast<ASpecializationEffectInstance*>(instance))
        key = s->SpecializationKey(nullptr);
    return VertexFormatOfKey(key);
}

unsigned ASpecializationEffect::VertexFormatOfKey(uint64_t) const { return VF_Position | VF_Normal; }

void ASpecializationEffect::TranslateValues(ADrawContext*, EffectInstance* source, EffectInstance* variant, bool all)
{
    if (!source || !variant)
        return;
    const ParameterSet& from = source->Parameters();
    ParameterSet& to = variant->Parameters();
    for (size_t i = 0; i < from.Size(); ++i) {
        const EffectParameter* p = from.At(int(i));
        if (!all && !p->changed && !(p->kind == PK_Texture && p->texture && p->texture->Changed()))
            continue;
        EffectParameter* q = to.At(to.Add(p->name, p->kind));
        if (q->kind != p->kind)
            continue;
        *q = *p;
        q->changed = true;
    }
}

LightSetList* ASpecializationEffect::CreateLightSets(GraphicScheme*) { return nullptr; }

const ParameterSet* ASpecializationEffect::DrawUniforms() const
{
    return mDrawInstance ? &mDrawInstance->Parameters() : nullptr;
}

SourceEffect::SourceEffect(AVirtualDevice* device, const std::string& name, const std::string& source,
                           const std::string& technique, const std::vector<ShaderMacro>& macros)
    : ASpecializationEffect(device, name), mTechnique(technique), mFixed(macros)
{
    InitializeSpecializationTable(source.data(), source.size(), {}, {});
}

// ---------------------------------------------------------------- cache

EffectCache::~EffectCache() = default;

AEffect* EffectCache::Acquire(const std::string& name, const std::string& second)
{
    std::lock_guard<std::mutex> lock(mMutex);
    auto key = std::make_pair(name, second);
    auto it = mEffects.find(key);
    if (it != mEffects.end())
        return it->second.get();
    if (!second.empty())
        return nullptr;
    AEffect* stock = CreateStockEffect(mDevice, name);
    if (!stock)
        return nullptr;
    mEffects[key] = stock;
    return stock;
}

AEffect* EffectCache::Acquire(AVirtualDevice* device, const std::string& name)
{
    return device ? device->Effects().Acquire(name) : nullptr;
}

AEffect* EffectCache::AcquireFromSource(const std::string& source, const std::string& technique,
                                        const std::vector<ShaderMacro>& macros)
{
    ShaderVariant probe;
    if (!BuildStageTexts(source, technique, macros, probe))
        return nullptr;
    std::string key = technique + '\n';
    for (const auto& m : macros)
        key += m.name + '=' + m.value + '\n';
    key += source;
    std::lock_guard<std::mutex> lock(mMutex);
    auto& slot = mSourceEffects[key];
    if (!slot)
        slot = new SourceEffect(mDevice, technique, source, technique, macros);
    return slot.get();
}

AEffect* EffectCache::AcquireFromFile(const std::wstring& path, const std::string& technique,
                                      const std::vector<ShaderMacro>& macros)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (path.empty() || !in)
        return nullptr;
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    ShaderVariant probe;
    if (!BuildStageTexts(source, technique, macros, probe))
        return nullptr;
    std::string key = Objects::ToUtf8(path) + '\n' + technique + '\n';
    for (const auto& m : macros)
        key += m.name + '=' + m.value + '\n';
    std::lock_guard<std::mutex> lock(mMutex);
    auto& slot = mSourceEffects["file\n" + key];
    if (!slot)
        slot = new AFXEffect(mDevice, path, source, technique, macros);
    return slot.get();
}

void EffectCache::Add(const std::string& name, const std::string& second, AEffect* effect)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (effect)
        mEffects[std::make_pair(name, second)] = effect;
    else
        mEffects.erase(std::make_pair(name, second));
}

AEffect* EffectCache::Find(const std::string& name, const std::string& second) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mEffects.find(std::make_pair(name, second));
    return it == mEffects.end() ? nullptr : it->second.get();
}

void EffectCache::Clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mEffects.clear();
    mSourceEffects.clear();
}

void EffectCache::DetachDevice()
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto& e : mEffects)
        if (e.second->Device() == mDevice)
            e.second->DeviceGone();
    for (auto& e : mSourceEffects)
        if (e.second->Device() == mDevice)
            e.second->DeviceGone();
}

size_t EffectCache::Size() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mEffects.size();
}

} // namespace Devices
} // namespace KVX
