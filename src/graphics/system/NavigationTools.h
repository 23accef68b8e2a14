// The navigation tools a camera controller drives: pan, orbit, surface zoom, window zoom and
// directional navigation, built for one viewport by the tools library, with the few
// operations the controller calls beyond the library's tool interface.
#pragma once

#include "platform/dravik/Tools.h"

#include <functional>
#include <memory>

namespace Zenthor {
namespace Graphics {

class IViewport;

class INavigationTools {
public:
    enum Modifier { Control, Alt, Shift };

    virtual ~INavigationTools() = default;

    virtual Dravik::Tool* panTool() = 0;
    virtual Dravik::Tool* orbitTool() = 0;
    virtual Dravik::Tool* surfaceZoomTool() = 0;
    virtual Dravik::Tool* windowZoomTool() = 0;
    virtual Dravik::Tool* directionalNavTool() = 0;

    // Surface-navigation zoom.
    virtual bool endZoom() = 0;
    virtual void resetZoom() = 0;
    virtual void setZoomModifier(Modifier modifier, bool on) = 0;
    virtual bool zoomDoubleClick(int x, int y) = 0;

    // Directional navigation.
    virtual void setDirectionalControlModifier(bool on) = 0;

    // Orbit.
    virtual void freeOrbit(bool on) = 0;
    virtual bool isFreeOrbit() = 0;
    virtual void dualTurnTableOrbit(bool on) = 0;
    virtual void lockOrbitAxis(const Dravik::Vector3& axis) = 0;
    virtual void unlockOrbitAxis() = 0;
    virtual bool isOrbitAxisLocked() = 0;
    virtual void rotate(const Dravik::Vector3& axis, double angle) = 0;
    virtual void showPivotBall(bool on) = 0;
};

typedef std::function<std::unique_ptr<INavigationTools>(IViewport*)> NavigationToolsFactory;

// The system's tools: pan, orbit, surface-navigation zoom, window zoom, directional navigation.
std::unique_ptr<INavigationTools> MakeNavigationTools(IViewport* viewport);

} // namespace Graphics
} // namespace Zenthor
