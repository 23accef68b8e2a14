// One octree cell of a loaded model: display meshes per level of detail with their
// schema, the cell's identity and address, its material and frozen state, and the
// change packets that alone change cells and models in a scene.
#pragma once

#include "common/ZVUUID.h"
#include "graphics/objects/ZvmSimpleMesh.h"
#include "objects/Model.h"
#include "objects/OctreeAddress.h"
#include "platform/kvx/devices/Effects.h"
#include "platform/kvx/graphics/ChangePacket.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "platform/kvx/graphics/GroupNode.h"
#include "platform/kvx/graphics/LODSchema.h"

#include <map>
#include <shared_mutex>

namespace KVX {
namespace Graphics {

using Quarvel::Dorimund::Common::ZVUUID;

// Levels a cell holds (0 and 1 from the start) and the force-best switch.
class ZVMLODMapSchema : public ALODMapSchema, public Objects::NetObjectCountImpl<ZVMLODMapSchema> {
    KVX_DECLARE_INTERFACE(ZVMLODMapSchema, ALODMapSchema)
public:
    static int CurObjectCount() { return NetObjectCount(); }
};

enum ESubRenderNodeFlags : unsigned char {
    SRN_HasAddress = 1,
    SRN_MeshModified = 2,
    SRN_AreaValid = 4,
};

// A geometry node whose geometry is a level-of-detail mesh over the node's own schema, or a
// single display mesh put in its place.
class ZvmSubRenderNode : public GeometryNode, public Objects::NetObjectCountImpl<ZvmSubRenderNode> {
    KVX_DECLARE_INTERFACE(ZvmSubRenderNode, GeometryNode)
public:
    typedef Zenthor::Graphics::ZvmSimpleMesh Mesh;

    ZvmSubRenderNode();
    ZvmSubRenderNode(const ZVUUID& id, const Zenthor::Objects::OctreeCellAdress& address);
    ~ZvmSubRenderNode() override;
    static int CurObjectCount() { return NetObjectCount(); }

    virtual void Init();

    const ZVUUID& Identifier() const { return mId; }
    const Zenthor::Objects::OctreeCellAdress& CellAddress() const { return mAddress; }
    void CellAddress(const Zenthor::Objects::OctreeCellAdress& address) { mAddress = address; }
    unsigned char StateFlags() const { return mFlags.load(); }
    void SetStateFlag(unsigned char bits, bool on);

    // Levels 2 .. 15; any other level, a null mesh, or a node drawing a single mesh in place
    // of its levels, changes nothing.
    void AddLodMesh(Mesh* mesh, int level);
    Mesh* LodMesh(int level) const;
    std::map<int, Objects::AutoPtr<Mesh>> LodMeshes() const;
    // A mesh that replaces the levels (nodes made from one edited mesh); null restores them.
    void RenderGeometry(Mesh* mesh);
    Mesh* RenderGeometry() const;
    void ReplaceMeshes(const std::map<int, Objects::AutoPtr<Mesh>>& levels, Mesh* geometry);
    // The direct geometry when set, else level 15.
    Objects::AutoPtr<Mesh> GetBestLODMesh() const;
    // The mesh drawn for a requested level (through the schema), null when there is none.
    Objects::AutoPtr<Mesh> MeshForLevel(int requested) const;

    ZVMLODMapSchema* LODMapSchema() const override { return mSchema.get(); }
    // The level-of-detail mesh holding the levels (drawn unless a single mesh replaces it).
    Devices::LODMesh* LevelMesh() const { return mLod.get(); }
    void ForceUseBestLOD(bool on);
    bool ForceUseBestLOD() const;

    void Frozon(bool frozen);
    bool Frozon() const;

    Devices::EffectInstance* MaterialInst() const { return mMaterial.get(); }
    void MaterialInst(Devices::EffectInstance* material) { mMaterial = material; }

    IChangePacket* NewChangePacket() override;
    Objects::SBox3 ModelBox() const override;

    // Name of the cell's material, written back with the cell.
    const std::wstring& MaterialName() const { return mMaterialName; }
    void MaterialName(const std::wstring& name) { mMaterialName = name; }

    // Called while a packet is applied.
    void UpdateMeshChange();
    void UpdateIsolation(Zenthor::Graphics::ZvmFaceStateList* states);
    void UpdateShaderParam(bool) {}
    // A copy of the best mesh's face states that the caller owns; null without a mesh.
    Zenthor::Graphics::ZvmFaceStateList* IsolationStates() const;

    virtual bool HasIsolationFacets() const;
    virtual double GetSurfaceArea();
    virtual double GetSurfaceAreaOfSelection();

private:
    double scaled(double area) const;

