// The wrap-around face selection brush as a screen selection tool: the point picker finds the
// face under the cursor, the sphere picker the cells under the brush, and the brush grows its
// patch over the surface from there.
#pragma once

#include "graphics/system/ZvmNotifier.h"
#include "graphics/tools/selection/IWrapAroundFaceSelectionTool.h"
#include "graphics/tools/selection/ZvmWraparoundBrush.h"

#include <memory>

namespace Zenthor {
namespace Graphics {

class Viewport;
class ZvmPointSelectionTool;
class ZvmSphereSelectionTool;

class ZvmWraparoundFaceSelectionTool : public IWrapAroundFaceSelectionTool, public ZvmSceneReactor {
public:
    ZvmWraparoundFaceSelectionTool(IViewport* viewport, SceneItemType type);
    ~ZvmWraparoundFaceSelectionTool() override;

    // ITool
    void StartOperation() override { mBrush->Start(); }
    void EndOperation() override { mBrush->End(); }
    void DoOperation() override {}
    void SuspendOperation() override { mBrush->Suspend(); }
    void ResumeOperation() override { mBrush->Resume(); }
    bool IsSuspended() const override { return mBrush->IsSuspended(); }

    // ISelectionTool
    void SetSelectionArea(float, float) override {}
    void SetSelectionMode(ESelectionMode) override {}
    void SetSelectionType(ESelectionType) override {}
    bool Select(float x, float y) override { return mBrush->Select(x, y); }
    bool Hover(float x, float y) override { return mBrush->Hover(x, y); }
    bool HasIntersection() override { return true; }
    const ISelector* GetSelector() const override { return nullptr; }
    // Throws: the tool has no selector of its own.
    ISelector* EditSelector() override;
    const ISelectionSet* GetSelectionSet() const override;

    // IWrapAroundFaceSelectionTool
    void SetSelectionRadius(float radius) override { mBrush->SetSelectionRadius(radius); }
    float GetSelectionRadius() const override { return mBrush->GetSelectionRadius(); }
    void SetCreaseThreshold(float delta) override { mBrush->SetCreaseThreshold(delta); }
    float GetCreaseThreshold() const override { return mBrush->GetCreaseThreshold(); }
    // Outputs untouched while the brush is empty.
    void GetPositionAndNormal(Objects::Vector3<float>& position, Objects::Vector3<float>& normal) override
    {
        mBrush->GetPositionAndNormal(position, normal);
    }
    void SetBrushType(EZvmBrushType type) override { mBrush->SetBrushType(int(type)); }
    EZvmBrushType GetBrushType() override { return EZvmBrushType(mBrush->GetBrushType()); }

    virtual void SetSelectionResult(const ISelectionSet*, bool) {}
    virtual bool Commit() { return true; }
    virtual bool Discard() { return true; }

    // Scene reactor.
    void NodeStateChanged(KVX::Graphics::ARenderNode* node, unsigned flags, SceneItemType type) override
    {
        mBrush->NodeStateChanged(node, flags, type);
    }

    // The brush triangles inside an outside region, which the tool adopts.
    std::vector<unsigned> GetTrianglesInRegion(float x, float y, ZvmTorvelROI* region)
    {
        return mBrush->GetTrianglesInRegion(x, y, region);
    }
    ZvmWraparoundBrush& Brush() { return *mBrush; }
    ZvmPointSelectionTool& PointTool() { return *mPointTool; }
    ZvmSphereSelectionTool& SphereTool() { return *mSphereTool; }

private:
    class Picker;

    IViewport* mViewport;
    ZvmScene* mScene;
    std::unique_ptr<ZvmPointSelectionTool> mPointTool;
    std::unique_ptr<ZvmSphereSelectionTool> mSphereTool;
    std::unique_ptr<Picker> mPicker;
    std::unique_ptr<ZvmWraparoundBrush> mBrush;
};

} // namespace Graphics
} // namespace Zenthor
