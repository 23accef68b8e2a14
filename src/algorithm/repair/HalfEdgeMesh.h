#pragma once
// The half-edge mesh type the hierarchies and the border-information builder read.

#include "topology/ZvmOMTopology.h"

namespace Zenthor
{
namespace Algorithm
{
using HalfEdgeMesh = Topology::ZvmOMTopologyT<OpenMesh::DefaultTraits>;
} // namespace Algorithm
} // namespace Zenthor
