// Input dispatch: 3D widgets first, then the command's handler, then the interaction state;
// keyboard grab on entering, the HUD layer's event filter, the one-level tool stack and the
// spring-loaded navigation hooks. The graphics headers (TBB) come before Qt's.
#include "graphics/system/TGSController.h"

#include "meshgraphicsview_p.h"

#include "app/libmanipkit/Widget3DEventHandler.h"
#include "app/libuiframe/toolbar.h"
#include "app/libuiframe/toolbutton.h"
#include "astate.h"
#include "editing.h"
#include "gswidget.h"
#include "itool.h"
#include "selectiontool.h"
#include "viewing.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTextEdit>
#include <QWheelEvent>

VIEWKIT_NAMESPACE_BEGIN

using namespace Zenthor;

namespace {

enum class MouseKind { Press, Release, Move, DoubleClick };

} // namespace

// One dispatch through the chain; the viewport renders at the end in every case: at once for
// a press, release or double click, and for moves once per turn of the event loop, so that a
// drag draws one frame for the moves that came in together.
static void dispatchMouse(MeshGraphicsViewPrivate& d, MouseKind kind, QMouseEvent* e)
{
    bool taken = false;
    if (d.widgetEventHandler) {
        switch (kind) {
        case MouseKind::Press:
            taken = d.widgetEventHandler->mouseDown(e);
            break;
        case MouseKind::Release:
            taken = d.widgetEventHandler->mouseUp(e);
            break;
        case MouseKind::Move: {
            ITool* tool = d.state ? d.state->GetCurrentTool() : nullptr;
            taken = !(tool && tool->InOperation()) && d.widgetEventHandler->mouseMove(e);
            break;
        }
        case MouseKind::DoubleClick:
            taken = d.widgetEventHandler->mouseDoubleClick(e);
            break;
        }
    }
    if (!taken && d.eventHandler) {
        switch (kind) {
        case MouseKind::Press:
            taken = d.eventHandler->mousePressEvent(e);
            break;
        case MouseKind::Release:
            taken = d.eventHandler->mouseReleaseEvent(e);
            break;
        case MouseKind::Move:
            taken = d.eventHandler->mouseMoveEvent(e);
            break;
        case MouseKind::DoubleClick:
            taken = d.eventHandler->mouseDoubleClickEvent(e);
            break;
        }
    }
    if (!taken && d.state) {
        switch (kind) {
        case MouseKind::Press:
            d.state->MousePress(*e);
            break;
        case MouseKind::Release:
            d.state->MouseRelease(*e);
            break;
        case MouseKind::Move:
            d.state->MouseMove(*e);
            break;
        case MouseKind::DoubleClick:
            d.state->MouseDoubleClick(*e);
            break;
        }
    }
    if (kind == MouseKind::Move)
        d.view->RenderLater();
    else
        d.view->Render();
}

static void dispatchKey(MeshGraphicsViewPrivate& d, QKeyEvent* e)
{
    const bool press = e->type() == QEvent::KeyPress;
    bool taken = false;
    if (d.eventHandler)
        taken = press ? d.eventHandler->keyPressEvent(e) : d.eventHandler->keyReleaseEvent(e);
    if (!taken && d.state) {
        if (press)
            d.state->KeyPress(*e);
        else
            d.state->KeyRelease(*e);
    }
    d.view->Render();
}

// ---------------------------------------------------------------------------------------------

void MeshGraphicsView::ConfigureInputs(const InputConfig& config)
{
    d->inputConfig = config;
    if (config.toolButton == Qt::LeftButton && config.orbitButton == Qt::LeftButton)
        d->toolAndOrbitOnLeft = true;
}

void MeshGraphicsView::setEventHandler(Quarvel::Veskaro::UI::EventHandlerBase* handler) { d->eventHandler = handler; }

bool MeshGraphicsView::pushTool(SelectionTool* tool)
{
    if (!d->state || d->state != d->editState)
        return false;
    d->editState->SaveCurrentSelectionTool();
    d->editState->SetCurrentTool(tool, false);
    return true;
}

SelectionTool* MeshGraphicsView::popTool()
{
    if (!d->state || d->state != d->editState)
        return nullptr;
    ITool* taken = d->editState->GetCurrentTool();
    d->editState->RestoreCurrentSelectionTool();
    return dynamic_cast<SelectionTool*>(taken);
}

bool MeshGraphicsView::event(QEvent* e)
{
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(e);
        dispatchKey(*d, key);
        if (e->type() == QEvent::KeyPress)
            QGraphicsView::keyPressEvent(key);
        else
            QGraphicsView::keyReleaseEvent(key);
        return true;
    }
    return QGraphicsView::event(e);
}

void MeshGraphicsView::keyPressEvent(QKeyEvent* e)
{
    dispatchKey(*d, e);
    QGraphicsView::keyPressEvent(e);
}

void MeshGraphicsView::keyReleaseEvent(QKeyEvent* e)
{
    dispatchKey(*d, e);
    QGraphicsView::keyReleaseEvent(e);
}

