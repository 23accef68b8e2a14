// Materials of loaded models: a material record turned into an instance of the system's
// basic material effect, with an optional base texture loaded by its tag.
#pragma once

#include "objects/Color.h"
#include "objects/RawMaterial.h"
#include "platform/kvx/RefCounted.h"
#include "platform/kvx/devices/Effects.h"
#include "platform/kvx/devices/Textures.h"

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

// Makes the load task's materials from these (called once when the library loads).
void RegisterLoadedMaterialFactory();

} // namespace Graphics
} // namespace Zenthor
