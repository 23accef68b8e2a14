// Compositing of RGBA pictures (rows stored bottom-up) and writing mesh-SDK images.
#pragma once

#include "common/ZVImage.h"

#include <string>

namespace qlx {
class Image;
}

namespace Zenthor {
namespace Graphics {

class ZVImageUtils {
public:
    // Draws overlay over target with the overlay's alpha, its lower-left corner at stored
    // (x, y); a negative x places it by the sizes near the target's upper-right corner.
    // The target's alpha stays. False for a null picture.
    static bool OverlayImage(Quarvel::Dorimund::Common::ZVImageT<Quarvel::Dorimund::Common::ZVRGBA>* target,
                             Quarvel::Dorimund::Common::ZVImageT<Quarvel::Dorimund::Common::ZVRGBA>* overlay, int x,
                             int y);
    // Mixes source into target by factor (clamped to 1), or by the source's alpha per pixel
    // when factor is negative. False for null pictures or different sizes.
    static bool BlendImage(Quarvel::Dorimund::Common::ZVImageT<Quarvel::Dorimund::Common::ZVRGBA>* target,
                           Quarvel::Dorimund::Common::ZVImageT<Quarvel::Dorimund::Common::ZVRGBA>* source,
                           float factor);
};

namespace Utils {
// Saves the image as a 32-bit picture, its format from the path's extension.
bool WriteImg(const std::wstring& path, const qlx::Image* image);
} // namespace Utils

} // namespace Graphics
} // namespace Zenthor
