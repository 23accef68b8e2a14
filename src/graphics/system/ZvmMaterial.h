// Materials of loaded models: a material record turned into an instance of the system's
// basic material effect, with an optional base texture loaded by its tag.
#pragma once

#include "objects/Color.h"
#include "objects/RawMaterial.h"
#include "platform/kvx/RefCounted.h"
#include "platform/kvx/devices/Effects.h"
#include "platform/kvx/devices/Textures.h"
#include "platform/kvx/graphics/ChangePacket.h"

#include <memory>
#include <vector>

#include <string>
#include <utility>

namespace Zenthor {
namespace Graphics {

class ITexture {
public:
    virtual ~ITexture() = default;
    virtual const wchar_t* textureTag() const = 0;
};

class IMaterial {
public:
    virtual ~IMaterial() = default;
    virtual ITexture* texture() const = 0;
    virtual const wchar_t* materialName() const = 0;
};

// A texture made from a tag: only a file the mesh file service hands out for the tag is
// read (the tag itself when it is a readable picture, else a temporary copy out of the
// open package); nothing else is opened.
class ZvmTexture : public ITexture, public KVX::Devices::TextureInstance {
public:
    // A width or height below 1 means the picture's own size.
    ZvmTexture(const std::wstring& tag, int width, int height);
    // A texture of pixels in memory described by the attribute, with its sampler state;
    // the name becomes the tag. Not loaded when the attribute does not describe the pixels.
    ZvmTexture(const std::wstring& name, const KVX::Devices::TextureAttribute& attribute, const std::uint8_t* pixels,
               KVX::Devices::ESamplerFilter filter, KVX::Devices::ESamplerAddress address);
    const wchar_t* textureTag() const override { return mTag.c_str(); }
    bool loaded() const { return mLoaded; }

private:
    bool mLoaded = false;
    std::wstring mTag;
};

class ZvmMaterial : public IMaterial, public KVX::Objects::NetObjectCountImpl<ZvmMaterial> {
public:
    ZvmMaterial();
    explicit ZvmMaterial(const Objects::Color4& colour);
    ZvmMaterial(const Objects::RawMaterial& material, bool loadNow);
    ~ZvmMaterial() override;
    ZvmMaterial(const ZvmMaterial&) = delete;
    ZvmMaterial& operator=(const ZvmMaterial&) = delete;

    static int CurObjectCount() { return NetObjectCount(); }

    void init(const Objects::RawMaterial& material, bool loadNow);
    void SetMaterial(const Objects::RawMaterial& material) { init(material, true); }
    bool SetTexture(ZvmTexture* texture);
    bool loadTexture(bool force);

    ITexture* texture() const override;
    const wchar_t* materialName() const override { return mName.c_str(); }
    KVX::Devices::EffectInstance* effectInstance() const { return mEffect.get(); }
    std::wstring textureTag() const { return mTag; }

    std::pair<int, int> textureSize();
    void textureSize(const std::pair<int, int>& size);
    std::pair<int, int> originalTextureSize() const;

private:
    std::wstring mName;
    std::wstring mTag;
    int mTextureWidth = -1;
    int mTextureHeight = -1;
    KVX::Objects::AutoPtr<KVX::Devices::EffectInstance> mEffect;
};

// Texture loads put off until the thread that renders applies the packet (during the scene's
// change synchronisation): unforced loads of the materials it owns, then texture reloads.
class ZvmMaterialRealizeChangePacket : public KVX::Graphics::ChangePacket,
                                       public KVX::Objects::NetObjectCountImpl<ZvmMaterialRealizeChangePacket> {
    KVX_DECLARE_NAMED_INTERFACE(ZvmMaterialRealizeChangePacket, KVX::Graphics::ChangePacket,
                                L"ZvmMaterialRealizeChangePacket")
public:
    explicit ZvmMaterialRealizeChangePacket(KVX::Graphics::ARenderNode* node) : ChangePacket(node) {}
    static int CurObjectCount() { return NetObjectCount(); }

    // The packet owns the materials from then on.
    void AddMaterial(std::unique_ptr<ZvmMaterial> material);
    const std::vector<std::unique_ptr<ZvmMaterial>>& Materials() const { return mMaterials; }
    void ReloadTexture(KVX::Devices::EffectInstance* instance, const std::wstring& path);
    std::size_t ReloadCount() const { return mReloads.size(); }

    bool UpdateNode() override;

protected:
    void mergeFields(KVX::Graphics::ChangePacket& newer) override;

private:
    std::vector<std::unique_ptr<ZvmMaterial>> mMaterials;
    std::vector<std::pair<KVX::Objects::AutoPtr<KVX::Devices::EffectInstance>, std::wstring>> mReloads;
};

// Makes the load task's materials from these (called once when the library loads).
void RegisterLoadedMaterialFactory();

namespace Utils {
// An instance of the stock basic material filled from the material (with its texture when
// the tag gives a picture); null without the stock effect.
KVX::Objects::AutoPtr<KVX::Devices::EffectInstance> CreateKVXBasicMaterialInstance(const Objects::RawMaterial& material);
// Loads the base texture of a basic material instance anew: from the path, or from the
// current texture's tag when the path is empty.
void ReloadTexture(KVX::Devices::EffectInstance* instance, const std::wstring& path);
// Index of a parameter of the instance's effect; -1 (as unsigned) for a null instance or an
// unknown name. The layer's parameters have no semantics apart from their names.
unsigned GetParamIndex(KVX::Devices::EffectInstance* instance, const std::wstring& name, bool bySemantic);
} // namespace Utils

} // namespace Graphics

namespace Objects {

// An effect compiled from a file or from source text, and new instances of it.
class ZvmShaderEffect {
public:
    explicit ZvmShaderEffect(KVX::Devices::AVirtualDevice* device) : mDevice(device) {}
    virtual ~ZvmShaderEffect() = default;

    // The technique name of the effect text at the path (or of the source); null macros for
    // none, a null device for the one given at construction. A failure drops the held effect.
    void LoadEffect(const std::wstring& path, const std::wstring& name,
                    const std::vector<KVX::Devices::ShaderMacro>* macros, KVX::Devices::AVirtualDevice* device);
    void LoadEffect(const char* source, const std::wstring& name,
                    const std::vector<KVX::Devices::ShaderMacro>* macros, KVX::Devices::AVirtualDevice* device);
    virtual KVX::Objects::AutoPtr<KVX::Devices::EffectInstance> NewInstance();
    KVX::Devices::SourceEffect* Effect() const { return mEffect.get(); }

private:
    KVX::Objects::AutoPtr<KVX::Devices::SourceEffect> mEffect;
    KVX::Devices::AVirtualDevice* mDevice;
};

} // namespace Objects
} // namespace Zenthor
