// The wrap-around brush over an SDK region: the region under the brush (or the prebuilt whole
// model), the hit triangle and brush frame, the brush patch by rings, geodesic or crease-limited
// disc and boundary loop, the hover preview and the selection set it fills. Picking comes from
// outside through a picker.
#pragma once

#include "graphics/objects/ZvmGraphicsNode.h"
#include "graphics/system/ZvmNotifier.h"
#include "graphics/tools/ZvmROI.h"
#include "objects/Vector.h"
#include "platform/torvel/Frame3.h"

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace tv {
class MeshSO;
}
namespace KVX {
namespace Devices {
class EffectInstance;
}
namespace Graphics {
class GeometryNode;
}
} // namespace KVX

namespace Zenthor {
namespace Graphics {

class ZvmScene;
class ZvmSelectionSet;
class ZvmTorvelROI;

class ZvmWraparoundBrush {
public:
    typedef IZvmROI::NodePtr NodePtr;

    struct Hit {
        NodePtr node;
        int face = -1;
        Objects::Vector3<float> point;
        Objects::Vector3<float> normal;
    };

    // What the brush needs of the screen: the surface under a point and the cells in a sphere.
    class Picker {
    public:
        virtual ~Picker() = default;
        virtual bool PickHit(float x, float y, Hit& hit) = 0;
        virtual std::vector<NodePtr> CellsInSphere(float x, float y, const Objects::Vector3<float>& centre,
                                                   float radius) = 0;
        // False when the viewport has no camera.
        virtual bool CameraPosition(Objects::Vector3<float>& position) = 0;
    };

    enum : unsigned { InvalidTriangle = 0xFFFFFFFFu };
    enum : int { TriangleLimit = 10000 };

    ZvmWraparoundBrush(ZvmScene* scene, Picker* picker);
    ~ZvmWraparoundBrush();
    ZvmWraparoundBrush(const ZvmWraparoundBrush&) = delete;
    ZvmWraparoundBrush& operator=(const ZvmWraparoundBrush&) = delete;

    // Parameters.
    void SetSelectionRadius(float radius);
    float GetSelectionRadius() const { return mRadius; }
    void SetCreaseThreshold(float delta);
    float GetCreaseThreshold() const { return mCreaseThreshold; }
    void SetBrushType(int type) { mBrushType = type; }
    int GetBrushType() const { return mBrushType; }
    int RingCount() const { return mRingCount; }

    // Life cycle.
    void Start();
    void End();
    void Suspend();
    void Resume() { mSuspended = false; }
    bool IsSuspended() const { return mSuspended; }

    // Whole-model region; false when not built.
    bool BuildROI();
    bool Hover(float x, float y);
    bool Select(float x, float y);
    // The brush triangles within an outside region (which the brush adopts), without the loop
    // step or preview.
    std::vector<unsigned> GetTrianglesInRegion(float x, float y, ZvmTorvelROI* region);
    bool GetPositionAndNormal(Objects::Vector3<float>& position, Objects::Vector3<float>& normal);
    void NodeStateChanged(KVX::Graphics::ARenderNode* node, unsigned flags, SceneItemType type);

    ZvmSelectionSet* GetSelectionSet() const { return mSelection.get(); }

    // State, for callers and tests.
    ZvmTorvelROI* Region() const { return mRegion.get(); }
    unsigned HitTriangle() const { return mHitTriangle; }
    const std::vector<unsigned>& BrushTriangles() const { return mBrushTriangles; }
    const qlx::Frame3f& BrushFrame() const { return mFrame; }
    bool RegionPrebuilt() const { return mPrebuilt; }
    bool ResetPending() const { return mReset; }
    KVX::Graphics::GeometryNode* PreviewNode() const;
    void SetSkipBackFaceTest(bool skip) { mSkipBackFaceTest = skip; }

private:
    void dropRegion();
    bool prepareROI(float x, float y);
    void mapHitTriangle(const Hit& hit);
    void computeBrushRegion(std::vector<unsigned>& out);
    bool boundaryLoop(std::vector<unsigned>& triangles, bool replace);
    void updatePreview();
    qlx::Frame3f modelFrame() const;

    ZvmScene* mScene;
    Picker* mPicker;
    KVX::Objects::AutoPtr<KVX::Devices::EffectInstance> mPreviewEffect;
    KVX::Objects::AutoPtr<KVX::Graphics::GeometryNode> mPreviewNode;
    std::unique_ptr<ZvmSelectionSet> mSelection;
    boost::shared_ptr<tv::MeshSO> mSurface;
    unsigned mHitTriangle = InvalidTriangle;
    Hit mHit;
    qlx::Frame3f mFrame;
    KVX::Objects::AutoPtr<ZvmTorvelROI> mRegion;
    std::vector<unsigned> mBrushTriangles;
    float mLastX = 0, mLastY = 0;
    float mLastRadius = -1.0f;
    bool mPrebuilt = false;
    float mRadius = 0.4f;
    float mCreaseThreshold = 0.15f;
    bool mSkipBackFaceTest = false;
    float mMemoryFraction = 0.9f;
    bool mSuspended = false;
    std::recursive_mutex mMutex;
    bool mReset = false;
    int mRingCount = 13;
    std::atomic<bool> mBusy{false};
    int mBrushType = 2;
};

} // namespace Graphics
} // namespace Zenthor
