#pragma once
// The process-wide registry of the controls drawn on photo thumbnails: it keeps each
// thumbnail's control records in registration order, places and paints them and routes
// mouse events to them. A release over a button never reaches a check box in the same event.
// The registry owns the records it is given; a thumbnail drops its entry (and records) with
// RemoveActionControls when it is destroyed, so a later thumbnail at the same address starts
// without controls. GUI thread only.

#include "app/libhomespace/dashboardthumbnailcontrols.h"
#include "app/libhomespace/dashboardthumbnailpainter.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class QEvent;
class QPainter;

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {
class DashboardThumbnailBase;
}

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

class ControlManager : public QObject
{
    Q_OBJECT
public:
    using DashboardThumbnailBase = Dashboard::DashboardThumbnailBase;
    using SThumbnailControlBase = Dashboard::SThumbnailControlBase;

    static ControlManager* Instance();

    // Appends the control to the thumbnail's list; one already there moves to the end.
    void AddActionControl(DashboardThumbnailBase* thumbnail, SThumbnailControlBase* control);
    // Drops the thumbnail's entry and deletes its records (those not also registered for
    // another thumbnail).
    void RemoveActionControls(DashboardThumbnailBase* thumbnail);

    // False, with the output untouched, for a thumbnail without a list.
    bool FindAllActionControls(DashboardThumbnailBase* thumbnail, QList<SThumbnailControlBase*>& controls) const;

    // The thumbnail's controls of kind T in list order; false (output untouched) when it has
    // no list, true otherwise, also when none is a T.
    template<typename T>
    bool FindActionControls(DashboardThumbnailBase* thumbnail, QList<T*>& controls) const
    {
        auto it = mControls.constFind(thumbnail);
        if (it == mControls.constEnd())
            return false;
        controls.clear();
        for (SThumbnailControlBase* control : it.value()) {
            if (T* typed = dynamic_cast<T*>(control))
                controls.append(typed);
        }
        return true;
    }

    // Visible controls place themselves in `rect`; hidden ones keep their old geometry.
    void UpdateActionControlGeometries(DashboardThumbnailBase* thumbnail, const QRect& rect);
    void Paint(QPainter* painter, DashboardThumbnailBase* thumbnail, const QRect& rect, bool hovered);
    // False, with `action` and the tooltip untouched, for a thumbnail without a list.
    // Otherwise `action` starts at none; check boxes are asked only when no button is under
    // the mouse.
    bool EditorEvent(QEvent* event, DashboardThumbnailBase* thumbnail, Dashboard::EThumbnailAction& action);
    // The tooltip of the control under the mouse at the last EditorEvent, empty when none.
    QString GetTooltip() const;

private:
    ControlManager();
    ~ControlManager() override;

    static ControlManager* mInstance;

    QMap<DashboardThumbnailBase*, QList<SThumbnailControlBase*>> mControls;
    Dashboard::DashboardButtonPainter mButtonPainter;
    Dashboard::DashboardCheckboxPainter mCheckboxPainter;
    QString mTooltip;
    // The thumbnail whose event set mTooltip; its removal clears the text.
    DashboardThumbnailBase* mTooltipThumbnail = nullptr;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
