#include "graphics/tools/RegionMaterials.h"

#include "graphics/system/ZvmBasicMaterialEffect.h"
#include "graphics/system/ZvmMaterial.h"

#include <mutex>

namespace Zenthor {
namespace Graphics {
namespace RegionMaterials {

using KVX::Objects::AutoPtr;
using KVX::Devices::EffectInstance;

namespace {
std::mutex gLock;
Factory gFactory;
// Built on first use: the hooks are installed from other files' static initialisers.
TextureReloader& reloaderSlot()
{
    static TextureReloader* slot = new TextureReloader;
    return *slot;
}

// The system's own materials; the effect instance outlives the material object.
AutoPtr<EffectInstance> ownMaterial(const Request& request)
{
    switch (request.kind) {
    case Request::Colour: {
        ZvmMaterial material(request.colour);
        return AutoPtr<EffectInstance>(material.effectInstance());
    }
    case Request::Raw: {
        if (!request.raw)
            return nullptr;
        ZvmMaterial material(*request.raw, request.loadTexture);
        return AutoPtr<EffectInstance>(material.effectInstance());
    }
    case Request::Default:
        break;
    }
    ZvmMaterial material;
    return AutoPtr<EffectInstance>(material.effectInstance());
}

AutoPtr<EffectInstance> make(const Request& request)
{
    Factory factory;
    {
        std::lock_guard<std::mutex> lock(gLock);
        factory = gFactory;
    }
    return factory ? factory(request) : ownMaterial(request);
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
    reloaderSlot() = std::move(reloader);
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
        reloader = reloaderSlot();
    }
    if (!reloader)
        return false;
    reloader(effect, path, scene, model);
    return true;
}

bool IsBasicMaterial(const EffectInstance* effect)
{
    return dynamic_cast<const KVX::Devices::ZvmBasicMaterialEffectInstance*>(effect) ||
           dynamic_cast<const KVX::Devices::BasicMaterialEffectInstance*>(effect);
}

std::wstring BaseTextureTag(const EffectInstance* effect)
{
    const KVX::Devices::TextureInstance* texture = nullptr;
    if (const auto* own = dynamic_cast<const KVX::Devices::ZvmBasicMaterialEffectInstance*>(effect))
        texture = own->BaseTexture();
    else if (const auto* basic = dynamic_cast<const KVX::Devices::BasicMaterialEffectInstance*>(effect))
        texture = basic->BaseTexture();
    if (!texture)
        return std::wstring();
    if (const auto* tagged = dynamic_cast<const ITexture*>(texture))
        return tagged->textureTag() ? std::wstring(tagged->textureTag()) : std::wstring();
    return texture->Tag();
}

} // namespace RegionMaterials
} // namespace Graphics
} // namespace Zenthor
