#include "topology/ZvmDecimater.h"

#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>

#include <cmath>
#include <limits>
#include <typeinfo>
#include <vector>

namespace {

typedef Zenthor::Topology::ZvmOMTopology Mesh;
typedef OpenMesh::Decimater::BaseDecimaterT<Mesh> BaseDecimater;
typedef OpenMesh::Decimater::ModQuadricT<Mesh> QuadricModule;
typedef OpenMesh::Geometry::QuadricT<double> Quadric;

// The decimater's module lists and the quadric module's property are private to the library;
// an explicit instantiation may name them, and hands out their member pointers.
template <class Tag, typename Tag::Type Member>
struct Reach {
    friend typename Tag::Type reach(Tag) { return Member; }
};
struct BinaryModules {
    typedef BaseDecimater::ModuleList BaseDecimater::*Type;
    friend Type reach(BinaryModules);
};
struct PriorityModule {
    typedef BaseDecimater::Module* BaseDecimater::*Type;
    friend Type reach(PriorityModule);
};
struct QuadricProperty {
    typedef OpenMesh::VPropHandleT<Quadric> QuadricModule::*Type;
    friend Type reach(QuadricProperty);
};
template struct Reach<BinaryModules, &BaseDecimater::bmodules_>;
template struct Reach<PriorityModule, &BaseDecimater::cmodule_>;
template struct Reach<QuadricProperty, &QuadricModule::quadrics_>;

// The decimater's quadric module when it is the only module, else null.
const QuadricModule* OnlyQuadricModule(BaseDecimater& decimater)
{
    if (!(decimater.*reach(BinaryModules())).empty())
        return nullptr;
    const BaseDecimater::Module* module = decimater.*reach(PriorityModule());
    if (!module || typeid(*module) != typeid(QuadricModule))
        return nullptr;
    return static_cast<const QuadricModule*>(module);
}

} // namespace

namespace OpenMesh {
namespace Decimater {

template <>
size_t DecimaterT<Mesh>::decimate(size_t collapses, bool onlySelected)
{
    if (!this->is_initialized())
        return 0;
    if (!collapses)
        collapses = mesh_.n_vertices();

    // The quadric module's priority, remembered per half-edge; NaN when not known (a priority
    // is never NaN: the module maps it to an illegal collapse).
    const QuadricModule* quadricModule = OnlyQuadricModule(*this);
    const float unknown = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> known;
    const Quadric* quadrics = nullptr;
    double maxError = 0.0;
    if (quadricModule) {
        known.assign(mesh_.n_halfedges(), unknown);
        quadrics = mesh_.property(quadricModule->*reach(QuadricProperty())).data_vector().data();
        maxError = quadricModule->max_err();
    }
    auto quadricPriority = [&](HalfedgeHandle h) {
        float& slot = known[std::size_t(h.idx())];
        if (std::isnan(slot)) {
            const VertexHandle v0 = mesh_.from_vertex_handle(h), v1 = mesh_.to_vertex_handle(h);
            // The module's own sums, in its order.
            Quadric q = quadrics[v0.idx()];
            q += quadrics[v1.idx()];
            const double error = q(mesh_.point(v1));
            slot = float((error < maxError) ? error : float(Module::ILLEGAL_COLLAPSE));
        }
        return slot;
    };
    auto update = [&](VertexHandle vertex) {
        if (!quadricModule) {
            heap_vertex(vertex);
            return;
        }
        float priority = FLT_MAX;
        const HalfedgeHandle target = ZvmDecimaterDetail::ChooseCollapseTarget(
            mesh_, vertex, [this](HalfedgeHandle h) { return this->is_collapse_legal(CollapseInfo(mesh_, h)); },
            quadricPriority, priority);
        mesh_.property(collapse_target_, vertex) = target;
        if (target.is_valid()) {
            mesh_.property(priority_, vertex) = priority;
            if (heap_->is_stored(vertex))
                heap_->update(vertex);
            else
                heap_->insert(vertex);
        } else {
            if (heap_->is_stored(vertex))
                heap_->remove(vertex);
            mesh_.property(priority_, vertex) = -1;
        }
    };

    HeapInterface heapInterface(mesh_, priority_, heap_position_);
    heap_.reset(new DeciHeap(heapInterface));
    heap_->reserve(mesh_.n_vertices());
    for (const VertexHandle v : mesh_.vertices()) {
        heap_->reset_heap_position(v);
        if (!mesh_.status(v).deleted() && (!onlySelected || mesh_.status(v).selected()))
            update(v);
    }

    const bool updateNormals = mesh_.has_face_normals();
    std::vector<VertexHandle> support(15);
    size_t done = 0;
    while (!heap_->empty() && done < collapses) {
        const VertexHandle front = heap_->front();
        const HalfedgeHandle v0v1 = mesh_.property(collapse_target_, front);
        heap_->pop_front();

        CollapseInfo info(mesh_, v0v1);
        if (!this->is_collapse_legal(info))
            continue;
        support.clear();
        for (auto it = mesh_.vv_iter(info.v0); it.is_valid(); ++it)
            support.push_back(*it);

        this->preprocess_collapse(info);
        mesh_.collapse(v0v1);
        ++done;
        if (updateNormals)
            for (auto it = mesh_.vf_iter(info.v1); it.is_valid(); ++it)
                if (!mesh_.status(*it).deleted())
                    mesh_.set_normal(*it, mesh_.calc_face_normal(*it));
        this->postprocess_collapse(info);

        // The kept vertex's quadric changed, and the half-edges into the removed vertex now
        // end at the kept one: all of them are around the kept vertex.
        if (quadricModule)
            for (auto it = mesh_.voh_iter(info.v1); it.is_valid(); ++it) {
                known[std::size_t(it->idx())] = unknown;
                known[std::size_t(mesh_.opposite_halfedge_handle(*it).idx())] = unknown;
            }

        for (const VertexHandle v : support)
            if (!onlySelected || mesh_.status(v).selected())
                update(v);
        if (!this->notify_observer(done))
            return done;
    }
    heap_.reset();
    return done;
}

} // namespace Decimater
} // namespace OpenMesh
