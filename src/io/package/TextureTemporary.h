#pragma once
// Texture bytes copied into a temporary file of their own.
#include <QString>

#include <cstdint>
#include <string>

namespace Zenthor { namespace IO {

// Writes the bytes to a new file in the temporary folder, named by us and ending in the
// extension's safe letters (texture names are outside input). Returns the file's name, or
// an empty string when nothing could be written (no file is left behind then).
QString WriteTextureTemporary(const unsigned char* data, std::uint64_t size, const std::wstring& extension);

}}
