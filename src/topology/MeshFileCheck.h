#pragma once

#include "topology/PlyHeader.h" // byteOrderMark

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// What the check found in a PLY file, beyond whether it can be read.
struct MeshFileReport {
    std::uint64_t damagedFaces = 0;  // as above
    std::uint64_t repeatedCorners = 0; // otherwise whole faces that name one vertex twice: left out
    std::uint64_t triangles = 0;     // the triangles the other faces make (n - 2 each)
    std::uint64_t refusedFaces = 0;  // set by the reader: triangles the half-edge mesh would not join
    // Faces whose corner texture coordinates ("texcoord") are not two for each corner: the
    // corners keep the vertices' own.
    std::uint64_t texcoordMismatches = 0;
    // Whole faces after the records the header counts (`declaredFaces`), which are left out.
    std::uint64_t extraFaces = 0;
    std::uint64_t declaredFaces = 0;
    std::string failure;             // why the file cannot be read, in words
};
bool checkMeshFile(const std::string& path, MeshFileReport& report, ReadProgress* progress = nullptr);

// What a PLY header declares that the readers do not take, one sentence each: elements other
// than vertices and faces, and properties beside positions, normals, colours (whole), texture
// coordinates and corners. Empty when the header cannot be read.
std::vector<std::string> unreadPlyParts(const std::string& path);

// The pictures a PLY header names in "comment TextureFile <name>" lines, in their order.
std::vector<std::string> plyTextureFiles(const std::string& path);

// UTF-8 to wide text (invalid bytes become U+FFFD).
std::wstring utf8ToWide(const std::string& text);

} // namespace Topology
} // namespace Zenthor
