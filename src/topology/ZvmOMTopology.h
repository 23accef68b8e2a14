#pragma once

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>

namespace Zenthor {
namespace Topology {

// The system's half-edge triangle mesh: OpenMesh's array-kernel triangle mesh.
template <class Traits>
class ZvmOMTopologyT : public OpenMesh::TriMesh_ArrayKernelT<Traits> {
public:
    using Base = OpenMesh::TriMesh_ArrayKernelT<Traits>;
    using typename Base::HalfedgeHandle;
    using typename Base::VertexHandle;
    using typename Base::FaceHandle;

    ZvmOMTopologyT() = default;
    ZvmOMTopologyT(const ZvmOMTopologyT&) = default;
    ZvmOMTopologyT& operator=(const ZvmOMTopologyT&) = default;
    virtual ~ZvmOMTopologyT() {}

    // OpenMesh's test whether collapsing the half-edge keeps the mesh a manifold, with the
    // same answers (around a vertex of more than 32 neighbours it also uses the vertices' tags).
    // Decimation calls it for every candidate; the library's compiled copy checks each status
    // access by comparing type names, which cost more than the rest of the decimation. Needs
    // vertex and edge status.
    bool is_collapse_ok(HalfedgeHandle v0v1)
    {
        if (this->status(this->edge_handle(v0v1)).deleted())
            return false;
        const HalfedgeHandle v1v0 = this->opposite_halfedge_handle(v0v1);
        const VertexHandle v0 = this->to_vertex_handle(v1v0), v1 = this->to_vertex_handle(v0v1);
        if (this->status(v0).deleted() || this->status(v1).deleted())
            return false;
        // The face on each side loses the edge; it must not be left hanging by its two other
        // edges, both on the boundary. Its third corner is that side's apex.
        VertexHandle left, right;
        auto sideKeepsFace = [this](HalfedgeHandle h, VertexHandle& apex) {
            if (this->is_boundary(h))
                return true;
            const HalfedgeHandle h1 = this->next_halfedge_handle(h), h2 = this->next_halfedge_handle(h1);
            apex = this->to_vertex_handle(h1);
            return !(this->is_boundary(this->opposite_halfedge_handle(h1)) &&
                     this->is_boundary(this->opposite_halfedge_handle(h2)));
        };
        if (!sideKeepsFace(v0v1, left) || !sideKeepsFace(v1v0, right))
            return false;
        if (left == right)
            return false;
        // The two one-rings may share the apexes only. Small rings are compared in place;
        // large ones through the vertices' tags. Each ring is walked from the collapsing edge,
        // whose half-edges are at hand, not from the vertex's own half-edge: a ring holds the
        // same neighbours from any start.
        HalfedgeHandle around[32];
        const int size = ringFrom(v1v0, around);
        if (size <= 32) {
            VertexHandle ring[32];
            for (int k = 0; k < size; ++k)
                ring[k] = this->to_vertex_handle(around[k]);
            const bool apart = everyOutgoing(v0v1, [&](HalfedgeHandle out) {
                const VertexHandle v = this->to_vertex_handle(out);
                if (v == left || v == right)
                    return true;
                for (int k = 0; k < size; ++k)
                    if (ring[k] == v)
                        return false;
                return true;
            });
            if (!apart)
                return false;
        } else {
            for (auto it = this->vv_iter(v0); it.is_valid(); ++it)
                this->status(*it).set_tagged(false);
            for (auto it = this->vv_iter(v1); it.is_valid(); ++it)
                this->status(*it).set_tagged(true);
            for (auto it = this->vv_iter(v0); it.is_valid(); ++it)
                if (this->status(*it).tagged() && *it != left && *it != right)
                    return false;
        }
        // An inner edge between two boundary vertices would pinch the surface.
        return !(this->is_boundary(v0) && this->is_boundary(v1) && !this->is_boundary(v0v1) &&
                 !this->is_boundary(v1v0));
    }

    // OpenMesh's half-edge collapse, inline and with the same result (the same elements deleted,
    // the same links, the same outgoing half-edges): the from-vertex of v0v1 goes into its
    // to-vertex and the faces left with two edges are removed. Decimation makes one per step,
    // and the library's compiled copy checks the type of every status it touches. Needs vertex,
    // edge and face status.
    //
    // The library points the kept vertex at its first border half-edge after each of the three
    // steps; the next step points it anew before anything reads it, so only the last search
    // counts and only that one is made.
    void collapse(HalfedgeHandle v0v1)
    {
        const HalfedgeHandle left = this->next_halfedge_handle(v0v1);
        const HalfedgeHandle right = this->next_halfedge_handle(this->opposite_halfedge_handle(v0v1));
        const VertexHandle kept = this->to_vertex_handle(v0v1);
        collapseEdge(v0v1);
        // The left loop ends at the kept vertex, the right one starts there.
        if (this->next_halfedge_handle(this->next_halfedge_handle(left)) == left)
            collapseLoop(this->next_halfedge_handle(left), true);
        if (this->next_halfedge_handle(this->next_halfedge_handle(right)) == right)
            collapseLoop(right, false);
        else
            adjustOutgoing(kept);
    }

