// Picking for the selection tools: a selector runs the graphics layer's selection stage over
// a scene's world with a camera and a screen region, and keeps the hits. The node agent
// answers a cell wholly inside an area region as one hit, without testing its faces.
#pragma once

#include "graphics/system/ZvmScene.h"
#include "objects/CameraInfo.h"
#include "objects/Defect.h"
#include "objects/Matrix.h"
#include "objects/Vector.h"
#include "platform/kvx/SharedMatrix.h"
#include "platform/kvx/graphics/Selection.h"
#include "platform/kvx/graphics/SelectionStage.h"

#include <functional>

namespace Zenthor {
namespace Graphics {

class IViewport;
class ZvmSelectionSet;

class ISelector {
public:
    virtual ~ISelector() = default;
    virtual bool HasIntersection() const = 0;
    virtual void SetSelectionLevel(KVX::Devices::ESelectionLevel level) = 0;
    virtual void SetWorld(IScene* scene, SceneItemType type) = 0;
    virtual void AddWorld(IScene* scene, SceneItemType type) = 0;
    virtual void SetCamera(const Objects::Matrix4<float>& view, const Objects::Matrix4<float>& projection) = 0;
    virtual void SetCamera(const Objects::CameraInfo& camera) = 0;
    virtual void SetCullBackface(bool on) = 0;
    virtual bool IsCullBackface() const = 0;
};

class ZvmSelector : public ISelector {
public:
    ZvmSelector(IViewport* viewport, SceneItemType type);
    ~ZvmSelector() override;
    ZvmSelector(const ZvmSelector&) = delete;
    ZvmSelector& operator=(const ZvmSelector&) = delete;

    bool HasIntersection() const override;
    // SL_Group is kept as SL_Node.
    void SetSelectionLevel(KVX::Devices::ESelectionLevel level) override;
    void SetWorld(IScene* scene, SceneItemType type) override;
    // Picks the new world together with the one set so far.
    void AddWorld(IScene* scene, SceneItemType type) override;
    void SetCamera(const Objects::Matrix4<float>& view, const Objects::Matrix4<float>& projection) override;
    void SetCamera(const Objects::CameraInfo& camera) override;
    void SetCullBackface(bool on) override;
    bool IsCullBackface() const override;

    void SetSelectionArea(float width, float height);
    float SelectionAreaWidth() const { return mWidth; }
    float SelectionAreaHeight() const { return mHeight; }
    void SetCamera(KVX::Objects::SharedMatrix* view, KVX::Objects::SharedMatrix* projection);
    void UpdateViewProjMatrix(const KVX::Objects::SharedMatrix& view, const KVX::Objects::SharedMatrix& projection);
    // Pixel of a world point (y down); false without a camera, for a zero target size, or
    // when the pixel lies outside the target.
    bool WorldPointToScreenPoint(const Objects::Vector3<float>& point, Objects::Vector2<float>& screen) const;

    void SetSelectionOutput(int output);
    void SetSelectionType(KVX::Devices::ESelectionType type);
    void SetSelectionHint(KVX::Devices::ESelectionHint hint);
    void SetStopAtFirstHit(bool on);
    void SetHWSelection(bool on);
    // Area picks then keep only the faces seen from the camera (either side), by casting a ray
    // to each face; back faces are not culled and cells are answered face by face.
    void SetVisibleOnly(bool on);
    bool IsVisibleOnly() const { return mVisibleOnly; }
    void SetSelectionCallBack(KVX::Devices::SelectionCallbacks) {}

    // Empties the hits, then picks the region; true when something was hit.
    bool InternalSelection(KVX::Devices::ISelectionRegion* region);
    // Empties the hits, then picks the point handing its hits to the receiver alone; false,
    // with the list left empty, where the pick needs the list (InternalSelection picks it then).
    bool PickPoint(KVX::Devices::PointRegion* region, KVX::Graphics::HitReceiver& receiver);
    // Told how far a pick of a screen region has come, in [0, 1], on the thread that picks,
    // between pieces of its work; empty: nobody is told.
    void SetProgressListener(std::function<void(float)> listener) { mProgress = std::move(listener); }
    const KVX::Devices::IIntersectionList* GeIntersectionList() const { return mList.get(); }

