#pragma once

// The one reader of OBJ records for the half-edge read: positions ("v", with an optional
// colour), texture coordinates ("vt"), normals ("vn") and colours ("vc") first, then faces ("f")
// whose corners are "v", "v/vt", "v//vn" or "v/vt/vn", counted from one or, negative, back from
// the records read before the face. Other records (materials, groups) are passed over; a line
// starting with "#" is a comment, and so is the rest of a face line from a word starting with it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zenthor {
namespace Topology {

// A face corner as indices from zero into the records of its kind; -1 where it names none.
struct ObjCorner {
    std::uint32_t vertex = 0;
    std::int64_t texcoord = -1;
    std::int64_t normal = -1;
};

class ObjRecordSink {
public:
    virtual ~ObjRecordSink() = default;
    // Every position, texture coordinate, normal and colour of the file, in file order per kind,
    // before the first face. `colour` is null for a position without one.
    virtual void vertex(const float (&point)[3], const float* colour) = 0;
    virtual void texcoord(const float (&uv)[2]) = 0;
    virtual void normal(const float (&normal)[3]) = 0;
    virtual void colour(const float (&rgb)[3]) = 0;
    // The corners of a face as written, in file order.
    virtual void face(const std::vector<ObjCorner>& corners) = 0;
};

// False, with `failure` set, for a position, texture coordinate or normal whose numbers do not
// read (or lie beyond single precision), a corner that does not read, and a corner naming a
// record the file does not hold; the sink may have been given records by then.
bool walkObjRecords(const char* data, std::size_t size, ObjRecordSink& sink, std::string* failure = nullptr);

} // namespace Topology
} // namespace Zenthor
