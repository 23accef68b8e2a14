// The render node of one loaded model: a group whose children, the cells, live in an
// octree world; its identifier orders models in a scene.
#pragma once

#include "graphics/system/OctreeWorld.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "objects/Model.h"
#include "objects/Metadata.h"
#include "platform/kvx/graphics/GroupNode.h"

#include <string>

namespace Zenthor {
namespace Graphics {
class ZvmScene;
}
} // namespace Zenthor

namespace KVX {
namespace Graphics {

class ZVMRenderNode : public BaseGroupNode, public Objects::NetObjectCountImpl<ZVMRenderNode> {
    KVX_DECLARE_INTERFACE(ZVMRenderNode, BaseGroupNode)
public:
    explicit ZVMRenderNode(int identifier = 0);
    // A model loaded from path whose extents are box: an octree world with that root box
    // and the next free identifier.
    ZVMRenderNode(const Objects::SBox3& box, const std::wstring& path);
    ~ZVMRenderNode() override;
    static int CurObjectCount() { return NetObjectCount(); }

    int GetZVMIdentifier() const { return mId; }
    void SetZVMIdentifier(int id) { mId = id; }
    // 1 while it loads, 2 while it is written, 0 otherwise.
    unsigned GetStatus() const { return mStatus.load(); }
    void SetStatus(unsigned status) { mStatus = status; }

    OctreeWorld* GetOctreeWorld() const;
    Objects::AutoPtr<ZvmSubRenderNode> GetSubRenderNode(const Zenthor::Objects::OctreeNodeAddress& address) const;
    Objects::AutoPtr<ZvmSubRenderNode> GetSubRenderNode(const ZVUUID& id) const;

    void NotifyAddedToScene(Zenthor::Graphics::ZvmScene* scene, int layer);
    void NotifyRemovedFromScene();
    Zenthor::Graphics::ZvmScene* Scene() const { return mScene; }

    IChangePacket* NewChangePacket() override;

    // The model header as loaded, kept for writing.
    const std::wstring& Path() const { return mPath; }
    const Objects::SBox3& BoundingBox() const { return mBox; }
    int GetUnitType() const { return mUnit; }
    void SetUnitType(int unit) { mUnit = unit; }
    void SetWorldMatrix(Objects::SharedMatrix* m) { WorldMatrix(m); }
    std::shared_ptr<::CtkmlDocument> GetCameraTkml() const { return mCameras; }
    void SetCameraTkml(std::shared_ptr<::CtkmlDocument> doc) { mCameras = std::move(doc); }
    Zenthor::Objects::ZvmBorderInfo& GetBorderInfo() { return mBorder; }
    Zenthor::Objects::RawMaterialList& GetMaterials() { return mMaterials; }
    void AddSurveyPoint(const Zenthor::Objects::SurveyPoint& p) { mSurvey.push_back(p); }
    const std::vector<Zenthor::Objects::SurveyPoint>& GetSurveyPoints() const { return mSurvey; }
    const Zenthor::Objects::Vector3<double>& MajorPlaneNormal() const { return mMajorPlane; }
    void MajorPlaneNormal(const Zenthor::Objects::Vector3<double>& n) { mMajorPlane = n; }
    void GetSubRenderNodes(std::vector<Objects::AutoPtr<ZvmSubRenderNode>>& out) const;

private:
    std::wstring mPath;
    Objects::SBox3 mBox = Objects::SBox3::Empty();
    int mUnit = 19;
    std::shared_ptr<::CtkmlDocument> mCameras;
    Zenthor::Objects::ZvmBorderInfo mBorder;
    Zenthor::Objects::RawMaterialList mMaterials;
    std::vector<Zenthor::Objects::SurveyPoint> mSurvey;
    Zenthor::Objects::Vector3<double> mMajorPlane;
    int mId;
    std::atomic<unsigned> mStatus{0};
    Zenthor::Graphics::ZvmScene* mScene = nullptr;
};

} // namespace Graphics
} // namespace KVX
