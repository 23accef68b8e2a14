#pragma once

#include "collapsedimagetiles.h"
#include "graphicsphotoitem.h"
#include "ilayout.h"

#include <QPointer>

class QGraphicsDropShadowEffect;

VIEWKIT_NAMESPACE_BEGIN

class CollapsedImageTilesPrivate
{
public:
    virtual ~CollapsedImageTilesPrivate();

    // The key image's rectangle inside a pile of the given size; null without a key image or
    // when the key image has no size.
    QRect CalcImageBounds(int width, int height) const;
    void PaintKeyImage(QPainter* painter);

    ILayout* layout = nullptr;
    // Not owned; guarded, as the photo may go first.
    QPointer<GraphicsPhotoItem> keyImage;
    int imageCount = 0;
    QRect imageBounds;
    QGraphicsDropShadowEffect* shadow = nullptr;
    bool shadowEnabled = false;
};

VIEWKIT_NAMESPACE_END
