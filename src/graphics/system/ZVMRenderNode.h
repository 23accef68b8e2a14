// The render node of one loaded model: a group whose children, the cells, live in an
// octree world; it measures the model, keeps its survey points, cameras and border
// information, indexes its cells by identifier and tells its reactors of unit changes.
#pragma once

#include "graphics/system/IZVMNode.h"
#include "graphics/system/OctreeWorld.h"
#include "graphics/system/ZvmNotifier.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "objects/Metadata.h"
#include "objects/Model.h"
#include "objects/ZvmBorderInfo.h"
#include "platform/kvx/graphics/GroupNode.h"

#include <tbb/spin_rw_mutex.h>

#include <atomic>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Zenthor {
namespace Graphics {
class ZvmScene;
}
} // namespace Zenthor

namespace KVX {
namespace Graphics {

struct ZVUUIDHash {
    std::size_t operator()(const ZVUUID& id) const { return id.hash_value(); }
};

class ZVMRenderNode
    : public BaseGroupNode,
      public Zenthor::Graphics::ZvmNotifierImp<Zenthor::Objects::IZVMNode, Zenthor::Graphics::RenderNodeReactor>,
      public Objects::NetObjectCountImpl<ZVMRenderNode> {
    KVX_DECLARE_INTERFACE(ZVMRenderNode, BaseGroupNode)
public:
    typedef Zenthor::Objects::UnitType UnitType;
    typedef Zenthor::Objects::Vector3<float> Vector3f;

    // A node around an empty octree world, its path from the layer's file handler.
    ZVMRenderNode();
    // A node with a chosen identifier (models built by hand; the counter is not advanced).
    explicit ZVMRenderNode(int identifier);
    // A model loaded from path whose extents are box: an octree world with that root box.
    ZVMRenderNode(const Objects::SBox3& box, const std::wstring& path);
    // A new identifier, an empty octree over other's bounds, other's units, plane, cameras,
    // layer and survey points; other's matrix becomes the pending one.
    ZVMRenderNode(ZVMRenderNode& other);
    ~ZVMRenderNode() override;
    static int CurObjectCount() { return NetObjectCount(); }
    static int GetNextIdentifier();

    int GetZVMIdentifier() const override { return mId; }
    const Zenthor::Objects::ZvmBasicString<wchar_t>& Path() const override { return mPath; }
    void Path(const Zenthor::Objects::ZvmBasicString<wchar_t>& path) override { mPath = path; }
    Zenthor::Objects::Box<double> BoundingBox() const override;
    bool IsTextured() const override;
    UnitType GetUnitType() const override { return mUnit; }
    void SetUnitType(UnitType unit) override;
    void SetDistanceWithUnits(const Vector3f& a, const Vector3f& b, double distance, UnitType unit) override;
    double GetDistanceWithUnits(const Vector3f& a, const Vector3f& b, std::wstring& unitText, UnitType unit) override;
    void SetDistanceWithUnits(double modelDistance, double distance, UnitType unit) override;
    double GetDistanceWithUnits(double modelDistance, std::wstring& unitText, UnitType unit) override;
    void ResetScaleAndUnits() override;
    double GetElevationWithUnits(const Vector3f& point, std::wstring& unitText, Vector3f& worldPoint,
                                 UnitType unit) override;
    Zenthor::Objects::ModelInfo GetInfo() const override;
    std::uint64_t VertexCount() const override;
    std::uint64_t FacetCount() const override;
    void GetSurfaceAreaWithUnits(std::function<void(double, std::wstring)> callback, UnitType unit) override;
    std::shared_ptr<::CtkmlDocument> GetCameraTkml() const override { return mCameras; }
    void SetCameraTkml(std::shared_ptr<::CtkmlDocument> doc) { mCameras = std::move(doc); }
    vec3<float> GetCenter() const override;

    // The pending matrix while one waits for the scene, else the group's (identity when
    // it had none, made once however many threads ask). The traversal reads the applied
    // one (WorldMatrix() const). Safe to call from worker threads while the scene commits.
    Objects::SharedMatrix* WorldMatrix() override;
    using BaseGroupNode::WorldMatrix;
    // Applies m; the pending matrix is dropped when m is it (a newer one set meanwhile
    // stays pending until its own packet applies).
    void WorldMatrix(Objects::SharedMatrix* m, bool keepReference = true) override;
    // Ignores null and all-zero matrices; in a scene the matrix travels as a change packet.
    void SetWorldMatrix(Objects::SharedMatrix* m) override;
    Objects::SharedMatrix* PendingWorldMatrix() const;
    void TransformBy(const Objects::ADevMatrix& m) override;
    void TranslateBy(const vec3<float>& v) override;
    void RotateBy(float angle, const Objects::XLine<float>& line) override;
    void RotateBy(float angle, const vec3<float>& axis) override;
    void ScaleBy(float factor) override;
    void ScaleBy(float factor, const vec3<float>& centre) override;
    Objects::SBox3 WorldBox() const override;
    using BaseGroupNode::WorldBox;

    const std::vector<Zenthor::Objects::SurveyPoint>& GetSurveyPoints() const override { return mSurvey; }
    bool AddSurveyPoint(const Zenthor::Objects::SurveyPoint& p) override;
    bool RemoveSurveyPoint(const std::wstring& label) override;
    bool GetSurveyPoint(const std::wstring& label, Zenthor::Objects::SurveyPoint& out) const override;
    bool SetSurveyPointsStatus(bool hasReference) override;
    bool AllowSetDistance() const override;
    bool AllowSetOrientation() const override;
    bool AlignUsingSurveyPoints() override;

    // 1 while it loads, 2 while it is written, 0 otherwise.
    void SetStatus(Zenthor::Objects::ZvmNodeStatus status) override { mStatus = status; }
    Zenthor::Objects::ZvmNodeStatus GetStatus() const override { return mStatus.load(); }
    Zenthor::Objects::ZvmBorderInfo* GetBorderInfo() override { return mBorder.get(); }

    virtual const Zenthor::Objects::Vector3<double>& MajorPlaneNormal() const { return mMajorPlane; }
    virtual void MajorPlaneNormal(const Zenthor::Objects::Vector3<double>& n) { mMajorPlane = n; }

    // One material per distinct cell material name, in the order the names first occur: the
    // loaded header material of the name with the values of the cell's basic material instance.
    Zenthor::Objects::RawMaterialList GetMaterials() const;
    // The materials of the loaded header, consulted by GetMaterials.
    void SetHeaderMaterials(const Zenthor::Objects::RawMaterialList& list) { mHeaderMaterials = list; }
    bool hasIsolation() const;

    // Cells: added to the octree and filed in the index by identifier.
    bool AddChild(ARenderNode* node, bool flag = true) override;
    bool RemoveChild(ARenderNode* node, bool flag = true) override;
    OctreeWorld* GetOctreeWorld() const;
    Objects::AutoPtr<ZvmSubRenderNode> GetSubRenderNode(const Zenthor::Objects::OctreeNodeAddress& address) const;
    Objects::AutoPtr<ZvmSubRenderNode> GetSubRenderNode(const ZVUUID& id) const;
    // Every cell in the index.
    std::vector<Objects::AutoPtr<ZvmSubRenderNode>> GetSubRenderNodes() const;
    // Every member of every octree cell (the list the loops over cells use).
    void GetSubRenderNodes(std::vector<Objects::AutoPtr<ZvmSubRenderNode>>& out) const;
    bool FindAddress(const ZVUUID& id, Zenthor::Objects::OctreeCellAdress& out) const;
    OctreeCell* FindCell(const Zenthor::Objects::OctreeCellAdress& address) const;
    bool Consolidate();
    void DumpSpatialTree(std::list<Objects::SBox3>& boxes) const;
    Zenthor::Objects::Box<double> SpatialTreeBounds() const;

    void NotifyAddedToScene(Zenthor::Graphics::ZvmScene* scene, int layer);
    void NotifyRemovedFromScene();
    Zenthor::Graphics::ZvmScene* Scene() const { return mScene; }

    IChangePacket* NewChangePacket() override;

#ifdef MW_TEST_AIDS
    // Testing aid: told on the calling thread when WorldMatrix() found no matrix and is about
    // to make the identity (CreatingIdentity, the node's matrix lock held), when it has made it
    // and is about to queue it (QueuingIdentity, no lock held), and when it waits for the lock
    // another thread holds (WaitingForMatrix); empty for none.
    enum class MatrixStep { CreatingIdentity, QueuingIdentity, WaitingForMatrix };
    static void SetMatrixStepHook(std::function<void(ZVMRenderNode*, MatrixStep)> hook);
#endif

private:
    void emitUnitsChanged();
    void surfaceAreaRun(const std::function<void(double, std::wstring)>& callback, UnitType unit);
    UnitType resolve(UnitType unit) const { return unit == 0 ? mUnit : unit; }
    Zenthor::Objects::Matrix4<float> currentMatrix();
    // A counted reference to the pending matrix, else the applied one; the identity is made
    // (once) and set first when the node has neither.
    Objects::AutoPtr<Objects::SharedMatrix> heldMatrix();
    // Queues m (applies it outside a scene), the set of the given number; when a newer set
    // came meanwhile, the latest follows, so that the last one queued is the latest.
    void publish(Objects::AutoPtr<Objects::SharedMatrix> m, std::uint64_t set);

    Objects::AutoPtr<OctreeWorld> mWorld;
    int mId;
    Zenthor::Objects::ZvmBasicString<wchar_t> mPath;
    UnitType mUnit = 19;
    Zenthor::Objects::Vector3<double> mMajorPlane;
    std::atomic<bool> mAreaBusy{false};
    std::atomic<bool> mAreaRestart{false};
    std::shared_ptr<::CtkmlDocument> mCameras;
    Zenthor::Graphics::ZvmScene* mScene = nullptr;
    int mLayer = 0;
    int mDefectListener = 0;
    std::vector<Zenthor::Objects::SurveyPoint> mSurvey;
    // Guards mPending, mLatest, mSets and the group's matrix as this node sets and reads them
    // (never held while a packet is queued: the scene calls its reactors there).
    mutable std::mutex mMatrixLock;
    Objects::AutoPtr<Objects::SharedMatrix> mPending;
    Objects::AutoPtr<Objects::SharedMatrix> mLatest; // the last matrix set
    std::uint64_t mSets = 0;                          // matrices set so far
    std::unique_ptr<Zenthor::Objects::ZvmBorderInfo> mBorder;
    std::atomic<unsigned> mStatus{0};
    Zenthor::Objects::RawMaterialList mHeaderMaterials;
    std::unordered_map<ZVUUID, Objects::AutoPtr<ZvmSubRenderNode>, ZVUUIDHash> mIndex;
    mutable tbb::spin_rw_mutex mIndexLock;
};

} // namespace Graphics
} // namespace KVX
