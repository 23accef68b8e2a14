#include "topology/ZvmTvSurface.h"

namespace Zenthor {
namespace Topology {

using Vec3 = Zenthor::Objects::Vector3<float>;

namespace {

Vec3 position(const qlx::VFTriangleMesh& mesh, unsigned int v)
{
    const Wm4::Vector3f p = mesh.GetVertex(v);
    return Vec3(p.X(), p.Y(), p.Z());
}

} // namespace

ZvmTvSurface::ZvmTvSurface() : qlx::GSurface(new ZvmTvTriangleMesh, new qlx::MeshPolygons, true) {}

ZvmTvSurface::~ZvmTvSurface() = default;

ZvmTvTriangleMesh* ZvmTvSurface::getMesh() const
{
    return static_cast<ZvmTvTriangleMesh*>(GetMesh());
}

qlx::VFTriangleMesh* ZvmTvSurface::getUVLayer() const
{
    return GetUVLayers().empty() ? nullptr : GetUVLayers().front();
}

unsigned int ZvmTvSurface::getUVVertexID(unsigned int triangle, unsigned int vertex) const
{
    const qlx::VFTriangleMesh* uv = getUVLayer();
    if (triangle == qlx::IMesh::InvalidID || vertex == qlx::IMesh::InvalidID || !uv) {
        return qlx::IMesh::InvalidID;
    }
    unsigned int corners[3];
    getMesh()->GetTriangle(triangle, corners);
    for (unsigned int j = 0; j < 3; ++j) {
        if (corners[j] == vertex) {
            return uv->IsTriangle(triangle) ? uv->GetTriVertex(triangle, j) : qlx::IMesh::InvalidID;
        }
    }
    return qlx::IMesh::InvalidID;
}

std::vector<unsigned int> ZvmTvSurface::getUVBoundaryLoop(const std::vector<unsigned int>& loop) const
{
    std::vector<unsigned int> result;
    if (loop.size() < 2 || !getUVLayer()) {
        return result;
    }
    const std::size_t n = loop.size();
    result.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::vector<unsigned int> triangles = getMesh()->getTrianglesSharingVertices({loop[i], loop[(i + 1) % n]});
        const unsigned int triangle = triangles.empty() ? qlx::IMesh::InvalidID : triangles.front();
        result.push_back(getUVVertexID(triangle, loop[i]));
    }
    return result;
}

boost::shared_ptr<ZvmTvSurface> ZvmTvSurface::castDown(boost::shared_ptr<qlx::GSurface> surface)
{
    return boost::static_pointer_cast<ZvmTvSurface>(surface);
}

boost::shared_ptr<qlx::GSurface> ZvmTvSurface::castUp(boost::shared_ptr<ZvmTvSurface> surface)
{
    return boost::static_pointer_cast<qlx::GSurface>(surface);
}

bool ZvmTvSurface::fuseVertices(unsigned int a, unsigned int b, unsigned int* removed)
{
    ZvmTvTriangleMesh* mesh = getMesh();
    const unsigned int e = mesh->FindEdge(a, b);
    if (e == qlx::IMesh::InvalidID) {
        return false;
    }
    unsigned int ends[2], triangles[2];
    mesh->GetEdge(e, ends, triangles);
    unsigned int gone = qlx::IMesh::InvalidID;
    if (!mesh->CollapseEdge(e, &gone, nullptr, true)) {
        return false;
    }
    mesh->RemoveUnreferencedGeometry();
    if (qlx::VFTriangleMesh* uv = getUVLayer()) {
        for (unsigned int t : triangles) {
            if (t != qlx::IMesh::InvalidID) {
                uv->RemoveTriangle(t);
            }
        }
        uv->RemoveUnreferencedGeometry();
    }
    if (removed) {
        *removed = gone;
    }
    return true;
}

template <typename Test>
bool ZvmTvSurface::fuseAlongLoop(std::vector<unsigned int>& loop, Test test)
{
    if (loop.size() < 3) {
        return false;
    }
    bool fused = false;
    std::size_t i = 0;
    while (i < loop.size()) {
        const std::size_t n = loop.size();
        const unsigned int a = loop[i];
        const unsigned int b = loop[(i + 1) % n];
        unsigned int gone = qlx::IMesh::InvalidID;
        if (test(i, n) && fuseVertices(a, b, &gone)) {
            loop.erase(loop.begin() + static_cast<std::ptrdiff_t>(gone == a ? i : (i + 1) % n));
            fused = true;
            if (loop.size() < 2) {
                break;
            }
            continue; // look at index i again
        }
        ++i;
    }
    return fused;
}

bool ZvmTvSurface::fuseCoincidentVertices(std::vector<unsigned int>& loop, float tolerance)
{
    const ZvmTvTriangleMesh& mesh = *getMesh();
    return fuseAlongLoop(loop, [&](std::size_t i, std::size_t n) {
        return position(mesh, loop[i]).isEqualTo(position(mesh, loop[(i + 1) % n]), tolerance);
    });
}

bool ZvmTvSurface::fuseCollinearVertices(std::vector<unsigned int>& loop, float tolerance)
{
    const ZvmTvTriangleMesh& mesh = *getMesh();
    return fuseAlongLoop(loop, [&](std::size_t i, std::size_t n) {
        const Vec3 a = position(mesh, loop[i]);
        const Vec3 b = position(mesh, loop[(i + 1) % n]);
        const Vec3 c = position(mesh, loop[(i + 2) % n]);
        return (b - a).isCodirectionalTo(c - a, tolerance);
    });
}

} // namespace Topology
} // namespace Zenthor
