#pragma once

#include "platform/torvel/Material.h"
#include "platform/torvel/MeshPolygons.h"
#include "platform/torvel/VFTriangleMesh.h"

#include <memory>
#include <vector>

namespace qlx {

// A triangle mesh with its polygon record, UV layers and materials. Each UV layer is a triangle
// mesh in UV space (vertex positions are (u, v, w)) whose triangle ids are those of the mesh; a
// layer carries UVs for triangle t exactly when IsTriangle(t) holds in the layer.
class GSurface {
public:
    // With bOwn the surface deletes mesh and polygons.
    GSurface(VFTriangleMesh* mesh, MeshPolygons* polygons, bool bOwn);
    GSurface(const GSurface&) = delete;
    GSurface& operator=(const GSurface&) = delete;
    virtual ~GSurface();

    VFTriangleMesh* GetMesh() const { return m_mesh; }
    MeshPolygons* GetPolygons() const { return m_polygons; }

    unsigned int GetUVLayerCount() const { return static_cast<unsigned int>(m_uvLayers.size()); }
    const std::vector<VFTriangleMesh*>& GetUVLayers() const { return m_uvLayerList; }
    // Layer i; with bCreate, missing layers up to i are added. Null when absent.
    VFTriangleMesh* UVLayer(unsigned int i, bool bCreate);
    bool RemoveUVLayer(unsigned int i);
    // Appends the layer, which the surface owns from then on; returns its index.
    unsigned int AppendUVLayer(VFTriangleMesh* layer);

    // The materials; null when none were ever created and bCreate is false.
    MaterialSet* GetMaterials(bool bCreate);

    // Tells the surface that its mesh was edited outside it (positions, normals, topology);
    // each call advances the modification stamp that surface objects compare.
    void NotifyMeshModified(bool bPositions, bool bNormals, bool bTopology);
    unsigned int GetModificationStamp() const { return m_modificationStamp; }

private:
    VFTriangleMesh* m_mesh;
    MeshPolygons* m_polygons;
    bool m_own;
    std::vector<std::unique_ptr<VFTriangleMesh>> m_uvLayers;
    std::vector<VFTriangleMesh*> m_uvLayerList;
    std::unique_ptr<MaterialSet> m_materials;
    unsigned int m_modificationStamp = 0;
};

} // namespace qlx
