// The system's navigation tools of one viewport, as the camera controller drives them.
#include "graphics/system/NavigationTools.h"

#include "graphics/tools/ZvmDirectionalNavTool.h"
#include "graphics/tools/ZvmOrbitTool.h"
#include "graphics/tools/ZvmPanTool.h"
#include "graphics/tools/ZvmSurfaceNavZoomTool.h"
#include "graphics/tools/ZvmWindowZoomTool.h"

namespace Zenthor {
namespace Graphics {

namespace {

class ZvmNavigationTools : public INavigationTools {
public:
    explicit ZvmNavigationTools(IViewport* viewport)
        : mPan(viewport), mSurfaceZoom(viewport), mWindowZoom(viewport), mDirectional(viewport)
    {
    }

    Dravik::Tool* panTool() override { return &mPan; }
    Dravik::Tool* orbitTool() override { return &mOrbit; }
    Dravik::Tool* surfaceZoomTool() override { return &mSurfaceZoom; }
    Dravik::Tool* windowZoomTool() override { return &mWindowZoom; }
    Dravik::Tool* directionalNavTool() override { return &mDirectional; }

    bool endZoom() override { return mSurfaceZoom.EndZoom(); }
    void resetZoom() override { mSurfaceZoom.Reset(); }
    void setZoomModifier(Modifier modifier, bool on) override
    {
        switch (modifier) {
        case Control: mSurfaceZoom.setControlModifier(on); break;
        case Alt: mSurfaceZoom.setAltModifier(on); break;
        case Shift: mSurfaceZoom.setShiftModifier(on); break;
        }
    }
    bool zoomDoubleClick(int x, int y) override { return mSurfaceZoom.OnMouseDoubleClick(x, y); }
    void setDirectionalControlModifier(bool on) override { mDirectional.setControlModifier(on); }

    void freeOrbit(bool on) override { mOrbit.FreeOrbit(on); }
    bool isFreeOrbit() override { return mOrbit.FreeOrbit(); }
    void dualTurnTableOrbit(bool on) override { mOrbit.DualTurnTableOrbit(on); }
    void lockOrbitAxis(const Dravik::Vector3& axis) override { mOrbit.LockOrbitAxis(axis); }
    void unlockOrbitAxis() override { mOrbit.UnlockOrbitAxis(); }
    bool isOrbitAxisLocked() override { return mOrbit.LockOrbitAxis(); }
    void rotate(const Dravik::Vector3& axis, double angle) override
    {
        Dravik::Vector3 a = axis;
        mOrbit.Rotate(a, angle);
    }
    void showPivotBall(bool on) override { mOrbit.ShowPivotBall(on); }

private:
    ZvmPanTool mPan;
    ZvmOrbitTool mOrbit;
    ZvmSurfaceNavZoomTool mSurfaceZoom;
    ZvmWindowZoomTool mWindowZoom;
    ZvmDirectionalNavTool mDirectional;
};

} // namespace

std::unique_ptr<INavigationTools> MakeNavigationTools(IViewport* viewport)
{
    return std::unique_ptr<INavigationTools>(new ZvmNavigationTools(viewport));
}

} // namespace Graphics
} // namespace Zenthor
