// Source texts of the system's shader programs, in the device library's effect text
// format ("[technique]", "[common]", "[vertex]", "[geometry]", "[fragment]" sections).
#pragma once

#include <string>

namespace KVX {
namespace Devices {

// The basic material source of a device type name; the OpenGL core text is the only one
// carried, so every device gets it.
const char* ZvmBasicMaterialSource(const std::string& deviceTypeName);

// Glow post effect: "BlurHoriz", "BlurVert" and "BlurKernel" over a full-screen quad, and
// "Composite"; empty for devices without glow sources.
std::string ZvmGlowBlurSource(const std::string& deviceTypeName);
std::string ZvmGlowCompositeSource(const std::string& deviceTypeName);

} // namespace Devices
} // namespace KVX
