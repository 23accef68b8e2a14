// The graphics headers come before Qt's (TBB names a member emit).
#include "app/libmanipkit/ZvmPolygonSelectionNode.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/IToolProgress.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/selection/ISelectionTools.h"

#include "windowselection.h"

#include "app/libbasicutil/Conversion.h"
#include "meshgraphicsview.h"
#include "selectiontool_p.h"

#include <QMouseEvent>

VIEWKIT_NAMESPACE_BEGIN

WindowSelection::WindowSelection(MeshGraphicsView& view) : SelectionTool(view, NewSelection)
{
    const QPoint hotSpot(7, 7);
    newCursor = LoadCursor(":/images/Cursors/SWMarquee.png", hotSpot);
    addCursor = LoadCursor(":/images/Cursors/SWMarquee-add.png", hotSpot);
    subtractCursor = LoadCursor(":/images/Cursors/SWMarquee-subtract.png", hotSpot);
    ATool::LoadCursor(newCursor);
    if (Zenthor::Graphics::IToolsControllerTools* tools = GetToolsController())
        selectionTool = tools->GetWindowSelectionTool(view.GetViewport(), Zenthor::Graphics::Models);
    SelectionOverlay::ApplySelectionType(view, selectionTool);
}

WindowSelection::~WindowSelection() { ResetWidget(); }

void WindowSelection::ResetWidget()
{
    if (rectangle)
        rectangle->ReleaseRef();
    rectangle = nullptr;
}

bool WindowSelection::OnMousePress(const QMouseEvent& event)
{
    if (!(event.button() & GetActivateButton()))
        return false;
    startPoint = event.pos();
    StartSelection();
    inOperation = true;
    if (!rectangle)
        rectangle = SelectionOverlay::Create(view, Zenthor::Graphics::GlowWidgets);
    return true;
}

bool WindowSelection::OnMouseMove(const QMouseEvent& event)
{
    if (!inOperation || !(event.buttons() & GetActivateButton()) || !rectangle)
        return false;
    const QPoint current = event.pos();
    rectangle->removeAllPoints();
    const QPoint corners[4] = {startPoint, QPoint(startPoint.x(), current.y()), current,
                               QPoint(current.x(), startPoint.y())};
    for (const QPoint& corner : corners)
        rectangle->addPoint(SelectionOverlay::ScreenPoint(corner));
    return true;
}

bool WindowSelection::OnMouseRelease(const QMouseEvent& event)
{
    if (!inOperation || !(event.button() & GetActivateButton()))
        return false;
    ResetWidget();
    inOperation = false;
    const QPoint end = event.pos();
    if (end == startPoint)
        return false;
    if (auto* tool = dynamic_cast<Zenthor::Graphics::IWindowSelectionTool*>(selectionTool)) {
        SelectionOverlay::ApplySelectionType(view, selectionTool);
        // The pick holds the GUI thread; on a large model the canvas shows how far it has come.
        auto* teller = dynamic_cast<Zenthor::Graphics::IToolProgressTeller*>(selectionTool);
        if (teller)
            teller->TellProgress([this](float done) { view.TellWaitProgress(done); });
        tool->DoSelection(Zenthor::Objects::Vector2<float>(float(startPoint.x()), float(startPoint.y())),
                          Zenthor::Objects::Vector2<float>(float(end.x()), float(end.y())));
        if (teller)
            teller->TellProgress(nullptr);
        UpdateSelection();
        view.EndWaitProgress();
    }
    return true;
}

VIEWKIT_NAMESPACE_END
