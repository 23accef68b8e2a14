#include "algorithm/uv/rgMeshPackage.h"

#include "algorithm/uv/rgDataCache.h"
#include "algorithm/uv/rgMathUtil.h"

namespace rg {

MeshPackage::MeshPackage(const boost::shared_ptr<ITexture2DBuilder>& textureBuilder) : m_textureBuilder(textureBuilder) {}

boost::any MeshPackage::appendMesh(const boost::shared_ptr<IMeshElement>& element)
{
    return appendMesh(element, Wm5::Vector4<float>(1.0f, 1.0f, 1.0f, 1.0f));
}

boost::any MeshPackage::appendMesh(const boost::shared_ptr<IMeshElement>& element, const Wm5::Vector4<float>& color)
{
    MeshEntry entry;
    entry.element = element;
    entry.color = color;
    m_meshes.push_back(entry);
    m_objects.insert(element);
    m_drawCacheValid = false;
    return boost::any(std::prev(m_meshes.end()));
}

bool MeshPackage::hasObject(const boost::shared_ptr<IMeshElement>& element) const
{
    return m_objects.count(element) != 0;
}

bool MeshPackage::findMesh(const boost::shared_ptr<IMeshElement>& element, boost::any& key)
{
    for (MeshList::iterator it = m_meshes.begin(); it != m_meshes.end(); ++it) {
        if (it->element == element) {
            key = it;
            return true;
        }
    }
    key = m_meshes.end();
    return false;
}

boost::any MeshPackage::appendRecord(const boost::any& meshKey, int group, const std::vector<Wm5::Vector2<double>>& uvs)
{
    MeshList::iterator it = boost::any_cast<MeshList::iterator>(meshKey);
    GroupInfo info;
    info.group = group;
    info.uvs = uvs;
    it->records.push_back(info);
    it->recordTextures.push_back(TextureInfo());
    m_drawCacheValid = false;
    MeshInfoKey key;
    key.meshKey = meshKey;
    key.recordIndex = static_cast<int>(it->records.size() - 1);
    return boost::any(key);
}

unsigned int MeshPackage::appendTexture(int format, int width, int height)
{
    TexBuffer buffer;
    buffer.format = format;
    buffer.width = width;
    buffer.height = height;
    m_textures.push_back(buffer);
    m_texturesReady = false;
    return static_cast<unsigned int>(m_textures.size() - 1);
}

void MeshPackage::assignTextureToRecord(const boost::any& recordKey, unsigned int texture)
{
    const MeshInfoKey& key = boost::any_cast<const MeshInfoKey&>(recordKey);
    MeshList::iterator it = boost::any_cast<MeshList::iterator>(key.meshKey);
    if (key.recordIndex >= 0 && key.recordIndex < static_cast<int>(it->recordTextures.size()))
        it->recordTextures[key.recordIndex].texture = static_cast<int>(texture);
    m_drawCacheValid = false;
}

boost::any MeshPackage::appendSubPackage(const boost::shared_ptr<IMeshElement>& element,
                                         const boost::shared_ptr<MeshPackage>& package, const Wm5::Vector4<float>* color)
{
    SubPackageEntry entry;
    entry.element = element;
    entry.package = package;
    if (color) entry.color = *color;
    entry.colorGiven = color != nullptr;
    m_subPackages.push_back(entry);
    m_objects.insert(element);
    m_drawCacheValid = false;
    return boost::any(std::prev(m_subPackages.end()));
}

void MeshPackage::runTraversal(ITraversal& traversal, bool /*textures*/, bool records) const
{
    if (!records) return;
    traversal.beginRecords();
    for (MeshList::const_iterator it = m_meshes.begin(); it != m_meshes.end(); ++it) {
        traversal.beginRecord(it->element, it->color, boost::any(it));
        traversal.beginSurface(it->element ? it->element->getSurface() : boost::shared_ptr<MeshSurface>(),
                               !it->records.empty());
        for (size_t i = 0; i < it->records.size(); ++i) {
            // An unassigned record reports texture 0.
            const int assigned = it->recordTextures[i].texture;
            const unsigned int texture = assigned < 0 ? 0u : static_cast<unsigned int>(assigned);
            traversal.nextGroup(it->records[i].group, it->records[i].uvs, texture);
        }
        traversal.endSurface();
        traversal.endRecord();
    }
    traversal.endRecords();
}

void MeshPackage::invalidateDrawCache(ILowLevelRenderer& renderer)
{
    if (m_drawList == 0) return;
    renderer.deleteList(m_drawList);
    m_drawList = 0;
    m_drawCacheValid = false;
}

void MeshPackage::abortListCache(ILowLevelRenderer& renderer)
{
    if (!m_listRecording) return;
    renderer.abortList();
    m_drawCacheValid = false;
    m_listRecording = false;
    renderer.endList();
}

void MeshPackage::drawWithFaceNormals(ILowLevelRenderer& renderer, const MeshEntry& entry) const
{
    if (!entry.element || !entry.element->getSurface()) return;
    boost::shared_ptr<ITriangleMesh3> mesh = entry.element->getSurface()->getMesh();
    if (!mesh) return;
    renderer.beginTriangles();
    const std::uint64_t n = mesh->getNumTriangles();
    const std::uint64_t vertexCount = mesh->getNumVertices();
    for (std::uint64_t t = 0; t < n; ++t) {
        const Triangle tri = mesh->getTriangle(static_cast<unsigned int>(t));
        if (tri.v[0] >= vertexCount || tri.v[1] >= vertexCount || tri.v[2] >= vertexCount) continue;
        const Wm5::Vector3<double> a = mesh->getPosition(tri.v[0]);
        const Wm5::Vector3<double> b = mesh->getPosition(tri.v[1]);
        const Wm5::Vector3<double> c = mesh->getPosition(tri.v[2]);
        renderer.setNormal(Normal(a, b, c));
        renderer.vertex(a);
        renderer.vertex(b);
        renderer.vertex(c);
    }
    renderer.endBatch();
}

bool MeshPackage::isStored(const boost::shared_ptr<DataCache>& cache, const std::string& name)
{
    return cache && cache->has(name + ":package:objects");
}

} // namespace rg
