#pragma once

#include "topology/HalfedgeArrays.h"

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
    bool is_collapse_ok(HalfedgeHandle v0v1) { return HalfedgeArrays(*this).isCollapseOk(v0v1.idx()); }

    // OpenMesh's half-edge collapse, inline and with the same result (the same elements deleted,
    // the same links, the same outgoing half-edges): the from-vertex of v0v1 goes into its
    // to-vertex and the faces left with two edges are removed. Decimation makes one per step,
    // and the library's compiled copy checks the type of every status it touches. Needs vertex,
    // edge and face status.
    void collapse(HalfedgeHandle v0v1) { HalfedgeArrays(*this).collapse(v0v1.idx()); }

    // OpenMesh's search for the half-edge from one vertex to another, inline and with the same
    // answer: decimation asks it for every candidate collapse, and the library's compiled copy
    // checks every handle it passes on the way.
    OpenMesh::SmartHalfedgeHandle find_halfedge(VertexHandle from, VertexHandle to) const
    {
        const int h = arrays().findHalfedge(from.idx(), to.idx());
        return h < 0 ? OpenMesh::SmartHalfedgeHandle() : OpenMesh::make_smart(HalfedgeHandle(h), this);
    }

    // The outgoing half-edges around the vertex that `start` leaves, clockwise from `start`,
    // walked from both ends at once (HalfedgeArrays::ringFrom).
    template <int kMax>
    int ringFrom(HalfedgeHandle start, HalfedgeHandle (&ring)[kMax]) const
    {
        int found[kMax];
        const int size = arrays().ringFrom(start.idx(), found);
        for (int i = 0; i < size && i < kMax; ++i)
            ring[i] = HalfedgeHandle(found[i]);
        return size;
    }

    // Gives `visit` every outgoing half-edge around the vertex that `start` leaves, once each
    // (HalfedgeArrays::everyOutgoing).
    template <class Visit>
    bool everyOutgoing(HalfedgeHandle start, Visit&& visit) const
    {
        return arrays().everyOutgoing(start.idx(), [&](int h) { return visit(HalfedgeHandle(h)); });
    }

private:
    // The walks only read through the arrays.
    HalfedgeArrays arrays() const { return HalfedgeArrays(const_cast<ZvmOMTopologyT&>(*this)); }
};

typedef ZvmOMTopologyT<OpenMesh::DefaultTraits> ZvmOMTopology;

} // namespace Topology
} // namespace Zenthor
