// Materials the editable regions hand to the cells they write and draw with: the system's own
// material instances, unless a factory is set in their place. The texture reloader replaces a
// drawn texture after a painted picture was written (at once, or deferred to the scene's sync);
// unset, the picture is written and named but the drawn texture stays.
#pragma once

#include "objects/Color.h"
#include "platform/kvx/RefCounted.h"
#include "platform/kvx/devices/Effects.h"

#include <functional>
#include <string>

namespace KVX {
namespace Graphics {
class ARenderNode;
}
} // namespace KVX

namespace Zenthor {
namespace Objects {
class RawMaterial;
}
namespace Graphics {

class ZvmScene;

namespace RegionMaterials {

// raw null: the default grey material; colour used only for the colour form.
struct Request {
    enum Kind { Default, Colour, Raw } kind = Default;
    Objects::Color4 colour;
    const Objects::RawMaterial* raw = nullptr;
    bool loadTexture = false;
};
typedef std::function<KVX::Objects::AutoPtr<KVX::Devices::EffectInstance>(const Request&)> Factory;
typedef std::function<void(KVX::Devices::EffectInstance*, const std::wstring& path, ZvmScene* scene,
                           KVX::Graphics::ARenderNode* model)>
    TextureReloader;

// An empty factory restores the system's own materials.
void SetFactory(Factory factory);
void SetTextureReloader(TextureReloader reloader);

KVX::Objects::AutoPtr<KVX::Devices::EffectInstance> DefaultMaterial();
KVX::Objects::AutoPtr<KVX::Devices::EffectInstance> ColourMaterial(const Objects::Color4& colour);
KVX::Objects::AutoPtr<KVX::Devices::EffectInstance> FromRawMaterial(const Objects::RawMaterial& raw, bool loadTexture);
// False when no reloader is set.
bool ReloadTexture(KVX::Devices::EffectInstance* effect, const std::wstring& path, ZvmScene* scene,
                   KVX::Graphics::ARenderNode* model);

// Whether the effect is a basic material (the system's own or the layer's stock one).
bool IsBasicMaterial(const KVX::Devices::EffectInstance* effect);
// The tag of a basic material's base texture, empty for any other effect or no texture.
std::wstring BaseTextureTag(const KVX::Devices::EffectInstance* effect);

} // namespace RegionMaterials
} // namespace Graphics
} // namespace Zenthor
