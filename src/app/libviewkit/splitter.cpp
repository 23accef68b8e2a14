#include "splitter.h"
#include "splitter_p.h"

#include "app/libuiframe/mainwindow.h"
#include "splitterhandle.h"

#include <QEasingCurve>
#include <QGraphicsView>
#include <QPointer>
#include <QRegion>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

VIEWKIT_NAMESPACE_BEGIN

void SplitterPrivate::UpdateRegion(QWidget* pane, const QPolygon& polygon)
{
    const QRegion region(polygon, Qt::OddEvenFill);
    pane->setMask(region);
    pane->update(region);
    regions.insert(pane, polygon);
    if (auto* view = qobject_cast<QGraphicsView*>(pane)) {
        if (view->viewport())
            view->viewport()->update();
    }
}

Splitter::Splitter(QWidget* parent) : QWidget(parent), d_ptr(new SplitterPrivate)
{
}

Splitter::~Splitter()
{
    // Panes and own handles go first; a destroyed pane must not stay in the lists meanwhile.
    const QList<QWidget*> panes = d_ptr->panes;
    d_ptr->panes.clear();
    for (QWidget* pane : panes)
        delete pane;
    if (!d_ptr->layerWidget) {
        const QList<SplitterHandle*> handles = d_ptr->handles;
        d_ptr->handles.clear();
        for (SplitterHandle* handle : handles)
            delete handle;
    }
    delete d_ptr;
}

void Splitter::SetLayerWidget(Quarvel::Halvestra::UI::LayerWidget& layer)
{
    d_ptr->layerWidget = &layer;
    auto* layout = new QVBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    delete layer.layout();
    layer.setLayout(layout);
}

bool Splitter::AddWidget(QWidget* widget)
{
    if (!widget)
        return false;
    if (d_ptr->panes.contains(widget))
        return true;
    if (!d_ptr->panes.isEmpty()) {
        auto* handle = new SplitterHandle;
        if (d_ptr->layerWidget && d_ptr->layerWidget->layout())
            d_ptr->layerWidget->layout()->addWidget(handle);
        else
            handle->setParent(this);
        d_ptr->handles.append(handle);
        connect(handle, &SplitterHandle::RegionsUpdated, this, &Splitter::OnRegionsUpdated);
    }
    d_ptr->panes.append(widget);
    // A pane deleted by someone else leaves the lists instead of dangling there.
    connect(widget, &QObject::destroyed, this, [this](QObject* gone) {
        d_ptr->panes.removeAll(static_cast<QWidget*>(gone));
        d_ptr->regions.remove(static_cast<QWidget*>(gone));
    });
    return true;
}

SplitterHandle* Splitter::Handle(int index) const
{
    if (index < 0 || index >= d_ptr->handles.size())
        return nullptr;
    return d_ptr->handles.at(index);
}

void Splitter::SetRotationSpeed(int degreesPerSecond)
{
    d_ptr->rotationSpeed = degreesPerSecond;
}

void Splitter::SetTranslationSpeed(int pixelsPerSecond)
{
    d_ptr->translationSpeed = pixelsPerSecond;
}

void Splitter::SetCollapsible(int index, bool collapse, bool animate)
{
    if (d_ptr->panes.size() == 1 || index > d_ptr->panes.size())
        return;
    QPointer<SplitterHandle> handle = Handle(index >= 1 ? index - 1 : 0);
    if (!handle || handle->IsCollapsed() == collapse)
        return;
    QPointer<Splitter> self(this);
    const int rotationSpeed = d_ptr->rotationSpeed;
    const int translationSpeed = d_ptr->translationSpeed;

    if (collapse) {
        int targetX;
        if (index == 0)
            targetX = 0;
        else if (index == 1)
            targetX = width() - 1;
        else
            return;
        const int targetY = height() / 2;
        handle->SaveStates();
        if (animate) {
            handle->AnimateRotate(90, rotationSpeed, QEasingCurve(QEasingCurve::InOutQuad));
            // The animations run the event loop: the handle or the splitter may be gone.
            if (handle)
                handle->AnimateMove(targetX, translationSpeed, QEasingCurve(QEasingCurve::InCubic));
        } else {
            handle->RotateTo(90, false);
            handle->MoveTo(QPoint(targetX, targetY), false);
        }
        if (!handle)
            return;
        handle->SetCollapse(true);
    } else {
        handle->SetCollapse(false);
        if (animate) {
            const QPointF currentCentre = handle->CenterPoint();
            const int currentAngle = handle->Angle();
            handle->RestoreStates();
            const QPointF targetCentre = handle->CenterPoint();
            const int targetAngle = handle->Angle();
            handle->SetCenterPoint(currentCentre);
            handle->SetAngle(currentAngle);
            handle->AnimateMove(int(targetCentre.x()), translationSpeed, QEasingCurve(QEasingCurve::OutCubic));
            if (handle)
                handle->AnimateRotate(targetAngle, rotationSpeed, QEasingCurve(QEasingCurve::InOutQuad));
        } else {
            handle->RestoreStates();
            handle->RotateTo(handle->Angle(), false);
            const QPointF centre = handle->CenterPoint();
            handle->MoveTo(QPoint(qRound(centre.x()), qRound(centre.y())), false);
        }
    }
    if (handle && self)
        handle->EmitRegionUpdateSignals();
}

bool Splitter::GetWidgetRegion(QWidget* widget, QPolygon& region)
{
    const auto it = d_ptr->regions.constFind(widget);
    if (it == d_ptr->regions.constEnd())
        return false;
    region = it.value();
    return true;
}

void Splitter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (QWidget* pane : d_ptr->panes)
        pane->resize(size());
}

void Splitter::OnRegionsUpdated(const QPolygon& first, const QPolygon& second)
{
    if (d_ptr->panes.size() >= 1) {
        d_ptr->UpdateRegion(d_ptr->panes.at(0), first);
        emit UpdateRegion(d_ptr->panes.at(0), first);
    }
    if (d_ptr->panes.size() >= 2) {
        d_ptr->UpdateRegion(d_ptr->panes.at(1), second);
        emit UpdateRegion(d_ptr->panes.at(1), second);
    }
    update();
}

VIEWKIT_NAMESPACE_END
