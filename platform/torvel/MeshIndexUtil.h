#pragma once

#include "platform/torvel/VFTriangleMesh.h"

#include <vector>

namespace qlx {

class MeshIndexUtil {
public:
    // The triangles around the listed vertices, each once, in the order first met.
    static void VertsToTriOneRings(const VFTriangleMesh& mesh, const std::vector<IMesh::VertexID>& vertices,
                                   std::vector<IMesh::TriangleID>& triangles);
};

// A flag bit reserved on one mesh for the lifetime of the object, taken from the highest bits
// that no one has reserved (the mesh's own reservations and other local bits). bAllocated is
// false when all 32 are taken; the failure is reported as the assertion "bAllocated".
class LocalBit {
public:
    enum Kind { Triangle, Vertex };
    LocalBit(const VFTriangleMesh& mesh, Kind kind);
    ~LocalBit();
    LocalBit(const LocalBit&) = delete;
    LocalBit& operator=(const LocalBit&) = delete;

    bool bAllocated = false;
    unsigned int nBit = 0;

private:
    const VFTriangleMesh& m_mesh;
    Kind m_kind;
};

} // namespace qlx
