#pragma once
// The arrays of an OpenMesh array-kernel triangle mesh, read and written in place through plain
// pointers: a half-edge's links are one load away, where the mesh's own accessors go through
// its containers and property tables on every call (and reload them after every store). The
// pointers hold while no element is added; the mesh's accessors see every change made here.
//
// A half-edge's four links lie as the kernel keeps them: its face, its to-vertex, the next and
// the previous half-edge, the two half-edges of an edge side by side.
#include <OpenMesh/Core/Mesh/Status.hh>

#include <cstdint>

namespace Zenthor {
namespace Topology {

class HalfedgeArrays {
public:
    typedef OpenMesh::Attributes::StatusInfo Status;
    struct Links {
        int face, vertex, next, prev;
    };

    // The walks need no status; the collapse test needs vertex and edge status, a collapse face
    // status too (half-edge status is kept where the mesh has it).
    template <class Mesh>
    explicit HalfedgeArrays(Mesh& mesh)
    {
        static_assert(sizeof(typename Mesh::Halfedge) == sizeof(Links) && sizeof(typename Mesh::Edge) == 2 * sizeof(Links),
                      "half-edges with a previous link and no data of their own");
        static_assert(sizeof(typename Mesh::Vertex) == sizeof(int) && sizeof(typename Mesh::Face) == sizeof(int),
                      "vertices and faces hold their half-edge only");
        typedef typename Mesh::HalfedgeHandle H;
        mLinks = mesh.n_edges() ? reinterpret_cast<Links*>(&mesh.halfedge(H(0))) : nullptr;
        mVertexOut = mesh.n_vertices() ? reinterpret_cast<int*>(&mesh.vertex(typename Mesh::VertexHandle(0))) : nullptr;
        mFaceHalfedge = mesh.n_faces() ? reinterpret_cast<int*>(&mesh.face(typename Mesh::FaceHandle(0))) : nullptr;
        mVertexStatus = mesh.has_vertex_status() ? mesh.property(mesh.vertex_status_pph()).data_vector().data() : nullptr;
        mEdgeStatus = mesh.has_edge_status() ? mesh.property(mesh.edge_status_pph()).data_vector().data() : nullptr;
        mFaceStatus = mesh.has_face_status() ? mesh.property(mesh.face_status_pph()).data_vector().data() : nullptr;
        mHalfedgeStatus =
            mesh.has_halfedge_status() ? mesh.property(mesh.halfedge_status_pph()).data_vector().data() : nullptr;
    }

    int next(int h) const { return mLinks[h].next; }
    int prev(int h) const { return mLinks[h].prev; }
    int to(int h) const { return mLinks[h].vertex; }
    int from(int h) const { return mLinks[h ^ 1].vertex; }
    int face(int h) const { return mLinks[h].face; }
    static int opposite(int h) { return h ^ 1; }
    bool isBoundary(int h) const { return mLinks[h].face < 0; }
    // The next outgoing half-edge around the vertex clockwise, and counter-clockwise.
    int cw(int h) const { return mLinks[h ^ 1].next; }
    int ccw(int h) const { return mLinks[h].prev ^ 1; }
    // The vertex's own outgoing half-edge, -1 for an isolated vertex.
    int out(int v) const { return mVertexOut[v]; }
    // The face's own half-edge, -1 for a deleted face.
    int faceHalfedge(int f) const { return mFaceHalfedge[f]; }
    bool isBoundaryVertex(int v) const
    {
        const int h = mVertexOut[v];
        return h < 0 || mLinks[h].face < 0;
    }
    Status& vertexStatus(int v) const { return mVertexStatus[v]; }
    Status& edgeStatus(int h) const { return mEdgeStatus[h >> 1]; }
    const Links* links() const { return mLinks; }

    // The outgoing half-edges around the vertex that `start` leaves, clockwise from `start`,
    // walked from both ends at once: each step waits on one read instead of on every step
    // before it. Returns how many there are, or kMax + 1 once there are more than kMax
    // (`ring` then holds no whole ring).
    template <int kMax>
    int ringFrom(int start, int (&ring)[kMax]) const
    {
        int back[kMax];
        int ahead = 1, behind = 0;
        ring[0] = start;
        int a = start, b = start;
        for (;;) {
            const int nextA = cw(a);
            const int nextB = ccw(b);
            if (nextA == b)
                break;
            if (ahead + behind == kMax)
                return kMax + 1;
            ring[ahead++] = a = nextA;
            if (nextB == nextA)
                break;
            if (ahead + behind == kMax)
                return kMax + 1;
            back[behind++] = b = nextB;
        }
        for (int i = 0; i < behind; ++i)
            ring[ahead + i] = back[behind - 1 - i];
        return ahead + behind;
    }

