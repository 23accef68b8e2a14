#pragma once

#include "topology/HalfedgeArrays.h"

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>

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
        const int vertices = int(this->n_vertices()), edges = int(this->n_edges()), faces = int(this->n_faces());
        Links* const links = const_cast<Links*>(arrays.links());
        int* const out = vertices ? reinterpret_cast<int*>(&this->vertex(VertexHandle(0))) : nullptr;
        int* const faceHalfedge = faces ? reinterpret_cast<int*>(&this->face(FaceHandle(0))) : nullptr;
        const auto& vertexStatus = this->property(this->vertex_status_pph()).data_vector();
        const auto& edgeStatus = this->property(this->edge_status_pph()).data_vector();
        const auto& faceStatus = this->property(this->face_status_pph()).data_vector();
        // Live element k goes to the next free slot j <= k, which holds a deleted one.
        vertexMap.assign(std::size_t(vertices), -1);
        int liveVertices = 0;
        for (int v = 0; v < vertices; ++v)
            if (!vertexStatus[std::size_t(v)].deleted()) {
                if (liveVertices != v) {
                    std::swap(out[liveVertices], out[v]);
                    this->vprops_swap(unsigned(liveVertices), unsigned(v));
                }
                vertexMap[std::size_t(v)] = liveVertices++;
            }
        halfedgeMap.assign(std::size_t(2 * edges), -1);
        int liveEdges = 0;
        for (int e = 0; e < edges; ++e)
            if (!edgeStatus[std::size_t(e)].deleted()) {
                if (liveEdges != e) {
                    for (int side = 0; side < 2; ++side) {
                        std::swap(links[2 * liveEdges + side], links[2 * e + side]);
                        this->hprops_swap(unsigned(2 * liveEdges + side), unsigned(2 * e + side));
                    }
                    this->eprops_swap(unsigned(liveEdges), unsigned(e));
                }
                halfedgeMap[std::size_t(2 * e)] = 2 * liveEdges;
                halfedgeMap[std::size_t(2 * e + 1)] = 2 * liveEdges + 1;
                ++liveEdges;
            }
        std::vector<int> faceMap(std::size_t(faces), -1);
        int liveFaces = 0;
        for (int f = 0; f < faces; ++f)
            if (!faceStatus[std::size_t(f)].deleted()) {
                if (liveFaces != f) {
                    std::swap(faceHalfedge[liveFaces], faceHalfedge[f]);
                    this->fprops_swap(unsigned(liveFaces), unsigned(f));
                }
                faceMap[std::size_t(f)] = liveFaces++;
            }
        // A live element names live ones only.
        for (int h = 0; h < 2 * liveEdges; ++h) {
            Links& l = links[h];
            l.face = l.face < 0 ? -1 : faceMap[std::size_t(l.face)];
            l.vertex = vertexMap[std::size_t(l.vertex)];
            l.next = halfedgeMap[std::size_t(l.next)];
            l.prev = halfedgeMap[std::size_t(l.prev)];
        }
        for (int v = 0; v < liveVertices; ++v)
            out[v] = out[v] < 0 ? -1 : halfedgeMap[std::size_t(out[v])];
        for (int f = 0; f < liveFaces; ++f)
            faceHalfedge[f] = halfedgeMap[std::size_t(faceHalfedge[f])];
        this->resize(std::size_t(liveVertices), std::size_t(liveEdges), std::size_t(liveFaces));
    }

private:
    // The walks only read through the arrays.
    HalfedgeArrays arrays() const { return HalfedgeArrays(const_cast<ZvmOMTopologyT&>(*this)); }
};

typedef ZvmOMTopologyT<OpenMesh::DefaultTraits> ZvmOMTopology;

} // namespace Topology
} // namespace Zenthor
