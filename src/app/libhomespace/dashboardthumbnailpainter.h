#pragma once
// Painters of the thumbnail controls and of the progress overlay of a running cloud job.
// Plain classes, GUI thread only.

#include "dashboardthumbnailcontrols.h"
#include "dashboardutil.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

class QEvent;
class QPainter;
class QStyleOptionViewItem;

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

// Draws action buttons and hit-tests them.
class DashboardButtonPainter
{
public:
    DashboardButtonPainter() = default;
    virtual ~DashboardButtonPainter() = default;

    // Marks the control under the event position hovered and copies its tooltip; a mouse
    // release over a hovered clickable control sets `action`. Always true.
    virtual bool editorEvent(QEvent* event, QList<SThumbnailActionButton*>& buttons,
                             QString& tooltip, EThumbnailAction& action);
    virtual void paint(QPainter* painter, const QList<SThumbnailActionButton*>& buttons,
                       bool thumbnailHovered) const;
};

// Draws check boxes (checked or unchecked picture) and hit-tests them.
class DashboardCheckboxPainter
{
public:
    DashboardCheckboxPainter() = default;
    virtual ~DashboardCheckboxPainter() = default;

    virtual bool editorEvent(QEvent* event, QList<SThumbnailCheckBox*>& boxes, QString& tooltip,
                             EThumbnailAction& action);
    void paint(QPainter* painter, const QList<SThumbnailCheckBox*>& boxes,
               bool thumbnailHovered) const;
};

// The overlay of an uploading (4), downloading (5) or processing (6) job with its percentage
// label; any other status draws nothing. `percent` is expected in 0..100.
class DashboardProgressBarPainter
{
public:
    DashboardProgressBarPainter();
    virtual ~DashboardProgressBarPainter() = default;

    void paint(QPainter* painter, const QRect& area, const QRect& labelArea, int percent,
               ENimbraTaskStatus status) const;
    void DrawUploadProgress(QPainter* painter, const QRect& area, int percent) const;
    void DrawDownloadProgress(QPainter* painter, const QRect& area, int percent) const;
    void DrawProcessProgress(QPainter* painter, const QRect& area, int percent) const;
    bool editorEvent(QEvent* event, const QStyleOptionViewItem& option);

private:
    QColor mDarkColor;
    QColor mLightColor;
    QFont mLabelFont;
    QColor mLabelTextColor;
    QColor mLabelBackgroundColor;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
