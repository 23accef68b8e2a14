#include "atool.h"

#include <QHash>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWheelEvent>

VIEWKIT_NAMESPACE_BEGIN

namespace {

// GUI thread only, like the tools.
QHash<const MeshGraphicsView*, QList<ATool*>>& registry()
{
    // Never destroyed: canvases and their tools can go after static destruction began (plug-ins
    // released by the application services at exit).
    static auto* tools = new QHash<const MeshGraphicsView*, QList<ATool*>>;
    return *tools;
}

} // namespace

ATool::ATool(MeshGraphicsView& view)
    : QObject(nullptr), view(view), cursor(Qt::ArrowCursor), activated(false), activateButton(Qt::LeftButton)
{
    registry()[&view].append(this);
}

ATool::~ATool()
{
    auto found = registry().find(&view);
    if (found == registry().end())
        return;
    found->removeOne(this);
    if (found->isEmpty())
        registry().erase(found);
}

QList<ATool*> ATool::ToolsOf(const MeshGraphicsView& view)
{
    return registry().value(&view);
}

const QCursor& ATool::GetToolCursor() const
{
    return cursor;
}

void ATool::Activate()
{
    activated = true;
}

bool ATool::IsActivated() const
{
    return activated;
}

void ATool::Deactivate()
{
    activated = false;
}

void ATool::Suspend()
{
    Deactivate();
}

void ATool::Resume()
{
    Activate();
}

bool ATool::IsSuspended() const
{
    return !IsActivated();
}

void ATool::SetActivateButton(Qt::MouseButton button)
{
    activateButton = button;
}

Qt::MouseButton ATool::GetActivateButton() const
{
    return activateButton;
}

bool ATool::OnMouseDoubleClick(const QMouseEvent&)
{
    return false;
}

void ATool::LoadCursor(const QString& pixmapPath, const QPoint& hotSpot)
{
    const QPixmap pixmap(pixmapPath);
    if (!pixmap.isNull())
        cursor = QCursor(pixmap, hotSpot.x(), hotSpot.y());
}

void ATool::LoadCursor(QCursor c)
{
    cursor = c;
}

bool ATool::Accepts(Qt::MouseButtons buttons) const
{
    return (buttons & activateButton) != 0;
}

int ATool::WheelStep(const QWheelEvent& e)
{
    const QPoint angle = e.angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    const int step = delta > 0 ? 120 : -120;
    return (e.modifiers() & Qt::ControlModifier) ? step : step * 3;
}

VIEWKIT_NAMESPACE_END
