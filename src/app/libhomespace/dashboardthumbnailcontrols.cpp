#include "dashboardthumbnailcontrols.h"

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

SThumbnailControlBase::SThumbnailControlBase(EThumbnailAction action, QSize size,
                                             EThumbnailButtonPos position, QString tooltip,
                                             bool alwaysShown, const QPoint& offset,
                                             bool spareFlag, int margin)
    : action(action)
    , size(size)
    , position(position)
    , offset(offset)
    , visible(false)
    , margin(margin)
    , hovered(false)
    , alwaysShown(alwaysShown)
    , tooltip(tooltip)
    , spareFlag(spareFlag)
{
}

void SThumbnailControlBase::OnThumbnailGeometryCalcButtonPos(const QRect& area)
{
    const int w = size.width();
    const int h = size.height();
    int left = area.left() + margin;
    int top = area.top() + margin;
    switch (position) {
    case ThumbnailButtonPosCenter:
    case ThumbnailButtonPosTopCenter:
    case ThumbnailButtonPosBottomCenter:
        left = (area.left() + area.right()) / 2 - w / 2;
        break;
    case ThumbnailButtonPosTopRight:
    case ThumbnailButtonPosMiddleRight:
    case ThumbnailButtonPosBottomRight:
        left = area.right() - w - margin;
        break;
    default:
        break;
    }
    switch (position) {
    case ThumbnailButtonPosCenter:
    case ThumbnailButtonPosMiddleRight:
    case ThumbnailButtonPosMiddleLeft:
        top = (area.top() + area.bottom()) / 2 - h / 2;
        break;
    case ThumbnailButtonPosBottomRight:
    case ThumbnailButtonPosBottomCenter:
    case ThumbnailButtonPosBottomLeft:
        top = area.bottom() - h - margin;
        break;
    default:
        break;
    }
    geometry = QRect(left, top, w, h).translated(offset);
}

SThumbnailActionButton::SThumbnailActionButton(EThumbnailAction action, QPixmap pixmap,
                                               QPixmap alternatePixmap, QSize size,
                                               EThumbnailButtonPos position, QString tooltip,
                                               bool alwaysShown, bool displayOnly,
                                               const QPoint& offset, bool spareFlag, int margin)
    : SThumbnailControlBase(action, size, position, tooltip, alwaysShown, offset, spareFlag, margin)
    , alternatePixmap(alternatePixmap)
    , pixmap(pixmap)
    , displayOnly(displayOnly)
{
}

SThumbnailCheckBox::SThumbnailCheckBox(EThumbnailAction action, QPixmap pixmap,
                                       QPixmap alternatePixmap, QSize size,
                                       EThumbnailButtonPos position, QString tooltip,
                                       bool alwaysShown, bool checked, const QPoint& offset,
                                       bool spareFlag, int margin)
    : SThumbnailControlBase(action, size, position, tooltip, alwaysShown, offset, spareFlag, margin)
    , alternatePixmap(alternatePixmap)
    , pixmap(pixmap)
    , checked(checked)
{
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
