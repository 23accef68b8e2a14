// The base of the stroke tools: pointer input grows an SDK region around the brush, the
// region's surface is shown in place of the cells it took while the user paints, and accept
// commits every stroke as one undo step (discard throws them away). All work happens in the
// caller's calls, on its thread.
#pragma once

#include "graphics/system/ZvmNotifier.h"
#include "graphics/tools/IBrushOperationTool.h"
#include "objects/Vector.h"
#include "platform/kvx/RefCounted.h"
#include "platform/kvx/Types.h"
#include "platform/torvel/BrushOps.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace tv {
class MeshSO;
}
namespace KVX {
namespace Graphics {
class ARenderNode;
class GeometryNode;
class ZvmSubRenderNode;
} // namespace Graphics
namespace Devices {
class EffectInstance;
}
} // namespace KVX

namespace Zenthor {
namespace Graphics {

class IViewport;
class Viewport;
class ZvmScene;
class ZvmTorvelROI;
class ZvmCircleNode;
class ZvmPointSelectionTool;
class ZvmSphereSelectionTool;

// A hit on the region's surface (or on the brush plane: no triangle) with a frame there.
struct ZvmBrushHit {
    unsigned int triangle = 0xFFFFFFFFu;
    qlx::Frame3f frame;
};

template <class I>
class ZvmBrushBasedTool : public I, public ZvmSceneReactor {
public:
    typedef Objects::Vector3<float> V3;

    explicit ZvmBrushBasedTool(IViewport* viewport);
    ~ZvmBrushBasedTool() override;

    // ITool: no task, no suspension; ending the operation discards what is open.
    void StartOperation() override { this->ResumeOperation(); }
    void EndOperation() override { DiscardChanges(); }
    void DoOperation() override {}

    bool Hover(float x, float y) override;
    bool StartStroke(float x, float y) override;
    bool Stroke(float x, float y) override;
    bool EndStroke(float x, float y) override;
    bool AcceptChanges() override;
    bool DiscardChanges() override;
    void SetBrushSize(float size) override;
    float GetBrushSize() const override { return mBrushSize; }
    void SetBrushStrength(float strength) override;
    float GetBrushStrength() const override { return mSettings.strength; }
    void SetBrushSpacing(float spacing) override;
    float GetBrushSpacing() const override { return mSettings.spacing; }
    void SetIterations(int iterations) override { mSettings.iterations = iterations < 0 ? 0 : iterations; }
    int GetIterations() const override { return mSettings.iterations; }
    void SetInvert(bool invert) override { mSettings.invert = invert; }

    virtual void Clear();
    void NodeStateChanged(KVX::Graphics::ARenderNode*, unsigned, SceneItemType) override {}
    virtual bool OnStroke(float x, float y) = 0;
    virtual bool OnHover(float x, float y) = 0;
    virtual bool OnStartStroke(float x, float y) = 0;
    virtual bool OnEndStroke(float x, float y) = 0;
    virtual void OnBrushSizeChanged(float) {}
    virtual void OnBrushStrengthChanged(float) {}
    virtual bool Commit();
    virtual void UpdateHoveringNode(const V3&, const V3&) {}
    virtual void OnNewNodeAddedToROI(KVX::Graphics::ARenderNode* node);
    virtual void RenderROI();
    virtual void ClearPreviewNodes();

    // The ray through the pixel in model coordinates (unit direction, zero when degenerate).
    bool GetScreenRay(float x, float y, Wm4::Vector3f& origin, Wm4::Vector3f& direction);
    // First hit of the ray on the region's surface; false without a region or hit.
    bool FindSurfaceHit(const Wm4::Vector3f& origin, const Wm4::Vector3f& direction, ZvmBrushHit& hit,
                        Wm4::Vector3f& point);
    void AlignFrameYToCameraUp(qlx::Frame3f& frame);
    // The screen ray met with the brush plane (its origin when they are parallel).
    bool FindSpatialHit(float x, float y, ZvmBrushHit& hit);
    bool PrepareROI(float x, float y);
    // Adds the cells the region lacks, each hidden while the region shows its surface; true
    // when one joined.
    bool AddNodesToROI(const std::vector<KVX::Objects::AutoPtr<KVX::Graphics::ZvmSubRenderNode>>& nodes);
    // Adds every cell of the model whose box meets the box lo..hi (model coordinates): what a
    // change there could reach is then in the region. True when one joined.
    bool GrowROIOver(const Wm4::Vector3f& lo, const Wm4::Vector3f& hi);
    void FindNodesInRadar(const V3& worldPoint, bool neighbours,
                          std::vector<KVX::Objects::AutoPtr<KVX::Graphics::ZvmSubRenderNode>>& nodes);

    // State read by tests and the concrete brushes.
    ZvmTorvelROI* Region() const { return mRegion.get(); }
    tv::MeshSO* RegionSceneObject() const { return mRegionSO.get(); }
    const qlx::BrushSettings& Settings() const { return mSettings; }
    bool StrokeActive() const { return mStrokeActive; }
    ZvmPointSelectionTool* PointPicker() const { return mPointPicker.get(); }
    ZvmSphereSelectionTool* SpherePicker() const { return mSpherePicker.get(); }
    std::size_t PreviewNodeCount() const { return mPreviewNodes.size(); }
    const KVX::Objects::ADevMatrix& ModelMatrix() const { return mModelMatrix; }
    float ModelScale() const;
    // The size a new brush starts with over a model of this box (model units).
    static float DefaultBrushSize(const KVX::Objects::SBox3& modelBox);
    // Seam of the memory check: the share of system memory still available (0..1).
    typedef std::function<float()> MemoryShare;
#ifdef MW_TEST_AIDS
    static void SetMemoryShareQuery(MemoryShare query);
#endif

protected:
    ZvmScene* mScene = nullptr;
    IViewport* mViewport = nullptr;
    KVX::Objects::AutoPtr<ZvmTorvelROI> mRegion;
    std::shared_ptr<tv::MeshSO> mRegionSO;
    qlx::TriangleOctree mOctree;
    qlx::Frame3f mBrushPlane;
    ZvmBrushHit mStrokeStartHit;
    qlx::BrushSettings mSettings;
    float mBrushSize = 0;
    float mMemoryLimit = 0.9f;
    bool mStrokeActive = false;
    bool mCommitted = false;
    bool mInStrokeMove = false;
    std::recursive_mutex mStrokeLock;
    KVX::Objects::ADevMatrix mModelMatrix;
    KVX::Objects::ADevMatrix mInverseModelMatrix;
    KVX::Objects::AutoPtr<ZvmCircleNode> mHoverCircle;
    SceneItemType mHoverCircleType = GlowWidgets;
    std::map<KVX::Devices::EffectInstance*, KVX::Objects::AutoPtr<KVX::Graphics::GeometryNode>> mPreviewNodes;
    std::map<KVX::Devices::EffectInstance*, KVX::Objects::AutoPtr<KVX::Devices::EffectInstance>> mPreviewEffects;
    SceneItemType mPreviewType = Models;
    std::unique_ptr<ZvmPointSelectionTool> mPointPicker;
    std::unique_ptr<ZvmSphereSelectionTool> mSpherePicker;
};

} // namespace Graphics
} // namespace Zenthor
