// Framing of a defect in the 3D view: its bounds and normal, and the camera that shows it.
#include "graphics/tools/DefectManager.h"

#include "graphics/system/CameraController.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/tools/DefectViewFraming.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "graphics/tools/selection/ZvmBrushSelectionProbe.h"
#include "graphics/tools/selection/ZvmDefectSelectionTool.h"
#include "graphics/tools/selection/ZvmPointSelectionTool.h"

#include <cmath>

namespace Zenthor {
namespace Graphics {

bool DefectManager::getDefectBounds(const Objects::Defect& defect, IViewport* viewport, Objects::Box<double>& box,
                                    Objects::Vector3<float>& normal) const
{
    ZvmDefectSelectionTool tool(viewport, Models);
    if (!tool.DoSelection(defect)) {
        return false;
    }
    const ZvmSelectionSet& set = tool.SelectionSet();
    box = Objects::Box<double>(set.GetBoundingBox());
    normal = set.GetAverageNormal();
    return true;
}

bool DefectManager::getDefectViewPoint(const Objects::Defect& defect, IViewport* viewport, Objects::Matrix4<float>& view,
                                       float& distance, float factor, bool occlusionTest) const
{
    if (!viewport || !viewport->getScene()) {
        return false;
    }
    auto* camera = dynamic_cast<CameraController*>(viewport->cameraController());
    DefectViewFraming::Framing framing;
    {
        ZvmDefectSelectionTool tool(viewport, Models);
        if (!tool.DoSelection(defect)) {
            return false;
        }
        if (defect.type == 4 || defect.type == 8) {
            tool.ExpandSelection(1);
        }
        ZvmScene* scene = viewport->getScene();
        if (!scene->getMainModel() || !camera) {
            return false;
        }
        const Objects::Matrix4<float> world = BrushSelectionProbe::MainModelMatrix(scene);
        const Dravik::CameraParameters& home = camera->GetHomeCamera();
        const ZvmSelectionSet& set = tool.SelectionSet();
        if (!DefectViewFraming::Compute(Objects::Box<double>(set.GetBoundingBox()), set.GetAverageNormal(), world,
                                        home.fovBottom, home.fovTop, factor, framing)) {
            return false;
        }
    }
    const Objects::Vector3<double> up = camera->sceneUp();
    if (occlusionTest) {
        auto* tools = dynamic_cast<IToolsControllerTools*>(GetTGSCtrl(nullptr)->toolsController());
        IPointSelectionTool* picker = tools ? tools->GetPointSelectionTool(viewport, Models) : nullptr;
        if (auto* point = dynamic_cast<ZvmPointSelectionTool*>(picker)) {
            const Dravik::ApplicationParameters& app = camera->GetApplicationParameters();
            point->SetSelectionArea(float(app.viewportWidth), float(app.viewportHeight));
            // The projection for the framing view, its near and far fitted to the scene from there.
            Objects::Matrix4<float> look = DefectViewFraming::ViewMatrix(framing, up);
            const Objects::Matrix4<float> projection = camera->projectionMatrix(look);
            point->Selector()->SetCamera(look, projection);
            point->Selector()->SetCullBackface(false);
            Objects::Vector3<float> hit, normal;
            if (point->GetHitPoint(framing.target, hit, normal, true, HitFilter())) {
                DefectViewFraming::PullInFrontOf(hit, framing);
            }
        }
        if (picker && tools) {
            tools->DeleteTool(picker);
        }
    }
    view = DefectViewFraming::ViewMatrix(framing, up);
    distance = framing.distance;
    return true;
}

} // namespace Graphics
} // namespace Zenthor
