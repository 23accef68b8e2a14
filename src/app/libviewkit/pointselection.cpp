// The graphics headers come before Qt's (TBB names a member emit).
#include "app/libmanipkit/ZvmUpVectorNode.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/selection/ISelectionTools.h"

#include "pointselection.h"

#include "meshgraphicsview.h"

#include <QMouseEvent>

#include <algorithm>

VIEWKIT_NAMESPACE_BEGIN

using Zenthor::Objects::Vector2;
using Zenthor::Objects::Vector3;

namespace {
const char* const kFacePickerCursor = ":/images/Cursors/SWFacepicker.png";
}

PointSelection::PointSelection(MeshGraphicsView& view) : SelectionTool(view, NewSelection)
{
    const QPoint hotSpot(15, 15);
    newCursor = SelectionTool::LoadCursor(kFacePickerCursor, hotSpot);
    addCursor = LoadCursor(kFacePickerCursor, hotSpot);
    subtractCursor = LoadCursor(kFacePickerCursor, hotSpot);
    ATool::LoadCursor(newCursor);
    if (Zenthor::Graphics::IToolsControllerTools* tools = GetToolsController())
        selectionTool = tools->GetPointSelectionTool(view.GetViewport(), Zenthor::Graphics::Models);
}

PointSelection::~PointSelection() { ResetWidget(); }

void PointSelection::ResetWidget()
{
    if (normalArrow)
        normalArrow->ReleaseRef();
    normalArrow = nullptr;
}

void PointSelection::SingleFaceMode(bool on) { singleFaceMode = on; }

bool PointSelection::SingleFaceMode() const { return singleFaceMode; }

void PointSelection::ShowHitPointNormal(bool on)
{
    showHitPointNormal = on;
    if (on)
        CreateWidget();
    else
        ResetWidget();
}

bool PointSelection::ShowHitPointNormal() const { return showHitPointNormal; }

void PointSelection::CreateWidget()
{
    if (normalArrow)
        return;
    normalArrow = new UiWidget::ZvmUpVectorNode;
    normalArrow->init();
    normalArrow->AddRef();
}

bool PointSelection::HitTest(const QPoint& point)
{
    std::fill(hitPosition, hitPosition + 3, 0.0f);
    std::fill(hitNormal, hitNormal + 3, 0.0f);
    auto* picker = dynamic_cast<Zenthor::Graphics::IPointSelectionTool*>(selectionTool);
    if (!picker)
        return false;
    Vector3<float> position, normal;
    if (!picker->GetHitPoint(Vector2<float>(float(point.x()), float(point.y())), position, normal, true,
                             Zenthor::Graphics::HitFilter()))
        return false;
    hitPosition[0] = position.x;
    hitPosition[1] = position.y;
    hitPosition[2] = position.z;
    hitNormal[0] = normal.x;
    hitNormal[1] = normal.y;
    hitNormal[2] = normal.z;
    return true;
}

bool PointSelection::GetLastHitPoint(QVector3D& position, QVector3D& normal, bool inWorld)
{
    const bool none = std::all_of(hitPosition, hitPosition + 3, [](float v) { return v == 0.0f; }) &&
                      std::all_of(hitNormal, hitNormal + 3, [](float v) { return v == 0.0f; });
    if (none)
        return false;
    if (!inWorld) {
        auto* picker = dynamic_cast<Zenthor::Graphics::IPointSelectionTool*>(selectionTool);
        Vector3<float> p, n;
        if (!picker || !picker->GetHitPoint(Vector3<float>(hitPosition[0], hitPosition[1], hitPosition[2]), p, n, false,
                                            Zenthor::Graphics::HitFilter()))
            return false;
        hitPosition[0] = p.x;
        hitPosition[1] = p.y;
        hitPosition[2] = p.z;
        hitNormal[0] = n.x;
        hitNormal[1] = n.y;
        hitNormal[2] = n.z;
    }
    position = QVector3D(hitPosition[0], hitPosition[1], hitPosition[2]);
    normal = QVector3D(hitNormal[0], hitNormal[1], hitNormal[2]);
    return true;
}

bool PointSelection::OnMousePress(const QMouseEvent& event)
{
    if (!(event.button() & GetActivateButton()))
        return false;
    if (selectionTool)
        selectionTool->Select(float(event.x()), float(event.y()));
    StartSelection();
    UpdateSelection();
    inOperation = true;
    return true;
}

bool PointSelection::OnMouseMove(const QMouseEvent& event)
{
    const bool hit = HitTest(event.pos());
    if (showHitPointNormal) {
        CreateWidget();
        Zenthor::Graphics::IViewport* viewport = view.GetViewport();
        Zenthor::Graphics::ZvmScene* scene = viewport ? viewport->getScene() : nullptr;
        if (hit && scene) {
            const QRect bounds = view.GetBoundingRect();
            const int shorter = std::min(bounds.right() - bounds.left() + 1, bounds.bottom() - bounds.top() + 1);
            normalArrow->addToScene(scene, Zenthor::Graphics::Widgets);
            normalArrow->setConstantScreenSize(std::max(1, int(0.05 * shorter)), 1.0f);
            normalArrow->setPosition(KVX::vec3<float>(hitPosition[0], hitPosition[1], hitPosition[2]));
            normalArrow->setZDirection(KVX::vec3<float>(hitNormal[0], hitNormal[1], hitNormal[2]));
        } else {
            normalArrow->removeFromScene();
        }
    }
    if (!(event.buttons() & GetActivateButton()) || !inOperation)
        return false;
    if (selectionTool)
        selectionTool->Select(float(event.x()), float(event.y()));
    if (singleFaceMode)
        StartSelection();
    UpdateSelection();
    return true;
}

bool PointSelection::OnMouseRelease(const QMouseEvent& event)
{
    if (!(event.button() & GetActivateButton()) || !inOperation)
        return false;
    HitTest(event.pos());
    inOperation = false;
    return true;
}

VIEWKIT_NAMESPACE_END
