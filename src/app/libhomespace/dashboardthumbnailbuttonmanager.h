#pragma once
// The process-wide registry of the controls drawn on thumbnails. Each thumbnail registers its
// records here (the manager owns them from then on) and goes through the manager to lay them
// out, paint them, route mouse events to them and find the control under a point. A
// thumbnail's entry and its records are dropped when the thumbnail is destroyed, so a new
// thumbnail at the same address starts without controls. GUI thread only.

#include "dashboardthumbnailcontrols.h"
#include "dashboardthumbnailpainter.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class QEvent;
class QPainter;

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

class DashboardThumbnailBase;

class DashboardThumbnailButtonManager : public QObject
{
    Q_OBJECT
public:
    static DashboardThumbnailButtonManager* Instance();

    // Appends the control to the thumbnail's list; one already there moves to the end.
    void AddActionControl(DashboardThumbnailBase* thumbnail, SThumbnailControlBase* control);
    // Drops the thumbnail's entry and deletes its controls; called by the thumbnail's destructor.
    void RemoveActionControls(DashboardThumbnailBase* thumbnail);

    // False, with `action` 11, for a thumbnail without controls; otherwise both painters'
    // combined result.
    bool EditorEvent(QEvent* event, DashboardThumbnailBase* thumbnail, EThumbnailAction& action);
    // The first visible control (registration order) whose rectangle holds `point`, edges
    // included; `action` stays untouched when there is none.
    bool IsHovered(DashboardThumbnailBase* thumbnail, const QPoint& point, EThumbnailAction& action);
    void Paint(QPainter* painter, DashboardThumbnailBase* thumbnail, const QRect& rect, bool highlighted);
    // Visible controls place themselves in `rect`; invisible ones keep their old rectangle.
    void UpdateActionControlGeometries(DashboardThumbnailBase* thumbnail, const QRect& rect);
    bool FindActionControl(DashboardThumbnailBase* thumbnail, EThumbnailAction action,
                           SThumbnailControlBase*& control);
    bool FindAllActionControls(DashboardThumbnailBase* thumbnail, QList<SThumbnailControlBase*>& list);

    // The thumbnail's controls of kind T in registration order; false (list empty) when it
    // has no controls, true otherwise, also when none is of that kind.
    template<typename T>
    bool FindActionControls(DashboardThumbnailBase* thumbnail, QList<T*>& list)
    {
        list.clear();
        auto it = mControls.constFind(thumbnail);
        if (it == mControls.constEnd())
            return false;
        for (SThumbnailControlBase* control : it.value()) {
            if (T* typed = dynamic_cast<T*>(control))
                list.append(typed);
        }
        return true;
    }

    QString GetTooltip() const;

private:
    DashboardThumbnailButtonManager();
    ~DashboardThumbnailButtonManager() override;

    QMap<DashboardThumbnailBase*, QList<SThumbnailControlBase*>> mControls;
    DashboardButtonPainter mButtonPainter;
    DashboardCheckboxPainter mCheckboxPainter;
    QString mTooltip;
    // The thumbnail whose event found mTooltip; its destruction clears the tooltip.
    DashboardThumbnailBase* mTooltipThumbnail = nullptr;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