    // Gives `visit` every outgoing half-edge around the vertex that `start` leaves, once each,
    // walked from both ends at once (so in no circulator's order); stops, returning false, at
    // the first for which `visit` returns false.
    template <class Visit>
    bool everyOutgoing(int start, Visit&& visit) const
    {
        if (!visit(start))
            return false;
        int a = start, b = start;
        for (;;) {
            const int nextA = cw(a);
            const int nextB = ccw(b);
            if (nextA == b)
                return true;
            if (!visit(nextA))
                return false;
            if (nextB == nextA)
                return true;
            if (!visit(nextB))
                return false;
            a = nextA;
            b = nextB;
        }
    }

    // The half-edge from one vertex to another, -1 when there is none: clockwise from the
    // from-vertex's own half-edge, as OpenMesh's search.
    int findHalfedge(int from, int to) const
    {
        const int first = mVertexOut[from];
        if (first >= 0) {
            int h = first;
            do {
                if (mLinks[h].vertex == to)
                    return h;
                h = cw(h);
            } while (h != first);
        }
        return -1;
    }

    // OpenMesh's test whether collapsing the half-edge keeps the mesh a manifold, with the same
    // answers (around a vertex of more than 32 neighbours it also uses the vertices' tags).
    bool isCollapseOk(int v0v1) const
    {
        return collapseOk(v0v1, [&](auto&& visit) { return everyOutgoing(v0v1, visit); });
    }
    // The same test with the outgoing half-edges of v0 (the from-vertex) at hand, all of them in
    // any order.
    bool isCollapseOk(int v0v1, const int* v0Outgoing, int count) const
    {
        return collapseOk(v0v1, [&](auto&& visit) {
            for (int i = 0; i < count; ++i)
                if (!visit(v0Outgoing[i]))
                    return false;
            return true;
        });
    }

    // The links as the kernel's setters leave them: a next link sets the previous one back.
    void setNext(int h, int n)
    {
        mLinks[h].next = n;
        mLinks[n].prev = h;
    }
    void setFace(int h, int f) { mLinks[h].face = f; }
    void setTo(int h, int v) { mLinks[h].vertex = v; }
    void setOut(int v, int h) { mVertexOut[v] = h; }
    void setFaceHalfedge(int f, int h) { mFaceHalfedge[f] = h; }

    // The first outgoing boundary half-edge, in the order of the library's circulator, becomes
    // the vertex's own, so that a border vertex keeps pointing at its border.
    void adjustOutgoing(int v)
    {
        const int first = mVertexOut[v];
        if (first < 0)
            return;
        int h = first;
        do {
            if (mLinks[h].face < 0) {
                mVertexOut[v] = h;
                return;
            }
            h = cw(h);
        } while (h != first);
    }

    // OpenMesh's half-edge collapse, with the same result (the same elements deleted, the same
    // links, the same outgoing half-edges): the from-vertex of v0v1 goes into its to-vertex and
    // the faces left with two edges are removed. Needs face status.
    //
    // The library points the kept vertex at its first border half-edge after each of the three
    // steps; the next step points it anew before anything reads it, so only the last search
    // counts and only that one is made. A collapse makes no border half-edge at a vertex that had
    // none (only the removed vertex's borders pass to the kept one), and a vertex's own half-edge
    // is a border one whenever it has any: the search is made only around a vertex that may have
    // one, for it finds none elsewhere.
    void collapse(int v0v1)
    {
        const int left = next(v0v1);
        const int right = next(v0v1 ^ 1);
        const int kept = to(v0v1);
        const bool keptOnBorder = isBoundaryVertex(kept) || isBoundaryVertex(from(v0v1));
        const bool leftOnBorder = isBoundaryVertex(to(left));
        const bool rightOnBorder = isBoundaryVertex(to(right));
        collapseEdge(v0v1);
        // The left loop ends at the kept vertex, the right one starts there.
        if (next(next(left)) == left)
            collapseLoop(next(left), false, leftOnBorder);
        if (next(next(right)) == right)
            collapseLoop(right, rightOnBorder, keptOnBorder);
        else if (keptOnBorder)
            adjustOutgoing(kept);
    }

private:
    // The collapse test; `aroundV0(visit)` gives `visit` every outgoing half-edge of v0 until it
    // returns false, and returns false then.
    template <class AroundV0>
    bool collapseOk(int v0v1, AroundV0&& aroundV0) const
    {
        if (edgeStatus(v0v1).deleted())
            return false;
        const int v1v0 = v0v1 ^ 1;
        const int v0 = to(v1v0), v1 = to(v0v1);
        if (vertexStatus(v0).deleted() || vertexStatus(v1).deleted())
            return false;
        // The face on each side loses the edge; it must not be left hanging by its two other
        // edges, both on the boundary. Its third corner is that side's apex.
        int left = -1, right = -1;
        auto sideKeepsFace = [this](int h, int& apex) {
            if (isBoundary(h))
                return true;
            const int h1 = next(h), h2 = next(h1);
            apex = to(h1);
            return !(isBoundary(h1 ^ 1) && isBoundary(h2 ^ 1));
        };
        if (!sideKeepsFace(v0v1, left) || !sideKeepsFace(v1v0, right))
            return false;
        if (left == right)
            return false;
        // The two one-rings may share the apexes only. v1's ring is walked once into 64 bits of
        // its vertices; a neighbour of v0 whose bit is among them is looked for around v1.
        // Around a vertex of more than 32 neighbours the vertices' tags are compared.
        std::uint64_t bits = 0;
        int size = 0;
        int h = v1v0;
        do {
            bits |= bitOf(to(h));
            h = cw(h);
            ++size;
        } while (h != v1v0 && size <= 32);
        if (size <= 32) {
            const bool apart = aroundV0([&](int out) {
                const int v = to(out);
                return v == left || v == right || !(bits & bitOf(v)) || findHalfedge(v1, v) < 0;
            });
            if (!apart)
                return false;
        } else {
            aroundV0([&](int out) {
                vertexStatus(to(out)).set_tagged(false);
                return true;
            });
            everyOutgoing(v1v0, [&](int out) {
                vertexStatus(to(out)).set_tagged(true);
                return true;
            });
            const bool apart = aroundV0([&](int out) {
                const int v = to(out);
                return !(vertexStatus(v).tagged() && v != left && v != right);
            });
            if (!apart)
                return false;
        }
        // An inner edge between two boundary vertices would pinch the surface.
        return !(isBoundaryVertex(v0) && isBoundaryVertex(v1) && !isBoundary(v0v1) && !isBoundary(v1v0));
    }

