// Diagnostic hooks of the atlas kit and the UV mapper: they accept messages and print nothing.
#pragma once

#include <string>

int rgDebugPrint(const char* format, ...);
int rgDebugPrint(const std::string& text);

namespace ReMesh {
inline void color_text_d(std::string /*text*/, double /*value*/, int /*colour*/, bool /*newLine*/ = true) {}
} // namespace ReMesh
