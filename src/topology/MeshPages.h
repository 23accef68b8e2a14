#pragma once
// Memory backing of a half-edge mesh while it is decimated. For the units that decimate only.
#include "common/HugePages.h"
#include "topology/ZvmOMTopology.h"

#include <OpenMesh/Core/Geometry/QuadricT.hh>

#include <cstddef>
#include <cstdint>

namespace Zenthor {
namespace Topology {

namespace MeshPagesDetail {

template <class T>
bool AdviseProperty(OpenMesh::BaseProperty* property)
{
    auto* typed = dynamic_cast<OpenMesh::PropertyT<T>*>(property);
    if (!typed)
        return false;
    if (typed->n_elements() != 0)
        Quarvel::Dorimund::Common::HugePages::Advise(typed->data_vector().data(), typed->n_elements() * sizeof(T));
    return true;
}

template <class Iterator>
void AdviseProperties(Iterator begin, Iterator end)
{
    for (Iterator it = begin; it != end; ++it)
        if (OpenMesh::BaseProperty* p = *it)
            AdviseProperty<OpenMesh::Geometry::QuadricT<double>>(p) || AdviseProperty<OpenMesh::Vec3f>(p) ||
                AdviseProperty<OpenMesh::Attributes::StatusInfo>(p) || AdviseProperty<float>(p) ||
                AdviseProperty<int>(p) || AdviseProperty<OpenMesh::HalfedgeHandle>(p) ||
                AdviseProperty<OpenMesh::Vec2f>(p);
}

} // namespace MeshPagesDetail

// Backs the mesh's arrays and properties by huge pages where the system allows it. Decimation reaches the whole mesh in no order, and with small
// pages most of those steps also miss the address translation cache. The content is unchanged;
// arrays that grow later are backed as the system chooses.
inline void BackByHugePages(ZvmOMTopology& mesh)
{
    using namespace MeshPagesDetail;
    typedef ZvmOMTopology Mesh;
    if (mesh.n_edges())
        Quarvel::Dorimund::Common::HugePages::Advise(&mesh.edge(Mesh::EdgeHandle(0)), mesh.n_edges() * sizeof(mesh.edge(Mesh::EdgeHandle(0))));
    if (mesh.n_vertices())
        Quarvel::Dorimund::Common::HugePages::Advise(&mesh.vertex(Mesh::VertexHandle(0)), mesh.n_vertices() * sizeof(mesh.vertex(Mesh::VertexHandle(0))));
    if (mesh.n_faces())
        Quarvel::Dorimund::Common::HugePages::Advise(&mesh.face(Mesh::FaceHandle(0)), mesh.n_faces() * sizeof(mesh.face(Mesh::FaceHandle(0))));
    AdviseProperties(mesh.vprops_begin(), mesh.vprops_end());
    AdviseProperties(mesh.eprops_begin(), mesh.eprops_end());
    AdviseProperties(mesh.hprops_begin(), mesh.hprops_end());
    AdviseProperties(mesh.fprops_begin(), mesh.fprops_end());
}


} // namespace Topology
} // namespace Zenthor
