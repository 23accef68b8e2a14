// The picks of the navigation tools, installed when the tool library loads: the triangle under
// a screen point (a point selection tool with the request's camera and area, back faces
// included, coordinates as picked) and the renderer's ray query (a point selection tool of the
// tools controller, picking where the ray meets the screen).
#include "graphics/system/RenderSettingController.h"
#include "graphics/system/TGSController.h"
#include "graphics/tools/NavTool.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/selection/ZvmPointSelectionTool.h"

#include <cmath>

namespace Zenthor {
namespace Graphics {

namespace {

bool pickTriangle(IViewport* viewport, const TrianglePickRequest& request, TrianglePick& out)
{
    ZvmPointSelectionTool tool(viewport, Models);
    tool.EditSelector()->SetCamera(request.view, request.projection);
    tool.SetSelectionArea(request.areaWidth, request.areaHeight);
    tool.EditSelector()->SetCullBackface(false);
    return tool.GetHitTriangle(request.screen, out.hit, out.corners[0], out.corners[1], out.corners[2], true,
                               HitFilter());
}

} // namespace

bool PickSceneRay(IViewport* viewport, const Objects::Vector3<float>& origin, const Objects::Vector3<float>& direction,
              Objects::Vector3<float>& hit)
{
    auto* view = dynamic_cast<Viewport*>(viewport);
    TGSController* tgs = view ? view->gsController() : nullptr;
    auto* tools = tgs ? dynamic_cast<IToolsControllerTools*>(tgs->toolsController()) : nullptr;
    IPointSelectionTool* tool = tools ? tools->GetPointSelectionTool(viewport, Models) : nullptr;
    if (!tool)
        return false;
    const float length = direction.length();
    bool found = false;
    if (length > 0.0f && std::isfinite(length)) {
        tool->SetSelectionArea(float(viewport->width()), float(viewport->height()));
        tool->EditSelector()->SetCullBackface(false);
        // Any point of the ray in front of its origin falls on the ray's pixel.
        const Objects::Vector3<float> along = origin + direction * (1.0f / length);
        Objects::Vector3<float> point, normal;
        found = tool->GetHitPoint(along, point, normal, true, HitFilter());
        if (found)
            hit = point;
    }
    tools->DeleteTool(tool);
    return found;
}

namespace {

const bool kPickSet = (NavTool::SetHitTriangleQuery(pickTriangle), RenderSettingController::SetSceneRayQuery(PickSceneRay),
                       true);

} // namespace

} // namespace Graphics
} // namespace Zenthor
