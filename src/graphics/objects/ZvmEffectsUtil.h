// The stock effects that overlay nodes and tools are drawn with, and pictures attached to
// or removed from a basic material as its base texture.
#pragma once

#include "platform/kvx/devices/Effects.h"
#include "platform/kvx/Types.h"

#include <functional>

#include <memory>
#include <string>

namespace Quarvel {
namespace Dorimund {
namespace Common {
class ZVImage;
}
} // namespace Dorimund
} // namespace Quarvel

namespace Zenthor {
namespace Graphics {

// Colour of the effects, strokes and surface styles that new overlay nodes get.
static const KVX::vec4<float> DEFAULT_BLUE_COLOR(0.4f, 0.682f, 0.765f, 1.0f);

class ZvmEffectsUtil {
public:
    typedef Quarvel::Dorimund::Common::ZVImage ZVImage;
    // New instances on the draw manager's device (no reference taken yet); null without a
    // device or effect, unless withoutDevice asks for the device-less stock effect then.
    static KVX::Devices::BasicMaterialEffectInstance* createBasicMaterialEffect(const KVX::vec4<float>& colour,
                                                                               bool withoutDevice = false);
    static KVX::Devices::SolidEffectInstance* createSolidEffect(const KVX::vec4<float>& colour);
    static bool attachTextureToBasicMaterialEffect(ZVImage* picture, KVX::Devices::BasicMaterialEffectInstance* effect);
    // Loads the file on a worker, attaches it and hands the picture to the callback (on
    // the worker); returns once that is done. Nothing for an empty path or no effect.
    static void attachTextureToBasicMaterialEffect(const std::wstring& path, KVX::Devices::BasicMaterialEffectInstance* effect,
                                                   std::function<void(std::shared_ptr<ZVImage>)> callback);
    static bool removeTextureFromBasicMaterialEffect(KVX::Devices::BasicMaterialEffectInstance* effect);

    // Colour rules of the overlay nodes: a basic material takes rgb as diffuse colour, a
    // solid effect as colour, both alpha as opacity; any other effect has colour (0, 0, 0, 0).
    static void setEffectColor(KVX::Devices::EffectInstance* effect, const KVX::vec4<float>& colour);
    static KVX::vec4<float> getEffectColor(KVX::Devices::EffectInstance* effect);
    // The effect of the other kind in the same colour when lighting must switch (lit is a
    // basic material, unlit a solid effect); null when nothing is to change.
    static KVX::Devices::EffectInstance* effectForLighting(KVX::Devices::EffectInstance* effect, bool lit);
};

} // namespace Graphics
} // namespace Zenthor
