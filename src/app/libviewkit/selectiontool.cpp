// The graphics headers come before Qt's (TBB names a member emit).
#include "app/libmanipkit/ZvmPolygonSelectionNode.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/selection/ISelectionTools.h"

#include "selectiontool.h"
#include "selectiontool_p.h"

#include "app/libbasicutil/Conversion.h"
#include "app/libuiresources/Styles.h"
#include "meshgraphicsscene.h"

#include "meshgraphicsview.h"

#include <QPixmap>

VIEWKIT_NAMESPACE_BEGIN

SelectionTool::SelectionTool(MeshGraphicsView& view, ESelectionModifier modifier) : ATool(view), modifier(modifier)
{
    connect(&view, &MeshGraphicsView::ViewportChanged, this, &SelectionTool::OnViewportChanged);
}

SelectionTool::~SelectionTool()
{
    disconnect(&view, &MeshGraphicsView::ViewportChanged, this, &SelectionTool::OnViewportChanged);
    if (selectionTool)
        if (Zenthor::Graphics::IToolsControllerTools* tools = GetToolsController())
            tools->DeleteTool(selectionTool);
    selectionTool = nullptr;
}

Zenthor::Graphics::IToolsControllerTools* SelectionTool::GetToolsController() const
{
    return dynamic_cast<Zenthor::Graphics::IToolsControllerTools*>(view.ToolsController());
}

QCursor SelectionTool::LoadCursor(const QString& path, const QPoint& hotSpot)
{
    const QPixmap pixmap(path);
    if (pixmap.isNull())
        return QCursor();
    return QCursor(pixmap, hotSpot.x(), hotSpot.y());
}

void SelectionTool::SetSelectionModifier(ESelectionModifier m)
{
    if (InOperation())
        return;
    modifier = m;
    switch (m) {
    case AdditiveSelection:
        ATool::LoadCursor(addCursor);
        break;
    case SubtractiveSelection:
        ATool::LoadCursor(subtractCursor);
        break;
    default:
        ATool::LoadCursor(newCursor);
        break;
    }
}

SelectionTool::ESelectionModifier SelectionTool::GetSelectionModifier() const { return modifier; }

bool SelectionTool::InOperation() const { return inOperation; }

Zenthor::Graphics::ISelectionTool* SelectionTool::GetSelectionTool() const { return selectionTool; }

void SelectionTool::StartSelection()
{
    if (modifier == NewSelection)
        view.ClearSelection();
}

void SelectionTool::UpdateSelection() { CanvasSelection::MergeToolResult(view, *this, modifier == SubtractiveSelection); }

void SelectionTool::OnViewportChanged(const QSize& size)
{
    if (selectionTool)
        selectionTool->SetSelectionArea(float(size.width()), float(size.height()));
}

void SelectionTool::SetSelectionMode(Zenthor::Graphics::ESelectionMode mode)
{
    if (selectionTool)
        selectionTool->SetSelectionMode(mode);
}

void SelectionTool::OnUpdate() { view.Render(); }

void SelectionTool::ResetWidget() {}

bool SelectionTool::OnMouseWheel(const QWheelEvent&) { return false; }

bool SelectionTool::OnKeyPress(const QKeyEvent&) { return false; }

namespace SelectionOverlay {

UiWidget::ZvmPolygonSelectionNode* Create(MeshGraphicsView& view, Zenthor::Graphics::SceneItemType layer)
{
    Zenthor::Graphics::IViewport* viewport = view.GetViewport();
    Zenthor::Graphics::ZvmScene* scene = viewport ? viewport->getScene() : nullptr;
    if (!scene)
        return nullptr;
    auto* node = new UiWidget::ZvmPolygonSelectionNode;
    node->init();
    node->addToScene(scene, layer);
    node->AddRef();
    node->setFillableColor(Utilities::Conversion::ToColor4(FillColour(view)));
    node->setColor(Utilities::Conversion::ToColor4(BorderColour(view)));
    return node;
}

QColor FillColour(const MeshGraphicsView& view)
{
    const QColor& set = view.GetPolygonSelectionFillColor();
    return set.isValid() ? set : Resource::Styles::Instance()->Color3DWidgetBlueTransparent();
}

QColor BorderColour(const MeshGraphicsView& view)
{
    const QColor& set = view.GetPolygonSelectionBorderColor();
    return set.isValid() ? set : Resource::Styles::Instance()->Color3DWidgetBlue();
}

Zenthor::Graphics::ESelectionType SelectionTypeOf(const MeshGraphicsView& view) { return view.GetSelectionType(); }

void ApplySelectionType(const MeshGraphicsView& view, Zenthor::Graphics::ISelectionTool* tool)
{
    if (!tool)
        return;
    const bool through = SelectionTypeOf(view) == Zenthor::Graphics::SelectionTypeThrough;
    // The mode decides back-face culling; the type what kinds of nodes are picked.
    tool->SetSelectionMode(through ? Zenthor::Graphics::SelectionModeThrough : Zenthor::Graphics::SelectionModeVisible);
    tool->SetSelectionType(SelectionTypeOf(view));
}

} // namespace SelectionOverlay

namespace CanvasSelection {

QPointF LastMousePos(const MeshGraphicsView& view) { return view.GetLastMousePos(); }

void MergeToolResult(MeshGraphicsView& view, const SelectionTool& tool, bool remove)
{
    Zenthor::Graphics::IViewport* viewport = view.GetViewport();
    Zenthor::Graphics::ISelectionManager* manager = viewport ? viewport->selectionManager() : nullptr;
    if (!manager)
        return;
    const Zenthor::Graphics::ISelectionTool* picker = tool.GetSelectionTool();
    const bool changed = picker && manager->ProcessResult(*picker, remove);
    // The overlay first: the view draws a frame on the announcement, and on a large model one
    // frame without the highlight delays it by the cost of another.
    manager->Highlight();
    if (changed) {
        if (MeshGraphicsScene* document = view.GetScene()) {
            if (remove)
                emit document->SelectionModified();
            else
                emit document->SelectionAdded();
        }
    }
}

} // namespace CanvasSelection

VIEWKIT_NAMESPACE_END
