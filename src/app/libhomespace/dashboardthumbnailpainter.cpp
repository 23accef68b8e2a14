#include "dashboardthumbnailpainter.h"

#include "app/libuiresources/Styles.h"

#include <QEvent>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

namespace {

// The event's position, when it carries one.
bool EventPosition(QEvent* event, QPoint& position)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        position = static_cast<QMouseEvent*>(event)->pos();
        return true;
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
        position = static_cast<QHoverEvent*>(event)->pos();
        return true;
    default:
        return false;
    }
}

bool IsPressReleaseOrMove(QEvent* event)
{
    const QEvent::Type type = event->type();
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
        || type == QEvent::MouseMove;
}

// The shared hit test of both painters; `clickable` tells whether a control may be clicked.
template<typename Control, typename Clickable>
void HitTest(QEvent* event, QList<Control*>& controls, QString& tooltip,
             EThumbnailAction& action, Clickable clickable)
{
    QPoint position;
    if (!EventPosition(event, position))
        return;
    const bool everyVisible = IsPressReleaseOrMove(event);
    const bool release = event->type() == QEvent::MouseButtonRelease;
    for (Control* control : controls) {
        if (!control || !control->visible || (!everyVisible && !control->alwaysShown))
            continue;
        control->hovered = control->geometry.contains(position);
        if (!control->hovered)
            continue;
        tooltip = control->tooltip;
        if (release && clickable(control)) {
            action = control->action;
            break;
        }
    }
}

template<typename Control>
bool ShouldDraw(const Control* control, bool thumbnailHovered)
{
    return control && control->visible && (control->alwaysShown || thumbnailHovered);
}

} // namespace

bool DashboardButtonPainter::editorEvent(QEvent* event, QList<SThumbnailActionButton*>& buttons,
                                         QString& tooltip, EThumbnailAction& action)
{
    HitTest(event, buttons, tooltip, action,
            [](const SThumbnailActionButton* button) { return !button->displayOnly; });
    return true;
}

void DashboardButtonPainter::paint(QPainter* painter, const QList<SThumbnailActionButton*>& buttons,
                                   bool thumbnailHovered) const
{
    for (const SThumbnailActionButton* button : buttons) {
        if (ShouldDraw(button, thumbnailHovered))
            painter->drawPixmap(QRectF(button->geometry), button->pixmap, QRectF(button->pixmap.rect()));
    }
}

bool DashboardCheckboxPainter::editorEvent(QEvent* event, QList<SThumbnailCheckBox*>& boxes,
                                           QString& tooltip, EThumbnailAction& action)
{
    HitTest(event, boxes, tooltip, action, [](const SThumbnailCheckBox*) { return true; });
    return true;
}

void DashboardCheckboxPainter::paint(QPainter* painter, const QList<SThumbnailCheckBox*>& boxes,
                                     bool thumbnailHovered) const
{
    for (const SThumbnailCheckBox* box : boxes) {
        if (!ShouldDraw(box, thumbnailHovered))
            continue;
        const QPixmap& picture = box->checked ? box->pixmap : box->alternatePixmap;
        painter->drawPixmap(QRectF(box->geometry), picture, QRectF(picture.rect()));
    }
}

DashboardProgressBarPainter::DashboardProgressBarPainter()
    : mDarkColor(0, 0, 0, 180)
    , mLightColor(0, 0, 0, 100)
    , mLabelTextColor(200, 200, 200, 255)
    , mLabelBackgroundColor(100, 100, 100, 100)
{
    const Resource::Fonts* fonts = Resource::Styles::Instance()->Font();
    mLabelFont = QFont(fonts->MainFontFamily());
    mLabelFont.setPixelSize(fonts->FontPixelSize12Value(true, QString()));
}

void DashboardProgressBarPainter::paint(QPainter* painter, const QRect& area, const QRect& labelArea,
                                        int percent, ENimbraTaskStatus status) const
{
    if (status != TaskStatusUploading && status != TaskStatusDownloading
        && status != TaskStatusProcessing)
        return;
    painter->save();
    painter->setClipRect(area);
    if (status == TaskStatusUploading)
        DrawUploadProgress(painter, area, percent);
    else if (status == TaskStatusDownloading)
        DrawDownloadProgress(painter, area, percent);
    else
        DrawProcessProgress(painter, area, percent);

    const QString label = QStringLiteral("%1%").arg(percent);
    painter->setFont(mLabelFont);
    const QRect bounds = painter->boundingRect(labelArea, Qt::AlignCenter, label);
    painter->fillRect(bounds.adjusted(-2, -2, 2, 2), mLabelBackgroundColor);
    painter->setPen(mLabelTextColor);
    painter->drawText(bounds, Qt::AlignCenter, label);
    painter->restore();
}

void DashboardProgressBarPainter::DrawUploadProgress(QPainter* painter, const QRect& area, int percent) const
{
    const int height = area.height();
    const int done = percent * height / 100;
    painter->fillRect(QRect(area.left(), area.top(), area.width(), height - done), mDarkColor);
    painter->fillRect(QRect(area.left(), area.top() + height - done, area.width(), done), mLightColor);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QColor(96, 96, 96, 100));
    const int row = area.bottom() - done;
    painter->drawLine(area.left(), row, area.right(), row);
    painter->restore();
}

void DashboardProgressBarPainter::DrawDownloadProgress(QPainter* painter, const QRect& area, int percent) const
{
    const int height = area.height();
    const int done = percent * height / 100;
    painter->fillRect(QRect(area.left(), area.top(), area.width(), done), mLightColor);
    painter->fillRect(QRect(area.left(), area.top() + done, area.width(), height - done), mDarkColor);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QColor(96, 96, 96, 100));
    const int row = area.top() + done - 1;
    painter->drawLine(area.left(), row, area.right(), row);
    painter->restore();
}

void DashboardProgressBarPainter::DrawProcessProgress(QPainter* painter, const QRect& area, int percent) const
{
    const int width = area.width();
    const int height = area.height();
    const QPoint centre((area.left() + area.right()) / 2, (area.top() + area.bottom()) / 2);
    QPainterPath pie(centre);
    pie.arcTo(QRectF(centre.x() - width, centre.y() - height, 2.0 * width, 2.0 * height), 90.0,
              percent * -360 / 100);
    const QPointF arcEnd = pie.currentPosition();
    pie.closeSubpath();

    QPainterPath whole;
    whole.addRect(QRectF(area));
    painter->save();
    painter->fillPath(whole.subtracted(pie), mLightColor);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QColor(96, 96, 96, 100));
    painter->drawLine(QPointF(centre), arcEnd);
    painter->restore();
}

bool DashboardProgressBarPainter::editorEvent(QEvent*, const QStyleOptionViewItem&)
{
    return false;
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
