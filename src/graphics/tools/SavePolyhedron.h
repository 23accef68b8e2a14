// Dump of polyhedron faces with their vertices to a PLY file (a debugging aid).
#pragma once

#include "algorithm/defects/DefectPolyhedron.h"

#include <string>
#include <vector>

namespace ReMesh {

// Flags in order: not used, binary, double-precision coordinates, face flags, face colours.
// False for a path without the ".ply" extension, a file that cannot be opened, or a write
// or close that failed.
bool savePolyhedron(const std::vector<Facet_handle>& faces, const std::string& path, bool unused, bool binary,
                    bool doublePrecision, bool faceFlags, bool faceColours);
bool savePolyhedron(Polyhedron& polyhedron, const std::string& path, bool unused, bool binary,
                    bool doublePrecision, bool faceFlags, bool faceColours);

} // namespace ReMesh
