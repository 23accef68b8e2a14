// The graphics headers come before Qt's (TBB names a member emit).
#include "app/libmanipkit/ShapeColour.h"
#include "app/libmanipkit/ZvmArrowNode.h"
#include "graphics/objects/ZvmPrimitiveNode.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/selection/IWrapAroundFaceSelectionTool.h"

#include "brushselection.h"
#include "selectiontool_p.h"

#include "app/libuiresources/SharedResources.h"
#include "meshgraphicsview.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

VIEWKIT_NAMESPACE_BEGIN

using Zenthor::Objects::Vector3;

namespace {

const int kDeferredUpdates = 6;

bool allZero(const float* v) { return std::all_of(v, v + 3, [](float x) { return x == 0.0f; }); }

// The inverse of the main model's world matrix; false without a main model or an inverse.
bool modelFromWorld(Zenthor::Graphics::IViewport* viewport, Zenthor::Objects::Matrix4<float>& out)
{
    Zenthor::Graphics::ZvmScene* scene = viewport ? viewport->getScene() : nullptr;
    KVX::Graphics::ZVMRenderNode* model = scene ? scene->getMainModel() : nullptr;
    if (!model)
        return false;
    const KVX::Objects::SharedMatrix* m = static_cast<const KVX::Graphics::ZVMRenderNode&>(*model).WorldMatrix();
    out = m ? Zenthor::Objects::Matrix4<float>(m->Matrix()) : Zenthor::Objects::Matrix4<float>();
    return out.Invert();
}

} // namespace

BrushSelection::BrushSelection(MeshGraphicsView& view) : SelectionTool(view, AdditiveSelection)
{
    const QPoint hotSpot(15, 15);
    newCursor = LoadCursor(":/images/Cursors/SWBrush.png", hotSpot);
    addCursor = LoadCursor(":/images/Cursors/SWBrush.png", hotSpot);
    subtractCursor = LoadCursor(":/images/Cursors/SWBrush-subtract.png", hotSpot);
    ATool::LoadCursor(newCursor);
    if (Zenthor::Graphics::IToolsControllerTools* tools = GetToolsController())
        selectionTool = tools->GetWraparoundSelectionTool(view.GetViewport());
    updateTimer.setSingleShot(true);
    updateTimer.setInterval(250);
    connect(&updateTimer, &QTimer::timeout, this, &BrushSelection::OnUpdate);
}

BrushSelection::~BrushSelection()
{
    updateTimer.stop();
    ResetWidget();
}

Zenthor::Graphics::IWrapAroundFaceSelectionTool* BrushSelection::brushTool() const
{
    return dynamic_cast<Zenthor::Graphics::IWrapAroundFaceSelectionTool*>(selectionTool);
}

void BrushSelection::Activate()
{
    UpdateBrushSize();
    if (selectionTool)
        selectionTool->StartOperation();
    ATool::Activate();
}

void BrushSelection::Deactivate()
{
    if (selectionTool)
        selectionTool->EndOperation();
    ATool::Deactivate();
}

void BrushSelection::Suspend()
{
    suspended = true;
    if (selectionTool)
        selectionTool->SuspendOperation();
    if (showHitPointNormal && normalArrow)
        normalArrow->removeFromScene();
}

void BrushSelection::Resume()
{
    if (selectionTool)
        selectionTool->ResumeOperation();
    suspended = false;
}

bool BrushSelection::IsSuspended() const { return suspended; }

void BrushSelection::ShowHitPointNormal(bool on)
{
    showHitPointNormal = on;
    if (on)
        CreateWidget();
    else
        ResetWidget();
}

bool BrushSelection::ShowHitPointNormal() const { return showHitPointNormal; }

void BrushSelection::EnableSelection(bool on) { selectionEnabled = on; }

bool BrushSelection::EnableSelection() const { return selectionEnabled; }

void BrushSelection::SetBrushType(Zenthor::Graphics::EZvmBrushType type)
{
    if (auto* tool = brushTool())
        tool->SetBrushType(type);
}

Zenthor::Graphics::EZvmBrushType BrushSelection::GetBrushType()
{
    auto* tool = brushTool();
    return tool ? tool->GetBrushType() : Zenthor::Graphics::EZvmBrushType(0);
}

void BrushSelection::UpdateCreaseThreshold(float value)
{
    if (auto* tool = brushTool())
        tool->SetCreaseThreshold(value);
}

bool BrushSelection::GetLastHitPoint(QVector3D& position, QVector3D& normal, bool inWorld)
{
    if (allZero(hitPosition) && allZero(hitNormal))
        return false;
    Vector3<float> p(hitPosition[0], hitPosition[1], hitPosition[2]);
    Vector3<float> n(hitNormal[0], hitNormal[1], hitNormal[2]);
    Zenthor::Objects::Matrix4<float> m;
    if (!inWorld && modelFromWorld(view.GetViewport(), m)) {
        // Row vectors: the point takes the translation, the direction does not.
        p = Vector3<float>(p.x * m.M11 + p.y * m.M21 + p.z * m.M31 + m.M41, p.x * m.M12 + p.y * m.M22 + p.z * m.M32 + m.M42,
                           p.x * m.M13 + p.y * m.M23 + p.z * m.M33 + m.M43);
        n = Vector3<float>(n.x * m.M11 + n.y * m.M21 + n.z * m.M31, n.x * m.M12 + n.y * m.M22 + n.z * m.M32,
                           n.x * m.M13 + n.y * m.M23 + n.z * m.M33);
    }
    position = QVector3D(p.x, p.y, p.z);
    normal = QVector3D(n.x, n.y, n.z);
    return true;
}

