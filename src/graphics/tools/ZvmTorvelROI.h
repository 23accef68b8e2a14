// The editable region over the SDK's triangle mesh: cells copied into one surface welded on
// exact position (UV vertices never weld), flag bits for selection, hidden faces, cell-border
// vertices and defect ids, a preview laid out per triangle, and the commit that cuts the
// whole surface back into octree cells. Materials travel as SDK material codes.
#pragma once

#include "graphics/tools/ZvmROI.h"
#include "objects/Vector.h"
#include "common/ZVUUID.h"
#include "topology/ZvmVertex.h"

#include <boost/shared_ptr.hpp>

#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

namespace qlx {
class GSurface;
class Material;
class SurfaceChange;
} // namespace qlx

namespace KVX {
namespace Graphics {
class ZVMRenderNode;
}
} // namespace KVX

namespace Zenthor {
namespace Graphics {

class ZvmSimpleMesh;

class ZvmTorvelROI : public AZvmROI {
public:
    enum : unsigned { SelectedBit = 16, HiddenBit = 17, NodeBoundaryBit = 16, DefectShift = 16 };
    typedef KVX::Objects::AutoPtr<KVX::Devices::EffectInstance> EffectPtr;

    ZvmTorvelROI(IScene* scene, bool loadTextures);
    ~ZvmTorvelROI() override;

    void Init();
    bool Commit() override;
    // Told how far a commit has come, in [0, 1], on the committing thread; empty: nobody.
    void SetCommitListener(std::function<void(float)> listener) { mCommitListener = std::move(listener); }
    void Clear(bool all) override;
    bool Save(const char* path) const override;
    bool AddNode(NodePtr node, bool selectAll, bool referenceOnly) override;
    std::shared_ptr<MeshMap> GetRenderableMesh() override;
    void SelectFace(NodePtr node, int cellFace) override;
    NodeVertexSet& GetNodeVertexIndices(int regionVertex) override;
    bool isNodeBoundary(int vertex) const override;
    void setIsNodeBoundary(int vertex, bool on) override;
    void CheckAndAddDependency(int vertex) override;
    // Not provided: throws.
    void GenerateFaceList() override;
    virtual bool AddNode(NodePtr node, ZvmSimpleMesh* mesh, bool selectAll, bool referenceOnly);
    virtual void SetRenderNode(KVX::Graphics::ZVMRenderNode* model);
    // Not provided: throws.
    int GetVertexID(NodePtr node, int index);

    boost::shared_ptr<qlx::GSurface> GetMesh() const { return mSurface; }
    void HandleChanges(const qlx::SurfaceChange* change, std::vector<unsigned>& updatedMaterials);

    // Materials.
    unsigned GetMaterialCode(KVX::Devices::EffectInstance* effect);
    EffectPtr GetEffectInstance(unsigned code);
    void UpdateMaterial(unsigned code, bool added);
    void UpdateMaterial(const boost::shared_ptr<qlx::Material>& material, bool added);
    void UpdateROIMaterial(KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> model);
    bool HasTexture() const { return mHasTexture; }
    const std::set<unsigned>& ChangedFaces() const { return mChangedFaces; }

private:
    struct EffectLess {
        bool operator()(const EffectPtr& a, const EffectPtr& b) const { return a.get() < b.get(); }
    };
    void unreference(KVX::Graphics::ARenderNode* node);
    void addCellVertex(unsigned regionVertex, unsigned cell, int index);

    // The cell vertices of each region vertex, kept as lists until the set is asked for
    // (GetNodeVertexIndices); a region vertex asked for keeps its set from then on.
    struct CellVertex {
        unsigned cell; // into mCellIds
        int index;
        unsigned next; // the next of the same region vertex, or kNoCellVertex
    };
    static constexpr unsigned kNoCellVertex = ~0u, kInSet = ~0u - 1;
    std::vector<Quarvel::Dorimund::Common::ZVUUID> mCellIds;
    std::vector<unsigned> mFirstCellVertex; // over the region vertices
    std::vector<CellVertex> mCellVertices;

    boost::shared_ptr<qlx::GSurface> mSurface;
    Objects::ExactIndexTable<Objects::Vector3<float>> mPositionToVertex;
    // Both sides unique: an insert whose effect or code is present changes nothing.
    std::map<EffectPtr, unsigned, EffectLess> mCodeOfEffect;
    std::map<unsigned, EffectPtr> mEffectOfCode;
    bool mLoadTextures;
    bool mHasTexture = false;
    KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> mModelNode;
    EffectPtr mPreviewEffect;
    std::set<unsigned> mChangedFaces;
    KVX::Objects::AutoPtr<ZvmSimpleMesh> mPreviewMesh;
    std::function<void(float)> mCommitListener;
};

} // namespace Graphics
} // namespace Zenthor
