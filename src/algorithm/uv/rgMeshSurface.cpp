#include "algorithm/uv/rgMeshSurface.h"

#include "algorithm/uv/rgMathUtil.h"

#include <cstring>

namespace rg {

void MeshSurface::setMesh(const boost::shared_ptr<ITriangleMesh3>& mesh, const boost::shared_ptr<IMeshBuilder>& builder)
{
    m_mesh = mesh;
    m_builder = builder;
    updateMesh();
    updateSize();
}

void MeshSurface::updateMesh()
{
    bool any = false;
    for (const auto& kind : m_attachments) any = any || !kind.empty();
    if (!any) return;
    boost::shared_ptr<MeshSurface> self = shared_from_this();
    for (auto& kind : m_attachments) {
        for (auto& entry : kind) entry.second->meshChanged(self);
    }
}

void MeshSurface::updateSize()
{
    const unsigned long vertices = m_mesh ? static_cast<unsigned long>(m_mesh->getNumVertices()) : 0;
    const unsigned long triangles = m_mesh ? static_cast<unsigned long>(m_mesh->getNumTriangles()) : 0;
    for (auto& entry : m_attachments[0]) entry.second->sizeChanged(0);
    for (auto& entry : m_attachments[1]) entry.second->sizeChanged(vertices);
    for (auto& entry : m_attachments[2]) entry.second->sizeChanged(triangles);
}

Wm5::AxisAlignedBox3<double> MeshSurface::getMeshBoundingBox() const
{
    Wm5::AxisAlignedBox3<double> box = emptyBox3<double>();
    if (!m_mesh) return box;
    const std::uint64_t n = m_mesh->getNumVertices();
    for (std::uint64_t i = 0; i < n; ++i) Union(box, m_mesh->getPosition(static_cast<unsigned int>(i)));
    return box;
}

void MeshSurface::attach(const boost::shared_ptr<IMeshAttachment>& attachment, int kind)
{
    if (!attachment || kind < 0 || kind > 2) return;
    m_attachments[kind][attachment->getName()] = attachment;
    attachment->meshChanged(shared_from_this());
}

boost::shared_ptr<IMeshAttachment> MeshSurface::find(const std::string& name, int kind) const
{
    if (kind < 0 || kind > 2) return boost::shared_ptr<IMeshAttachment>();
    auto it = m_attachments[kind].find(name);
    return it == m_attachments[kind].end() ? boost::shared_ptr<IMeshAttachment>() : it->second;
}

const char* const FaceGroupAttachment::AttachmentKey = "FaceGroupAttach";

boost::shared_ptr<FaceGroupAttachment> FaceGroupAttachment::get(const boost::shared_ptr<MeshSurface>& surface)
{
    if (!surface) return boost::shared_ptr<FaceGroupAttachment>();
    return boost::dynamic_pointer_cast<FaceGroupAttachment>(surface->find(AttachmentKey, PerMesh));
}

void FaceGroupAttachment::set(const boost::shared_ptr<MeshSurface>& surface, const boost::shared_ptr<FaceGroupAttachment>& a)
{
    if (surface) surface->attach(a, PerMesh);
}

void FaceGroupAttachment::setGroups(const std::vector<FaceGroup>& groups)
{
    if (&groups != &m_groups) m_groups = groups;
}

const void* FaceGroupAttachment::getFaceGroupsRaw(unsigned int& byteCount) const
{
    static_assert(sizeof(FaceGroup) == 16, "face groups are stored as four 32-bit fields");
    byteCount = static_cast<unsigned int>(m_groups.size() * sizeof(FaceGroup));
    return m_groups.data();
}

bool FaceGroupAttachment::setFaceGroupsRaw(const void* bytes, unsigned int byteCount)
{
    if (byteCount % sizeof(FaceGroup) != 0) return false;
    std::vector<FaceGroup> groups(byteCount / sizeof(FaceGroup));
    if (byteCount) std::memcpy(groups.data(), bytes, byteCount);
    m_groups.swap(groups);
    return true;
}

boost::shared_ptr<ITriangleMesh3> FaceGroupAttachment::getGroupMesh(unsigned int i, const boost::shared_ptr<IUVSet>& uvSet) const
{
    boost::shared_ptr<MeshSurface> surface = m_surface.lock();
    if (!surface || i >= m_groups.size() || !surface->getMesh() || !surface->getBuilder())
        return boost::shared_ptr<ITriangleMesh3>();
    const boost::shared_ptr<ITriangleMesh3> mesh = surface->getMesh();
    const FaceGroup& g = m_groups[i];
    const std::uint64_t meshVertices = mesh->getNumVertices();
    const std::uint64_t meshTriangles = mesh->getNumTriangles();

    std::vector<Vertex3> vertices;
    vertices.reserve(g.nVertsCount);
    for (unsigned int k = 0; k < g.nVertsCount; ++k) {
        const std::uint64_t id = static_cast<std::uint64_t>(g.nVertexStart) + k;
        if (g.nVertexStart < 0 || id >= meshVertices) break;
        vertices.push_back(mesh->getVertex(static_cast<unsigned int>(id)));
    }

    if (uvSet) {
        boost::shared_ptr<VertexUVAttachment> uvAttachment = VertexUVAttachment::get(surface);
        boost::shared_ptr<IUVSet> source = uvAttachment ? uvAttachment->getUVSet() : boost::shared_ptr<IUVSet>();
        if (source) {
            uvSet->resize(vertices.size());
            for (unsigned int k = 0; k < vertices.size(); ++k) {
                const unsigned int id = static_cast<unsigned int>(g.nVertexStart) + k;
                uvSet->setUV(k, source->hasUV(id) ? source->getUV(id) : Wm5::Vector2<double>());
            }
        }
    }

    // Corners outside the group's vertex range map to vertex 0.
    std::vector<Triangle> triangles(g.nTriangleCount);
    for (unsigned int t = 0; t < g.nTriangleCount; ++t) {
        const std::uint64_t id = static_cast<std::uint64_t>(g.nTriangleStart) + t;
        if (g.nTriangleStart < 0 || id >= meshTriangles) {
            triangles.resize(t);
            break;
        }
        const Triangle src = mesh->getTriangle(static_cast<unsigned int>(id));
        for (int c = 0; c < 3; ++c) {
            const long long local = static_cast<long long>(src.v[c]) - g.nVertexStart;
            triangles[t].v[c] = (local >= 0 && local < static_cast<long long>(vertices.size()))
                                    ? static_cast<unsigned int>(local) : 0u;
        }
    }
    return surface->getBuilder()->buildMesh3(vertices, triangles);
}

const char* const VertexUVAttachment::AttachmentKey = "VertexUVAttachment";

boost::shared_ptr<VertexUVAttachment> VertexUVAttachment::get(const boost::shared_ptr<MeshSurface>& surface)
{
    if (!surface) return boost::shared_ptr<VertexUVAttachment>();
    return boost::dynamic_pointer_cast<VertexUVAttachment>(surface->find(AttachmentKey, PerVertex));
}

void VertexUVAttachment::set(const boost::shared_ptr<MeshSurface>& surface, const boost::shared_ptr<VertexUVAttachment>& a)
{
    if (surface) surface->attach(a, PerVertex);
}

void VertexUVAttachment::meshChanged(const boost::shared_ptr<MeshSurface>& surface)
{
    m_surface = surface;
    if (m_uvSet && surface && surface->getMesh()) m_uvSet->resize(surface->getMesh()->getNumVertices());
}

void VertexUVAttachment::sizeChanged(unsigned long)
{
    boost::shared_ptr<MeshSurface> surface = m_surface.lock();
    if (m_uvSet && surface && surface->getMesh()) m_uvSet->resize(surface->getMesh()->getNumVertices());
}

void VertexUVAttachment::setUVs(const std::vector<Wm5::Vector2<double>>& uvs)
{
    if (!m_uvSet) return;
    for (unsigned int i = 0; i < uvs.size(); ++i) {
        if (!m_uvSet->hasUV(i)) break;
        m_uvSet->setUV(i, uvs[i]);
    }
}

} // namespace rg
