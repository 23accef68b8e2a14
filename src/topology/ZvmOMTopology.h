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
        // large ones through the vertices' tags.
        VertexHandle ring[32];
        int size = 0;
        bool small = true;
        for (auto it = this->vv_iter(v1); it.is_valid(); ++it) {
            if (size == 32) {
                small = false;
                break;
            }
            ring[size++] = *it;
        }
        if (small) {
            for (auto it = this->vv_iter(v0); it.is_valid(); ++it) {
                const VertexHandle v = *it;
                if (v == left || v == right)
                    continue;
                for (int k = 0; k < size; ++k)
                    if (ring[k] == v)
                        return false;
            }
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
};

typedef ZvmOMTopologyT<OpenMesh::DefaultTraits> ZvmOMTopology;

} // namespace Topology
} // namespace Zenthor
