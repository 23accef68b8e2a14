#pragma once

// The one decoder of PLY bodies: the values of each type in text and in binary of either byte
// order, list lengths, properties passed over (`PlyCursor`), and the walk of the records the mesh
// readers take (`walkPlyRecords`): vertices of the vertex elements before the first face
// element, faces of the first face element, every other element passed over. The header is the
// one `readPlyLayout` reads; faults are `PlyFault`s, so each reader words them the same way.

#include "topology/PlyHeader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zenthor {
namespace Topology {

class ReadProgress;

// Reads the values of a body one after another.
class PlyCursor {
public:
    // From `at` in the `size` bytes at `data`, in the layout's format.
    PlyCursor(const unsigned char* data, std::size_t size, std::size_t at, const PlyLayout& layout);
    // As text, or as binary in the byte order given.
    PlyCursor(const unsigned char* data, std::size_t size, std::size_t at, bool text, bool bigEndian);

    std::size_t offset() const { return m_at; }
    std::size_t left() const { return m_size - m_at; }
    bool text() const { return m_text; }
    const PlyFault& fault() const { return m_fault; }

    // One value of `type`. In text a word: a plain decimal number (no "nan", "inf" or
    // hexadecimal form) that an integer type holds as a whole number in its range; a float word
    // beyond single precision gives an infinity.
    bool value(PlyType type, double& value);
    // A list length of `type`: not negative (in text, a whole number the type holds).
    bool length(PlyType type, std::uint64_t& count);
    // One property of a record: a scalar, or a list whole.
    bool skip(const PlyField& field);
    // `bytes` of a binary body.
    bool skipBytes(std::size_t bytes);
    // The word last read in text, for messages.
    const std::string& word() const { return m_word; }

private:
    bool fail(PlyFault::Kind kind);
    bool nextWord();

    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_at;
    bool m_text;
    bool m_bigEndian;
    std::string m_word;
    PlyFault m_fault;
};

// One vertex record: what the file does not give is 0 (alpha 255). A colour is the stored
// integer, or 255 times a float, truncated.
struct PlyVertexValues {
    double point[3];
    double normal[3];
    double texcoord[2];
    int colour[4];
};

class PlyRecordSink {
public:
    virtual ~PlyRecordSink() = default;
    // Whether the vertex records are wanted; binary ones are otherwise passed over whole.
    virtual bool takesVertices() const { return true; }
    virtual void vertex(const PlyVertexValues&) {}
    // A face of the first face element: its corners as stored (a negative one stays negative)
    // and, where the element has a "texcoord" list, that list's values.
    virtual void face(const std::vector<std::int64_t>& corners, const std::vector<float>* texcoords) = 0;
    // The binary records of a first face element of nothing but its corners, `count` of them
    // wholly in the file, laid out as triangles: true when the sink took them all as such (they
    // were all triangles); otherwise they come one by one.
    virtual bool triangles(const unsigned char*, std::uint64_t, const PlyTriangleRecord&) { return false; }
    // The binary records of a vertex element of scalars only, `count` of them wholly in the file,
    // each read by `plyVertexRecord`: true when the sink took them all so; otherwise they come
    // one by one.
    virtual bool vertices(const unsigned char*, std::uint64_t, const PlyElement&, bool /*bigEndian*/) { return false; }
};

// The values of one binary vertex record of scalars only (`element.recordSize()` bytes at
// `record`), as the walk gives them to `vertex`.
void plyVertexRecord(const unsigned char* record, const PlyElement& element, bool bigEndian, PlyVertexValues& v);

// Walks the records of the `size` bytes at `data` laid out as `layout` (read with the mesh
// rules) into `sink`, every element's values checked. False, with `fault` set, for records
// that end early or do not read; the sink may have been given records by then. `end` receives
// where the last element ends; `progress` counts the bytes walked.
bool walkPlyRecords(const unsigned char* data, std::size_t size, const PlyLayout& layout, PlyRecordSink& sink,
                    PlyFault& fault, std::size_t* end = nullptr, ReadProgress* progress = nullptr);

// Whole face records after those the first face element counts, from `at` (where the walk
// ended) when that element is the last: each of three corners or more, all naming a vertex.
std::uint64_t plyTrailingFaces(const unsigned char* data, std::size_t size, std::size_t at, const PlyLayout& layout);

// The triangle layout of a face element of nothing but its integer corner list.
bool plyTriangleRecord(const PlyLayout& layout, const PlyElement& element, PlyTriangleRecord& record);

} // namespace Topology
} // namespace Zenthor
