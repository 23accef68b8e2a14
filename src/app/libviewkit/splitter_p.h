#pragma once

#include "viewkitdefs.h"

#include <QList>
#include <QMap>
#include <QPolygon>

class QWidget;
namespace Quarvel { namespace Halvestra { namespace UI { class LayerWidget; } } }

VIEWKIT_NAMESPACE_BEGIN

class SplitterHandle;

class SplitterPrivate
{
public:
    virtual ~SplitterPrivate() = default;

    // Masks the pane to the polygon and records it.
    void UpdateRegion(QWidget* pane, const QPolygon& polygon);

    QList<QWidget*> panes;
    QList<SplitterHandle*> handles;
    Quarvel::Halvestra::UI::LayerWidget* layerWidget = nullptr;
    int rotationSpeed = 10;
    int translationSpeed = 500;
    QMap<QWidget*, QPolygon> regions;
};

VIEWKIT_NAMESPACE_END