    // OpenMesh's search for the half-edge from one vertex to another, inline and with the same
    // answer: decimation asks it for every candidate collapse, and the library's compiled copy
    // checks every handle it passes on the way.
    OpenMesh::SmartHalfedgeHandle find_halfedge(VertexHandle from, VertexHandle to) const
    {
        const HalfedgeHandle first = this->halfedge_handle(from);
        if (first.is_valid()) {
            HalfedgeHandle h = first;
            do {
                if (this->to_vertex_handle(h) == to)
                    return OpenMesh::make_smart(h, this);
                h = this->cw_rotated_halfedge_handle(h);
            } while (h != first);
        }
        return OpenMesh::SmartHalfedgeHandle();
    }

    // The outgoing half-edges around the vertex that `start` leaves, clockwise from `start`,
    // walked from both ends at once: each step waits on one read instead of on every step
    // before it. Returns how many there are, or kMax + 1 once there are more than kMax
    // (`ring` then holds no whole ring).
    template <int kMax>
    int ringFrom(HalfedgeHandle start, HalfedgeHandle (&ring)[kMax]) const
    {
        HalfedgeHandle back[kMax];
        int ahead = 1, behind = 0;
        ring[0] = start;
        HalfedgeHandle a = start, b = start;
        for (;;) {
            const HalfedgeHandle nextA = this->cw_rotated_halfedge_handle(a);
            const HalfedgeHandle nextB = this->ccw_rotated_halfedge_handle(b);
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
    bool everyOutgoing(HalfedgeHandle start, Visit&& visit) const
    {
        if (!visit(start))
            return false;
        HalfedgeHandle a = start, b = start;
        for (;;) {
            const HalfedgeHandle nextA = this->cw_rotated_halfedge_handle(a);
            const HalfedgeHandle nextB = this->ccw_rotated_halfedge_handle(b);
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

private:
    // The first outgoing boundary half-edge, in the order of the library's circulator, becomes
    // the vertex's own, so that a border vertex keeps pointing at its border.
    void adjustOutgoing(VertexHandle v)
    {
        const HalfedgeHandle first = this->halfedge_handle(v);
        if (!first.is_valid())
            return;
        HalfedgeHandle h = first;
        do {
            if (!this->face_handle(h).is_valid()) {
                this->set_halfedge_handle(v, h);
                return;
            }
            h = this->cw_rotated_halfedge_handle(h);
        } while (h != first);
    }

    // Removes the edge of h: its from-vertex is merged into its to-vertex. The kept vertex is
    // left for the caller to point at its border.
    void collapseEdge(HalfedgeHandle h)
    {
        const HalfedgeHandle hn = this->next_halfedge_handle(h), hp = this->prev_halfedge_handle(h);
        const HalfedgeHandle o = this->opposite_halfedge_handle(h);
        const HalfedgeHandle on = this->next_halfedge_handle(o), op = this->prev_halfedge_handle(o);
        const FaceHandle fh = this->face_handle(h), fo = this->face_handle(o);
        const VertexHandle kept = this->to_vertex_handle(h), gone = this->to_vertex_handle(o);

        // Every half-edge into the removed vertex now ends at the kept one.
        const HalfedgeHandle start = this->halfedge_handle(gone);
        if (start.is_valid()) {
            HalfedgeHandle out = start;
            do {
                this->set_vertex_handle(this->opposite_halfedge_handle(out), kept);
                out = this->cw_rotated_halfedge_handle(out);
            } while (out != start);
        }
        this->set_next_halfedge_handle(hp, hn);
        this->set_next_halfedge_handle(op, on);
        if (fh.is_valid())
            this->set_halfedge_handle(fh, hn);
        if (fo.is_valid())
            this->set_halfedge_handle(fo, on);
        if (this->halfedge_handle(kept) == o)
            this->set_halfedge_handle(kept, hn);
        this->set_isolated(gone);

        this->status(this->edge_handle(h)).set_deleted(true);
        this->status(gone).set_deleted(true);
        if (this->has_halfedge_status()) {
            this->status(h).set_deleted(true);
            this->status(o).set_deleted(true);
        }
    }

    // Removes a face of two edges, h0 and the next one, keeping the latter. With `later` the
    // caller searches the border of h0's end vertex itself.
    void collapseLoop(HalfedgeHandle h0, bool later)
    {
        const HalfedgeHandle h1 = this->next_halfedge_handle(h0);
        const HalfedgeHandle o0 = this->opposite_halfedge_handle(h0), o1 = this->opposite_halfedge_handle(h1);
        const VertexHandle v0 = this->to_vertex_handle(h0), v1 = this->to_vertex_handle(h1);
        const FaceHandle fh = this->face_handle(h0), fo = this->face_handle(o0);

        this->set_next_halfedge_handle(h1, this->next_halfedge_handle(o0));
        this->set_next_halfedge_handle(this->prev_halfedge_handle(o0), h1);
        this->set_face_handle(h1, fo);
        this->set_halfedge_handle(v0, h1);
        if (!later)
            adjustOutgoing(v0);
        this->set_halfedge_handle(v1, o1);
        adjustOutgoing(v1);
        if (fo.is_valid() && this->halfedge_handle(fo) == o0)
            this->set_halfedge_handle(fo, h1);

        if (fh.is_valid()) {
            this->set_halfedge_handle(fh, HalfedgeHandle());
            this->status(fh).set_deleted(true);
        }
        this->status(this->edge_handle(h0)).set_deleted(true);
        if (this->has_halfedge_status()) {
            this->status(h0).set_deleted(true);
            this->status(o0).set_deleted(true);
        }
    }
};

typedef ZvmOMTopologyT<OpenMesh::DefaultTraits> ZvmOMTopology;

} // namespace Topology
} // namespace Zenthor
