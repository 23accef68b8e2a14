#pragma once
// Half-edge mesh with fixed per-element blind-data slots.
// Only face half-edges exist: a boundary edge has no twin. Elements are kept in
// allocation order; handles compare by allocation serial, so ordered sets and maps
// of handles iterate the same way in every run.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/kxgeom/kxContainers.h"
#include "platform/kxgeom/kxLinear.h"

namespace kxGeom {

// An 8-byte value with the kind it was built from. A read returns the stored bytes
// as the type asked for, whatever the kind.
class BlindData {
public:
    enum Kind : uint8_t { None, Bool, Int, Unsigned, Float, Double, Pointer };
    BlindData() = default;
    BlindData(bool v) : m_kind(Bool) { std::memcpy(m_bytes, &v, sizeof v); }
    BlindData(int v) : m_kind(Int) { std::memcpy(m_bytes, &v, sizeof v); }
    BlindData(unsigned v) : m_kind(Unsigned) { std::memcpy(m_bytes, &v, sizeof v); }
    BlindData(float v) : m_kind(Float) { std::memcpy(m_bytes, &v, sizeof v); }
    BlindData(double v) : m_kind(Double) { std::memcpy(m_bytes, &v, sizeof v); }
    BlindData(void* v) : m_kind(Pointer) { std::memcpy(m_bytes, &v, sizeof v); }
    Kind kind() const { return m_kind; }
    template <typename T>
    T as() const
    {
        static_assert(sizeof(T) <= 8, "blind data holds 8 bytes");
        T v;
        std::memcpy(&v, m_bytes, sizeof v);
        return v;
    }

private:
    unsigned char m_bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    Kind m_kind = None;
};

enum { kVertexSlots = 26, kEdgeSlots = 16, kFaceSlots = 13 };

struct VertexRec;
struct EdgeRec;
struct FaceRec;

struct VertexRec {
    kxLinear::Point point;
    EdgeRec* edge = nullptr;      // one outgoing half-edge (a boundary one when it exists)
    VertexRec* next = nullptr;
    VertexRec* prev = nullptr;
    uint64_t serial = 0;
    BlindData data[kVertexSlots];
};
struct EdgeRec {
    VertexRec* origin = nullptr;
    EdgeRec* nextInFace = nullptr;
    EdgeRec* prevInFace = nullptr;
    EdgeRec* twin = nullptr;
    FaceRec* face = nullptr;
    EdgeRec* next = nullptr;
    EdgeRec* prev = nullptr;
    uint64_t serial = 0;
    BlindData data[kEdgeSlots];
};
struct FaceRec {
    EdgeRec* edge = nullptr;
    FaceRec* next = nullptr;
    FaceRec* prev = nullptr;
    uint64_t serial = 0;
    BlindData data[kFaceSlots];
};

class TopoMeshEdge;
class TopoMeshFace;

class TopoMeshVertex {
public:
    TopoMeshVertex(VertexRec* r = nullptr) : m_rec(r) {}
    VertexRec* rec() const { return m_rec; }
    bool isNull() const { return m_rec == nullptr; }
    explicit operator bool() const { return m_rec != nullptr; }
    const kxLinear::Point& point() const { return m_rec->point; }
    const kxLinear::Point& position() const { return m_rec->point; }
    TopoMeshEdge edge() const;
    TopoMeshVertex next() const { return m_rec->next; }
    uint64_t serial() const { return m_rec ? m_rec->serial : 0; }
    BlindData& data(int slot) const { return m_rec->data[slot]; }
    bool onBoundary() const;
    int valence() const;
    // A face holding both this vertex and v, or none.
    TopoMeshFace adjacent(const TopoMeshVertex& v) const;
    bool operator==(const TopoMeshVertex& o) const { return m_rec == o.m_rec; }
    bool operator!=(const TopoMeshVertex& o) const { return m_rec != o.m_rec; }
    bool operator<(const TopoMeshVertex& o) const { return serial() < o.serial(); }

private:
    VertexRec* m_rec;
};

class TopoMeshEdge {
public:
    TopoMeshEdge(EdgeRec* r = nullptr) : m_rec(r) {}
    EdgeRec* rec() const { return m_rec; }
    bool isNull() const { return m_rec == nullptr; }
    explicit operator bool() const { return m_rec != nullptr; }
    TopoMeshVertex origin() const { return m_rec->origin; }
    TopoMeshVertex v1() const { return m_rec->origin; }
    TopoMeshVertex dest() const { return m_rec->nextInFace->origin; }
    TopoMeshVertex v2() const { return dest(); }
    TopoMeshEdge nextInFace() const { return m_rec->nextInFace; }
    TopoMeshEdge prevInFace() const { return m_rec->prevInFace; }
    TopoMeshEdge twin() const { return m_rec->twin; }
    TopoMeshFace face() const;
    TopoMeshEdge next() const { return m_rec->next; } // next half-edge of the mesh list
    kxLinear::Vector vector() const { return dest().point() - origin().point(); }
    double length() const { return vector().length(); }
    // The vertex shared by this edge and e2, or none.
    TopoMeshVertex adjacent(const TopoMeshEdge& e2) const;
    uint64_t serial() const { return m_rec ? m_rec->serial : 0; }
    BlindData& data(int slot) const { return m_rec->data[slot]; }
    bool operator==(const TopoMeshEdge& o) const { return m_rec == o.m_rec; }
    bool operator!=(const TopoMeshEdge& o) const { return m_rec != o.m_rec; }
    bool operator<(const TopoMeshEdge& o) const { return serial() < o.serial(); }

private:
    EdgeRec* m_rec;
};

class TopoMeshFace {
public:
    TopoMeshFace(FaceRec* r = nullptr) : m_rec(r) {}
    FaceRec* rec() const { return m_rec; }
    bool isNull() const { return m_rec == nullptr; }
    explicit operator bool() const { return m_rec != nullptr; }
    TopoMeshEdge edge() const { return m_rec->edge; }
    TopoMeshFace next() const { return m_rec->next; }
    int numVertices() const;
    // The face's half-edge leaving v, or none.
    TopoMeshEdge adjacent(const TopoMeshVertex& v) const;
    // A half-edge of this face whose twin lies in g, or none.
    TopoMeshEdge adjacent(const TopoMeshFace& g) const;
    uint64_t serial() const { return m_rec ? m_rec->serial : 0; }
    BlindData& data(int slot) const { return m_rec->data[slot]; }
    bool operator==(const TopoMeshFace& o) const { return m_rec == o.m_rec; }
    bool operator!=(const TopoMeshFace& o) const { return m_rec != o.m_rec; }
    bool operator<(const TopoMeshFace& o) const { return serial() < o.serial(); }

private:
    FaceRec* m_rec;
};

inline TopoMeshEdge TopoMeshVertex::edge() const { return m_rec->edge; }
inline TopoMeshFace TopoMeshEdge::face() const { return m_rec->face; }

// Parameters (u, v) of a location over corner points: on a triangle barycentric (u
// weighs the second corner, v the third), on a quad bilinear over its four corners.
struct MeshCoordBase {
    double u = 0, v = 0;
    // Corner weights of (u, v) for 3 or 4 corners (weights has room for 4).
    void evaluateBase(int corners, double* weights) const;
    // Sets (u, v) to the location of p (projected onto the corners' plane); false
    // for a degenerate triangle or when the quad inversion does not converge.
    bool setFromPointBase(const kxLinear::Point* corners, int count, const kxLinear::Point& p);
};

// A location inside a face of the mesh.
struct TopoMeshCoord : MeshCoordBase {
    TopoMeshFace face;
    TopoMeshCoord() = default;
    TopoMeshCoord(TopoMeshFace f, double au, double av) : face(f)
    {
        u = au;
        v = av;
    }
    kxLinear::Point evaluate() const;
    bool setFromPoint(TopoMeshFace f, const kxLinear::Point& p);
};

class TopoMesh {
public:
    TopoMesh() = default;
    ~TopoMesh();
    TopoMesh(const TopoMesh&) = delete;
    TopoMesh& operator=(const TopoMesh&) = delete;

