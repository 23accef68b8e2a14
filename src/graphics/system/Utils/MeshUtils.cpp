#include "graphics/system/Utils/MeshUtils.h"

#include "algorithm/repair/MeshCleanCut.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "objects/Box.h"
#include "platform/kvx/devices/Buffers.h"
#include "platform/kvx/devices/DrawManager.h"
#include "platform/kvx/graphics/ChangePacket.h"
#include "platform/kvx/graphics/GeometryNode.h"

#include <tbb/parallel_for.h>

#include <cmath>
#include <cstring>

namespace Zenthor {
namespace Graphics {
namespace Utils {

using KVX::Devices::AIndexBuffer;
using KVX::Devices::AVertexBuffer;
using KVX::Devices::SimpleMesh;
using KVX::Graphics::ARenderNode;
using KVX::Objects::AutoPtr;
using Objects::MeshTriangle;
using Objects::Vector3;

namespace {

ZvmSimpleMesh* asDisplayMesh(SimpleMesh* mesh)
{
    return KVX::Objects::InterfaceCast<ZvmSimpleMesh>(mesh);
}

// Index i of a buffer of either width; the caller checks i against the count.
inline std::uint32_t indexAt(const void* data, bool sixteen, std::size_t i)
{
    return sixteen ? static_cast<const std::uint16_t*>(data)[i] : static_cast<const std::uint32_t*>(data)[i];
}

Vector3<float> positionAt(const float* vertices, int stride, std::uint32_t v)
{
    const float* p = vertices + std::size_t(v) * std::size_t(stride);
    return Vector3<float>(p[0], p[1], p[2]);
}

} // namespace

AutoPtr<ZvmSimpleMesh> GetSimpleMesh(ARenderNode* node, int level)
{
    if (!node)
        return nullptr;
    // Cells keep their own level map (and a plain geometry that replaces it).
    if (auto* cell = dynamic_cast<KVX::Graphics::ZvmSubRenderNode*>(node)) {
        if (ZvmSimpleMesh* geometry = cell->RenderGeometry())
            return AutoPtr<ZvmSimpleMesh>(geometry);
        return AutoPtr<ZvmSimpleMesh>(cell->LodMesh(level));
    }
    auto* geometryNode = dynamic_cast<KVX::Graphics::GeometryNode*>(node);
    if (!geometryNode)
        return nullptr;
    if (SimpleMesh* plain = geometryNode->RenderGeometry())
        return AutoPtr<ZvmSimpleMesh>(asDisplayMesh(plain));
    if (KVX::Devices::LODMesh* levels = geometryNode->LODGeometry())
        return AutoPtr<ZvmSimpleMesh>(asDisplayMesh(levels->Level(level)));
    return nullptr;
}

AutoPtr<ZvmSimpleMesh> GetSimpleMeshOfSupportedTypes(ARenderNode* node)
{
    if (!node)
        return nullptr;
    AutoPtr<ZvmSimpleMesh> mesh = GetSimpleMesh(node, 15);
    if (mesh && (mesh->PrimitiveType() == KVX::Devices::PT_TriangleList ||
                 mesh->PrimitiveType() == KVX::Devices::PT_TriangleStrip))
        return mesh;
    return nullptr;
}

AutoPtr<ZvmSimpleMesh> GetSimpleMesh(ARenderNode* node, const ZvmFaceIndexList* faces)
{
    AutoPtr<ZvmSimpleMesh> mesh = GetSimpleMeshOfSupportedTypes(node);
    if (!mesh)
        return nullptr;
    if (!faces || faces->empty())
        return mesh;
    AIndexBuffer* indices = mesh->IndexBuffer();
    AVertexBuffer* vertices = mesh->VertexBuffer();
    if (!indices || !vertices)
        return nullptr;
    const bool strip = mesh->PrimitiveType() == KVX::Devices::PT_TriangleStrip;
    const int faceCount = int(mesh->FaceCount());
    AutoPtr<AIndexBuffer> selected;
    if (indices->ElementType() == KVX::Devices::IT_16) {
        TriangleList<std::uint16_t> triangles;
        CollectSelectedTriangles(faces, *indices, faceCount, strip, triangles);
        selected = GetIndexBuffer(triangles, true);
    } else {
        TriangleList<std::uint32_t> triangles;
        CollectSelectedTriangles(faces, *indices, faceCount, strip, triangles);
        selected = GetIndexBuffer(triangles, false);
    }
    // No listed face in the mesh: an index-less mesh would draw every vertex instead.
    if (!selected)
        return nullptr;
    return AutoPtr<ZvmSimpleMesh>(new ZvmSimpleMesh(KVX::Devices::PT_TriangleList, vertices, selected.get(), nullptr));
}

template <typename T>
void CollectSelectedTriangles(const ZvmFaceIndexList* faces, const AIndexBuffer& indices, int faceCount, bool strip,
                              TriangleList<T>& triangles)
{
    const void* data = indices.Data();
    if (!faces || faces->empty() || !data)
        return;
    const bool sixteen = indices.ElementType() == KVX::Devices::IT_16;
    const std::size_t count = indices.IndexCount();
    triangles.reserve(triangles.size() + faces->size());
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, faces->size(), 1), [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t k = range.begin(); k != range.end(); ++k) {
                const int f = (*faces)[k];
                if (f < 0 || f >= faceCount)
                    continue;
                const std::size_t face = std::size_t(f);
                const std::size_t first = strip ? face : 3 * face;
                if (first + 2 >= count)
                    continue; // a face count larger than the buffer holds
                const T a = T(indexAt(data, sixteen, first));
                const T b = T(indexAt(data, sixteen, first + 1));
                const T c = T(indexAt(data, sixteen, first + 2));
                if (strip && face % 2 == 1)
                    triangles.push_back(MeshTriangle<T>(a, c, b));
                else
                    triangles.push_back(MeshTriangle<T>(a, b, c));
            }
        });
}