    // Adds the faces to the set (cells looked up in the scene; faces a cell lacks skipped).
    bool Select(const Objects::OctreeCellFaceIndexList& faces, ZvmSelectionSet& set) const;
    bool Select(const Objects::OctreeCellFaceIndex& face, ZvmSelectionSet& set) const;

    // What the pick is asked (read by tests and tools).
    const KVX::Devices::SelectionContext* Context() const { return mContext.get(); }
    KVX::Devices::ESelectionLevel SelectionLevel() const { return mLevel; }
    KVX::Graphics::SelectionStage* Stage() const { return mStage.get(); }
    ZvmScene* Scene() const { return mScene; }
    const KVX::Objects::SharedMatrix* ViewProjection() const { return mViewProj.get(); }

private:
    // Sizes the region to the viewport, empties the hits and answers the stage to run.
    KVX::Graphics::SelectionStage* prepare(KVX::Devices::ISelectionRegion* region);
    // The same for a screen region known as such (null: none).
    KVX::Graphics::SelectionStage* prepare(KVX::Devices::ISelectionRegion2D* region2D);
    // Drops the hits of faces that another face hides.
    void keepVisible();
    // The ray from the camera to a point, which lies at ray parameter 1.
    KVX::Graphics::SelectionStage::PickRay rayTo(const KVX::vec3<double>& point) const;
    // Whether the face is seen at the end of its ray: the first face met is its own, or none
    // nearer than the point.
    static bool sees(const KVX::Graphics::SelectionStage::RayHit& first, KVX::Graphics::ARenderNode* node, int face);
    // The same for a ray picked by a run of its own.
    bool seesAlong(const KVX::Graphics::SelectionStage::PickRay& ray, KVX::Graphics::ARenderNode* node, int face);

    std::unique_ptr<KVX::Devices::SelectionContext> mContext;
    KVX::Objects::AutoPtr<KVX::Graphics::SelectionStage> mStage;
    // The same pick with the default agents alone, for the picks the node agent never answers
    // (culled or per-face ones): the stage then casts a point's ray through the world at once.
    KVX::Objects::AutoPtr<KVX::Graphics::SelectionStage> mFaceStage;
    std::unique_ptr<KVX::Devices::IIntersectionList> mList;
    KVX::Objects::AutoPtr<KVX::Objects::SharedMatrix> mViewProj;
    KVX::Devices::ESelectionLevel mLevel = KVX::Devices::SL_Face;
    KVX::Devices::ESelectionHint mHint = KVX::Devices::SH_SortByDepth;
    float mWidth = 0, mHeight = 0;
    ZvmScene* mScene = nullptr;
    IViewport* mViewport;
    bool mVisibleOnly = false;
    // The visibility rays: a stage with the default agents alone, its context, hits and ray.
    KVX::Objects::AutoPtr<KVX::Graphics::SelectionStage> mRayStage;
    std::unique_ptr<KVX::Devices::SelectionContext> mRayContext;
    std::unique_ptr<KVX::Devices::IIntersectionList> mRayList;
    KVX::Objects::AutoPtr<KVX::Devices::RayRegion> mRay;
    KVX::vec3<double> mEye, mViewDir;
    bool mPerspective = true;
    double mReach = 0;
    std::function<void(float)> mProgress;
};

} // namespace Graphics
} // namespace Zenthor

namespace KVX {
namespace Graphics {

// Records a cell as one intersection (face -1) when the pass allows whole answers: no
// back-face culling, no per-face output asked, and the cell wholly inside the region.
class ZvmNodeAgent : public AAgent {
    KVX_DECLARE_INTERFACE(ZvmNodeAgent, AAgent)
public:
    ZvmNodeAgent();
    ~ZvmNodeAgent() override;
    Objects::ARefCounted* Clone() const override { return new ZvmNodeAgent; }
    int BeginPass(Devices::ADrawContext& context, Objects::IWorld* world, bool first) override;
    int Visit(Devices::ADrawContext& context, TraversalState* state, Objects::IWorldIterator** iterator) override;
    int EndPass(Devices::ADrawContext& context, Objects::IWorld* world) override;
    // Whether a pass with this context may have cells answered whole; false: the agent hands
    // every node on.
    static bool MayAnswer(const Devices::SelectionContext& context);

private:
    Devices::SelectionContext* mContext = nullptr;
    Devices::IIntersectionList* mList = nullptr;
};

} // namespace Graphics
} // namespace KVX