    // One of 64 bits for a vertex, spread so that the numbers of nearby vertices differ.
    static std::uint64_t bitOf(int v) { return std::uint64_t(1) << ((std::uint32_t(v) * 0x9E3779B1u) >> 26); }


    // Removes the edge of h: its from-vertex is merged into its to-vertex. The kept vertex is
    // left for the caller to point at its border.
    void collapseEdge(int h)
    {
        const int hn = next(h), hp = prev(h);
        const int o = h ^ 1;
        const int on = next(o), op = prev(o);
        const int fh = face(h), fo = face(o);
        const int kept = to(h), gone = to(o);

        // Every half-edge into the removed vertex now ends at the kept one.
        const int start = mVertexOut[gone];
        if (start >= 0) {
            int out = start;
            do {
                mLinks[out ^ 1].vertex = kept;
                out = cw(out);
            } while (out != start);
        }
        setNext(hp, hn);
        setNext(op, on);
        if (fh >= 0)
            mFaceHalfedge[fh] = hn;
        if (fo >= 0)
            mFaceHalfedge[fo] = on;
        if (mVertexOut[kept] == o)
            mVertexOut[kept] = hn;
        mVertexOut[gone] = -1;

        edgeStatus(h).set_deleted(true);
        vertexStatus(gone).set_deleted(true);
        if (mHalfedgeStatus) {
            mHalfedgeStatus[h].set_deleted(true);
            mHalfedgeStatus[o].set_deleted(true);
        }
    }

    // Removes a face of two edges, h0 and the next one, keeping the latter. The border of h0's
    // end vertex is searched with `searchV0`, that of the kept edge's end with `searchV1` (the
    // caller searches itself, or knows there is none).
    void collapseLoop(int h0, bool searchV0, bool searchV1)
    {
        const int h1 = next(h0);
        const int o0 = h0 ^ 1, o1 = h1 ^ 1;
        const int v0 = to(h0), v1 = to(h1);
        const int fh = face(h0), fo = face(o0);

        setNext(h1, next(o0));
        setNext(prev(o0), h1);
        mLinks[h1].face = fo;
        mVertexOut[v0] = h1;
        if (searchV0)
            adjustOutgoing(v0);
        mVertexOut[v1] = o1;
        if (searchV1)
            adjustOutgoing(v1);
        if (fo >= 0 && mFaceHalfedge[fo] == o0)
            mFaceHalfedge[fo] = h1;

        if (fh >= 0) {
            mFaceHalfedge[fh] = -1;
            mFaceStatus[fh].set_deleted(true);
        }
        edgeStatus(h0).set_deleted(true);
        if (mHalfedgeStatus) {
            mHalfedgeStatus[h0].set_deleted(true);
            mHalfedgeStatus[o0].set_deleted(true);
        }
    }

    Links* mLinks = nullptr;
    int* mVertexOut = nullptr;
    int* mFaceHalfedge = nullptr;
    Status* mVertexStatus = nullptr;
    Status* mEdgeStatus = nullptr;
    Status* mFaceStatus = nullptr;
    Status* mHalfedgeStatus = nullptr;
};

} // namespace Topology
} // namespace Zenthor
