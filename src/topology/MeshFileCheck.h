#pragma once

#include "topology/PlyHeader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zenthor {
namespace Topology {

class MappedFile;
class PlyRecordSink;
class ReadProgress;

// What the check found in a PLY file, beyond whether it can be read.
struct MeshFileReport {
    // Faces the readers leave out: fewer than three corners, or a corner naming a vertex the
    // file does not hold (past the last, or negative).
    std::uint64_t damagedFaces = 0;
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

// Structural check of a PLY or STL file before it reaches the reader: for a PLY the shared header
// rules and a walk of its records (element counts against the file's size, list lengths, text
// values); other extensions pass. False, with `report.failure` set, for an empty, truncated or
// malformed file. `progress`, when given, counts the bytes of the PLY checked.
bool checkMeshFile(const std::string& path, MeshFileReport& report, ReadProgress* progress = nullptr);

// Maps the mesh file at `path`; false, with `report.failure` set, when it is empty or cannot be
// opened.
bool mapMeshFile(const std::string& path, MappedFile& file, MeshFileReport& report);

// The header of a mapped PLY by the mesh readers' rules; false, with `report.failure` set, when
// they refuse it.
bool readMeshPlyLayout(const MappedFile& file, PlyLayout& layout, MeshFileReport& report);

// Walks the records of a mapped PLY of that layout once, counting into `report` what the readers
// leave out, and giving every record to `reader` as well when one is given. False, with
// `report.failure` set, for records the readers refuse.
bool walkMeshPly(const MappedFile& file, const PlyLayout& layout, MeshFileReport& report,
                 PlyRecordSink* reader = nullptr, ReadProgress* progress = nullptr);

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
