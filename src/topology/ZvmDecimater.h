#pragma once
// The decimater of the system's half-edge mesh: OpenMesh's decimater interface (modules added
// through handles, `initialize`, `decimate`, `decimate_to_faces`, an observer), with the
// library's collapse test and order of collapses, built on the library's published base class.
#include "topology/ZvmOMTopology.h"

#include <OpenMesh/Core/Geometry/QuadricT.hh>
#include <OpenMesh/Tools/Decimater/BaseDecimaterT.hh>

#include <cfloat>
#include <cstddef>
#include <vector>

namespace Zenthor {
namespace Topology {

// The quadric error module: the library's quadric module with its defaults (area-weighted face
// quadrics, the priority of a collapse the summed quadric at the kept vertex, no error bound),
// whose quadrics the decimater reads directly.
class ZvmQuadricModule : public OpenMesh::Decimater::ModBaseT<ZvmOMTopology> {
public:
    typedef OpenMesh::Decimater::ModBaseT<ZvmOMTopology> Base;
    typedef OpenMesh::Decimater::ModHandleT<ZvmQuadricModule> Handle;
    // The library's name of the quadric module, which makes it the priority module also in
    // binary mode.
    DECIMATER_MODNAME(Quadric)
    typedef OpenMesh::Geometry::QuadricT<double> Quadric;

    explicit ZvmQuadricModule(ZvmOMTopology& mesh);
    ~ZvmQuadricModule() override;

    void initialize() override;
    float collapse_priority(const CollapseInfo& info) override;
    void postprocess_collapse(const CollapseInfo& info) override;
    void set_error_tolerance_factor(double factor) override;

    // A bound on the error; `binary` makes the module a constraint only.
    void set_max_err(double error, bool binary = true);
    void unset_max_err();
    double max_err() const { return mMaxError; }

    // The vertices' quadrics, by vertex index.
    Quadric* quadrics();

    // The priority of the collapse of v0 into v1 at p: the two quadrics summed and evaluated
    // there, an illegal collapse from the bound up.
    template <class Point>
    static float Priority(const Quadric& v0, const Quadric& v1, const Point& p, double maxError)
    {
        Quadric q = v0;
        q += v1;
        return Bounded(q(p), maxError);
    }
    // An error as a priority: an illegal collapse from the bound up.
    static float Bounded(double error, double maxError)
    {
        return float((error < maxError) ? error : float(Base::ILLEGAL_COLLAPSE));
    }

private:
    double mMaxError = DBL_MAX;
    OpenMesh::VPropHandleT<Quadric> mQuadrics;
};

// The base class is private: modules are added and removed through the decimater alone, which
// keeps its own list of them so that it knows when the quadric module is the only one.
class ZvmDecimater : private OpenMesh::Decimater::BaseDecimaterT<ZvmOMTopology> {
public:
    typedef ZvmOMTopology Mesh;
    typedef OpenMesh::Decimater::BaseDecimaterT<ZvmOMTopology> Base;
    typedef Mesh::VertexHandle VertexHandle;
    typedef Mesh::HalfedgeHandle HalfedgeHandle;

    explicit ZvmDecimater(Mesh& mesh) : Base(mesh) {}

    using Base::info;
    using Base::initialize;
    using Base::is_initialized;
    using Base::mesh;
    using Base::module;
    using Base::observer;
    using Base::set_observer;

    template <class Module>
    bool add(OpenMesh::Decimater::ModHandleT<Module>& handle)
    {
        if (!Base::add(handle))
            return false;
        mModules.push_back(&Base::module(handle));
        return true;
    }
    template <class Module>
    bool remove(OpenMesh::Decimater::ModHandleT<Module>& handle)
    {
        if (!handle.is_valid())
            return false;
        Module* module = &Base::module(handle);
        if (!Base::remove(handle))
            return false;
        for (auto it = mModules.begin(); it != mModules.end(); ++it)
            if (*it == module) {
                mModules.erase(it);
                break;
            }
        return true;
    }

    // At most `collapses` collapses (all the heap allows for 0); the number made.
    std::size_t decimate(std::size_t collapses = 0, bool onlySelected = false);
    // Collapses until at most `vertices` vertices or `faces` faces remain; the number made.
    std::size_t decimate_to_faces(std::size_t vertices = 0, std::size_t faces = 0, bool onlySelected = false);

    // Keeps the quadric module's priorities of the half-edges from one call to the next: they
    // hold while the quadrics and the positions do. A collapse made on the mesh between calls
    // must then be named by the vertex it keeps.
    void keepPriorities() { mKeepPriorities = true; }
    // With the quadric module alone: ranks a vertex's collapses by priority alone and tests a
    // collapse's legality when it comes up, ranking the vertex by its legal collapses then.
    // After a collapse only the priorities towards the kept vertex change, so its neighbours
    // take them in one step each instead of being ranked anew. The collapses are those of the
    // same greedy order, not the library's own sequence.
    void rankByPriorityAlone() { mPriorityAlone = true; }
    void collapsedOutside(VertexHandle kept);
    // The mesh was compacted (ZvmOMTopology::compactInOrder): the kept priorities follow their
    // half-edges to their new indices.
    void compacted(const std::vector<int>& halfedgeMap);

private:
    struct Stop;
    std::size_t run(const Stop& stop, bool onlySelected);
    ZvmQuadricModule* onlyQuadricModule() const;

    std::vector<OpenMesh::Decimater::ModBaseT<Mesh>*> mModules;
    bool mKeepPriorities = false;
    bool mPriorityAlone = false;
    std::vector<float> mKnown;
};

} // namespace Topology
} // namespace Zenthor
