#pragma once
// The half-edge mesh type the hierarchies and the border-information builder read.

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>

namespace Zenthor
{
namespace Algorithm
{
using HalfEdgeMesh = OpenMesh::TriMesh_ArrayKernelT<OpenMesh::DefaultTraits>;
} // namespace Algorithm
} // namespace Zenthor
