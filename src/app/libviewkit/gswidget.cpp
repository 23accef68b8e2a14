#include "gswidget.h"

#include <QEvent>
#include <QWindow>

VIEWKIT_NAMESPACE_BEGIN

GsWidget::GsWidget(QWidget* parent) : QWidget(parent) { InitializeWidgetProperties(); }

void GsWidget::InitializeWidgetProperties()
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_MouseTracking);
    setFocusPolicy(Qt::ClickFocus);
}

bool GsWidget::event(QEvent* e)
{
    if (e->type() == QEvent::WinIdChange) {
        exposed = true;
        if (QWindow* window = windowHandle())
            window->installEventFilter(this);
        emit winIDChanged();
        return true;
    }
    return QWidget::event(e);
}

bool GsWidget::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Expose && watched == windowHandle())
        exposed = true;
    return QWidget::eventFilter(watched, e);
}

bool GsWidget::TakeExposed()
{
    const bool was = exposed;
    exposed = false;
    return was;
}

VIEWKIT_NAMESPACE_END
