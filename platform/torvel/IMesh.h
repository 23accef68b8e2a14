#pragma once

#include "platform/torvel/Wm4Vector3.h"

namespace qlx {

// Read interface of a triangle mesh with stable 32-bit ids. Every iteration ends with InvalidID.
class IMesh {
public:
    typedef unsigned int VertexID;
    typedef unsigned int TriangleID;
    typedef unsigned int EdgeID;
    static constexpr unsigned int InvalidID = 0xFFFFFFFFu;

    // Cursor over the triangles, edges or neighbour vertices of one vertex.
    struct VtxNbrItr {
        explicit VtxNbrItr(VertexID vertex = InvalidID) : vID(vertex) {}
        VertexID vID;
        unsigned int nIndex = 0;
    };

    virtual ~IMesh() = default;

    virtual bool IsVertex(VertexID v) const = 0;
    virtual bool IsTriangle(TriangleID t) const = 0;
    // Corners in winding order; InvalidID corners for an invalid triangle.
    virtual void GetTriangle(TriangleID t, VertexID ids[3]) const = 0;
    // Corner positions and, when normals is not null, the corner vertex normals.
    virtual void GetTriangle(TriangleID t, Wm4::Vector3f points[3], Wm4::Vector3f* normals) const = 0;
    // n[k] is the triangle across edge (corner k, corner k+1), InvalidID where none.
    virtual void FindNeighbours(TriangleID t, TriangleID n[3]) const = 0;

    virtual void BeginVtxTriangles(VtxNbrItr& itr) const = 0;
    virtual TriangleID GetNextVtxTriangle(VtxNbrItr& itr) const = 0;

    virtual VertexID GetTriVertex(TriangleID t, unsigned int j) const = 0;
    virtual void GetTriVertex(TriangleID t, unsigned int j, Wm4::Vector3f& point) const = 0;

    // Ends and the two triangles of an edge, InvalidID where missing; false for an invalid edge.
    virtual bool GetEdge(EdgeID e, VertexID v[2], TriangleID t[2]) const = 0;
    virtual bool IsBoundaryEdge(VertexID a, VertexID b) const = 0;
    virtual bool IsBoundaryEdge(EdgeID e) const = 0;
    virtual bool IsBoundaryTriangle(TriangleID t) const = 0;
    virtual bool IsManifoldVertex(VertexID v) const = 0;

    virtual void BeginVtxEdges(VtxNbrItr& itr) const = 0;
    virtual EdgeID GetNextVtxEdges(VtxNbrItr& itr) const = 0;
    virtual VertexID GetNextVtxVertex(VtxNbrItr& itr) const = 0;
};

} // namespace qlx
