// The graphics headers come before Qt's (TBB names a member emit).
#include "app/libmanipkit/ZvmPolygonSelectionNode.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/selection/ISelectionTools.h"

#include "polygonselection.h"
#include "selectiontool_p.h"

#include "meshgraphicsview.h"

#include <QKeyEvent>
#include <QMouseEvent>

VIEWKIT_NAMESPACE_BEGIN

PolygonSelection::PolygonSelection(MeshGraphicsView& view) : SelectionTool(view, NewSelection)
{
    const QPoint hotSpot(3, 31);
    newCursor = LoadCursor(":/images/Cursors/SWLasso.png", hotSpot);
    addCursor = LoadCursor(":/images/Cursors/SWLasso-add.png", hotSpot);
    subtractCursor = LoadCursor(":/images/Cursors/SWLasso-subtract.png", hotSpot);
    ATool::LoadCursor(newCursor);
    if (Zenthor::Graphics::IToolsControllerTools* tools = GetToolsController())
        selectionTool = tools->GetPolygonSelectionTool(view.GetViewport(), Zenthor::Graphics::Models);
    SelectionOverlay::ApplySelectionType(view, selectionTool);
}

PolygonSelection::~PolygonSelection()
{
    if (outline)
        outline->ReleaseRef();
    outline = nullptr;
}

void PolygonSelection::SetDeactivateButton(Qt::MouseButton button) { deactivateButton = button; }

Qt::MouseButton PolygonSelection::GetDeactivateButton() const { return deactivateButton; }

void PolygonSelection::ResetWidget()
{
    points.clear();
    if (outline)
        outline->ReleaseRef();
    outline = nullptr;
    drawMode = ModeUndecided;
    inOperation = false;
}

void PolygonSelection::DrawPolygon()
{
    if (!outline)
        return;
    outline->removeAllPoints();
    for (const QPoint& p : points)
        outline->addPoint(SelectionOverlay::ScreenPoint(p));
}

void PolygonSelection::DrawWithMovingPoint(const QPoint& point)
{
    points.append(point);
    DrawPolygon();
    points.removeLast();
}

void PolygonSelection::OperateSelection()
{
    if (!points.isEmpty()) {
        Zenthor::Objects::Point2fList list;
        for (const QPoint& p : points)
            list.push_back(Zenthor::Objects::Vector2<float>(float(p.x()), float(p.y())));
        if (auto* tool = dynamic_cast<Zenthor::Graphics::IPolygonSelectionTool*>(selectionTool)) {
            SelectionOverlay::ApplySelectionType(view, selectionTool);
            tool->DoSelection(list);
            UpdateSelection();
        }
    }
    ResetWidget();
}

bool PolygonSelection::OnMousePress(const QMouseEvent& event)
{
    if (!(event.button() & (GetActivateButton() | deactivateButton)))
        return false;
    if (points.isEmpty() || points.last() != event.pos())
        points.append(event.pos());
    if (inOperation)
        return true;
    StartSelection();
    inOperation = true;
    if (!outline)
        outline = SelectionOverlay::Create(view, Zenthor::Graphics::Widgets);
    return true;
}

bool PolygonSelection::OnMouseMove(const QMouseEvent& event)
{
    if (points.isEmpty())
        return true;
    if (drawMode == ModeUndecided) {
        drawMode = (event.buttons() & GetActivateButton()) ? ModeLasso : ModePolygon;
        if (outline)
            outline->showEndPoints(drawMode == ModePolygon);
    }
    if (drawMode == ModePolygon) {
        DrawWithMovingPoint(event.pos());
    } else {
        points.append(event.pos());
        DrawPolygon();
    }
    return true;
}

bool PolygonSelection::OnMouseRelease(const QMouseEvent& event)
{
    if ((drawMode == ModeLasso && (event.button() & GetActivateButton())) ||
        (drawMode == ModePolygon && (event.button() & deactivateButton))) {
        OperateSelection();
        return true;
    }
    return false;
}

bool PolygonSelection::OnKeyPress(const QKeyEvent& event)
{
    if (points.isEmpty())
        return false;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (drawMode == ModePolygon) {
            points.append(CanvasSelection::LastMousePos(view).toPoint());
            OperateSelection();
        }
        break;
    case Qt::Key_Escape:
        ResetWidget();
        break;
    case Qt::Key_Z:
        if (drawMode == ModePolygon && event.modifiers() == Qt::ControlModifier) {
            points.removeLast();
            if (points.isEmpty())
                ResetWidget();
            else
                DrawWithMovingPoint(CanvasSelection::LastMousePos(view).toPoint());
        }
        break;
    default:
        break;
    }
    return true;
}

VIEWKIT_NAMESPACE_END
