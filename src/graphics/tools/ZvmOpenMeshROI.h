// The editable region over the half-edge mesh: cells (or whole raw meshes) copied into one
// mesh, welded on exact position and texture coordinate, with selection, locks, hidden faces,
// cell-border vertices and texture indices, written back into octree cells by Commit.
#pragma once

#include "graphics/system/Utils/KernelBridges.h"
#include "graphics/tools/ZvmROI.h"
#include "objects/Vector.h"
#include "topology/ZvmOMTopology.h"

#include <tbb/concurrent_unordered_map.h>

#include <map>
#include <string>
#include <vector>

namespace KVX {
namespace Graphics {
class ZVMRenderNode;
}
namespace Objects {
class ADevMatrix;
}
} // namespace KVX

namespace Zenthor {
namespace Objects {
class Model;
class RawMesh;
class RawMaterial;
} // namespace Objects

namespace Graphics {

// Weld key: exact position, then whether a texture coordinate is present, then (u, v).
struct ZvmWeldKey {
    Objects::Vector3<float> position;
    Objects::Vector2<float> uv;
    bool hasUV = false;
    bool operator<(const ZvmWeldKey& o) const
    {
        if (position < o.position)
            return true;
        if (position > o.position)
            return false;
        if (hasUV != o.hasUV)
            return hasUV < o.hasUV;
        return uv < o.uv;
    }
};

class ZvmOpenMeshROI : public AZvmROI {
public:
    typedef Topology::ZvmOMTopologyT<OpenMesh::DefaultTraits> Mesh;
    typedef std::map<int, std::string> TextureTable;
    enum : unsigned { MaxTextures = 256 };

    explicit ZvmOpenMeshROI(IScene* scene);
    ~ZvmOpenMeshROI() override;

    bool Commit() override;
    void Clear(bool deleteMesh) override;
    bool AddNode(NodePtr node, bool selectAll, bool referenceOnly) override;
    std::shared_ptr<MeshMap> GetRenderableMesh() override { return nullptr; }
    void SelectFace(NodePtr node, int cellFace) override;
    bool isNodeBoundary(int v) const override;
    void setIsNodeBoundary(int v, bool on) override;
    void CheckAndAddDependency(int v) override;
    void GenerateFaceList() override;
    // matrix: positions of a copy of the cell's buffer are transformed; the cell is untouched.
    virtual bool AddNode(NodePtr node, KVX::Objects::ADevMatrix* matrix, bool selectAll, bool referenceOnly);
    virtual bool AddRawMesh(Objects::RawMesh* raw, const Objects::RawMaterial* material, const std::wstring& path);
    virtual void SetRenderNode(KVX::Graphics::ZVMRenderNode* model);
    virtual KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> GetRenderNode() const;
    virtual bool isFaceHidden(int f) const;

    void LockFace(NodePtr node, int cellFace, bool lock);
    // The cell each face of the mesh came from, as the cell's place in the order they were
    // added; -1 for faces added otherwise.
    std::vector<int> FaceCells() const;
    void RequestTextureMap();
    // With every face kept, the fill leaves out no face of the cells: one that the half-edge
    // mesh refuses (a third face on an edge, a face around a vertex already closed) or that
    // names one corner twice goes in on copies of its corners. Edits leave such faces out; a
    // file written from the region holds them. Set before the fill.
    void KeepEveryFace(bool on) { mKeepEveryFace = on; }
    bool KeepsEveryFace() const { return mKeepEveryFace; }
    void FlipUV();
    // Replaces the one cell of the region by one new cell per connected piece.
    bool SplitAndCommit();

    // The texture table of the mesh, null outside texture mode.
    const TextureTable* Textures() const;
    const std::map<std::string, unsigned char>& TextureIndices() const { return mTextureIndices; }

    Mesh* mMesh = nullptr;
    OpenMesh::VPropHandleT<OpenMesh::Vec3f> mTangentsProp;
    OpenMesh::VPropHandleT<OpenMesh::Vec3f> mBitangentsProp;
    OpenMesh::VPropHandleT<bool> mBorderStatusProp;
    OpenMesh::FPropHandleT<bool> mHiddenStatusProp;
    OpenMesh::MPropHandleT<std::wstring> mMeshPathProp;

private:
    bool addCell(NodePtr node, KVX::Objects::ADevMatrix* matrix, bool selectAll);
    bool textureIndexFor(const std::string& name, const std::string& file, int& index);
    // The face on those corners; invalid when it is left out (see KeepEveryFace).
    OpenMesh::FaceHandle addFace(OpenMesh::VertexHandle (&corners)[3]);
    OpenMesh::VertexHandle copyOf(OpenMesh::VertexHandle v);
    void unreference(KVX::Graphics::ARenderNode* node);

    KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> mModelNode;
    tbb::concurrent_unordered_map<std::uint64_t, std::vector<OpenMesh::VertexHandle>> mCellVertexMaps{8};
    std::map<ZvmWeldKey, OpenMesh::VertexHandle> mWeldMap;
    std::map<std::string, unsigned char> mTextureIndices;
    bool mKeepEveryFace = false;
};

// Conversions of whole data-model models for the texture-baking tool.
class ZVMModelToROI {
public:
    // One half-edge mesh of every full-resolution node of the model, v flipped like cells.
    static std::shared_ptr<ZvmOpenMeshROI::Mesh> OMeshFromModel(Objects::Model* model);
    // One SDK surface per spatially compact face group of the model's full-resolution mesh.
    static OpenMeshUtils::Surfaces ExtractSurfacesFromModel(Objects::Model* model);
    // The same over a half-edge mesh; empty for a null or empty mesh.
    static OpenMeshUtils::Surfaces ExtractSurfacesFromOpenMeshModel(ZvmOpenMeshROI::Mesh* mesh);
};

} // namespace Graphics
} // namespace Zenthor
