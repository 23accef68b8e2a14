// Screen selection of every face inside a disc, a rectangle or a closed polygon. The hits
// stay in the selector's intersection list for the selection manager. A region of no area
// picks nothing.
#pragma once

#include "graphics/tools/IToolProgress.h"
#include "graphics/tools/selection/ZvmSelectionToolImp.h"

#include <atomic>

namespace Zenthor {
namespace Graphics {

// Picks front faces within a pixel radius of the cursor, again at every move of a drag.
class ZvmCircleSelectionTool : public ZvmSelectionToolImp<ICircleSelectionTool> {
public:
    ZvmCircleSelectionTool(IViewport* viewport, SceneItemType type);
    ~ZvmCircleSelectionTool() override;

    // A negative radius is ignored.
    void SetSelectionRadius(float pixels) override;
    float GetSelectionRadius() const override { return mRegion->Radius(); }
    void SetSelectionArea(float width, float height) override;
    bool Select(float x, float y) override;
    using ZvmSelectionToolImp<ICircleSelectionTool>::Select;
    KVX::Devices::ISelectionRegion* CreateSelectRegion(float x, float y) override;

    const KVX::Devices::CircleRegion& Region() const { return *mRegion; }

private:
    KVX::Objects::AutoPtr<KVX::Devices::CircleRegion> mRegion;
};

// Picks through the model inside the rectangle of a press and a release. A pick over a large
// model takes a while on the caller's thread: it tells how far it has come (no cancel).
class ZvmWindowSelectionTool : public ZvmSelectionToolImp<IWindowSelectionTool>,
                               public IToolProgress,
                               public IToolProgressTeller {
public:
    ZvmWindowSelectionTool(IViewport* viewport, SceneItemType type);
    ~ZvmWindowSelectionTool() override;

    // Opposite corners in either order.
    bool DoSelection(const Objects::Vector2<float>& a, const Objects::Vector2<float>& b) override;
    void SetSelectionArea(float width, float height) override;
    // Visible: the faces seen from the camera, whichever way they face; through: all.
    void SetSelectionMode(ESelectionMode mode) override;
    bool Select(float x, float y) override;
    using ZvmSelectionToolImp<IWindowSelectionTool>::Select;
    void OnMouseMove(int x, int y) override;
    void OnMousePress(int x, int y) override;
    void OnMouseRelease(int x, int y) override;
    // The last rectangle, whatever the point.
    KVX::Devices::ISelectionRegion* CreateSelectRegion(float x, float y) override;

    const KVX::Devices::RectangleRegion& Region() const { return *mRegion; }
    Objects::Vector2<float> StartPoint() const { return mStart; }
    Objects::Vector2<float> EndPoint() const { return mEnd; }

    // The share done of the running or last pick; negative before the first.
    float ProgressFraction() const override { return mProgress.load(); }
    void RequestCancel() override {}
    bool CancelRequested() const override { return false; }
    bool Cancellable() const override { return false; }
    void TellProgress(std::function<void(float)> listener) override { mListener = std::move(listener); }

private:
    Objects::Vector2<float> mStart{0.0f, 0.0f}, mEnd{0.0f, 0.0f};
    KVX::Objects::AutoPtr<KVX::Devices::RectangleRegion> mRegion;
    std::atomic<float> mProgress{-1.0f};
    std::function<void(float)> mListener;
};

// Picks through the model inside a closed polygon of screen points (lasso).
class ZvmPolygonSelectionTool : public ZvmSelectionToolImp<IPolygonSelectionTool> {
public:
    ZvmPolygonSelectionTool(IViewport* viewport, SceneItemType type);
    ~ZvmPolygonSelectionTool() override;

    // Replaces the polygon by the points, in drawing order, and picks it.
    bool DoSelection(Objects::Point2fList& points) override;
    // Picking type 1 either way.
    void LassoSelection(bool on) override;
    void SetSelectionArea(float width, float height) override;
    // Visible: the faces seen from the camera, whichever way they face; through: all.
    void SetSelectionMode(ESelectionMode mode) override;
    bool Select(float x, float y) override;
    using ZvmSelectionToolImp<IPolygonSelectionTool>::Select;
    KVX::Devices::ISelectionRegion* CreateSelectRegion(float x, float y) override;

    const KVX::Devices::PolygonRegion& Region() const { return *mRegion; }

private:
    KVX::Objects::AutoPtr<KVX::Devices::PolygonRegion> mRegion;
};

} // namespace Graphics
} // namespace Zenthor
