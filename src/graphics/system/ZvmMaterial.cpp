#include "graphics/system/ZvmMaterial.h"

#include "graphics/io/IOTask.h"
#include "graphics/system/ZvmBasicMaterialEffect.h"
#include "io/package/MeshIOService.h"
#include "platform/kvx/devices/DrawManager.h"
#include "platform/kvx/devices/VirtualDevice.h"

#include <memory>
#include <vector>

namespace Zenthor {
namespace Graphics {

using namespace KVX::Devices;
using KVX::Objects::AutoPtr;

namespace {

Vec3 toFloat3(const Objects::Color3& c) { return Vec3(c.r, c.g, c.b); }

AVirtualDevice* firstDevice()
{
    const std::vector<AVirtualDevice*> devices = Sys::VirtualDevices();
    return devices.empty() ? nullptr : devices.front();
}

ZvmBasicMaterialEffectInstance* basicInstance(EffectInstance* e)
{
    return KVX::Objects::InterfaceCast<ZvmBasicMaterialEffectInstance>(e);
}

// The readable file of a tag, as the mesh file service hands it out (null when none).
std::shared_ptr<std::wstring> fileOfTag(const std::wstring& tag)
{
    IO::MeshIOService* service = IO::GetMeshIOService();
    if (tag.empty() || !service)
        return nullptr;
    std::shared_ptr<std::wstring> path = service->GetTextureFileTemporary(tag, std::wstring());
    return path && !path->empty() ? path : nullptr;
}

} // namespace

// ---------------------------------------------------------------- texture

ZvmTexture::ZvmTexture(const std::wstring& tag, int width, int height) : TextureInstance(0, 0, nullptr), mTag(tag)
{
    if (tag.empty() || !firstDevice())
        return;
    const std::shared_ptr<std::wstring> path = fileOfTag(tag);
    if (!path)
        return;
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!Sys::ImageHandler().ReadPicture(*path, rgba, w, h) || w <= 0 || h <= 0)
        return;
    if (width >= 1 && height >= 1 && (width != w || height != h)) {
        // Resized on load by nearest sampling.
        std::vector<uint8_t> scaled(size_t(width) * size_t(height) * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t sx = size_t(x) * size_t(w) / size_t(width), sy = size_t(y) * size_t(h) / size_t(height);
                for (int c = 0; c < 4; ++c)
                    scaled[(size_t(y) * width + x) * 4 + c] = rgba[(sy * w + sx) * 4 + c];
            }
        rgba.swap(scaled);
        w = width;
        h = height;
    }
    SetPixels(w, h, rgba.data());
    SetTag(tag);
    mLoaded = true;
}

// ---------------------------------------------------------------- material

ZvmMaterial::ZvmMaterial()
{
    Objects::RawMaterial raw;
    raw.ambient = Objects::Color3(0.8f, 0.8f, 0.8f);
    raw.diffuse = Objects::Color3(0.8f, 0.8f, 0.8f);
    raw.specular = Objects::Color3(0.8f, 0.8f, 0.8f);
    raw.opacity = 1.0f;
    init(raw, true);
}

ZvmMaterial::ZvmMaterial(const Objects::Color4& colour)
{
    Objects::RawMaterial raw;
    raw.diffuse = Objects::Color3(colour.r, colour.g, colour.b);
    raw.opacity = colour.a;
    init(raw, true);
}

ZvmMaterial::ZvmMaterial(const Objects::RawMaterial& material, bool loadNow) { init(material, loadNow); }

ZvmMaterial::~ZvmMaterial() = default;

void ZvmMaterial::init(const Objects::RawMaterial& material, bool loadNow)
{
    // Name and tag are kept even without an effect, so a later load has nothing to do
    // rather than failing.
    mName = material.materialName() ? material.materialName() : L"";
    mTag = material.textureTag() ? material.textureTag() : L"";
    mTextureWidth = mTextureHeight = -1;
    if (!mEffect) {
        AVirtualDevice* device = firstDevice();
        AEffect* effect = device ? device->Effects().Find("ZvmBasicMaterialEffect") : nullptr;
        if (!effect)
            return;
        mEffect = effect->NewInstance();
        if (!mEffect)
            return;
    }
    ZvmBasicMaterialEffectInstance* instance = basicInstance(mEffect.get());
    if (!instance)
        return;
    instance->AmbientColor(toFloat3(material.ambient));
    instance->SpecularColor(toFloat3(material.specular));
    instance->DiffuseColor(toFloat3(material.diffuse));
    instance->Opacity(material.opacity);
    instance->Glossiness(material.glossiness);
    instance->SetMaterialName(mName);
    if (loadNow && !mTag.empty()) {
        AutoPtr<ZvmTexture> texture(new ZvmTexture(mTag, 0, 0));
        if (texture->loaded())
            instance->BaseTexture(texture.get());
    }
}

bool ZvmMaterial::SetTexture(ZvmTexture* texture)
{
    AutoPtr<ZvmTexture> hold(texture);
    if (!texture)
        return false;
    if (!mEffect)
        init(Objects::RawMaterial(), true);
    ZvmBasicMaterialEffectInstance* instance = basicInstance(mEffect.get());
    if (!instance || !texture->loaded())
        return false;
    instance->BaseTexture(texture);
    return true;
}

bool ZvmMaterial::loadTexture(bool force)
{
    if (mTag.empty())
        return false;
    ZvmBasicMaterialEffectInstance* instance = basicInstance(mEffect.get());
    if (!instance)
        return true;
    if (instance->BaseTexture() && !force)
        return true;
    AutoPtr<ZvmTexture> texture(new ZvmTexture(mTag, mTextureWidth, mTextureHeight));
    if (!texture->loaded())
        return false;
    instance->BaseTexture(texture.get());
    return true;
}

ITexture* ZvmMaterial::texture() const
{
    ZvmBasicMaterialEffectInstance* instance = basicInstance(mEffect.get());
    return instance ? dynamic_cast<ZvmTexture*>(instance->BaseTexture()) : nullptr;
}

std::pair<int, int> ZvmMaterial::textureSize()
{
    if (mTextureWidth != -1 && mTextureHeight != -1)
        return {mTextureWidth, mTextureHeight};
    const std::pair<int, int> size = originalTextureSize();
    mTextureWidth = size.first;
    mTextureHeight = size.second;
    return size;
}

void ZvmMaterial::textureSize(const std::pair<int, int>& size)
{
    mTextureWidth = size.first;
    mTextureHeight = size.second;
}

std::pair<int, int> ZvmMaterial::originalTextureSize() const
{
    const std::shared_ptr<std::wstring> path = fileOfTag(mTag);
    int w = 0, h = 0;
    if (!path || !Sys::ImageHandler().PictureSize(*path, w, h))
        return {0, 0};
    return {w, h};
}

// ---------------------------------------------------------------- load task seam

namespace {

class LoadedMaterial : public ILoadedMaterial {
public:
    explicit LoadedMaterial(const Objects::RawMaterial& raw) : mMaterial(raw, false) {}
    EffectInstance* EffectInst() const override { return mMaterial.effectInstance(); }
    int TextureWidth() const override { return const_cast<ZvmMaterial&>(mMaterial).textureSize().first; }
    int TextureHeight() const override { return const_cast<ZvmMaterial&>(mMaterial).textureSize().second; }
    void textureSize(int width, int height) override { mMaterial.textureSize({width, height}); }
    void loadTexture(bool force) override { mMaterial.loadTexture(force); }

private:
    ZvmMaterial mMaterial;
};

} // namespace

void RegisterLoadedMaterialFactory()
{
    LoadingModelTask::SetMaterialFactory(
        [](const Objects::RawMaterial& raw, ZVMRenderNode*) -> ILoadedMaterial* { return new LoadedMaterial(raw); });
}

namespace {
const bool gMaterialFactoryRegistered = (RegisterLoadedMaterialFactory(), true);
} // namespace

} // namespace Graphics
} // namespace Zenthor