void BrushSelection::CreateWidget()
{
    if (normalArrow)
        return;
    normalArrow = new UiWidget::ZvmArrowNode;
    normalArrow->init();
    normalArrow->AddRef();
}

void BrushSelection::ResetWidget()
{
    if (normalArrow)
        normalArrow->ReleaseRef();
    normalArrow = nullptr;
}

void BrushSelection::UpdateBrushSize()
{
    const QPointF mouse = CanvasSelection::LastMousePos(view);
    auto* tool = brushTool();
    if (!tool)
        return;
    tool->SetSelectionRadius(float(view.GetCircularBrushSize()));
    if (++updateCount < kDeferredUpdates) {
        updateTimer.start();
        return;
    }
    updateCount = 0;
    tool->Hover(float(mouse.x()), float(mouse.y()));
}

void BrushSelection::OnUpdate()
{
    const QPointF mouse = CanvasSelection::LastMousePos(view);
    if (selectionTool)
        selectionTool->Hover(float(mouse.x()), float(mouse.y()));
    if (auto* tool = brushTool())
        view.SetCircularBrushSize(double(tool->GetSelectionRadius()), false);
    SelectionTool::OnUpdate();
}

bool BrushSelection::OnKeyPress(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_BracketLeft:
        view.SetCircularBrushSize(view.GetCircularBrushSize() - 1, false);
        UpdateBrushSize();
        return true;
    case Qt::Key_BracketRight:
        view.SetCircularBrushSize(view.GetCircularBrushSize() + 1, false);
        UpdateBrushSize();
        return true;
    case Qt::Key_Up:
        UpdateCreaseThreshold(0.01f);
        return true;
    case Qt::Key_Down:
        UpdateCreaseThreshold(-0.01f);
        return true;
    default:
        return false;
    }
}

bool BrushSelection::OnMousePress(const QMouseEvent& event)
{
    if (event.button() != GetActivateButton() || !selectionEnabled || !selectionTool)
        return false;
    selectionTool->Select(float(event.x()), float(event.y()));
    StartSelection();
    UpdateSelection();
    lastDab = event.localPos();
    inOperation = true;
    return true;
}

bool BrushSelection::OnMouseMove(const QMouseEvent& event)
{
    if (selectionTool)
        selectionTool->Hover(float(event.x()), float(event.y()));
    if (showHitPointNormal) {
        Vector3<float> position, normal;
        if (auto* tool = brushTool())
            tool->GetPositionAndNormal(position, normal);
        hitPosition[0] = position.x;
        hitPosition[1] = position.y;
        hitPosition[2] = position.z;
        hitNormal[0] = normal.x;
        hitNormal[1] = normal.y;
        hitNormal[2] = normal.z;
        CreateWidget();
        Zenthor::Graphics::IViewport* viewport = view.GetViewport();
        Zenthor::Graphics::ZvmScene* scene = viewport ? viewport->getScene() : nullptr;
        if (scene && !(allZero(hitPosition) && allZero(hitNormal))) {
            const QRect bounds = view.GetBoundingRect();
            const int shorter = std::min(bounds.right() - bounds.left() + 1, bounds.bottom() - bounds.top() + 1);
            normalArrow->addToScene(scene, Zenthor::Graphics::Widgets);
            normalArrow->setScale(0.3f);
            normalArrow->setConstantScreenSize(std::max(1, int(0.125 * shorter)), 1.0f);
            normalArrow->enumerateChildNodes([](Zenthor::Graphics::ZvmGraphicsNode* child, bool&) {
                if (auto* line = dynamic_cast<Zenthor::Graphics::ZvmLineSegmentNode*>(child))
                    line->setWeight(1.5f);
            });
            normalArrow->setColor(UiWidget::StyleColour(Resource::COL_3DWIDGET_DEFAULT1));
            normalArrow->setPosition(KVX::vec3<float>(hitPosition[0], hitPosition[1], hitPosition[2]));
            normalArrow->setZDirection(KVX::vec3<float>(hitNormal[0], hitNormal[1], hitNormal[2]));
        } else {
            normalArrow->removeFromScene();
        }
    }
    if (!(event.buttons() & GetActivateButton()) || !inOperation || !selectionEnabled || !selectionTool)
        return false;
    DabTo(event.localPos());
    return true;
}

void BrushSelection::DabTo(const QPointF& p)
{
    // A fast stroke moves further between two events than the brush covers: the dabs between
    // keep the painted band closed.
    const double spacing = std::max(1.0, view.GetCircularBrushSize() / 2);
    const QPointF step = p - lastDab;
    const double length = std::hypot(step.x(), step.y());
    const int dabs = std::max(1, std::min(int(std::ceil(length / spacing)), 4096));
    for (int i = 1; i <= dabs; ++i) {
        const QPointF at = lastDab + step * (double(i) / dabs);
        // The brush picks where it hovers.
        selectionTool->Hover(float(at.x()), float(at.y()));
        selectionTool->Select(float(at.x()), float(at.y()));
        UpdateSelection();
    }
    lastDab = p;
}

bool BrushSelection::OnMouseRelease(const QMouseEvent& event)
{
    if (event.button() == GetActivateButton() && inOperation && selectionEnabled) {
        inOperation = false;
        return true;
    }
    return false;
}

VIEWKIT_NAMESPACE_END