    int numVertices() const { return m_numVertices; }
    int numFaces() const { return m_numFaces; }
    int numEdges() const { return m_numEdges; } // half-edges
    TopoMeshVertex firstVertex() const { return m_firstVertex; }
    TopoMeshEdge firstEdge() const { return m_firstEdge; }
    TopoMeshFace firstFace() const { return m_firstFace; }

    TopoMeshVertex allocVertex(const kxLinear::Point& p);
    // One half-edge per corner, corner k to corner k + 1. Returns none for fewer than
    // three corners or a null corner.
    TopoMeshFace allocFace(const std::vector<TopoMeshVertex>& corners);
    void setPoint(TopoMeshVertex v, const kxLinear::Point& p) { v.rec()->point = p; }

    // The half-edge from a to b, else the one from b to a, else none.
    TopoMeshEdge findEdge(TopoMeshVertex a, TopoMeshVertex b) const;
    // A new vertex at p on e's edge: e keeps its origin and ends at the new vertex,
    // the twin side is split alike; the faces gain one corner each.
    TopoMeshVertex subdivideEdge(TopoMeshEdge e, const kxLinear::Point& p);
    // A new edge between corners a and b of f; returns its half-edge from a to b, or
    // none when a and b are not two non-adjacent corners of f.
    TopoMeshEdge subdivideFace(TopoMeshFace f, TopoMeshVertex a, TopoMeshVertex b);
    // A new vertex at p inside e's face joined to both ends of e (the triangle on e is
    // cut off); returns the vertex.
    TopoMeshVertex subdivideFace(TopoMeshFace f, TopoMeshEdge e, const kxLinear::Point& p);
    // A new vertex at p joined to every corner of f (a fan of triangles).
    TopoMeshVertex subdivideFace(TopoMeshFace f, const kxLinear::Point& p);
    // A new edge from e1's origin to e2's origin (both in one face); its twin becomes
    // e1's previous. Returns the half-edge from e1's origin, or none.
    TopoMeshEdge splitFace(TopoMeshEdge e1, TopoMeshEdge e2);
    // Opens an interior edge whose ends both lie on the boundary into two boundary
    // edges, giving each end a second vertex for the far side. False otherwise.
    bool splitEdge(TopoMeshEdge e);
    // Opens the mesh at a boundary vertex v along the interior edge e leaving it: e
    // and its twin become boundary edges and v gets a second vertex for one side.
    // Returns that new vertex, or none.
    TopoMeshVertex splitVertex(TopoMeshVertex v, TopoMeshEdge e);
    // Opens the mesh along in (entering a vertex) and out (leaving it); the vertex
    // gets a second one for the side between them. Returns the new vertex, or none.
    TopoMeshVertex splitVertex(TopoMeshEdge in, TopoMeshEdge out);
    // Merges e's origin into its end, which keeps its position (or moves to p), and
    // deletes the triangles on the edge; false when the link condition fails or a
    // face next to e is not a triangle.
    bool collapseEdge(TopoMeshEdge e);
    bool collapseEdge(TopoMeshEdge e, const kxLinear::Point& p);
    // Flips the diagonal shared by two triangles; false when not possible.
    bool swapEdge(TopoMeshEdge e);
    // Removes a vertex with exactly two edges, joining them into one.
    bool deleteValenceTwoVertex(TopoMeshVertex v);

