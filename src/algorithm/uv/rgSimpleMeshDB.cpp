#include "algorithm/uv/rgSimpleMeshDB.h"

#include <boost/make_shared.hpp>

namespace rg {

unsigned int SimpleVTMesh3::addTriangle(const Triangle& t)
{
    triangles.push_back(t);
    return static_cast<unsigned int>(triangles.size() - 1);
}

unsigned int SimpleVTMesh3::addVertex(const Wm5::Vector3<double>& position, const Wm5::Vector3<double>& normal,
                                      const Wm5::Vector2<double>& uv, const Wm5::Vector3<double>& color)
{
    Vertex3 v;
    v.position = position;
    v.normal = normal;
    v.uv = uv;
    v.color = color;
    vertices.push_back(v);
    return static_cast<unsigned int>(vertices.size() - 1);
}

boost::shared_ptr<ITriangleMesh3> SimpleVTMeshBuilder::buildMesh3(const Vertex3* vertices, std::uint64_t vertexCount,
                                                                  const Triangle* triangles, std::uint64_t triangleCount)
{
    auto mesh = boost::make_shared<SimpleVTMesh3>();
    if (vertices && vertexCount) mesh->vertices.assign(vertices, vertices + vertexCount);
    if (triangles && triangleCount) mesh->triangles.assign(triangles, triangles + triangleCount);
    return mesh;
}

boost::shared_ptr<IUVSet> SimpleVTMeshBuilder::buildUVSet() { return boost::make_shared<SimpleUVSet>(); }

int SimpleMeshElement::s_nElementIDGenerator = 1;

SimpleMeshElement::SimpleMeshElement() : m_id(s_nElementIDGenerator++) {}

void SimpleMeshDB::addElement(const boost::shared_ptr<IMeshElement>& element)
{
    if (element) m_elements[element->getID()] = element;
}

void SimpleMeshDB::getAllIDs(std::vector<unsigned int>& out) const
{
    out.clear();
    for (const auto& entry : m_elements) out.push_back(entry.first);
}

boost::shared_ptr<IMeshElement> SimpleMeshDB::findByID(unsigned int id) const
{
    auto it = m_elements.find(id);
    return it == m_elements.end() ? boost::shared_ptr<IMeshElement>() : it->second;
}

bool SimpleOpenGLTexture::setData(const unsigned char* bytes, std::uint64_t width, std::uint64_t height, int format)
{
    const std::uint64_t count = width * height * static_cast<std::uint64_t>(getNumBytesPerPixel(format));
    if (bytes) {
        m_bytes.assign(bytes, bytes + count);
    } else {
        m_bytes.assign(count, 0);
    }
    m_width = width;
    m_height = height;
    m_format = format;
    return true;
}

boost::shared_ptr<ITexture2D> SimpleOpenGLTextureBuilder::build() { return boost::make_shared<SimpleOpenGLTexture>(); }

} // namespace rg
