#include "platform/kvx/graphics/SurfaceClosure.h"

#include "platform/kvx/devices/Buffers.h"
#include "platform/kvx/graphics/GeometryNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KVX {
namespace Graphics {

namespace {

// The corners of a triangle list, or false when the mesh has none to read.
struct Corners {
    const float* words = nullptr;
    unsigned stride = 0;
    std::uint32_t vertices = 0, elements = 0;
    const Devices::AIndexBuffer* ib = nullptr;
    const void* indexData = nullptr;
    bool read(const Devices::SimpleMesh& mesh)
    {
        const Devices::AVertexBuffer* vb = mesh.VertexBuffer();
        ib = mesh.IndexBuffer();
        if (!vb || !vb->Data() || mesh.PrimitiveType() != Devices::PT_TriangleList ||
            !(vb->Format() & Devices::VF_Position) || vb->Stride() < 3)
            return false;
        words = vb->Data();
        stride = vb->Stride();
        vertices = vb->VertexCount();
        elements = ib ? ib->IndexCount() : vertices;
        indexData = ib ? ib->Data() : nullptr;
        return !(ib && !indexData);
    }
    std::uint32_t index(std::uint32_t i) const
    {
        if (!ib)
            return i;
        return ib->ElementType() == Devices::IT_16 ? std::uint32_t(static_cast<const std::uint16_t*>(indexData)[i])
                                                   : static_cast<const std::uint32_t*>(indexData)[i];
    }
    const float* at(std::uint32_t v) const { return words + std::size_t(v) * stride; }
};

void cross(const float* a, const float* b, const float* c, double n[3])
{
    const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double w[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    n[0] = u[1] * w[2] - u[2] * w[1];
    n[1] = u[2] * w[0] - u[0] * w[2];
    n[2] = u[0] * w[1] - u[1] * w[0];
}

using EdgeKey = std::array<float, 6>;

} // namespace

namespace {

// The corners of the mesh's triangles, checked against its vertices; false when it has none.
bool cornersOf(const Corners& c, std::vector<std::uint32_t>& corners)
{
    if (c.elements % 3 != 0 || c.vertices == 0)
        return false;
    corners.resize(c.elements);
    for (std::uint32_t i = 0; i < c.elements; ++i)
        if ((corners[i] = c.index(i)) >= c.vertices)
            return false;
    return true;
}

// The cone about the triangles' area-weighted mean direction.
NormalCone coneOf(const Corners& c, const std::vector<std::uint32_t>& corners)
{
    NormalCone cone;
    double sum[3] = {0.0, 0.0, 0.0};
    for (std::size_t t = 0; t < corners.size(); t += 3) {
        double n[3];
        cross(c.at(corners[t]), c.at(corners[t + 1]), c.at(corners[t + 2]), n);
        for (int k = 0; k < 3; ++k)
            sum[k] += n[k];
    }
    const double l = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    if (!(l > 0.0) || !std::isfinite(l))
        return cone;
    double spread = 1.0;
    bool any = false;
    for (std::size_t t = 0; t < corners.size(); t += 3) {
        double n[3];
        cross(c.at(corners[t]), c.at(corners[t + 1]), c.at(corners[t + 2]), n);
        const double ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(ln > 0.0))
            continue; // a triangle without area covers no pixel
        any = true;
        spread = std::min(spread, (n[0] * sum[0] + n[1] * sum[1] + n[2] * sum[2]) / (ln * l));
    }
    if (!any || !(spread > 0.0))
        return cone;
    for (int k = 0; k < 3; ++k)
        cone.axis[k] = sum[k] / l;
    cone.cosSpread = spread;
    cone.valid = true;
    return cone;
}

} // namespace

NormalCone FacingCone(const Devices::SimpleMesh& mesh)
{
    Corners c;
    std::vector<std::uint32_t> corners;
    if (!c.read(mesh) || !cornersOf(c, corners))
        return NormalCone();
    return coneOf(c, corners);
}

bool FacesAway(const NormalCone& cone, int orientation, const double centre[3], double radius, const double eye[3])
{
    if (!cone.valid || (orientation != 1 && orientation != -1) || !(radius >= 0.0))
        return false;
    const double v[3] = {centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]};
    const double d = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!std::isfinite(d) || !(d > radius * 1.001))
        return false;
    const double along = orientation * (cone.axis[0] * v[0] + cone.axis[1] * v[1] + cone.axis[2] * v[2]) / d;
    // The widest angle between a triangle's outward direction and the way from the eye to a
    // point of the sphere: the cone's spread, the axis to the centre, the sphere seen from the eye.
    const double widest = std::acos(std::max(-1.0, std::min(1.0, along))) +
                          std::acos(std::max(-1.0, std::min(1.0, cone.cosSpread))) + std::asin(radius / d);
    return widest < M_PI / 2 - 1e-3;
}

