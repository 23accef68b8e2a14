#include "graphics/tools/NavTool.h"

#include "graphics/system/RenderSettingController.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/NavigationMath.h"
#include "objects/Box.h"
#include "platform/kvx/RenderCamera.h"

namespace Zenthor {
namespace Graphics {

namespace {

HitTriangleQuery& hitTriangleQuery()
{
    static HitTriangleQuery query;
    return query;
}

KVX::vec3<float> toFloat3(const Objects::Vector3<float>& v) { return KVX::vec3<float>(v.x, v.y, v.z); }
Dravik::Vector3 toVector3(const Objects::Vector3<float>& v) { return Dravik::Vector3(v.x, v.y, v.z); }

} // namespace

HitTriangleQuery NavTool::SetHitTriangleQuery(HitTriangleQuery query)
{
    HitTriangleQuery previous = std::move(hitTriangleQuery());
    hitTriangleQuery() = std::move(query);
    return previous;
}

bool NavTool::PickTriangle(IViewport* viewport, const TrianglePickRequest& request, TrianglePick& out)
{
    const HitTriangleQuery& query = hitTriangleQuery();
    if (!query || !viewport)
        return false;
    TrianglePick pick;
    if (!query(viewport, request, pick))
        return false;
    if (!toVector3(pick.hit).IsFinite())
        return false;
    for (const auto& c : pick.corners)
        if (!toVector3(c).IsFinite())
            return false;
    out = pick;
    return true;
}

double NavTool::shortestEdge(const Objects::Vector3<float>& a, const Objects::Vector3<float>& b,
                             const Objects::Vector3<float>& c)
{
    return Navigation::shortestEdge(toFloat3(a), toFloat3(b), toFloat3(c));
}

double NavTool::triangleRadius(const Objects::Vector3<float>& a, const Objects::Vector3<float>& b,
                               const Objects::Vector3<float>& c)
{
    return Navigation::triangleRadius(toFloat3(a), toFloat3(b), toFloat3(c));
}

void NavTool::constrainTilt(Dravik::CameraParameters& camera) const
{
    ZvmScene* scene = viewport ? viewport->getScene() : nullptr;
    if (!scene || !scene->getMainModel())
        return;
    Dravik::CameraParameters c = camera;
    Navigation::constrainTiltCamera(c);
    if (c.IsFinite())
        camera = c;
}

void NavTool::constrainAngle(Dravik::CameraOperations* ops, Dravik::CameraParameters& camera) const
{
    if (!ops)
        return;
    Navigation::constrainAngleCamera(ops->GetCameraParameters(), camera);
}

TrianglePickRequest NavTool::pickRequest(Dravik::CameraOperations* ops, const Objects::Matrix4<float>& view,
                                         const Objects::Matrix4<float>& projection, float x, float yFromTop)
{
    TrianglePickRequest r;
    r.view = view;
    r.projection = projection;
    r.screen = Objects::Vector2<float>(x, yFromTop);
    if (ops) {
        r.areaWidth = float(ops->GetApplicationParameters().viewportWidth);
        r.areaHeight = float(ops->GetApplicationParameters().viewportHeight);
    }
    return r;
}

void NavTool::avoidCollision(Dravik::CameraOperations* ops, Dravik::CameraParameters& camera,
                             const Objects::Matrix4<float>& view, const Objects::Matrix4<float>& projection,
                             double scale, double offset) const
{
    if (!ops)
        return;
    Dravik::CameraParameters current = ops->GetCameraParameters();
    Dravik::CameraParameters probe = camera;
    probe.eye = current.eye;
    probe.target = camera.eye;
    ops->ApplyCameraParameters(probe);

    const Dravik::ApplicationParameters& app = ops->GetApplicationParameters();
    const TrianglePickRequest request =
        pickRequest(ops, view, projection, float(app.viewportWidth * 0.5), float(app.viewportHeight * 0.5));
    TrianglePick pick;
    if (PickTriangle(viewport, request, pick))
        Navigation::stopBeforeSurface(current.eye, camera.eye, toVector3(pick.hit), toFloat3(pick.corners[0]),
                                      toFloat3(pick.corners[1]), toFloat3(pick.corners[2]), scale, offset);
    ops->ApplyCameraParameters(current);
}

RenderSettingController* NavTool::renderSettingsOf(IViewport* viewport)
{
    return viewport ? dynamic_cast<RenderSettingController*>(viewport->renderSettingController()) : nullptr;
}

Objects::Matrix4<float> NavTool::sceneViewMatrix(RenderSettingController* render)
{
    if (!render || !render->camera())
        return Objects::Matrix4<float>();
    return Objects::Matrix4<float>(static_cast<const KVX::mat4<float>&>(render->camera()->ViewMatrix()->Matrix()));
}

Objects::Matrix4<float> NavTool::sceneProjectionMatrix(RenderSettingController* render)
{
    if (!render || !render->camera())
        return Objects::Matrix4<float>();
    return Objects::Matrix4<float>(
        static_cast<const KVX::mat4<float>&>(render->camera()->ProjectionMatrix()->Matrix()));
}

float NavTool::sceneNearClip(RenderSettingController* render)
{
    return render && render->camera() ? render->camera()->NearClip() : 0.0f;
}

float NavTool::sceneFarClip(RenderSettingController* render)
{
    return render && render->camera() ? render->camera()->FarClip() : 0.0f;
}

bool NavTool::mainModelBox(Objects::Box<double>& box) const
{
    ZvmScene* scene = viewport ? viewport->getScene() : nullptr;
    ZVMRenderNode* model = scene ? scene->getMainModel() : nullptr;
    if (!model)
        return false;
    box = model->BoundingBox();
    return true;
}

int NavTool::toDravikPointY(Dravik::CameraOperations* ops, int y)
{
    return ops ? ops->GetApplicationParameters().viewportHeight - 1 - y : y;
}

} // namespace Graphics
} // namespace Zenthor
