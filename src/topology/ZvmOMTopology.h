#pragma once

#include "topology/HalfedgeArrays.h"

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
// After the mesh: the quadric needs its vector traits.
#include <OpenMesh/Core/Geometry/QuadricT.hh>

#include <algorithm>
#include <utility>
#include <vector>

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

    // Moves the live elements to the front of their arrays, each kind in its order, and drops
    // the deleted ones, with their properties: the same mesh, walked and decimated the same way
    // (circulators start from the same half-edges, the elements come in the same order), in
    // denser arrays. Gives the new index of each old vertex and half-edge, -1 for a deleted one.
    // Needs vertex, edge and face status.
    void compactInOrder(std::vector<int>& vertexMap, std::vector<int>& halfedgeMap)
    {
        typedef HalfedgeArrays::Links Links;
        const HalfedgeArrays arrays(*this);
        const std::size_t vertices = this->n_vertices(), edges = this->n_edges(), faces = this->n_faces();
        Links* const links = const_cast<Links*>(arrays.links());
        int* const out = vertices ? reinterpret_cast<int*>(&this->vertex(VertexHandle(0))) : nullptr;
        int* const faceHalfedge = faces ? reinterpret_cast<int*>(&this->face(FaceHandle(0))) : nullptr;
        // Each element's new index (-1 for a deleted one), and the old index of each new one:
        // counted in order, so never below the new one.
        auto number = [](const auto& status, std::vector<int>& map, std::vector<int>& live) {
            map.assign(status.size(), -1);
            live.resize(status.size());
            std::size_t count = 0;
            for (std::size_t i = 0; i < status.size(); ++i) {
                const bool kept = !status[i].deleted();
                live[count] = int(i);
                map[i] = kept ? int(count) : -1;
                count += kept ? 1 : 0;
            }
            live.resize(count);
        };
        std::vector<int> liveVertices, edgeMap, liveEdges, faceMap, liveFaces, liveHalfedges;
        number(this->property(this->vertex_status_pph()).data_vector(), vertexMap, liveVertices);
        number(this->property(this->edge_status_pph()).data_vector(), edgeMap, liveEdges);
        number(this->property(this->face_status_pph()).data_vector(), faceMap, liveFaces);
        halfedgeMap.assign(2 * edges, -1);
        liveHalfedges.resize(2 * liveEdges.size());
        for (std::size_t e = 0; e < liveEdges.size(); ++e) {
            const int old = liveEdges[e];
            halfedgeMap[std::size_t(2 * old)] = int(2 * e);
            halfedgeMap[std::size_t(2 * old + 1)] = int(2 * e + 1);
            liveHalfedges[2 * e] = 2 * old;
            liveHalfedges[2 * e + 1] = 2 * old + 1;
        }
        // The kernel's elements move renamed: a live element names live ones only.
        for (std::size_t v = 0; v < liveVertices.size(); ++v) {
            const int h = out[liveVertices[v]];
            out[v] = h < 0 ? -1 : halfedgeMap[std::size_t(h)];
        }
        for (std::size_t h = 0; h < liveHalfedges.size(); ++h) {
            const Links l = links[liveHalfedges[h]];
            links[h] = Links{l.face < 0 ? -1 : faceMap[std::size_t(l.face)], vertexMap[std::size_t(l.vertex)],
                             halfedgeMap[std::size_t(l.next)], halfedgeMap[std::size_t(l.prev)]};
        }
        for (std::size_t f = 0; f < liveFaces.size(); ++f)
            faceHalfedge[f] = halfedgeMap[std::size_t(faceHalfedge[liveFaces[f]])];
        for (auto it = this->vprops_begin(); it != this->vprops_end(); ++it)
            moveElements(*it, liveVertices);
        for (auto it = this->eprops_begin(); it != this->eprops_end(); ++it)
            moveElements(*it, liveEdges);
        for (auto it = this->hprops_begin(); it != this->hprops_end(); ++it)
            moveElements(*it, liveHalfedges);
        for (auto it = this->fprops_begin(); it != this->fprops_end(); ++it)
            moveElements(*it, liveFaces);
        this->resize(liveVertices.size(), liveEdges.size(), liveFaces.size());
    }

private:
    // Moves a property's values to their elements' new indices: new element i takes the value
    // of old element live[i], never below i, so in order nothing is overwritten before it is
    // read. The mesh's own kinds of value are moved in one loop, any other one by one.
    template <class T>
    static bool moveTyped(OpenMesh::BaseProperty* property, const std::vector<int>& live)
    {
        auto* typed = dynamic_cast<OpenMesh::PropertyT<T>*>(property);
        if (!typed)
            return false;
        auto& data = typed->data_vector();
        const std::size_t count = std::min(live.size(), data.size());
        for (std::size_t i = 0; i < count; ++i)
            data[i] = data[std::size_t(live[i])];
        return true;
    }
    static void moveElements(OpenMesh::BaseProperty* property, const std::vector<int>& live)
    {
        typedef typename Base::VertexData VertexData;
        typedef typename Base::HalfedgeData HalfedgeData;
        typedef typename Base::EdgeData EdgeData;
        typedef typename Base::FaceData FaceData;
        if (!property || moveTyped<OpenMesh::Vec3f>(property, live) || moveTyped<OpenMesh::Vec2f>(property, live) ||
            moveTyped<OpenMesh::Attributes::StatusInfo>(property, live) ||
            moveTyped<OpenMesh::Geometry::QuadricT<double>>(property, live) || moveTyped<VertexData>(property, live) ||
            moveTyped<HalfedgeData>(property, live) || moveTyped<EdgeData>(property, live) ||
            moveTyped<FaceData>(property, live))
            return;
        const std::size_t count = std::min(live.size(), property->n_elements());
        for (std::size_t i = 0; i < count; ++i)
            if (std::size_t(live[i]) != i)
                property->copy(std::size_t(live[i]), i);
    }

    // The walks only read through the arrays.
    HalfedgeArrays arrays() const { return HalfedgeArrays(const_cast<ZvmOMTopologyT&>(*this)); }
};

typedef ZvmOMTopologyT<OpenMesh::DefaultTraits> ZvmOMTopology;

} // namespace Topology
} // namespace Zenthor
