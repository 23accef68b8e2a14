// Operations on the display meshes of geometry nodes and cells: finding a node's mesh (whole,
// at a level, restricted to listed faces), reading one facet, surface areas, gathering
// selected triangles, recognising mesh-replacing packets, cutting a cell with a convex
// polygon and classifying a box against a plane.
#pragma once

#include "graphics/objects/ZvmSimpleMesh.h"
#include "objects/ConvexPolygon3.h"
#include "objects/Plane3.h"
#include "objects/RawMesh.h"
#include "objects/Vector.h"
#include "platform/kvx/RefCounted.h"
#include "platform/kvx/Types.h"

#include <tbb/concurrent_vector.h>

#include <cstdint>
#include <set>
#include <vector>

namespace KVX {
namespace Graphics {
class ARenderNode;
class IChangePacket;
class ZvmSubRenderNode;
} // namespace Graphics
} // namespace KVX

namespace Zenthor {
namespace Graphics {
namespace Utils {

template <typename T>
using TriangleList = tbb::concurrent_vector<Objects::MeshTriangle<T>>;

// The node's display mesh: its plain geometry when that is a display mesh, else the given
// level of its level-of-detail meshes; null for anything else.
KVX::Objects::AutoPtr<ZvmSimpleMesh> GetSimpleMesh(KVX::Graphics::ARenderNode* node, int level);
// The level-15 mesh when it draws a triangle list or strip, else null.
KVX::Objects::AutoPtr<ZvmSimpleMesh> GetSimpleMeshOfSupportedTypes(KVX::Graphics::ARenderNode* node);
// The mesh restricted to the listed faces: a triangle list sharing the mesh's vertex buffer
// (the whole mesh for a null or empty list); null when no listed face lies in the mesh.
KVX::Objects::AutoPtr<ZvmSimpleMesh> GetSimpleMesh(KVX::Graphics::ARenderNode* node, const ZvmFaceIndexList* faces);

// Triangles of the listed faces of a list or strip (strip faces keep their winding); faces
// outside [0, faceCount) or whose indices lie past the buffer are skipped. Order undefined.
template <typename T>
void CollectSelectedTriangles(const ZvmFaceIndexList* faces, const KVX::Devices::AIndexBuffer& indices, int faceCount,
                              bool strip, TriangleList<T>& triangles);
// A new index buffer of the triangles (the caller takes the reference), null when empty.
template <typename T>
KVX::Devices::AIndexBuffer* GetIndexBuffer(const TriangleList<T>& triangles, bool sixteenBit);

// Corners of one facet of the node's level-15 mesh, read as a triangle list.
bool GetFacetVertices(KVX::Graphics::ARenderNode* node, int facet, Objects::Vector3<float>& p0,
                      Objects::Vector3<float>& p1, Objects::Vector3<float>& p2);
// Facet corners of interleaved vertices (stride in floats); without indices facet f is
// vertices 3f..3f+2. False when the facet or a vertex lies outside the counts.
template <typename T>
bool GetFacetVertices(int stride, const float* vertices, std::uint32_t vertexCount, const T* indices,
                      std::uint32_t indexCount, int facet, Objects::Vector3<float>& p0, Objects::Vector3<float>& p1,
                      Objects::Vector3<float>& p2);

// Area of the mesh's indexed triangles (0 without index buffer).
double CalcSurfaceArea(ZvmSimpleMesh* mesh);
// Area of the listed faces (0 for an empty list); faces outside the mesh add nothing.
double CalcSurfaceArea(ZvmSimpleMesh* mesh, const ZvmFaceIndexList& faces);
// Area of indexCount / 3 triangles; triangles naming missing vertices add nothing.
template <typename T>
double CalcSurfaceArea(const KVX::Devices::AVertexBuffer* vertices, const T* indices, std::size_t indexCount);

// Whether the packet brings new geometry, removes its node or removes children.
bool IsMeshChangePacket(const KVX::Graphics::IChangePacket* packet);

// Cuts one cell's level-15 mesh with the polygon (bounded slice). On success mesh receives
// the cut mesh when it is empty; the outputs hold the cut's vertices, indices and sets.
bool CleanCutNode(KVX::Graphics::ZvmSubRenderNode* node, const Objects::ConvexPolygon3<float>& polygon,
                  KVX::Objects::AutoPtr<ZvmSimpleMesh>& mesh, std::vector<float>& vertices,
                  std::vector<unsigned int>& indices, std::set<unsigned int>& firstSet,
                  std::set<unsigned int>& secondSet, int& stride);

// 0 when the plane cuts the box, -1 when the box lies wholly on its negative side, 1 else.
int Intersect(const KVX::Objects::SBox3& box, const Objects::Plane3<float>& plane);

} // namespace Utils
} // namespace Graphics
} // namespace Zenthor