CellSeams MeasureSeams(const Devices::SimpleMesh& mesh)
{
    CellSeams seams;
    Corners c;
    std::vector<std::uint32_t> corners;
    if (!c.read(mesh) || !cornersOf(c, corners))
        return seams;
    seams.vertices = mesh.VertexBuffer();
    seams.indices = mesh.IndexBuffer();
    seams.vertexRevision = mesh.VertexBuffer()->Revision();
    seams.indexRevision = mesh.IndexBuffer() ? mesh.IndexBuffer()->Revision() : 0;
    const DirectedEdges open = OpenDirectedEdges(corners, c.vertices);
    if (!open.oriented)
        return seams; // two triangles along one direction: not one oriented surface
    for (std::size_t e = 0; e < open.from.size(); ++e) {
        const float *pa = c.at(open.from[e]), *pb = c.at(open.to[e]);
        // + 0 makes -0 and 0 one key.
        seams.open.push_back({pa[0] + 0.0f, pa[1] + 0.0f, pa[2] + 0.0f, pb[0] + 0.0f, pb[1] + 0.0f, pb[2] + 0.0f});
    }
    double volume = 0.0;
    for (std::size_t t = 0; t < corners.size(); t += 3) {
        const float *p = c.at(corners[t]), *q = c.at(corners[t + 1]), *r = c.at(corners[t + 2]);
        volume += double(p[0]) * (double(q[1]) * r[2] - double(q[2]) * r[1]) -
                  double(p[1]) * (double(q[0]) * r[2] - double(q[2]) * r[0]) +
                  double(p[2]) * (double(q[0]) * r[1] - double(q[1]) * r[0]);
    }
    seams.volume = volume / 6.0;
    seams.manifold = std::isfinite(seams.volume);
    seams.cone = coneOf(c, corners);
    return seams;
}

DirectedEdges OpenDirectedEdges(const std::vector<std::uint32_t>& corners, std::uint32_t vertices)
{
    DirectedEdges open;
    // Each vertex's outgoing edges, by the vertex they reach.
    std::vector<std::uint32_t> first(std::size_t(vertices) + 1, 0);
    for (std::uint32_t v : corners)
        ++first[v + 1];
    for (std::uint32_t v = 0; v < vertices; ++v)
        first[v + 1] += first[v];
    std::vector<std::uint32_t> to(corners.size()), fill(first.begin(), first.end() - 1);
    for (std::size_t t = 0; t + 2 < corners.size(); t += 3)
        for (int e = 0; e < 3; ++e)
            to[fill[corners[t + e]]++] = corners[t + (e + 1) % 3];
    for (std::uint32_t a = 0; a < vertices; ++a)
        for (std::uint32_t i = first[a]; i < first[a + 1]; ++i) {
            const std::uint32_t b = to[i];
            if (a == b)
                continue;
            for (std::uint32_t j = i + 1; j < first[a + 1] && open.oriented; ++j)
                open.oriented = to[j] != b;
            bool back = false;
            for (std::uint32_t j = first[b]; j < first[b + 1] && !back; ++j)
                back = to[j] == a;
            if (!back) {
                open.from.push_back(a);
                open.to.push_back(b);
            }
        }
    return open;
}

bool HeldMesh::Same(const Devices::SimpleMesh* other) const
{
    return other && vertices && other == mesh.get() && other->VertexBuffer() == vertices.get() &&
           other->IndexBuffer() == indices.get() && vertices->Revision() == vertexRevision &&
           (indices ? indices->Revision() : 0) == indexRevision;
}

SurfaceClosure* SurfaceClosure::Close(const std::vector<Member>& members)
{
    if (members.empty())
        return nullptr;
    // The open edges by the bits of their ends' coordinates.
    using Bits = std::array<std::uint32_t, 6>;
    std::vector<Bits> open;
    double volume = 0.0;
    for (const Member& m : members) {
        if (!m.node || !m.mesh || !m.seams || !m.seams->manifold || m.seams->vertices != m.mesh->VertexBuffer() ||
            m.seams->indices != m.mesh->IndexBuffer())
            return nullptr;
        for (const EdgeKey& e : m.seams->open) {
            Bits b;
            std::memcpy(b.data(), e.data(), sizeof b);
            open.push_back(b);
        }
        volume += m.seams->volume;
    }
    // Every open edge meets its reverse in another cell, once.
    std::sort(open.begin(), open.end());
    for (std::size_t i = 0; i < open.size(); ++i) {
        const Bits& e = open[i];
        if (e[0] == e[3] && e[1] == e[4] && e[2] == e[5])
            continue; // from a point to itself
        if (i + 1 < open.size() && e == open[i + 1])
            return nullptr;
        const Bits reverse = {e[3], e[4], e[5], e[0], e[1], e[2]};
        const auto back = std::equal_range(open.begin(), open.end(), reverse);
        if (back.second - back.first != 1)
            return nullptr;
    }
    if (!std::isfinite(volume) || volume == 0.0)
        return nullptr;
    auto* closure = new SurfaceClosure;
    closure->mOrientation = volume > 0.0 ? 1 : -1;
    for (const Member& m : members) {
        Key key;
        key.held.mesh = m.mesh;
        key.held.vertices = m.mesh->VertexBuffer();
        key.held.indices = m.mesh->IndexBuffer();
        key.held.vertexRevision = m.seams->vertexRevision;
        key.held.indexRevision = m.seams->indexRevision;
        key.cone = m.seams->cone;
        closure->mKeys[m.node] = key;
    }
    closure->mMembers = closure->mKeys.size();
    return closure;
}

bool SurfaceClosure::Holds(const GeometryNode& node, NormalCone* cone) const
{
    std::map<const GeometryNode*, Key> gone; // released outside the lock
    std::lock_guard<std::mutex> lock(mLock);
    const auto it = mKeys.find(&node);
    if (mBroken || it == mKeys.end())
        return false;
    const Devices::LODMesh* lod = node.RenderGeometry() ? nullptr : node.LODGeometry();
    const Devices::SimpleMesh* best = lod ? lod->Best() : nullptr;
    const int level = lod ? lod->BestLevel() : 0;
    const Key& key = it->second;
    if (best && key.held.Same(best)) {
        if (cone)
            *cone = key.cone;
        return true;
    }
    // A cell still streaming in shows a coarser level first; any other difference is an edit.
    if (lod && level < mMaxLOD && !lod->Level(mMaxLOD))
        return false;
    mBroken = true;
    gone.swap(mKeys);
    return false;
}

bool SurfaceClosure::Broken() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mBroken;
}

} // namespace Graphics
} // namespace KVX