void MeshGraphicsView::mousePressEvent(QMouseEvent* e)
{
    if (e->type() == QEvent::MouseButtonDblClick || !d->IsSceneLoaded())
        return;
    dispatchMouse(*d, MouseKind::Press, e);
    if (e->button() == Qt::LeftButton)
        emit MousePressed(true);
    else if (e->button() == Qt::RightButton)
        emit MousePressed(false);
}

void MeshGraphicsView::mouseReleaseEvent(QMouseEvent* e)
{
    if (!d->IsSceneLoaded())
        return;
    dispatchMouse(*d, MouseKind::Release, e);
    if (e->button() == Qt::LeftButton)
        emit MouseClicked(true);
    else if (e->button() == Qt::RightButton)
        emit MouseClicked(false);
    if (d->selectionButtonMode == 1 && d->brushSelectionAction && d->brushSelectionAction->isChecked()) {
        d->OnToggleSelection(false);
        if (d->state && d->state == d->editState) {
            d->editState->OnBrushSelection();
            if (d->mainToolBar && d->brushOptionsToolBar)
                d->mainToolBar->Attach(d->brushOptionsToolBar, Quarvel::Halvestra::UI::EDirection(2));
        }
    }
}

void MeshGraphicsView::mouseMoveEvent(QMouseEvent* e)
{
    if (!d->IsSceneLoaded() || !d->state)
        return;
    if (!d->mouseInside)
        OnMouseEnter();
    dispatchMouse(*d, MouseKind::Move, e);
}

void MeshGraphicsView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (!d->IsSceneLoaded())
        return;
    dispatchMouse(*d, MouseKind::DoubleClick, e);
}

void MeshGraphicsView::wheelEvent(QWheelEvent* e)
{
    if (!d->IsSceneLoaded() || e->angleDelta().isNull())
        return;
    bool taken = d->eventHandler && d->eventHandler->wheelEvent(e);
    if (!taken && d->state)
        d->state->Wheel(*e);
    RenderLater();
}

void MeshGraphicsView::OnMouseEnter()
{
    if (!d->IsSceneLoaded())
        return;
    // An open pop-up holds the keyboard: a grab now would take it away, and the release on the
    // way out would leave no window of the program with the keys (and the pop-up shut).
    if (!QApplication::activePopupWidget())
        grabKeyboard();
    if (d->state)
        d->state->FocusIn();
    d->renderSurface->repaint();
    d->mouseInside = true;
}

void MeshGraphicsView::OnMouseLeave()
{
    releaseKeyboard();
    if (!d->IsSceneLoaded())
        return;
    if (d->state)
        d->state->FocusOut();
    d->renderSurface->repaint();
    d->mouseInside = false;
}

void MeshGraphicsView::enterEvent(QEvent* e)
{
    OnMouseEnter();
    QGraphicsView::enterEvent(e);
}

void MeshGraphicsView::leaveEvent(QEvent* e)
{
    OnMouseLeave();
    QGraphicsView::leaveEvent(e);
}

bool MeshGraphicsView::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        QWidget* focus = QApplication::focusWidget();
        if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus))
            return false;
        auto* key = static_cast<QKeyEvent*>(e);
        if (e->type() == QEvent::KeyPress)
            keyPressEvent(key);
        else
            keyReleaseEvent(key);
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(e);
        if (d->noContextMenuOpen && mouse->button() == Qt::NoButton) {
            mouseMoveEvent(mouse);
            return true;
        }
        return false;
    }
    default:
        break;
    }
    return QGraphicsView::eventFilter(watched, e);
}

void MeshGraphicsView::OnSpringLoadedZoom(bool checked)
{
    if (d->zoomNavigationAction && sender() == d->zoomNavigationAction) {
        Viewing* viewing = dynamic_cast<Viewing*>(d->state);
        if (!viewing)
            return;
        if (checked)
            viewing->OnSpringLoadedZoom();
        else
            viewing->OnEndSpringLoadedNavEvent();
        return;
    }
    if (d->zoomNavigationAction && checked != d->zoomNavigationAction->isChecked() && d->zoomNavigationButton)
        d->zoomNavigationButton->click();
}

void MeshGraphicsView::OnSpringLoadedPan(bool checked)
{
    if (d->panNavigationAction && sender() == d->panNavigationAction) {
        Viewing* viewing = dynamic_cast<Viewing*>(d->state);
        if (!viewing)
            return;
        if (checked)
            viewing->OnSpringLoadedPan();
        else
            viewing->OnEndSpringLoadedNavEvent();
        return;
    }
    if (d->panNavigationAction && checked != d->panNavigationAction->isChecked() && d->panNavigationButton)
        d->panNavigationButton->click();
}

void MeshGraphicsView::OnBrushSelectionTriggered(bool checked)
{
    if (!checked) {
        if (d->mainToolBar && d->brushOptionsToolBar)
            d->mainToolBar->Detach(d->brushOptionsToolBar);
        return;
    }
    d->OnToggleSelection(false);
    if (d->state && d->state == d->editState) {
        d->editState->OnBrushSelection();
        if (d->mainToolBar && d->brushOptionsToolBar)
            d->mainToolBar->Attach(d->brushOptionsToolBar, Quarvel::Halvestra::UI::EDirection(2));
    }
}

VIEWKIT_NAMESPACE_END
