// Text nodes of the graphics system's own overlays.
#pragma once

#include "platform/kvx/Types.h"

namespace KVX {
namespace Text {
class GenericTextNode;
}
} // namespace KVX

namespace Zenthor {
namespace Graphics {
namespace Utils {

// A new text node (owned by the caller) at the position, in the font, size and colour;
// locked against editing and unmodified.
KVX::Text::GenericTextNode* createTextNode(const wchar_t* text, const wchar_t* fontName, float size,
                                           KVX::vec3<float> position, KVX::vec4<float> colour);

} // namespace Utils
} // namespace Graphics
} // namespace Zenthor
