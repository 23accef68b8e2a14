#include "graphics/objects/ZvmEffectsUtil.h"

#include "common/ZVImage.h"
#include "common/ZVString.h"
#include "common/imageio/ZVImageLoader.h"
#include "platform/kvx/devices/DrawManager.h"

#include <cstring>
#include <future>
#include <system_error>
#include <vector>

namespace Zenthor {
namespace Graphics {

using namespace KVX::Devices;

namespace {

template <typename T>
T* stockInstance(const char* name, bool withoutDevice = false)
{
    AVirtualDevice* device = Sys::mDrawManager.VirtualDevice();
    AEffect* effect = device ? device->Effects().Acquire(name) : nullptr;
    KVX::Objects::AutoPtr<AEffect> deviceless;
    if (!device && withoutDevice) {
        deviceless = CreateStockEffect(nullptr, name);
        effect = deviceless.get();
    }
    EffectInstance* instance = effect ? effect->NewInstance() : nullptr;
    T* typed = KVX::Objects::InterfaceCast<T>(instance);
    if (!typed && instance) {
        instance->AddRef();
        instance->ReleaseRef();
    }
    return typed;
}

} // namespace

BasicMaterialEffectInstance* ZvmEffectsUtil::createBasicMaterialEffect(const KVX::vec4<float>& c, bool withoutDevice)
{
    BasicMaterialEffectInstance* e = stockInstance<BasicMaterialEffectInstance>("Stock_BasicMaterial", withoutDevice);
    if (e) {
        e->DiffuseColor(Vec3(c.x, c.y, c.z));
        e->AmbientColor(Vec3(0, 0, 0));
        e->SpecularColor(Vec3(0, 0, 0));
        e->Opacity(c.w);
    }
    return e;
}

SolidEffectInstance* ZvmEffectsUtil::createSolidEffect(const KVX::vec4<float>& c)
{
    SolidEffectInstance* e = stockInstance<SolidEffectInstance>("Stock_Solid");
    if (e) {
        e->Color(Vec3(c.x, c.y, c.z));
        e->Opacity(c.w);
    }
    return e;
}

bool ZvmEffectsUtil::attachTextureToBasicMaterialEffect(ZVImage* picture, BasicMaterialEffectInstance* effect)
{
    if (!picture || !effect || picture->GetWidth() == 0 || picture->GetHeight() == 0)
        return false;
    const Quarvel::Dorimund::Common::ZVImageRGBA rgba(*picture);
    if (!rgba.GetData())
        return false;
    const unsigned long w = rgba.GetWidth(), h = rgba.GetHeight();
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    for (unsigned long y = 0; y < h; ++y) // rows from the top
        std::memcpy(&pixels[size_t(y) * w * 4], rgba[y], size_t(w) * 4);
    AutoPtr<TextureInstance> texture(new TextureInstance(int(w), int(h), pixels.data()));
    effect->BaseTexture(texture);
    return true;
}

void ZvmEffectsUtil::attachTextureToBasicMaterialEffect(const std::wstring& path, BasicMaterialEffectInstance* effect,
                                                         std::function<void(std::shared_ptr<ZVImage>)> callback)
{
    if (path.empty() || !effect)
        return;
    AutoPtr<BasicMaterialEffectInstance> keep(effect);
    try {
        auto task = std::async([path, keep, callback]() {
            Quarvel::Dorimund::IO::ZVImageLoader loader;
            std::shared_ptr<ZVImage> picture(loader.Load(Quarvel::Dorimund::Common::ZVString(path.c_str())));
            if (picture && attachTextureToBasicMaterialEffect(picture.get(), keep.get()) && callback)
                callback(picture);
        });
        task.wait();
    } catch (const std::system_error&) {
        // No worker: nothing is attached and the callback is not called.
    }
}

bool ZvmEffectsUtil::removeTextureFromBasicMaterialEffect(BasicMaterialEffectInstance* effect)
{
    if (!effect || !effect->BaseTexture())
        return false;
    effect->BaseTexture(nullptr);
    return true;
}

void ZvmEffectsUtil::setEffectColor(EffectInstance* effect, const KVX::vec4<float>& c)
{
    if (auto* basic = KVX::Objects::InterfaceCast<BasicMaterialEffectInstance>(effect)) {
        basic->DiffuseColor(Vec3(c.x, c.y, c.z));
        basic->Opacity(c.w);
    } else if (auto* solid = KVX::Objects::InterfaceCast<SolidEffectInstance>(effect)) {
        solid->Color(Vec3(c.x, c.y, c.z));
        solid->Opacity(c.w);
    }
}

KVX::vec4<float> ZvmEffectsUtil::getEffectColor(EffectInstance* effect)
{
    if (auto* basic = KVX::Objects::InterfaceCast<BasicMaterialEffectInstance>(effect)) {
        const Vec3 d = basic->DiffuseColor();
        return KVX::vec4<float>(d.x, d.y, d.z, basic->Opacity());
    }
    if (auto* solid = KVX::Objects::InterfaceCast<SolidEffectInstance>(effect)) {
        const Vec3 d = solid->Color();
        return KVX::vec4<float>(d.x, d.y, d.z, solid->Opacity());
    }
    return KVX::vec4<float>(0, 0, 0, 0);
}

EffectInstance* ZvmEffectsUtil::effectForLighting(EffectInstance* effect, bool lit)
{
    if (lit && KVX::Objects::InterfaceCast<SolidEffectInstance>(effect))
        return createBasicMaterialEffect(getEffectColor(effect));
    if (!lit && KVX::Objects::InterfaceCast<BasicMaterialEffectInstance>(effect))
        return createSolidEffect(getEffectColor(effect));
    return nullptr;
}

} // namespace Graphics
} // namespace Zenthor