template <typename T>
AIndexBuffer* GetIndexBuffer(const TriangleList<T>& triangles, bool sixteenBit)
{
    KVX::Devices::IndexBufferBuilder builder(64, !sixteenBit);
    for (const MeshTriangle<T>& t : triangles) {
        builder.Add(t.first);
        builder.Add(t.second);
        builder.Add(t.third);
    }
    if (builder.IndexCount() == 0)
        return nullptr;
    return builder.Build(KVX::Devices::Sys::VirtualDevices().empty() ? nullptr
                                                                       : KVX::Devices::Sys::VirtualDevices().front());
}

template <typename T>
bool GetFacetVertices(int stride, const float* vertices, std::uint32_t vertexCount, const T* indices,
                      std::uint32_t indexCount, int facet, Vector3<float>& p0, Vector3<float>& p1, Vector3<float>& p2)
{
    if (!vertices || facet < 0 || stride < 3)
        return false;
    const std::size_t first = 3 * std::size_t(facet);
    std::uint32_t corner[3];
    for (int k = 0; k < 3; ++k) {
        if (indices) {
            if (first + k >= indexCount)
                return false;
            corner[k] = std::uint32_t(indices[first + k]);
        } else {
            corner[k] = std::uint32_t(first + k);
        }
        if (corner[k] >= vertexCount)
            return false;
    }
    p0 = positionAt(vertices, stride, corner[0]);
    p1 = positionAt(vertices, stride, corner[1]);
    p2 = positionAt(vertices, stride, corner[2]);
    return true;
}

bool GetFacetVertices(ARenderNode* node, int facet, Vector3<float>& p0, Vector3<float>& p1, Vector3<float>& p2)
{
    if (!node || facet < 0)
        return false;
    AutoPtr<ZvmSimpleMesh> mesh = GetSimpleMesh(node, 15);
    if (!mesh || !mesh->VertexBuffer())
        return false;
    if (std::uint32_t(facet) >= mesh->FaceCount())
        return false;
    const AVertexBuffer* vb = mesh->VertexBuffer();
    const float* vertices = vb->Data();
    const int stride = int(vb->Stride());
    const AIndexBuffer* ib = mesh->IndexBuffer();
    if (ib && ib->Data()) {
        if (ib->ElementType() == KVX::Devices::IT_16)
            return GetFacetVertices(stride, vertices, vb->VertexCount(), static_cast<const std::uint16_t*>(ib->Data()),
                                    ib->IndexCount(), facet, p0, p1, p2);
        return GetFacetVertices(stride, vertices, vb->VertexCount(), static_cast<const std::uint32_t*>(ib->Data()),
                                ib->IndexCount(), facet, p0, p1, p2);
    }
    return GetFacetVertices<std::uint32_t>(stride, vertices, vb->VertexCount(), nullptr, 0, facet, p0, p1, p2);
}

template <typename T>
double CalcSurfaceArea(const AVertexBuffer* vertices, const T* indices, std::size_t indexCount)
{
    if (!vertices || !vertices->Data() || !indices)
        return 0.0;
    const float* data = vertices->Data();
    const int stride = int(vertices->Stride());
    const std::uint32_t vertexCount = vertices->VertexCount();
    double sum = 0.0;
    for (std::size_t t = 0; t + 2 < indexCount; t += 3) {
        const std::uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
            continue;
        const Vector3<float> q0 = positionAt(data, stride, a);
        const Vector3<float> e1 = positionAt(data, stride, b) - q0;
        const Vector3<float> e2 = positionAt(data, stride, c) - q0;
        const Vector3<float> n = Vector3<float>::cross(e1, e2);
        sum += 0.5 * std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
    }
    return sum;
}

