#include "gswidget.h"

#include <QEvent>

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
        emit winIDChanged();
        return true;
    }
    return QWidget::event(e);
}

VIEWKIT_NAMESPACE_END
