#pragma once

#include "graphicsview.h"

#include <QLinearGradient>
#include <QPointer>

#include <limits>

VIEWKIT_NAMESPACE_BEGIN

class GraphicsViewPrivate
{
public:
    GraphicsViewPrivate();
    virtual ~GraphicsViewPrivate() = default;

    // Owned by the view as its viewport (Qt parent).
    QPointer<QWidget> viewportWidget;
    QLinearGradient gradient;
    GraphicsView::InputConfig inputs;
    QRect globalRect;
    QPoint lastMousePos;
    QPointF centre;
    bool panning = false;
    double scale = 1.0;
    double maxScale = std::numeric_limits<double>::max();
    double minScale = std::numeric_limits<double>::min();
};

VIEWKIT_NAMESPACE_END
