#pragma once

// The one walker of PLY records as the half-edge mesh takes them: text and binary of either
// byte order, vertices with their position, normal, texture coordinate and colour, faces as
// lists of corners. The header is the one `readPlyHeader` parses; the readers building meshes
// take the values through a sink.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zenthor {
namespace Topology {

// What the vertices of a file carry: any one part of a normal, a texture coordinate or a colour.
struct PlyRecordFields {
    bool normals = false;
    bool texcoords = false;
    bool colours = false;
};

// One vertex record: the parts the file does not give are 0 (alpha 255). A colour is given as
// stored for integer types, or as 255 times its value for float.
struct PlyVertexValues {
    float point[3];
    float normal[3];
    float texcoord[2];
    int colour[4];
};

class PlyRecordSink {
public:
    virtual ~PlyRecordSink() = default;
    // Before the first record: what the vertices carry, and the counts the header declares
    // (the last vertex and face elements, as 32-bit numbers).
    virtual void begin(const PlyRecordFields& fields, std::uint32_t vertices, std::uint32_t faces) = 0;
    virtual void vertex(const PlyVertexValues& values) = 0;
    // The corners as stored, as 32 unsigned bits (a negative index of a signed type wraps).
    virtual void face(const std::vector<std::uint32_t>& corners) = 0;
    // Just before face(), for a face element with a "texcoord" list: its values as stored (u
    // and v of each corner in turn, when the list is as long as that).
    virtual void cornerTexcoords(const std::vector<float>&) {}
};

// Walks the records of the `size` bytes at `data` (a whole PLY file, a byte-order mark passed
// over) up to the end of the first face element: vertices of every "vertex" element, corners of
// the first "face" element's "vertex_indices" (or "vertex_index") list, other elements passed
// over. False, with `failure` set, for a header it cannot follow or records that end early or
// do not read as numbers of their type; the sink may have been given records by then.
bool walkPlyRecords(const unsigned char* data, std::size_t size, PlyRecordSink& sink, std::string* failure = nullptr);

} // namespace Topology
} // namespace Zenthor
