#pragma once

#include "platform/torvel/IMesh.h"

#include <cstddef>
#include <set>
#include <unordered_map>
#include <vector>

namespace qlx {

// Vertex/face triangle mesh with explicit edges (two triangles per edge record, further
// triangles of a non-manifold edge kept beside it), per-triangle flag and group words.
// Ids stay stable: removal only invalidates; new elements take new ids.
class VFTriangleMesh : public IMesh {
public:
    // Ascending range over the valid ids of one element kind.
    class IdRange {
    public:
        class iterator {
        public:
            iterator(const VFTriangleMesh* mesh, int kind, unsigned int id);
            unsigned int operator*() const { return m_id; }
            iterator& operator++();
            bool operator!=(const iterator& o) const { return m_id != o.m_id; }
            bool operator==(const iterator& o) const { return m_id == o.m_id; }

        private:
            void skipInvalid();
            const VFTriangleMesh* m_mesh;
            int m_kind;
            unsigned int m_id;
        };
        IdRange(const VFTriangleMesh* mesh, int kind) : m_mesh(mesh), m_kind(kind) {}
        iterator begin() const;
        iterator end() const;

    private:
        const VFTriangleMesh* m_mesh;
        int m_kind;
    };

    VFTriangleMesh() = default;
    VFTriangleMesh(const VFTriangleMesh&) = default;
    VFTriangleMesh& operator=(const VFTriangleMesh&) = default;
    ~VFTriangleMesh() override = default;

    // IMesh
    bool IsVertex(VertexID v) const override;
    bool IsTriangle(TriangleID t) const override;
    void GetTriangle(TriangleID t, VertexID ids[3]) const override;
    void GetTriangle(TriangleID t, Wm4::Vector3f points[3], Wm4::Vector3f* normals) const override;
    void FindNeighbours(TriangleID t, TriangleID n[3]) const override;
    void BeginVtxTriangles(VtxNbrItr& itr) const override;
    TriangleID GetNextVtxTriangle(VtxNbrItr& itr) const override;
    VertexID GetTriVertex(TriangleID t, unsigned int j) const override;
    void GetTriVertex(TriangleID t, unsigned int j, Wm4::Vector3f& point) const override;
    bool GetEdge(EdgeID e, VertexID v[2], TriangleID t[2]) const override;
    bool IsBoundaryEdge(VertexID a, VertexID b) const override;
    bool IsBoundaryEdge(EdgeID e) const override;
    bool IsBoundaryTriangle(TriangleID t) const override;
    bool IsManifoldVertex(VertexID v) const override;
    void BeginVtxEdges(VtxNbrItr& itr) const override;
    EdgeID GetNextVtxEdges(VtxNbrItr& itr) const override;
    VertexID GetNextVtxVertex(VtxNbrItr& itr) const override;

    // Building.
    VertexID AppendVertex(const Wm4::Vector3f& position, const Wm4::Vector3f* normal = nullptr);
    // InvalidID when a corner is not a vertex or two corners are the same vertex.
    TriangleID AppendTriangle(VertexID a, VertexID b, VertexID c, unsigned int group = 0);
    // Places a triangle at a chosen free id (for layers that share the ids of another mesh).
    bool InsertTriangle(TriangleID t, VertexID a, VertexID b, VertexID c, unsigned int group = 0);
    void Clear();
    void ReserveVertices(std::size_t n);
    // Room for this many more vertices and triangles (and the edges a patch of them has) beyond
    // the ids in use; where it must grow, by at least half, so that many small additions still
    // move the records only a few times.
    void ReserveMore(std::size_t vertices, std::size_t triangles);
    void ReserveTriangles(std::size_t n);

    // Vertex records.
    Wm4::Vector3f GetVertex(VertexID v) const;
    void SetVertex(VertexID v, const Wm4::Vector3f& position);
    Wm4::Vector3f GetNormal(VertexID v) const;
    void SetNormal(VertexID v, const Wm4::Vector3f& normal);
    unsigned int GetVertexTriangleCount(VertexID v) const;
    bool IsBoundaryVertex(VertexID v) const;

    // Triangle flag word (flag n is bit n mod 32) and group word.
    unsigned int GetFlagsT(TriangleID t) const;
    void SetFlagsT(TriangleID t, unsigned int flags);
    bool GetBitT(TriangleID t, unsigned int bit) const;
    void SetBitT(TriangleID t, unsigned int bit);
    void ClearBitT(TriangleID t, unsigned int bit);
    unsigned int GetGroupT(TriangleID t) const;
    void SetGroupT(TriangleID t, unsigned int group);

    // Vertex flag word (flag n is bit n mod 32).
    unsigned int GetFlagsV(VertexID v) const;
    void SetFlagsV(VertexID v, unsigned int flags);
    bool GetBitV(VertexID v, unsigned int bit) const;
    void SetBitV(VertexID v, unsigned int bit);
    void ClearBitV(VertexID v, unsigned int bit);

    // Reservation of flag bits by their users; reserving a reserved bit reports "!bSet",
    // changes nothing and answers false.
    bool AllocateBitT(unsigned int bit);
    bool AllocateBitV(unsigned int bit);
    // Reserves every bit of mask at once, or (when any is reserved) none.
    bool AllocateBitsT(unsigned int mask);
    unsigned int AllocatedBitsT() const { return m_allocatedT; }
    unsigned int AllocatedBitsV() const { return m_allocatedV; }

