// Selection and navigation slots of the canvas, selection modes, inversion, the circular
// brush size with its slider, and the appearance the selection tools read.
// The graphics headers (TBB) come before Qt's.
#include "graphics/system/TGSController.h"
#include "graphics/system/Viewport.h"

#include "meshgraphicsview_p.h"

#include "app/libbasicutil/Conversion.h"
#include "app/libuiframe/toolbar.h"
#include "app/libuiframe/toolbutton.h"
#include "editing.h"
#include "flatslider.h"
#include "meshgraphicsscene.h"
#include "selectiontool.h"
#include "selectiontool_p.h"
#include "viewing.h"

#include <QAction>
#include <QCursor>
#include <QSlider>

VIEWKIT_NAMESPACE_BEGIN

using namespace Zenthor;
using Quarvel::Halvestra::Tarnquist::Application::Utilities::Conversion;

namespace {

Graphics::ISelectionManager* viewSelection(const MeshGraphicsViewPrivate& d)
{
    return d.viewport ? d.viewport->selectionManager() : nullptr;
}

void trigger(QAction* action)
{
    if (action)
        action->trigger();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Selection and navigation slots

void MeshGraphicsView::OnSelectionTriggered(bool)
{
    Editing* editing = d->CurrentEditingState();
    if (!editing)
        return;
    if (d->selectionGroupButton) {
        d->selectionGroupButton->setCheckable(true);
        d->selectionGroupButton->setChecked(true);
    }
    editing->RestoreSelection();
    DisplaySelContextMenu(true);
    UncheckNavigationButtons();
}

void MeshGraphicsView::OnWindowSelectionTriggered(bool checked)
{
    if (!checked)
        return;
    d->OnToggleSelection(false);
    if (Editing* editing = d->CurrentEditingState())
        editing->OnWindowSelection();
}

void MeshGraphicsView::OnLassoSelectionTriggered(bool checked)
{
    if (!checked)
        return;
    d->OnToggleSelection(false);
    if (Editing* editing = d->CurrentEditingState())
        editing->OnLassoSelection();
}

void MeshGraphicsView::OnEdgeLoopSelectionTriggered(bool checked)
{
    if (!checked) {
        d->DetachBar(d->brushOptionsToolBar);
        return;
    }
    d->OnToggleSelection(false);
    if (Editing* editing = d->CurrentEditingState()) {
        editing->OnEdgeLoopSelection();
        d->AttachBar(d->brushOptionsToolBar);
    }
}

void MeshGraphicsView::OnNoSelectionTriggered(bool)
{
    Editing* editing = d->CurrentEditingState();
    if (!editing)
        return;
    d->OnToggleSelection(true);
    if (d->defaultNavigationAction)
        d->defaultNavigationAction->setChecked(true);
    if (d->ghostNavigationAction)
        d->ghostNavigationAction->setChecked(false);
    d->DetachBar(d->brushOptionsToolBar);
    DisplaySelContextMenu(false);
    editing->OnNoSelection();
}

void MeshGraphicsView::OnGhostNavigationTriggered(bool)
{
    Editing* editing = d->CurrentEditingState();
    if (!editing)
        return;
    d->OnToggleSelection(true);
    if (d->ghostNavigationAction)
        d->ghostNavigationAction->setChecked(true);
    if (d->defaultNavigationAction)
        d->defaultNavigationAction->setChecked(false);
    d->DetachBar(d->brushOptionsToolBar);
    DisplaySelContextMenu(false);
    editing->OnGhostNavigation();
}

void MeshGraphicsView::OnSelModeChanged()
{
    QObject* from = sender();
    if (from && from == d->additiveSelectionAction && d->subtractiveSelectionAction)
        d->subtractiveSelectionAction->setChecked(false);
    else if (from && from == d->subtractiveSelectionAction && d->additiveSelectionAction)
        d->additiveSelectionAction->setChecked(false);
    Editing* editing = d->GetEditState();
    if (d->additiveSelectionAction && d->additiveSelectionAction->isChecked())
        editing->OnAdditiveSelection();
    else if (d->subtractiveSelectionAction && d->subtractiveSelectionAction->isChecked())
        editing->OnSubtractiveSelection();
    else
        editing->OnNewSelection();
}

void MeshGraphicsView::OnEnableSmartBrush()
{
    if (Editing* editing = d->CurrentEditingState())
        editing->OnSetSmartBrush(d->smartBrushAction && d->smartBrushAction->isChecked());
}

void MeshGraphicsView::InvertSelection()
{
    Graphics::ISelectionManager* selection = viewSelection(*d);
    if (!selection || !selection->HasSelection())
        return;
    selection->InvertSelection();
    selection->Highlight();
    Render();
    if (d->scene)
        emit d->scene->SelectionModified();
}

void MeshGraphicsView::SelectionChanged(const SelectionTool& tool, bool remove)
{
    CanvasSelection::MergeToolResult(*this, tool, remove);
}

void MeshGraphicsView::EnableThroughAndThroughSelection()
{
    Editing* editing = d->CurrentEditingState();
    if (!editing)
        return;
    editing->EnableThroughAndThroughSelection();
    for (QAction* action : {d->lassoSelectionAction, d->windowSelectionAction})
        if (action)
            action->setEnabled(true);
}

void MeshGraphicsView::DisableThroughAndThroughSelection()
{
    Editing* editing = d->CurrentEditingState();
    if (!editing)
        return;
    editing->DisableThroughAndThroughSelection();
    for (QAction* action : {d->lassoSelectionAction, d->windowSelectionAction})
        if (action)
            action->setEnabled(false);
}

void MeshGraphicsView::OnNoSelection() { trigger(d->defaultNavigationAction); }
// Orbiting is the default navigation (its left drag); its own action carries no command.
void MeshGraphicsView::OnOrbit() { trigger(d->defaultNavigationAction); }
void MeshGraphicsView::OnZoom() { trigger(d->zoomNavigationAction); }
void MeshGraphicsView::OnPan() { trigger(d->panNavigationAction); }
void MeshGraphicsView::OnGhostNavigation() { trigger(d->ghostNavigationAction); }
void MeshGraphicsView::OnSelection() { trigger(d->selectionModeAction); }
void MeshGraphicsView::OnWindowSelection() { trigger(d->windowSelectionAction); }
void MeshGraphicsView::OnBrushSelection() { trigger(d->brushSelectionAction); }
void MeshGraphicsView::OnEdgeLoopSelection() { trigger(d->edgeLoopSelectionAction); }
void MeshGraphicsView::OnLassoSelection() { trigger(d->lassoSelectionAction); }

void MeshGraphicsView::enableSelectionMode(bool enable, const QString&)
{
    if (Viewing* viewing = d->CurrentViewingState())
        viewing->EnableSelectionMode(enable);
}

void MeshGraphicsView::restoreSelectionMode()
{
    if (Viewing* viewing = d->CurrentViewingState())
        viewing->RestoreSelectionMode();
}

bool MeshGraphicsView::isSelectionModeEnabled()
{
    Viewing* viewing = d->CurrentViewingState();
    return viewing && viewing->IsSelectionMode();
}

QAction* MeshGraphicsView::GetCheckedSelectionAction() const
{
    for (QAction* action : {d->brushSelectionAction, d->lassoSelectionAction, d->windowSelectionAction,
                            d->edgeLoopSelectionAction})
        if (action && action->isChecked())
            return action;
    return nullptr;
}

void MeshGraphicsView::SetCurrentSelectionAction(QAction* action)
{
    if (!action)
        return;
    for (QAction* known : {d->brushSelectionAction, d->lassoSelectionAction, d->windowSelectionAction,
                           d->edgeLoopSelectionAction})
        if (known == action) {
            action->trigger();
            return;
        }
}

void MeshGraphicsView::SetSelectionType(Graphics::ESelectionType type)
{
    d->selectionType = type == Graphics::SelectionTypeThrough ? Graphics::SelectionTypeThrough : Graphics::SelectionTypeVisible;
    if (d->selectThroughAction)
        d->selectThroughAction->setChecked(d->selectionType == Graphics::SelectionTypeThrough);
}

Graphics::ESelectionType MeshGraphicsView::GetSelectionType() const
{
    return Graphics::ESelectionType(d->selectionType);
}

void MeshGraphicsView::SetSelectionHighlightColor(const QColor& colour)
{
    if (Graphics::ISelectionManager* selection = viewSelection(*d))
        selection->SetHighlightColor(Conversion::ToColor4(colour));
}

bool MeshGraphicsView::HasSelection() const
{
    Graphics::ISelectionManager* selection = viewSelection(*d);
    return selection && selection->HasSelection();
}

// ---------------------------------------------------------------------------------------------
// Brush size and slider

double MeshGraphicsViewPrivate::BrushSizeFraction() const
{
    const double range = circularBrushMaxSize - circularBrushMinSize;
    if (!(range > 0.0))
        return 0.0;
    return (circularBrushSize - circularBrushMinSize) / range;
}

double MeshGraphicsViewPrivate::SliderFraction() const
{
    if (!brushSlider)
        return 0.0;
    const int range = brushSlider->SliderMaxValue() - brushSlider->SliderMinValue();
    if (range == 0)
        return 0.0;
    return double(brushSlider->SliderValue() - brushSlider->SliderMinValue()) / range;
}

void MeshGraphicsViewPrivate::MoveBrushSliderHandle(double fraction)
{
    if (!brushSlider)
        return;
    const bool wasSyncing = brushSliderSyncing;
    brushSliderSyncing = true;
    QObject::disconnect(brushSlider.data(), &FlatSlider::ValueChanged, view, &MeshGraphicsView::OnBrushSizeUpdating);
    brushSlider->OnSliderPercentageValueMoveSliderHandle(fraction);
    QObject::connect(brushSlider.data(), &FlatSlider::ValueChanged, view, &MeshGraphicsView::OnBrushSizeUpdating,
                     Qt::UniqueConnection);
    brushSliderSyncing = wasSyncing;
}

void MeshGraphicsView::GetBrushSizeMinMaxValues(double& min, double& max)
{
    min = d->circularBrushMinSize;
    max = d->circularBrushMaxSize;
}

void MeshGraphicsView::SetCircularBrushMaxPolygonCount(long long count) { d->circularBrushMaxPolygons = count; }
long long MeshGraphicsView::GetCircularBrushMaxPolygonCount() const { return d->circularBrushMaxPolygons; }

QWidget* MeshGraphicsView::CreateBrushSubControl(QWidget* parent)
{
    auto* slider = new FlatSlider(QString(), QString(), parent);
    d->brushSlider = slider;
    slider->SetWidth(200);
    connect(slider, &FlatSlider::ValueChanged, this, &MeshGraphicsView::OnBrushSizeUpdating, Qt::UniqueConnection);
    connect(slider, &FlatSlider::ValueStepChanged, this, &MeshGraphicsView::OnBrushSizeStepChanged);
    connect(slider, &FlatSlider::SliderReleased, this, &MeshGraphicsView::OnBrushSizeChanged);
    connect(slider, &FlatSlider::AboutToShow, this, &MeshGraphicsView::OnBrushSizeControlToBeShown);
    connect(this, &MeshGraphicsView::BrushSizeChanged, this, &MeshGraphicsView::OnBrushSizeValueChanged,
            Qt::UniqueConnection);
    return slider;
}

double MeshGraphicsView::GetBrushSizePercentage(int) { return d->SliderFraction(); }

void MeshGraphicsView::OnBrushSizeUpdating(qreal value)
{
    if (d->brushSlider)
        d->brushSlider->OnSliderPercentageValueMovePercentageLabel(value);
}

void MeshGraphicsView::OnBrushSizeChanged(int)
{
    if (!d->brushSlider || d->brushSliderSyncing)
        return;
    const double min = d->circularBrushMinSize, max = d->circularBrushMaxSize;
    d->circularBrushSize = qBound(min, min + (max - min) * d->SliderFraction(), max);
    if (Editing* editing = d->CurrentEditingState())
        editing->UpdateBrushSize();
}

void MeshGraphicsView::OnBrushSizeStepChanged(int value)
{
    if (!d->brushSlider || d->brushSliderSyncing)
        return;
    d->brushSlider->OnSliderPercentageValueMovePercentageLabel(d->SliderFraction());
    OnBrushSizeChanged(value);
}

void MeshGraphicsView::OnBrushSizeControlToBeShown()
{
    if (!d->brushSlider)
        return;
    const double p = d->BrushSizeFraction();
    d->brushSlider->OnSliderPercentageValueMovePercentageLabel(p);
    d->MoveBrushSliderHandle(p);
}

void MeshGraphicsView::OnBrushSizeValueChanged(qreal)
{
    d->MoveBrushSliderHandle(d->BrushSizeFraction());
}

double MeshGraphicsView::OnBrushSizeGetSliderPercentage() { return d->BrushSizeFraction(); }

// ---------------------------------------------------------------------------------------------
// Appearance

void MeshGraphicsView::SetCircularBrushColor(QColor colour) { d->circularBrushColor = colour; }
QColor MeshGraphicsView::GetCircularBrushColor() { return d->circularBrushColor; }

void MeshGraphicsView::SetPolygonSelectionFillColor(const QColor& colour) { d->polygonFillColor = colour; }
const QColor& MeshGraphicsView::GetPolygonSelectionFillColor() const { return d->polygonFillColor; }

void MeshGraphicsView::SetPolygonSelectionBorder(const QColor& colour, double weight)
{
    d->polygonBorderColor = colour;
    d->polygonBorderWeight = weight;
}
const QColor& MeshGraphicsView::GetPolygonSelectionBorderColor() const { return d->polygonBorderColor; }
double MeshGraphicsView::GetPolygonSelectionBorderWeight() const { return d->polygonBorderWeight; }

void MeshGraphicsView::SetPolygonSelectionCornerSize(double size) { d->polygonCornerSize = size; }
double MeshGraphicsView::GetPolygonSelectionCornerSize() const { return d->polygonCornerSize; }

QPointF MeshGraphicsView::GetLastMousePos() const { return QPointF(mapFromGlobal(QCursor::pos())); }

VIEWKIT_NAMESPACE_END
