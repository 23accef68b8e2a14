// Dump of polyhedron faces with their vertices to a PLY file (a debugging aid).
#pragma once

#include "algorithm/defects/DefectPolyhedron.h"

#include <string>
#include <vector>

namespace ReMesh {

// What the dump writes besides the faces and their corners; all off is a text file with
// single-precision coordinates.
struct PolyhedronDumpOptions {
    bool binary = false;
    bool doublePrecision = false; // coordinates as doubles
    bool faceFlags = false;
    bool faceColours = false;
};

// False for a path without the ".ply" extension, a file that cannot be opened, or a write
// or close that failed.
bool savePolyhedron(const std::vector<Facet_handle>& faces, const std::string& path, const PolyhedronDumpOptions& options);
bool savePolyhedron(Polyhedron& polyhedron, const std::string& path, const PolyhedronDumpOptions& options);

} // namespace ReMesh