    // Connectivity self-test (used by tests).
    bool isConsistent() const;

private:
    friend void meshTwin(TopoMesh&);
    EdgeRec* newEdge(VertexRec* origin, FaceRec* face);
    FaceRec* newFace();
    void freeEdge(EdgeRec* e);
    void freeFace(FaceRec* f);
    void freeVertex(VertexRec* v);
    void fixVertexEdge(VertexRec* v);
    std::vector<VertexRec*> openEdges(const std::vector<EdgeRec*>& edges);
    TopoMeshEdge insertDiagonal(TopoMeshFace f, TopoMeshVertex a, TopoMeshVertex b);
    bool collapse(TopoMeshEdge e, bool keepOrigin, const kxLinear::Point& p);

    VertexRec* m_firstVertex = nullptr; VertexRec* m_lastVertex = nullptr;
    EdgeRec* m_firstEdge = nullptr; EdgeRec* m_lastEdge = nullptr;
    FaceRec* m_firstFace = nullptr; FaceRec* m_lastFace = nullptr;
    int m_numVertices = 0, m_numEdges = 0, m_numFaces = 0;
    uint64_t m_nextSerial = 1;
};

// Pairs opposite half-edges once all faces are added; each vertex then keeps a
// boundary outgoing half-edge when it has one.
void meshTwin(TopoMesh& mesh);
inline void meshTwin(TopoMesh* mesh) { meshTwin(*mesh); }

// Outgoing half-edges of a vertex in rotation order (h -> twin of h's previous).
class TopoMeshEdgeVertexIterator {
public:
    explicit TopoMeshEdgeVertexIterator(TopoMeshVertex v) : m_vertex(v), m_first(v.isNull() ? TopoMeshEdge() : v.edge()), m_current(m_first) {}
    // On a boundary vertex, restarts from the boundary outgoing half-edge so the walk
    // runs from one boundary side to the other.
    void resetFirstEdge();
    TopoMeshEdge edge() const { return m_current; }
    TopoMeshEdge operator*() const { return m_current; }
    bool valid() const { return !m_current.isNull(); }
    bool done() const { return m_current.isNull(); }
    TopoMeshEdge next();

private:
    TopoMeshVertex m_vertex;
    TopoMeshEdge m_first, m_current;
};

// Half-edges of a face loop from its first half-edge.
class TopoMeshFaceEdgeIterator {
public:
    explicit TopoMeshFaceEdgeIterator(TopoMeshFace f) : m_first(f.isNull() ? TopoMeshEdge() : f.edge()), m_current(m_first) {}
    TopoMeshEdge edge() const { return m_current; }
    bool valid() const { return !m_current.isNull(); }
    TopoMeshEdge next()
    {
        if (m_current.isNull()) return m_current;
        m_current = m_current.nextInFace();
        if (m_current == m_first) m_current = TopoMeshEdge();
        return m_current;
    }

private:
    TopoMeshEdge m_first, m_current;
};

// Walks a boundary loop half-edge by half-edge. Forward, each half-edge starts where
// the previous one ended; backward, each ends where the previous one started. At a
// vertex where two loops touch, the walk stays in the fan of the half-edge it came by.
class TopoMeshBoundaryIterator {
public:
    TopoMeshBoundaryIterator() = default;
    // The boundary half-edges arriving at and leaving v; false (both none) when v is
    // not on the boundary.
    static bool getPrevNextEdges(TopoMeshVertex v, TopoMeshEdge& prev, TopoMeshEdge& next);
    // The boundary half-edge that follows / precedes the boundary half-edge e.
    static TopoMeshEdge following(TopoMeshEdge e);
    static TopoMeshEdge preceding(TopoMeshEdge e);
    // Starts at v's leaving (forward) or arriving (backward) boundary half-edge.
    void reset(TopoMeshVertex v, bool forward);
    // Starts at the boundary half-edge e (none when e has a twin).
    void reset(TopoMeshEdge e, bool forward);
    TopoMeshEdge edge() const { return m_current; }
    bool valid() const { return !m_current.isNull(); }
    // Moves on and returns the new half-edge; none once the walk is back at its start.
    TopoMeshEdge next();

private:
    TopoMeshEdge m_first, m_current;
    bool m_forward = true;
};

// Single-precision box.
struct BoundingBox {
    float minX, minY, minZ, maxX, maxY, maxZ;
    BoundingBox() { reset(); }
    void reset()
    {
        minX = minY = minZ = 3.40282347e38f;
        maxX = maxY = maxZ = -3.40282347e38f;
    }
    void extend(float x, float y, float z)
    {
        minX = std::min(minX, x); minY = std::min(minY, y); minZ = std::min(minZ, z);
        maxX = std::max(maxX, x); maxY = std::max(maxY, y); maxZ = std::max(maxZ, z);
    }
    kxLinear::Range3d asRange3d() const
    {
        return {kxLinear::Vector(minX, minY, minZ), kxLinear::Vector(maxX, maxY, maxZ)};
    }
    double diagonalLength() const
    {
        if (minX > maxX) return 0;
        return asRange3d().size().length();
    }
    // Boxes that touch intersect; an empty box intersects nothing.
    bool intersects(const BoundingBox& o) const
    {
        if (minX > maxX || o.minX > o.maxX) return false;
        return minX <= o.maxX && o.minX <= maxX && minY <= o.maxY && o.minY <= maxY && minZ <= o.maxZ && o.minZ <= maxZ;
    }
};

} // namespace kxGeom

// Handles hash by allocation serial, so hashed containers of handles behave the same
// in every run.
namespace std {
template <>
struct hash<kxGeom::TopoMeshVertex> {
    size_t operator()(const kxGeom::TopoMeshVertex& v) const { return static_cast<size_t>(v.serial()); }
};
template <>
struct hash<kxGeom::TopoMeshEdge> {
    size_t operator()(const kxGeom::TopoMeshEdge& e) const { return static_cast<size_t>(e.serial()); }
};
template <>
struct hash<kxGeom::TopoMeshFace> {
    size_t operator()(const kxGeom::TopoMeshFace& f) const { return static_cast<size_t>(f.serial()); }
};
} // namespace std
