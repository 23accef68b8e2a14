// Paints a face selection with a topological brush: the faces within a number of vertex rings
// of the face under the pointer, over a half-edge region that grows cell by cell, or the faces
// along a mesh boundary loop the brush touches.
#pragma once

#include "graphics/system/ZvmScene.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "graphics/tools/selection/FacePicker.h"
#include "graphics/tools/selection/IWrapAroundFaceSelectionTool.h"

#include <tbb/concurrent_unordered_set.h>

#include <memory>
#include <mutex>

namespace KVX {
namespace Graphics {
class GeometryNode;
}
} // namespace KVX

namespace Zenthor {
namespace Graphics {

class ZvmOpenMeshROI;

class ZvmBrushSelectionTool : public IWrapAroundFaceSelectionTool, public ZvmSceneReactor {
public:
    typedef tbb::concurrent_unordered_set<int> FaceSet;

    ZvmBrushSelectionTool(IViewport* viewport, SceneItemType item);
    ~ZvmBrushSelectionTool() override;

    void StartOperation() override;
    void EndOperation() override;
    void DoOperation() override {}
    void SuspendOperation() override;
    void ResumeOperation() override { mSuspended = false; }
    bool IsSuspended() const override { return mSuspended; }

    void SetSelectionArea(float, float) override {}
    void SetSelectionMode(ESelectionMode) override {}
    void SetSelectionType(ESelectionType) override {}
    bool Select(float x, float y) override;
    bool Hover(float x, float y) override;
    bool HasIntersection() override { return true; }
    const ISelector* GetSelector() const override { return nullptr; }
    ISelector* EditSelector() override;
    const ISelectionSet* GetSelectionSet() const override { return &mSelection; }
    void SetSelectionRadius(float radius) override;
    float GetSelectionRadius() const override { return float(mRingRadius); }
    void SetCreaseThreshold(float) override {}
    float GetCreaseThreshold() const override { return 6.2831855f; }
    void GetPositionAndNormal(Objects::Vector3<float>& position, Objects::Vector3<float>& normal) override;
    void SetBrushType(EZvmBrushType type) override { mBrushType = type; }
    EZvmBrushType GetBrushType() override { return mBrushType; }
    virtual bool Commit() { return true; }
    virtual bool Discard() { return true; }
    void NodeStateChanged(ARenderNode* node, unsigned flags, SceneItemType item) override;

    bool HasEnoughSysMemory();
    void Clear();

    ZvmSelectionSet& Selection() { return mSelection; }
    const FaceSet& BrushedFaces() const { return mBrushedFaces; }
    KVX::Objects::AutoPtr<ZvmOpenMeshROI> Region() const;
    KVX::Graphics::GeometryNode* HoverOverlay() const { return mHoverOverlay.get(); }
    bool RegionPrebuilt() const { return mRegionPrebuilt; }
    bool RegionStale() const { return mRegionStale; }
    int HoveredFace() const { return mHoveredFace; }

protected:
    void BuildROI();
    bool PrepareROI(float x, float y);
    bool GetTrianglesInRegion();
    bool FindEdgeLoop(bool onlyLoop);
    void RemoveHiddenTriangles();
    void BuildSelectionSet();
    void UpdateHoveringNode();
    void dropStaleRegion();

    ZvmScene* mBrushScene;
    IViewport* mBrushViewport;
    KVX::Objects::AutoPtr<KVX::Graphics::GeometryNode> mHoverOverlay;
    KVX::Objects::AutoPtr<KVX::Devices::EffectInstance> mHoverEffect;
    ZvmSelectionSet mSelection;
    std::unique_ptr<IFacePicker> mPickTool;
    KVX::Objects::AutoPtr<ZvmOpenMeshROI> mRegion;
    FaceSet mBrushedFaces;
    float mMemoryShare = 0.9f;
    Objects::Vector2<float> mLastHoverPoint{0.0f, 0.0f};
    int mRingRadius = 13;
    int mLastRingRadius = -1;
    int mHoveredFace = -1;
    KVX::Objects::AutoPtr<KVX::Graphics::ARenderNode> mHoveredNode;
    bool mRegionPrebuilt = false;
    bool mRegionStale = false;
    bool mSuspended = false;
    bool mBusy = false;
    std::recursive_mutex mBrushMutex;
    EZvmBrushType mBrushType = BrushGeodesic;
};

} // namespace Graphics
} // namespace Zenthor
