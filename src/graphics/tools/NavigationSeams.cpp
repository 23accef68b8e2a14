// The pick of the navigation tools, installed when the tool library loads: a point selection
// tool with the request's camera and area, back faces included, coordinates as picked.
#include "graphics/tools/NavTool.h"
#include "graphics/tools/selection/ZvmPointSelectionTool.h"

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

const bool kPickSet = (NavTool::SetHitTriangleQuery(pickTriangle), true);

} // namespace

} // namespace Graphics
} // namespace Zenthor
