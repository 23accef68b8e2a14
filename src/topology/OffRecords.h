#pragma once

// The one reader of OFF records: the head line ("[ST][C][N]OFF"), the counts, vertices with
// their position and, as the head names them, normal, colour and texture coordinate, and faces
// of any number of corners, given to the same sink the PLY records go to. Text from "#" to the
// end of a line is a comment.

#include "topology/PlyRecords.h"

#include <cstddef>
#include <string>

namespace Zenthor {
namespace Topology {

// What the first line of an OFF file says.
struct OffHead {
    bool valid = false;     // the line starts with "[ST][C][N]OFF" (no 4-dimensional or "n" form)
    bool texcoords = false; // "ST": two texture coordinates end each vertex line
    bool colours = false;   // "C": a colour follows each vertex (and may follow each face)
    bool normals = false;   // "N": three normal numbers follow each position
    bool binary = false;    // "BINARY" after the keyword: the records are not text
    std::size_t body = 0;   // where the line after it starts
};
OffHead readOffHead(const char* data, std::size_t size);

// Walks the records of a whole OFF file into `sink`. In text, a vertex's colour is 3 or 4
// integers as stored, or 3 or 4 numbers with a point taken as fractions of 255; one or two
// numbers are passed over; a face's colour, the rest of its line, is passed over. In binary
// (little-endian 32-bit words), a vertex's colour is 3 integers and faces carry none. Faces of
// fewer than three corners are given as they are. False, with `failure` set, for a head it does
// not take, records that end before the counts are met, numbers that do not read (or lie beyond
// single precision) and a corner naming a vertex the file does not hold; the sink may have been
// given records by then.
bool walkOffRecords(const char* data, std::size_t size, PlyRecordSink& sink, std::string* failure = nullptr);

} // namespace Topology
} // namespace Zenthor
