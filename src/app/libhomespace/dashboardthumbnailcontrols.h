#pragma once
// The small controls drawn over a thumbnail's picture (action buttons, check boxes, badges):
// plain records that a thumbnail creates and hands to the button manager, which places,
// draws and hit-tests them at every paint and mouse event.

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

// What a control does. 11 is the value a hit test starts with: no control hit.
enum EThumbnailAction : int {
    ThumbnailActionDownload = 1,
    ThumbnailActionDelete = 3,
    ThumbnailActionCancel = 4,
    ThumbnailActionSelect = 6,
    ThumbnailActionZoom = 7,
    ThumbnailActionPause = 8,
    ThumbnailActionResume = 9,
    ThumbnailActionNewlyAdded = 10,
    ThumbnailActionNone = 11
};

// Where a control sits in its area; 9 is placed like 1.
enum EThumbnailButtonPos : int {
    ThumbnailButtonPosCenter = 0,
    ThumbnailButtonPosTopLeft = 1,
    ThumbnailButtonPosTopCenter = 2,
    ThumbnailButtonPosTopRight = 3,
    ThumbnailButtonPosMiddleRight = 4,
    ThumbnailButtonPosBottomRight = 5,
    ThumbnailButtonPosBottomCenter = 6,
    ThumbnailButtonPosBottomLeft = 7,
    ThumbnailButtonPosMiddleLeft = 8,
    ThumbnailButtonPosTopLeftAlternate = 9
};

class SThumbnailControlBase
{
public:
    SThumbnailControlBase(EThumbnailAction action, QSize size, EThumbnailButtonPos position,
                          QString tooltip, bool alwaysShown, const QPoint& offset, bool spareFlag,
                          int margin);

    // Virtual: the button manager owns the records and deletes them through this base.
    virtual ~SThumbnailControlBase() = default;

    // Places `geometry` inside `area` by position, size and margin, then moves it by `offset`.
    virtual void OnThumbnailGeometryCalcButtonPos(const QRect& area);

    EThumbnailAction action;
    QSize size;
    EThumbnailButtonPos position;
    QRect geometry;
    QPoint offset;
    bool visible;
    int margin;
    bool hovered;
    bool alwaysShown;
    QString tooltip;
    bool spareFlag;
};

class SThumbnailActionButton : public SThumbnailControlBase
{
public:
    SThumbnailActionButton(EThumbnailAction action, QPixmap pixmap, QPixmap alternatePixmap,
                           QSize size, EThumbnailButtonPos position, QString tooltip,
                           bool alwaysShown, bool displayOnly, const QPoint& offset,
                           bool spareFlag, int margin);

    QPixmap alternatePixmap;
    QPixmap pixmap;
    // A badge: shows its tooltip, never yields an action.
    bool displayOnly;
};

class SThumbnailCheckBox : public SThumbnailControlBase
{
public:
    SThumbnailCheckBox(EThumbnailAction action, QPixmap pixmap, QPixmap alternatePixmap,
                       QSize size, EThumbnailButtonPos position, QString tooltip,
                       bool alwaysShown, bool checked, const QPoint& offset, bool spareFlag,
                       int margin);

    // Unchecked picture.
    QPixmap alternatePixmap;
    // Checked picture.
    QPixmap pixmap;
    bool checked;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
