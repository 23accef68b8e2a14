#pragma once
// OpenMesh's decimater on the system's half-edge mesh. Every unit that decimates a
// ZvmOMTopology includes this header instead of OpenMesh's DecimaterT.hh, so that all of them
// use the one choice of collapse target below.
#include "topology/ZvmOMTopology.h"

#include <OpenMesh/Tools/Decimater/DecimaterT.hh>

#include <cfloat>

namespace OpenMesh {
namespace Decimater {

namespace ZvmDecimaterDetail {

// Whether the vertex that `out` leaves has exactly three neighbours; at most three steps.
inline bool HasValenceThree(const Zenthor::Topology::ZvmOMTopology& mesh,
                            Zenthor::Topology::ZvmOMTopology::HalfedgeHandle out)
{
    const auto second = mesh.cw_rotated_halfedge_handle(out);
    if (second == out)
        return false;
    const auto third = mesh.cw_rotated_halfedge_handle(second);
    return third != out && mesh.cw_rotated_halfedge_handle(third) == out;
}

// The library's legality test of a collapse, with its answers, on the handles of the collapse
// that it reads: v0v1 goes from v0 to v1, vl and vr are its apexes (invalid on a border side),
// vlv1 and vrv0 go from each apex to the collapse's vertex of its name. The library looks for an
// edge between the two apexes first, around a vertex the collapse test did not visit, and only
// then asks whether both apexes have three neighbours; here the two counts come first, from the
// half-edges the collapse already names, and stop after three steps.
inline bool IsCollapseLegal(Zenthor::Topology::ZvmOMTopology& mesh, Zenthor::Topology::ZvmOMTopology::HalfedgeHandle v0v1,
                            Zenthor::Topology::ZvmOMTopology::VertexHandle v0,
                            Zenthor::Topology::ZvmOMTopology::VertexHandle v1,
                            Zenthor::Topology::ZvmOMTopology::VertexHandle vl,
                            Zenthor::Topology::ZvmOMTopology::VertexHandle vr,
                            Zenthor::Topology::ZvmOMTopology::HalfedgeHandle vlv1,
                            Zenthor::Topology::ZvmOMTopology::HalfedgeHandle vrv0)
{
    if (mesh.status(v0).locked())
        return false;
    if (!mesh.is_collapse_ok(v0v1))
        return false;
    // Two apexes of three neighbours joined by an edge: the collapse would leave a double face.
    if (vl.is_valid() && vr.is_valid() && HasValenceThree(mesh, vlv1) && HasValenceThree(mesh, vrv0) &&
        mesh.find_halfedge(vl, vr).is_valid())
        return false;
    if (mesh.status(v0).feature() && !mesh.status(mesh.edge_handle(v0v1)).feature())
        return false;
    if (mesh.is_boundary(v0)) {
        // A border vertex goes only along the border, and only over one face.
        if (!mesh.is_boundary(v1))
            return false;
        if (vl.is_valid() && vr.is_valid())
            return false;
    }
    // The removed vertex needs at least two faces.
    return mesh.cw_rotated_halfedge_handle(mesh.cw_rotated_halfedge_handle(v0v1)) != v0v1;
}

// The same test from the half-edge alone: the handles the library's collapse record takes,
// without the two positions it also reads, which the test never uses.
inline bool IsCollapseLegal(Zenthor::Topology::ZvmOMTopology& mesh, Zenthor::Topology::ZvmOMTopology::HalfedgeHandle v0v1)
{
    typedef Zenthor::Topology::ZvmOMTopology Mesh;
    const Mesh::HalfedgeHandle v1v0 = mesh.opposite_halfedge_handle(v0v1);
    Mesh::VertexHandle vl, vr;
    Mesh::HalfedgeHandle vlv1, vrv0;
    if (mesh.face_handle(v0v1).is_valid()) {
        const Mesh::HalfedgeHandle v1vl = mesh.next_halfedge_handle(v0v1);
        vl = mesh.to_vertex_handle(v1vl);
        vlv1 = mesh.opposite_halfedge_handle(v1vl);
    }
    if (mesh.face_handle(v1v0).is_valid()) {
        const Mesh::HalfedgeHandle v0vr = mesh.next_halfedge_handle(v1v0);
        vr = mesh.to_vertex_handle(v0vr);
        vrv0 = mesh.opposite_halfedge_handle(v0vr);
    }
    return IsCollapseLegal(mesh, v0v1, mesh.to_vertex_handle(v1v0), mesh.to_vertex_handle(v0v1), vl, vr, vlv1, vrv0);
}

} // namespace ZvmDecimaterDetail

template <>
inline bool BaseDecimaterT<Zenthor::Topology::ZvmOMTopology>::is_collapse_legal(const CollapseInfo& info)
{
    return ZvmDecimaterDetail::IsCollapseLegal(mesh_, info.v0v1, info.v0, info.v1, info.vl, info.vr, info.vlv1,
                                               info.vrv0);
}

namespace ZvmDecimaterDetail {

// The decimater's choice of a vertex's collapse target, with the library's answer: of the
// outgoing half-edges whose collapse is legal, the one of least priority (priority at least 0
// and below FLT_MAX), the first one on a tie; an invalid handle when there is none. The library
// tests the legality of every half-edge and then ranks the legal ones; here the priorities come
// first and the legality is tested in order of priority only until a legal half-edge is found.
// Both tests only read the mesh (the modules undo what they simulate), so the order does not
// change the answer. The legality test costs several times a priority, and the decimater asks
// for a target of every neighbour after each collapse.
template <class Legal, class Priority>
inline Zenthor::Topology::ZvmOMTopology::HalfedgeHandle
ChooseCollapseTarget(const Zenthor::Topology::ZvmOMTopology& mesh,
                     Zenthor::Topology::ZvmOMTopology::VertexHandle vertex, Legal&& legal, Priority&& priorityOf,
                     float& targetPriority)
{
    typedef Zenthor::Topology::ZvmOMTopology Mesh;
    constexpr int kMaxRanked = 32;
    Mesh::HalfedgeHandle target;
    targetPriority = FLT_MAX;
    // A locked vertex is never removed: the library's legality test refuses each of its collapses first.
    if (mesh.status(vertex).locked())
        return target;
    Mesh::HalfedgeHandle ranked[kMaxRanked];
    float priority[kMaxRanked];
    int count = 0;
    bool large = false;
    // The outgoing half-edges in the order of the library's circulator: from the vertex's own
    // one, clockwise.
    const Mesh::HalfedgeHandle first = mesh.halfedge_handle(vertex);
    if (first.is_valid()) {
        Mesh::HalfedgeHandle h = first;
        do {
            if (count == kMaxRanked) {
                large = true;
                break;
            }
            const float p = priorityOf(h);
            if (p >= 0.0f && p < FLT_MAX) {
                // Insertion in order of priority; an equal priority goes after those ranked before.
                int at = count++;
                for (; at > 0 && priority[at - 1] > p; --at) {
                    priority[at] = priority[at - 1];
                    ranked[at] = ranked[at - 1];
                }
                priority[at] = p;
                ranked[at] = h;
            }
            h = mesh.cw_rotated_halfedge_handle(h);
        } while (h != first);
    }
    if (!large) {
        for (int i = 0; i < count; ++i)
            if (legal(ranked[i])) {
                targetPriority = priority[i];
                return ranked[i];
            }
        return target;
    }
    // A vertex of very many neighbours: the library's own order.
    for (auto out = mesh.cvoh_iter(vertex); out.is_valid(); ++out) {
        if (!legal(*out))
            continue;
        const float p = priorityOf(*out);
        if (p >= 0.0f && p < targetPriority) {
            targetPriority = p;
            target = *out;
        }
    }
    return target;
}

} // namespace ZvmDecimaterDetail

template <>
inline void DecimaterT<Zenthor::Topology::ZvmOMTopology>::heap_vertex(VertexHandle vertex)
{
    float targetPriority = FLT_MAX;
    const HalfedgeHandle target = ZvmDecimaterDetail::ChooseCollapseTarget(
        mesh_, vertex, [this](HalfedgeHandle h) { return ZvmDecimaterDetail::IsCollapseLegal(mesh_, h); },
        [this](HalfedgeHandle h) { return this->collapse_priority(CollapseInfo(mesh_, h)); }, targetPriority);

    mesh_.property(collapse_target_, vertex) = target;
    if (target.is_valid()) {
        mesh_.property(priority_, vertex) = targetPriority;
        if (heap_->is_stored(vertex))
            heap_->update(vertex);
        else
            heap_->insert(vertex);
    } else {
        if (heap_->is_stored(vertex))
            heap_->remove(vertex);
        mesh_.property(priority_, vertex) = -1;
    }
}

// The library's decimation loop, with its collapses. When the quadric module is the decimater's
// only one, a half-edge's priority depends on its two vertices' quadrics and its target's
// position alone; a collapse moves no vertex and changes only the kept vertex's quadric, so
// the priorities of half-edges away from it are kept between the collapses of one call.
template <>
size_t DecimaterT<Zenthor::Topology::ZvmOMTopology>::decimate(size_t collapses, bool onlySelected);

} // namespace Decimater
} // namespace OpenMesh