    // Edges.
    EdgeID FindEdge(VertexID a, VertexID b) const;
    bool IsEdge(EdgeID e) const;
    // All triangles of an edge, including those beyond the first two of a non-manifold edge.
    std::vector<TriangleID> GetEdgeTriangles(EdgeID e) const;
    const std::set<EdgeID>& GetNonManifoldEdges() const { return m_nonManifoldEdges; }

    // Appends (or, without bAppend, replaces out with) the triangles around v; when ringVertices
    // is given, it receives the neighbour vertices of v.
    void TriangleOneRing(VertexID v, std::vector<TriangleID>& out, bool bAppend = false,
                         std::vector<VertexID>* ringVertices = nullptr) const;
    // Appends (or replaces out with) the vertices joined to v by an edge.
    void VertexOneRing(VertexID v, std::vector<VertexID>& out, bool bAppend = false) const;
    // The edges that triangles a and b both have, in a's edge order (0 to 3 of them; none
    // when either is not a triangle); returns how many were written to shared.
    unsigned int FindSharedEdges(TriangleID a, TriangleID b, EdgeID shared[3]) const;

    // Editing.
    bool RemoveTriangle(TriangleID t);
    // Removes vertices that no triangle uses; returns how many.
    unsigned int RemoveUnreferencedGeometry();
    // Collapses edge e, merging one end into the other (a border vertex survives over an
    // interior one, otherwise the edge's first end). The merged vertex moves to newPosition when
    // given. With bCheckTopology, collapses that would break the surface's manifoldness are refused.
    bool CollapseEdge(EdgeID e, VertexID* removed, const Wm4::Vector3f* newPosition, bool bCheckTopology);

    // Counts and id bounds (ids run below the bound; not every id below it is valid).
    unsigned int GetVertexCount() const { return m_vertexCount; }
    unsigned int GetTriangleCount() const { return m_triangleCount; }
    unsigned int GetEdgeCount() const { return m_edgeCount; }
    unsigned int GetMaxVertexID() const { return static_cast<unsigned int>(m_vertices.size()); }
    unsigned int GetMaxTriangleID() const { return static_cast<unsigned int>(m_triangles.size()); }
    unsigned int GetMaxEdgeID() const { return static_cast<unsigned int>(m_edges.size()); }

    IdRange Vertices() const { return IdRange(this, 0); }
    IdRange Triangles() const { return IdRange(this, 1); }
    IdRange Edges() const { return IdRange(this, 2); }

private:
    // A vertex's faces or edges in the order they came: a usual fan's worth kept in place, a
    // longer list on the heap, so building a mesh allocates nothing per vertex.
    class IdList {
    public:
        IdList() noexcept {}
        IdList(const IdList& o) { assign(o); }
        IdList(IdList&& o) noexcept { take(o); }
        IdList& operator=(const IdList& o)
        {
            if (this != &o) {
                release();
                assign(o);
            }
            return *this;
        }
        IdList& operator=(IdList&& o) noexcept
        {
            if (this != &o) {
                release();
                take(o);
            }
            return *this;
        }
        ~IdList() { release(); }

        std::size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        const unsigned int* begin() const { return data(); }
        const unsigned int* end() const { return data() + m_size; }
        unsigned int operator[](std::size_t i) const { return data()[i]; }
        unsigned int front() const { return data()[0]; }
        void push_back(unsigned int id);
        // Removes the first entry equal to id, keeping the order of the others.
        void eraseValue(unsigned int id);

    private:
        static constexpr unsigned int kInPlace = 6;
        bool onHeap() const { return m_capacity > kInPlace; }
        unsigned int* data() { return onHeap() ? m_heap : m_inPlace; }
        const unsigned int* data() const { return onHeap() ? m_heap : m_inPlace; }
        void assign(const IdList& o);
        void take(IdList& o) noexcept;
        void release() noexcept;

        unsigned int m_size = 0;
        unsigned int m_capacity = kInPlace;
        union {
            unsigned int m_inPlace[kInPlace];
            unsigned int* m_heap;
        };
    };
    struct Vertex {
        Wm4::Vector3f position;
        Wm4::Vector3f normal;
        IdList triangles;
        IdList edges;
        unsigned int flags = 0;
        bool valid = false;
    };
    struct Triangle {
        VertexID v[3] = {InvalidID, InvalidID, InvalidID};
        EdgeID e[3] = {InvalidID, InvalidID, InvalidID};
        unsigned int flags = 0;
        unsigned int group = 0;
    };
    struct Edge {
        VertexID v[2] = {InvalidID, InvalidID};
        TriangleID t[2] = {InvalidID, InvalidID};
    };

    void linkTriangle(TriangleID t);
    EdgeID attachEdge(VertexID a, VertexID b, TriangleID t);
    void detachEdge(EdgeID e, TriangleID t);

    std::vector<Vertex> m_vertices;
    std::vector<Triangle> m_triangles;
    std::vector<Edge> m_edges;
    std::vector<EdgeID> m_freeEdges;
    std::unordered_map<EdgeID, std::vector<TriangleID>> m_extraEdgeTriangles;
    std::set<EdgeID> m_nonManifoldEdges;
    unsigned int m_vertexCount = 0;
    unsigned int m_triangleCount = 0;
    unsigned int m_edgeCount = 0;
    unsigned int m_allocatedT = 0;
    unsigned int m_allocatedV = 0;
};

} // namespace qlx