double CalcSurfaceArea(ZvmSimpleMesh* mesh)
{
    if (!mesh || !mesh->IndexBuffer() || !mesh->IndexBuffer()->Data())
        return 0.0;
    const AIndexBuffer* ib = mesh->IndexBuffer();
    if (ib->ElementType() == KVX::Devices::IT_16)
        return CalcSurfaceArea(mesh->VertexBuffer(), static_cast<const std::uint16_t*>(ib->Data()), ib->IndexCount());
    return CalcSurfaceArea(mesh->VertexBuffer(), static_cast<const std::uint32_t*>(ib->Data()), ib->IndexCount());
}

double CalcSurfaceArea(ZvmSimpleMesh* mesh, const ZvmFaceIndexList& faces)
{
    if (!mesh || faces.empty() || !mesh->IndexBuffer() || !mesh->IndexBuffer()->Data())
        return 0.0;
    const AIndexBuffer* ib = mesh->IndexBuffer();
    const bool sixteen = ib->ElementType() == KVX::Devices::IT_16;
    const std::size_t count = ib->IndexCount();
    const std::uint32_t missing = 0xFFFFFFFFu; // no vertex has this index: the triangle adds nothing
    std::vector<std::uint32_t> listed(3 * faces.size(), missing);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, faces.size(), 1), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t k = r.begin(); k != r.end(); ++k) {
            const int f = faces[k];
            if (f < 0 || 3 * std::size_t(f) + 2 >= count)
                continue;
            for (int c = 0; c < 3; ++c)
                listed[3 * k + c] = indexAt(ib->Data(), sixteen, 3 * std::size_t(f) + c);
        }
    });
    return CalcSurfaceArea(mesh->VertexBuffer(), listed.data(), listed.size());
}

bool IsMeshChangePacket(const KVX::Graphics::IChangePacket* packet)
{
    return packet && (packet->Flags() & (KVX::Graphics::CF_NewGeometry | KVX::Graphics::CF_RemoveNode |
                                         KVX::Graphics::CF_ChildrenToRemove)) != 0;
}

namespace {

template <typename T>
bool cutWith(const AIndexBuffer& ib, const AVertexBuffer& vb, int stride, int normalOffset, int uvOffset,
             const Objects::ConvexPolygon3<float>& polygon, std::vector<float>& vertices,
             std::vector<unsigned int>& indices, std::set<unsigned int>& firstSet, std::set<unsigned int>& secondSet)
{
    // The cut reads the buffers only; copies keep the layer's buffers untouched.
    const T* source = static_cast<const T*>(ib.Data());
    std::vector<T> indexCopy(source, source + ib.IndexCount());
    std::vector<float> vertexCopy(vb.Data(), vb.Data() + std::size_t(vb.VertexCount()) * std::size_t(stride));
    return Algorithm::MeshCleanCut<T>::CleanCutWithPolygon(indexCopy.data(), int(indexCopy.size()), vertexCopy.data(),
                                                           int(vb.VertexCount()), stride, normalOffset, uvOffset,
                                                           polygon, vertices, indices, firstSet, secondSet);
}

} // namespace

