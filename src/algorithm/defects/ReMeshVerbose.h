// Progress and warning hooks of the zone detectors; they print nothing.
#pragma once

#include <string>

namespace ReMesh {

inline void Verbose(std::string /*text*/, bool /*newLine*/ = true) {}
inline void Verbose(std::string /*text*/, double /*value*/, bool /*newLine*/ = true) {}
inline void Verbose(std::string /*text*/, int /*value*/, bool /*newLine*/ = true) {}
inline void color_text(std::string /*text*/, int /*colour*/, bool /*newLine*/ = true) {}

} // namespace ReMesh
