#pragma once

// The one reader of STL files: what the size and the first bytes say (binary or text), the
// facets merged into one indexed mesh, and what a file holds only in part. The file check and
// the exchange loader each judge a file through it by their own rules.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zenthor {
namespace Topology {

class ReadProgress;

// What the size and the first bytes of an STL file say.
struct StlHead {
    std::size_t size = 0;
    std::size_t mark = 0;      // the length of a UTF-8 byte-order mark before the text
    std::string firstWord;     // the first word after the mark and white space (its first 8 bytes)
    std::uint32_t stored = 0;  // the facet count at byte 80, of a file of at least 84 bytes
    bool wholeFacets = false;  // the size is 84 plus a multiple of 50

    // The facets after the 84-byte head of a file of whole facets.
    std::uint64_t facets() const { return wholeFacets ? (size - 84) / 50 : 0; }
    // The size is that of the facets the stored count names.
    bool sizeMatchesCount() const { return size >= 84 && 84 + std::uint64_t(stored) * 50 == size; }
    // The text begins with the word "solid" or "SOLID".
    bool solid() const { return firstWord == "solid" || firstWord == "SOLID"; }
};
StlHead readStlHead(const char* data, std::size_t size);

enum class StlForm { Ascii, Binary };

// The form of a file named ".stl": text starting with the word "solid" or "SOLID" is ASCII
// unless its size fits whole binary facets and either matches the stored facet count or, with
// no facet after the first line, holds a NUL byte after the head.
StlForm stlFormOf(const char* data, std::size_t size);

// Facets merged into shared vertices numbered in the order of their first occurrence (exact
// comparison, 0.0 and -0.0 alike). Normals are the sums of the facet normals per vertex, or
// empty when any sum has zero length.
struct StlMesh {
    std::vector<float> positions;    // x, y, z per vertex
    std::vector<float> normals;      // empty, or x, y, z per vertex
    std::vector<std::uint32_t> indices; // three per facet
};

// False when a binary file is empty, its length is not 84 plus a multiple of 50, or a
// coordinate is not finite.
// With `dataIsFileMapping`, the bytes are a read-only mapping of the file and the pages read
// are given back to the system as the facets are merged.
// A stored facet count that disagrees with the length is described in `loss`: a file cut short
// (at a facet's end) gives the facets it holds, a longer one the facets its header counts (all
// facets when it counts none).
// `progress`, when given, counts the bytes of the facets read.
bool readStlBinary(const char* data, std::size_t size, StlMesh& mesh, std::string& error,
                   bool dataIsFileMapping = false, std::string* loss = nullptr, ReadProgress* progress = nullptr);

// Text keywords are read in lower or in upper case. Text facets that are not read whole (fewer or more than three corners, or a corner whose
// three numbers do not read) are described in `loss`: one of fewer corners is left out, one of
// more keeps its first three, and numbers that do not read are zero. So are facets whose
// distinct corners meet in single precision, and text without its closing "endsolid" line (a
// file cut short). False for a coordinate beyond single precision or not finite.
bool readStlText(const char* data, std::size_t size, StlMesh& mesh, std::string& error, std::string* loss = nullptr);

// The text of an STL as words, as the half-edge reader's check takes it: the first word must be
// "solid" (with no byte-order mark before it); every later word "vertex" must be followed by
// three words that `number` takes. The walk ends at the text's end or at a word longer than 64
// bytes. False when the first word is not "solid" or a corner's words are missing or refused;
// otherwise `corners` holds the number of corners walked.
bool stlTextCorners(const char* data, std::size_t size, bool (*number)(const char*), std::uint64_t& corners);

} // namespace Topology
} // namespace Zenthor