bool CleanCutNode(KVX::Graphics::ZvmSubRenderNode* node, const Objects::ConvexPolygon3<float>& polygon,
                  AutoPtr<ZvmSimpleMesh>& mesh, std::vector<float>& vertices, std::vector<unsigned int>& indices,
                  std::set<unsigned int>& firstSet, std::set<unsigned int>& secondSet, int& stride)
{
    if (!node)
        return false;
    const KVX::Objects::SBox3 world = node->WorldBox();
    if (world.IsEmpty())
        return false;
    const Objects::Box<float> box(Vector3<float>(float(world.minX), float(world.minY), float(world.minZ)),
                                  Vector3<float>(float(world.maxX), float(world.maxY), float(world.maxZ)));
    if (!polygon.intersectsWith(box))
        return false;
    AutoPtr<ZvmSimpleMesh> source = GetSimpleMeshOfSupportedTypes(node);
    if (!source || !source->VertexBuffer() || !source->IndexBuffer())
        return false;
    const AVertexBuffer& vb = *source->VertexBuffer();
    const AIndexBuffer& ib = *source->IndexBuffer();
    if (!vb.Data() || !ib.Data())
        return false;
    const unsigned format = vb.Format();
    stride = int(vb.Stride());
    const int normalOffset = std::max(0, KVX::Devices::AttributeOffset(format, KVX::Devices::VF_Normal));
    const int uvOffset = std::max(0, KVX::Devices::AttributeOffset(format, KVX::Devices::VF_TexCoord0));
    const bool cut = ib.ElementType() == KVX::Devices::IT_16
                         ? cutWith<unsigned short>(ib, vb, stride, normalOffset, uvOffset, polygon, vertices, indices,
                                                   firstSet, secondSet)
                         : cutWith<unsigned int>(ib, vb, stride, normalOffset, uvOffset, polygon, vertices, indices,
                                                 firstSet, secondSet);
    if (!cut)
        return false;
    const std::uint32_t newVertexCount = std::uint32_t(vertices.size() / std::size_t(stride));
    AutoPtr<AVertexBuffer> newVertices(new AVertexBuffer(format, newVertexCount));
    if (float* out = newVertices->Map(AVertexBuffer::MapReadWrite)) {
        std::memcpy(out, vertices.data(), std::size_t(newVertexCount) * std::size_t(stride) * sizeof(float));
        newVertices->Unmap();
    }
    const bool wide = newVertexCount > 0xFFFEu;
    AutoPtr<AIndexBuffer> newIndices(
        new AIndexBuffer(wide ? KVX::Devices::IT_32 : KVX::Devices::IT_16, std::uint32_t(indices.size())));
    if (void* out = newIndices->Map(true)) {
        if (wide) {
            std::memcpy(out, indices.data(), indices.size() * sizeof(std::uint32_t));
        } else {
            auto* narrow = static_cast<std::uint16_t*>(out);
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, indices.size(), 1),
                              [&](const tbb::blocked_range<std::size_t>& r) {
                                  for (std::size_t i = r.begin(); i != r.end(); ++i)
                                      narrow[i] = std::uint16_t(indices[i]);
                              });
        }
        newIndices->Unmap();
    }
    if (!mesh)
        mesh = AutoPtr<ZvmSimpleMesh>(
            new ZvmSimpleMesh(KVX::Devices::PT_TriangleList, newVertices.get(), newIndices.get(), nullptr));
    return true;
}

int Intersect(const KVX::Objects::SBox3& box, const Objects::Plane3<float>& plane)
{
    Vector3<float> n = plane.normal();
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length > 0.0f)
        n = Vector3<float>(n.x / length, n.y / length, n.z / length);
    const Vector3<float> point = plane.point();
    const float d = -(n.x * point.x + n.y * point.y + n.z * point.z);
    const Vector3<float> far(float(n.x >= 0.0f ? box.maxX : box.minX), float(n.y >= 0.0f ? box.maxY : box.minY),
                             float(n.z >= 0.0f ? box.maxZ : box.minZ));
    const Vector3<float> near(float(n.x >= 0.0f ? box.minX : box.maxX), float(n.y >= 0.0f ? box.minY : box.maxY),
                              float(n.z >= 0.0f ? box.minZ : box.maxZ));
    const float farSide = n.x * far.x + n.y * far.y + n.z * far.z + d;
    const float nearSide = n.x * near.x + n.y * near.y + n.z * near.z + d;
    if (farSide >= 0.0f && nearSide < 0.0f)
        return 0;
    return farSide < 0.0f ? -1 : 1;
}

template void CollectSelectedTriangles<std::uint16_t>(const ZvmFaceIndexList*, const AIndexBuffer&, int, bool,
                                                      TriangleList<std::uint16_t>&);
template void CollectSelectedTriangles<std::uint32_t>(const ZvmFaceIndexList*, const AIndexBuffer&, int, bool,
                                                      TriangleList<std::uint32_t>&);
template AIndexBuffer* GetIndexBuffer<std::uint16_t>(const TriangleList<std::uint16_t>&, bool);
template AIndexBuffer* GetIndexBuffer<std::uint32_t>(const TriangleList<std::uint32_t>&, bool);
template bool GetFacetVertices<std::uint16_t>(int, const float*, std::uint32_t, const std::uint16_t*, std::uint32_t,
                                              int, Vector3<float>&, Vector3<float>&, Vector3<float>&);
template bool GetFacetVertices<std::uint32_t>(int, const float*, std::uint32_t, const std::uint32_t*, std::uint32_t,
                                              int, Vector3<float>&, Vector3<float>&, Vector3<float>&);
template double CalcSurfaceArea<std::uint16_t>(const AVertexBuffer*, const std::uint16_t*, std::size_t);
template double CalcSurfaceArea<std::uint32_t>(const AVertexBuffer*, const std::uint32_t*, std::size_t);

} // namespace Utils
} // namespace Graphics
} // namespace Zenthor
