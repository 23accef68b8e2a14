#pragma once

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>

namespace Zenthor {
namespace Topology {

// The system's half-edge triangle mesh: OpenMesh's array-kernel triangle mesh, unchanged.
template <class Traits>
class ZvmOMTopologyT : public OpenMesh::TriMesh_ArrayKernelT<Traits> {
public:
    ZvmOMTopologyT() = default;
    ZvmOMTopologyT(const ZvmOMTopologyT&) = default;
    ZvmOMTopologyT& operator=(const ZvmOMTopologyT&) = default;
    virtual ~ZvmOMTopologyT() {}
};

typedef ZvmOMTopologyT<OpenMesh::DefaultTraits> ZvmOMTopology;

} // namespace Topology
} // namespace Zenthor
