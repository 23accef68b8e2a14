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

class ZvmEffectsUtil {
public:
    typedef Quarvel::Dorimund::Common::ZVImage ZVImage;
    // New instances on the draw manager's device (no reference taken yet); null without a
    // device or effect.
    static KVX::Devices::BasicMaterialEffectInstance* createBasicMaterialEffect(const KVX::vec4<float>& colour);
    static KVX::Devices::SolidEffectInstance* createSolidEffect(const KVX::vec4<float>& colour);
    static bool attachTextureToBasicMaterialEffect(ZVImage* picture, KVX::Devices::BasicMaterialEffectInstance* effect);
    // Loads the file on a worker, attaches it and hands the picture to the callback (on
    // the worker); returns once that is done. Nothing for an empty path or no effect.
    static void attachTextureToBasicMaterialEffect(const std::wstring& path, KVX::Devices::BasicMaterialEffectInstance* effect,
                                                   std::function<void(std::shared_ptr<ZVImage>)> callback);
    static bool removeTextureFromBasicMaterialEffect(KVX::Devices::BasicMaterialEffectInstance* effect);
};

} // namespace Graphics
} // namespace Zenthor
