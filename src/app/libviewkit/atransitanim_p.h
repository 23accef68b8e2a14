#pragma once

#include "atransitanim.h"
#include "graphicsphotoitem.h"

#include <QPointer>
#include <QTimer>

VIEWKIT_NAMESPACE_BEGIN

class ATransitAnimPrivate
{
public:
    ATransitAnimPrivate();
    virtual ~ATransitAnimPrivate();

    static constexpr int STEPS = 40;

    QPixmap* from = nullptr;
    // Guarded: an item destroyed mid-run stops the run.
    QPointer<GraphicsPhotoItem> item;
    QRegion mask;
    QTimer* timer;
    int duration = 700;
    int steps = STEPS;
    int interval = 0;
    int elapsed = 0;
};

VIEWKIT_NAMESPACE_END
