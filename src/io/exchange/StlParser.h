#pragma once

// Reader of binary and ASCII STL into one indexed mesh, corner positions merged into shared
// vertices numbered in the order of their first occurrence.

#include "io/exchange/ObjParser.h"

#include <cstddef>
#include <string>

namespace Zenthor {
namespace IO {

class StlParser {
public:
    enum class Form { Ascii, Binary, Unknown };

    // Form from the suffix ("stla", "stlb", "stl", case ignored) and, for "stl", the content:
    // text starting with the word "solid" or "SOLID" is ASCII unless its size fits whole
    // binary facets and either matches the stored facet count or, with no facet after the
    // first line, holds a NUL byte after the head.
    static Form DecideForm(const std::wstring& suffix, const char* data, size_t size);

    // False when a binary file's length is not 84 plus a multiple of 50, or a coordinate is
    // not finite. Normals are the sums of the facet normals per vertex, or empty when any
    // sum has zero length.
    // With `dataIsFileMapping`, the bytes are a read-only mapping of the file and the pages
    // read are given back to the system as the facets are merged.
    // A stored facet count that disagrees with the length is described in `loss`: a file cut
    // short (at a facet's end) gives the facets it holds, a longer one the facets its header
    // counts (all facets when it counts none).
    // `progress`, when given, counts the bytes of the facets read.
    static bool ReadBinary(const char* data, size_t size, MeshArrays& mesh, std::string& error,
                           bool dataIsFileMapping = false, std::string* loss = nullptr,
                           Topology::ReadProgress* progress = nullptr);
    // Text facets that are not read whole (fewer or more than three corners, or a corner
    // whose three numbers do not read) are described in `loss`: one of fewer corners is left
    // out, one of more keeps its first three, and numbers that do not read are zero. So are
    // facets whose distinct corners meet in single precision, and text without its closing
    // "endsolid" line (a file cut short). False for a coordinate beyond single precision.
    static bool ReadAscii(const char* data, size_t size, MeshArrays& mesh, std::string& error,
                          std::string* loss = nullptr);
};

}  // namespace IO
}  // namespace Zenthor
