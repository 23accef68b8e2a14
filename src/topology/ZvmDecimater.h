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

} // namespace ZvmDecimaterDetail

// The library's legality test of a collapse, with its answers. The library looks for an edge
// between the two apexes first, around a vertex the collapse test did not visit, and only then
// asks whether both apexes have three neighbours; here the two counts come first, from the
// half-edges the collapse already names, and stop after three steps.
template <>
inline bool BaseDecimaterT<Zenthor::Topology::ZvmOMTopology>::is_collapse_legal(const CollapseInfo& info)
{
    if (mesh_.status(info.v0).locked())
        return false;
    if (!mesh_.is_collapse_ok(info.v0v1))
        return false;
    // Two apexes of three neighbours joined by an edge: the collapse would leave a double face.
    if (info.vl.is_valid() && info.vr.is_valid() && ZvmDecimaterDetail::HasValenceThree(mesh_, info.vlv1) &&
        ZvmDecimaterDetail::HasValenceThree(mesh_, info.vrv0) && mesh_.find_halfedge(info.vl, info.vr).is_valid())
        return false;
    if (mesh_.status(info.v0).feature() && !mesh_.status(mesh_.edge_handle(info.v0v1)).feature())
        return false;
    if (mesh_.is_boundary(info.v0)) {
        // A border vertex goes only along the border, and only over one face.
        if (!mesh_.is_boundary(info.v1))
            return false;
        if (info.vl.is_valid() && info.vr.is_valid())
            return false;
    }
    // The removed vertex needs at least two faces.
    return mesh_.cw_rotated_halfedge_handle(mesh_.cw_rotated_halfedge_handle(info.v0v1)) != info.v0v1;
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
    for (auto out = mesh.cvoh_iter(vertex); out.is_valid(); ++out) {
        if (count == kMaxRanked) {
            large = true;
            break;
        }
        const Mesh::HalfedgeHandle h = *out;
        const float p = priorityOf(h);
        if (!(p >= 0.0f && p < FLT_MAX))
            continue;
        // Insertion in order of priority; an equal priority goes after those ranked before.
        int at = count++;
        for (; at > 0 && priority[at - 1] > p; --at) {
            priority[at] = priority[at - 1];
            ranked[at] = ranked[at - 1];
        }
        priority[at] = p;
        ranked[at] = h;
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
        mesh_, vertex, [this](HalfedgeHandle h) { return this->is_collapse_legal(CollapseInfo(mesh_, h)); },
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
