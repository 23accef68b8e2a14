#include "platform/torvel/GSurface.h"

namespace qlx {

GSurface::GSurface(VFTriangleMesh* mesh, MeshPolygons* polygons, bool bOwn)
    : m_mesh(mesh), m_polygons(polygons), m_own(bOwn)
{
}

GSurface::~GSurface()
{
    if (m_own) {
        delete m_mesh;
        delete m_polygons;
    }
}

void GSurface::NotifyMeshModified(bool bPositions, bool bNormals, bool bTopology)
{
    if (bPositions || bNormals || bTopology) {
        ++m_modificationStamp;
    }
}

VFTriangleMesh* GSurface::UVLayer(unsigned int i, bool bCreate)
{
    if (i >= m_uvLayers.size()) {
        if (!bCreate) {
            return nullptr;
        }
        while (m_uvLayers.size() <= i) {
            m_uvLayers.push_back(std::make_unique<VFTriangleMesh>());
            m_uvLayerList.push_back(m_uvLayers.back().get());
        }
    }
    return m_uvLayers[i].get();
}

bool GSurface::RemoveUVLayer(unsigned int i)
{
    if (i >= m_uvLayers.size()) {
        return false;
    }
    m_uvLayers.erase(m_uvLayers.begin() + i);
    m_uvLayerList.erase(m_uvLayerList.begin() + i);
    return true;
}

unsigned int GSurface::AppendUVLayer(VFTriangleMesh* layer)
{
    m_uvLayers.emplace_back(layer ? layer : new VFTriangleMesh);
    m_uvLayerList.push_back(m_uvLayers.back().get());
    return static_cast<unsigned int>(m_uvLayers.size() - 1);
}

MaterialSet* GSurface::GetMaterials(bool bCreate)
{
    if (!m_materials && bCreate) {
        m_materials = std::make_unique<MaterialSet>();
    }
    return m_materials.get();
}

} // namespace qlx
