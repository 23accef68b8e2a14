// Second base of the navigation tools that move the camera towards the model: the viewport
// they work in and three corrections of a proposed camera (no roll, a bounded turn per step,
// a stop in front of the surface).
#pragma once

#include "objects/Matrix.h"
#include "objects/Vector.h"
#include "platform/dravik/CameraOperations.h"

#include <functional>

namespace Zenthor {
namespace Objects {
template <typename T> class Box;
}
namespace Graphics {

class IViewport;
class RenderSettingController;

// One triangle pick of the scene's models: the selector camera, the screen point (pixels, y
// from the top) and the pick area; back faces count and coordinates come as picked.
struct TrianglePickRequest {
    Objects::Matrix4<float> view;
    Objects::Matrix4<float> projection;
    Objects::Vector2<float> screen;
    float areaWidth = 0.0f;
    float areaHeight = 0.0f;
};

struct TrianglePick {
    Objects::Vector3<float> hit;
    Objects::Vector3<float> corners[3];
};

// Picks the face under a screen point; true only with a face and its three corners.
typedef std::function<bool(IViewport*, const TrianglePickRequest&, TrianglePick&)> HitTriangleQuery;

// The scene's first surface along a world ray (a point selection tool of the tools controller,
// back faces included): what the render settings answer ray queries with.
bool PickSceneRay(IViewport* viewport, const Objects::Vector3<float>& origin, const Objects::Vector3<float>& direction,
                  Objects::Vector3<float>& hit);

class NavTool {
public:
    // The pick the corrections and the zoom tools use (the point selection tool's, installed
    // when the library loads); unset, nothing is ever hit. Answers the query it replaces.
    static HitTriangleQuery SetHitTriangleQuery(HitTriangleQuery query);
    static bool PickTriangle(IViewport* viewport, const TrianglePickRequest& request, TrianglePick& out);

    explicit NavTool(IViewport* viewport) : viewport(viewport) {}
    virtual ~NavTool() = default;

    static double shortestEdge(const Objects::Vector3<float>& a, const Objects::Vector3<float>& b,
                               const Objects::Vector3<float>& c);
    static double triangleRadius(const Objects::Vector3<float>& a, const Objects::Vector3<float>& b,
                                 const Objects::Vector3<float>& c);

    // No roll about the world z axis (only with a main model).
    void constrainTilt(Dravik::CameraParameters& camera) const;
    // A step turning the view by more than 30 degrees is cut to about 8.8 degrees.
    void constrainAngle(Dravik::CameraOperations* ops, Dravik::CameraParameters& camera) const;
    // Stops the proposed eye shortestEdge x scale + offset in front of the surface at the view
    // centre, as seen along the move; the applied camera is the same afterwards.
    void avoidCollision(Dravik::CameraOperations* ops, Dravik::CameraParameters& camera,
                        const Objects::Matrix4<float>& view, const Objects::Matrix4<float>& projection,
                        double scale, double offset) const;

    IViewport* const viewport;

protected:
    // A pick request with the given camera matrices and an area of the whole view.
    static TrianglePickRequest pickRequest(Dravik::CameraOperations* ops, const Objects::Matrix4<float>& view,
                                           const Objects::Matrix4<float>& projection, float x, float yFromTop);
    // The viewport's render-setting controller, or null.
    static RenderSettingController* renderSettingsOf(IViewport* viewport);
    // The scene camera of the render settings (identity and 0 without one).
    static Objects::Matrix4<float> sceneViewMatrix(RenderSettingController* render);
    static Objects::Matrix4<float> sceneProjectionMatrix(RenderSettingController* render);
    static float sceneNearClip(RenderSettingController* render);
    static float sceneFarClip(RenderSettingController* render);
    // The main model's box; false without a main model.
    bool mainModelBox(Objects::Box<double>& box) const;
    static int toDravikPointY(Dravik::CameraOperations* ops, int y);
};

} // namespace Graphics
} // namespace Zenthor
