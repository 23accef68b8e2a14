#pragma once

#include <cstdint>
#include <string>

namespace Zenthor {
namespace Topology {

class ReadProgress;

// Structural check of a PLY or STL file before it reaches the reader: header syntax, element
// counts against the file's size, list lengths and (for text PLY) numeric tokens. Other
// extensions pass. False for an empty, truncated or malformed file. `damagedFaces` receives
// the faces of a PLY that the reader leaves out: fewer than three corners, or a corner naming
// a vertex the file does not hold (past the last, or negative). `progress`, when given, counts
// the bytes of a binary PLY checked.
bool checkMeshFile(const std::string& path, std::uint64_t* damagedFaces = nullptr, ReadProgress* progress = nullptr);

// UTF-8 to wide text (invalid bytes become U+FFFD).
std::wstring utf8ToWide(const std::string& text);

} // namespace Topology
} // namespace Zenthor