    Objects::AutoPtr<ZVMLODMapSchema> mSchema;
    Objects::AutoPtr<Devices::LODMesh> mLod;
    ZVUUID mId;
    Zenthor::Objects::OctreeCellAdress mAddress;
    std::atomic<unsigned char> mFlags{0};
    bool mFrozen = false;
    double mArea = 0.0;
    Objects::AutoPtr<Devices::EffectInstance> mMaterial;
    mutable std::shared_mutex mFreezeLock;
    mutable Objects::Threads::SpinMutex mMeshLock;
    std::wstring mMaterialName;
};

// Changes of one cell: meshes per level, a direct geometry, face states, material.
class ZvmSubRenderNodeChangePacket : public ChangePacket, public Objects::NetObjectCountImpl<ZvmSubRenderNodeChangePacket> {
    KVX_DECLARE_INTERFACE(ZvmSubRenderNodeChangePacket, ChangePacket)
public:
    enum : std::uint32_t { CF_FaceStates = 0x200000, CF_Material = 0x400000, CF_Undo = 0x40000000, CF_Redo = 0x80000000u };

    explicit ZvmSubRenderNodeChangePacket(ARenderNode* node);
    static int CurObjectCount() { return NetObjectCount(); }

    // The packet holds a reference; a second mesh for a level replaces the first.
    void NewMesh(Zenthor::Graphics::ZvmSimpleMesh* mesh, int level);
    std::map<int, Objects::AutoPtr<Zenthor::Graphics::ZvmSimpleMesh>> Meshes() const;
    // The mesh installed as the node's direct geometry (with CF_NewGeometry and no levels).
    void NewGeometry(Zenthor::Graphics::ZvmSimpleMesh* mesh);
    Zenthor::Graphics::ZvmSimpleMesh* NewGeometry() const { return mGeometry.get(); }
    // Puts back exactly these levels and this direct geometry (the inverse of a new mesh).
    void RestoreMeshes(const std::map<int, Objects::AutoPtr<Zenthor::Graphics::ZvmSimpleMesh>>& levels,
                       Zenthor::Graphics::ZvmSimpleMesh* geometry);
    bool RestoresMeshes() const { return mRestore; }
    ~ZvmSubRenderNodeChangePacket() override;
    // Owned until applied: the mesh adopts the list then. The caller sets CF_FaceStates.
    void NewFaceStateList(Zenthor::Graphics::ZvmFaceStateList* states)
    {
        if (mStates != states)
            delete mStates;
        mStates = states;
    }
    Zenthor::Graphics::ZvmFaceStateList* FaceStateList() const { return mStates; }
    // Sets CF_Material.
    void NewMaterialInstance(Devices::EffectInstance* material);
    Devices::EffectInstance* NewMaterialInstance() const { return mMaterial.get(); }

protected:
    void mergeFields(ChangePacket& newer) override;
    // False, changing nothing, when the target is not a sub render node.
    bool applyFields() override;

private:
    mutable Objects::Threads::SpinMutex mOwnLock;
    std::map<int, Objects::AutoPtr<Zenthor::Graphics::ZvmSimpleMesh>> mMeshes;
    Objects::AutoPtr<Zenthor::Graphics::ZvmSimpleMesh> mGeometry;
    Zenthor::Graphics::ZvmFaceStateList* mStates = nullptr;
    Objects::AutoPtr<Devices::EffectInstance> mMaterial;
    bool mRestore = false;
};

// Cells to add to and remove from a model, with the node states (defect faces) to add.
class ZvmGroupChangePacket : public GroupChangePacket, public Objects::NetObjectCountImpl<ZvmGroupChangePacket> {
    KVX_DECLARE_INTERFACE(ZvmGroupChangePacket, GroupChangePacket)
public:
    explicit ZvmGroupChangePacket(BaseGroupNode* group) : GroupChangePacket(group) {}
    static int CurObjectCount() { return NetObjectCount(); }
    void StateToAdd(const Zenthor::Objects::NodeState& state);
    Zenthor::Objects::NodeStateList StatesToAdd() const;

protected:
    void mergeFields(ChangePacket& newer) override;

private:
    Zenthor::Objects::NodeStateList mStates;
};

} // namespace Graphics
} // namespace KVX

namespace Zenthor {
namespace Graphics {
namespace Utils {
// Area of the mesh's triangles (only the listed faces when a non-empty list is given).
double CalcSurfaceArea(const ZvmSimpleMesh* mesh, const ZvmFaceIndexList* faces = nullptr);
} // namespace Utils
} // namespace Graphics
} // namespace Zenthor
