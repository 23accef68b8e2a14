#include "dashboardthumbnailbuttonmanager.h"

#include <QPainter>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

DashboardThumbnailButtonManager* DashboardThumbnailButtonManager::Instance()
{
    // Lives until the process ends; never deleted, so thumbnails destroyed during static
    // teardown still find it.
    static DashboardThumbnailButtonManager* instance = new DashboardThumbnailButtonManager();
    return instance;
}

DashboardThumbnailButtonManager::DashboardThumbnailButtonManager()
    : QObject(nullptr)
{
}

DashboardThumbnailButtonManager::~DashboardThumbnailButtonManager()
{
    for (const QList<SThumbnailControlBase*>& list : qAsConst(mControls))
        qDeleteAll(list);
}

void DashboardThumbnailButtonManager::AddActionControl(DashboardThumbnailBase* thumbnail,
                                                       SThumbnailControlBase* control)
{
    if (!control)
        return;
    auto it = mControls.find(thumbnail);
    if (it == mControls.end()) {
        mControls.insert(thumbnail, QList<SThumbnailControlBase*>{control});
        return;
    }
    it.value().removeOne(control);
    it.value().append(control);
}

void DashboardThumbnailButtonManager::RemoveActionControls(DashboardThumbnailBase* thumbnail)
{
    if (thumbnail == mTooltipThumbnail) {
        mTooltip.clear();
        mTooltipThumbnail = nullptr;
    }
    const QList<SThumbnailControlBase*> list = mControls.take(thumbnail);
    // A control registered for two thumbnails stays with the other one.
    for (SThumbnailControlBase* control : list) {
        bool shared = false;
        for (const QList<SThumbnailControlBase*>& other : qAsConst(mControls)) {
            if (other.contains(control)) {
                shared = true;
                break;
            }
        }
        if (!shared)
            delete control;
    }
}

bool DashboardThumbnailButtonManager::EditorEvent(QEvent* event, DashboardThumbnailBase* thumbnail,
                                                  EThumbnailAction& action)
{
    action = ThumbnailActionNone;
    if (!mControls.contains(thumbnail))
        return false;
    mTooltip.clear();
    mTooltipThumbnail = thumbnail;
    QList<SThumbnailActionButton*> buttons;
    FindActionControls(thumbnail, buttons);
    bool handled = mButtonPainter.editorEvent(event, buttons, mTooltip, action);
    QList<SThumbnailCheckBox*> boxes;
    FindActionControls(thumbnail, boxes);
    if (!mCheckboxPainter.editorEvent(event, boxes, mTooltip, action))
        handled = false;
    return handled;
}

bool DashboardThumbnailButtonManager::IsHovered(DashboardThumbnailBase* thumbnail, const QPoint& point,
                                                EThumbnailAction& action)
{
    auto it = mControls.constFind(thumbnail);
    if (it == mControls.constEnd())
        return false;
    for (const SThumbnailControlBase* control : it.value()) {
        if (control->visible && control->geometry.contains(point)) {
            action = control->action;
            return true;
        }
    }
    return false;
}

void DashboardThumbnailButtonManager::Paint(QPainter* painter, DashboardThumbnailBase* thumbnail,
                                            const QRect& rect, bool highlighted)
{
    if (!mControls.contains(thumbnail))
        return;
    UpdateActionControlGeometries(thumbnail, rect);
    QList<SThumbnailActionButton*> buttons;
    FindActionControls(thumbnail, buttons);
    mButtonPainter.paint(painter, buttons, highlighted);
    QList<SThumbnailCheckBox*> boxes;
    FindActionControls(thumbnail, boxes);
    mCheckboxPainter.paint(painter, boxes, highlighted);
}

void DashboardThumbnailButtonManager::UpdateActionControlGeometries(DashboardThumbnailBase* thumbnail,
                                                                    const QRect& rect)
{
    auto it = mControls.constFind(thumbnail);
    if (it == mControls.constEnd())
        return;
    for (SThumbnailControlBase* control : it.value()) {
        if (control->visible)
            control->OnThumbnailGeometryCalcButtonPos(rect);
    }
}

bool DashboardThumbnailButtonManager::FindActionControl(DashboardThumbnailBase* thumbnail,
                                                        EThumbnailAction action,
                                                        SThumbnailControlBase*& control)
{
    auto it = mControls.constFind(thumbnail);
    if (it == mControls.constEnd())
        return false;
    for (SThumbnailControlBase* candidate : it.value()) {
        if (candidate->action == action) {
            control = candidate;
            return true;
        }
    }
    return false;
}

bool DashboardThumbnailButtonManager::FindAllActionControls(DashboardThumbnailBase* thumbnail,
                                                            QList<SThumbnailControlBase*>& list)
{
    auto it = mControls.constFind(thumbnail);
    if (it == mControls.constEnd())
        return false;
    list = it.value();
    return true;
}

QString DashboardThumbnailButtonManager::GetTooltip() const
{
    return mTooltip;
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
