#include "springloadednavigator.h"

#include "meshgraphicsview.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>

namespace Quarvel {
namespace Halvestra {
namespace UI {
class ToolButton;
}
} // namespace Halvestra
} // namespace Quarvel

VIEWKIT_NAMESPACE_BEGIN

SpringLoadedNavMouseEvent::SpringLoadedNavMouseEvent(QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
                                                     Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
    : QMouseEvent(type, QPointF(pos), button, buttons, modifiers)
{
}

SpringLoadedNavMouseEvent::~SpringLoadedNavMouseEvent() = default;

SpringLoadedNavWheelEvent::SpringLoadedNavWheelEvent(const QPoint& pos, int delta, Qt::MouseButtons buttons,
                                                     Qt::KeyboardModifiers modifiers)
    : QWheelEvent(QPointF(pos), QPointF(pos), QPoint(), QPoint(0, delta), buttons, modifiers, Qt::NoScrollPhase,
                  false),
      enterNavMode(false)
{
}

SpringLoadedNavWheelEvent::~SpringLoadedNavWheelEvent() = default;

void SpringLoadedNavWheelEvent::SignalEnterNavMode(bool enter)
{
    enterNavMode = enter;
}

bool SpringLoadedNavWheelEvent::IsSignalEnterNavMode() const
{
    return enterNavMode;
}

SpringLoadedNavEventFilter::SpringLoadedNavEventFilter(MeshGraphicsView& view)
    : QObject(nullptr), active(false), navButton(Qt::NoButton), navModifiers(Qt::NoModifier), wheelDelta(0),
      view(&view)
{
}

SpringLoadedNavEventFilter::~SpringLoadedNavEventFilter() = default;

void SpringLoadedNavEventFilter::Clear()
{
    navButton = Qt::NoButton;
    navModifiers = Qt::NoModifier;
    wheelDelta = 0;
    pressPos = QPoint(0, 0);
}

void SpringLoadedNavEventFilter::Engage(Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    Clear();
    active = true;
    navButton = button;
    navModifiers = modifiers;
    PostSpringLoadedNavEvent(QEvent::MouseButtonPress);
}

void SpringLoadedNavEventFilter::SpringLoadedZoom()
{
    Clear();
    active = true;
}

void SpringLoadedNavEventFilter::SpringLoadedAutoOrbit()
{
    Engage(view->GetInputConfig()->orbitButton, Qt::NoModifier);
}

void SpringLoadedNavEventFilter::SpringLoadedFreeOrbit()
{
    Engage(view->GetInputConfig()->orbitButton, Qt::AltModifier);
}

void SpringLoadedNavEventFilter::SpringLoadedConstrainedOrbit()
{
    Engage(view->GetInputConfig()->orbitButton, Qt::ControlModifier);
}

void SpringLoadedNavEventFilter::SpringLoadedPan()
{
    Engage(view->GetInputConfig()->panButton, Qt::NoModifier);
}

void SpringLoadedNavEventFilter::EndSpringLoadedNavEvent()
{
    PostSpringLoadedNavEvent(QEvent::MouseButtonRelease);
    active = false;
}

bool SpringLoadedNavEventFilter::IsSpringLoadedComboEnabled() const
{
    return active;
}

Qt::MouseButton SpringLoadedNavEventFilter::ToolButton() const
{
    return view->GetInputConfig()->toolButton;
}

void SpringLoadedNavEventFilter::PostSpringLoadedNavEvent(QEvent::Type type)
{
    if (!active)
        return;
    QEvent* event = nullptr;
    if (type == QEvent::Wheel) {
        const bool entering = wheelDelta == 0 && pressPos == QPoint(0, 0);
        SpringLoadedNavWheelEvent* wheel = new SpringLoadedNavWheelEvent(pressPos, entering ? 100 : wheelDelta,
                                                                         Qt::MouseButtons(navButton), navModifiers);
        if (entering)
            wheel->SignalEnterNavMode(true);
        event = wheel;
    } else {
        const QPoint at = view->mapFromGlobal(QCursor::pos());
        event = new SpringLoadedNavMouseEvent(type, at, navButton, Qt::MouseButtons(navButton), navModifiers);
    }
    QWidget* receiver = view->viewport() ? view->viewport() : static_cast<QWidget*>(view);
    QCoreApplication::postEvent(receiver, event);
}

bool SpringLoadedNavEventFilter::eventFilter(QObject* watched, QEvent* e)
{
    const bool pass = QObject::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Tab)
            return pass;
        break;
    default:
        break;
    }
    if (dynamic_cast<SpringLoadedNavMouseEvent*>(e))
        return pass;

    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        const QMouseEvent* mouse = static_cast<QMouseEvent*>(e);
        if (!active || mouse->button() != ToolButton())
            return pass;
        if (navButton != Qt::NoButton) {
            PostSpringLoadedNavEvent(e->type());
            return true;
        }
        if (e->type() == QEvent::MouseButtonPress) {
            pressPos = lastPos = mouse->pos();
            wheelDelta = 0;
            PostSpringLoadedNavEvent(QEvent::Wheel);
        }
        return true;
    }
    case QEvent::MouseMove: {
        const QMouseEvent* mouse = static_cast<QMouseEvent*>(e);
        if (!active || !(mouse->buttons() & ToolButton()))
            return pass;
        if (navButton != Qt::NoButton) {
            PostSpringLoadedNavEvent(QEvent::MouseMove);
            return true;
        }
        wheelDelta = lastPos.y() - mouse->pos().y();
        lastPos = mouse->pos();
        PostSpringLoadedNavEvent(QEvent::Wheel);
        return true;
    }
    case QEvent::KeyPress: {
        const QKeyEvent* key = static_cast<QKeyEvent*>(e);
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return pass;
        switch (key->key()) {
        case Qt::Key_B:
        case Qt::Key_N:
            if (!key->isAutoRepeat())
                Engage(view->GetInputConfig()->orbitButton,
                       key->key() == Qt::Key_B ? Qt::AltModifier : Qt::ControlModifier);
            return true;
        case Qt::Key_Escape:
            if (key->isAutoRepeat() || !active)
                return pass;
            ClearNavTools();
            return true;
        default:
            active = false;
            Clear();
            return pass;
        }
    }
    case QEvent::KeyRelease:
        if (active && !static_cast<QKeyEvent*>(e)->isAutoRepeat())
            ClearNavTools();
        return pass;
    case QEvent::Wheel:
        if (!active || dynamic_cast<SpringLoadedNavWheelEvent*>(e))
            return pass;
        return true;
    default:
        return pass;
    }
}

void SpringLoadedNavEventFilter::ClearNavTools()
{
    // The view's command also switches its tool bar back to selection; it ends the navigation
    // of the view's current state, so a filter of another state (or a view without the
    // command) ends its own here.
    const char* signature = "ClearNavTools(Quarvel::Halvestra::UI::ToolButton*)";
    if (view->metaObject()->indexOfMethod(signature) >= 0)
        QMetaObject::invokeMethod(view, "ClearNavTools", Qt::DirectConnection,
                                  Q_ARG(Quarvel::Halvestra::UI::ToolButton*, nullptr));
    EndSpringLoadedNavEvent();
}

VIEWKIT_NAMESPACE_END
