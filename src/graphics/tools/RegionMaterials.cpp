#include "graphics/tools/RegionMaterials.h"

#include <mutex>

namespace Zenthor {
namespace Graphics {
namespace RegionMaterials {

using KVX::Objects::AutoPtr;
using KVX::Devices::EffectInstance;

namespace {
std::mutex gLock;
Factory gFactory;
TextureReloader gReloader;

AutoPtr<EffectInstance> make(const Request& request)
{
    Factory factory;
    {
        std::lock_guard<std::mutex> lock(gLock);
        factory = gFactory;
    }
    return factory ? factory(request) : AutoPtr<EffectInstance>();
}
} // namespace

void SetFactory(Factory factory)
{
    std::lock_guard<std::mutex> lock(gLock);
    gFactory = std::move(factory);
}

void SetTextureReloader(TextureReloader reloader)
{
    std::lock_guard<std::mutex> lock(gLock);
    gReloader = std::move(reloader);
}

AutoPtr<EffectInstance> DefaultMaterial() { return make(Request()); }

AutoPtr<EffectInstance> ColourMaterial(const Objects::Color4& colour)
{
    Request r;
    r.kind = Request::Colour;
    r.colour = colour;
    return make(r);
}

AutoPtr<EffectInstance> FromRawMaterial(const Objects::RawMaterial& raw, bool loadTexture)
{
    Request r;
    r.kind = Request::Raw;
    r.raw = &raw;
    r.loadTexture = loadTexture;
    return make(r);
}

bool ReloadTexture(EffectInstance* effect, const std::wstring& path, ZvmScene* scene, KVX::Graphics::ARenderNode* model)
{
    TextureReloader reloader;
    {
        std::lock_guard<std::mutex> lock(gLock);
        reloader = gReloader;
    }
    if (!reloader)
        return false;
    reloader(effect, path, scene, model);
    return true;
}

std::wstring BaseTextureTag(const EffectInstance* effect)
{
    const auto* basic = dynamic_cast<const KVX::Devices::BasicMaterialEffectInstance*>(effect);
    const KVX::Devices::TextureInstance* texture = basic ? basic->BaseTexture() : nullptr;
    return texture ? texture->Tag() : std::wstring();
}

} // namespace RegionMaterials
} // namespace Graphics
} // namespace Zenthor
