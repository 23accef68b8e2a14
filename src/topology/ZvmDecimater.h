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
    const Quadric* quadrics();

private:
    double mMaxError = DBL_MAX;
    OpenMesh::VPropHandleT<Quadric> mQuadrics;
};

class ZvmDecimater : public OpenMesh::Decimater::BaseDecimaterT<ZvmOMTopology> {
public:
    typedef ZvmOMTopology Mesh;
    typedef OpenMesh::Decimater::BaseDecimaterT<ZvmOMTopology> Base;
    typedef Mesh::VertexHandle VertexHandle;
    typedef Mesh::HalfedgeHandle HalfedgeHandle;

    explicit ZvmDecimater(Mesh& mesh) : Base(mesh) {}

    // The base class's module management; the decimater keeps its own list of the modules so
    // that it knows when the quadric module is the only one.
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

private:
    struct Stop;
    std::size_t run(const Stop& stop, bool onlySelected);
    ZvmQuadricModule* onlyQuadricModule() const;

    std::vector<OpenMesh::Decimater::ModBaseT<Mesh>*> mModules;
};

namespace DecimaterDetail {

// Whether the vertex that `out` leaves has exactly three neighbours; at most three steps.
inline bool HasValenceThree(const ZvmOMTopology& mesh, ZvmOMTopology::HalfedgeHandle out)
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
inline bool IsCollapseLegal(ZvmOMTopology& mesh, ZvmOMTopology::HalfedgeHandle v0v1, ZvmOMTopology::VertexHandle v0,
                            ZvmOMTopology::VertexHandle v1, ZvmOMTopology::VertexHandle vl,
                            ZvmOMTopology::VertexHandle vr, ZvmOMTopology::HalfedgeHandle vlv1,
                            ZvmOMTopology::HalfedgeHandle vrv0)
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

// The same test from the half-edge alone.
inline bool IsCollapseLegal(ZvmOMTopology& mesh, ZvmOMTopology::HalfedgeHandle v0v1)
{
    typedef ZvmOMTopology Mesh;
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

} // namespace DecimaterDetail

} // namespace Topology
} // namespace Zenthor
