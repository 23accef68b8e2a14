#include "thumbnailactioncontrolregistry.h"

#include <QPainter>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

using namespace Dashboard;

ControlManager* ControlManager::mInstance = nullptr;

ControlManager* ControlManager::Instance()
{
    // Never deleted: thumbnails destroyed during static teardown still find it.
    if (!mInstance)
        mInstance = new ControlManager();
    return mInstance;
}

ControlManager::ControlManager()
    : QObject(nullptr)
{
}

ControlManager::~ControlManager() = default;

void ControlManager::AddActionControl(DashboardThumbnailBase* thumbnail, SThumbnailControlBase* control)
{
    if (!control)
        return;
    QList<SThumbnailControlBase*>& list = mControls[thumbnail];
    list.removeAll(control);
    list.append(control);
}

void ControlManager::RemoveActionControls(DashboardThumbnailBase* thumbnail)
{
    if (thumbnail == mTooltipThumbnail) {
        mTooltip.clear();
        mTooltipThumbnail = nullptr;
    }
    const QList<SThumbnailControlBase*> list = mControls.take(thumbnail);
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

bool ControlManager::FindAllActionControls(DashboardThumbnailBase* thumbnail,
                                           QList<SThumbnailControlBase*>& controls) const
{
    auto it = mControls.constFind(thumbnail);
    if (it == mControls.constEnd())
        return false;
    controls = it.value();
    return true;
}

void ControlManager::UpdateActionControlGeometries(DashboardThumbnailBase* thumbnail, const QRect& rect)
{
    auto it = mControls.constFind(thumbnail);
    if (it == mControls.constEnd())
        return;
    for (SThumbnailControlBase* control : it.value()) {
        if (control->visible)
            control->OnThumbnailGeometryCalcButtonPos(rect);
    }
}

void ControlManager::Paint(QPainter* painter, DashboardThumbnailBase* thumbnail, const QRect& rect, bool hovered)
{
    UpdateActionControlGeometries(thumbnail, rect);
    QList<SThumbnailActionButton*> buttons;
    if (FindActionControls(thumbnail, buttons) && !buttons.isEmpty())
        mButtonPainter.paint(painter, buttons, hovered);
    QList<SThumbnailCheckBox*> boxes;
    if (FindActionControls(thumbnail, boxes) && !boxes.isEmpty())
        mCheckboxPainter.paint(painter, boxes, hovered);
}

bool ControlManager::EditorEvent(QEvent* event, DashboardThumbnailBase* thumbnail, EThumbnailAction& action)
{
    if (!mControls.contains(thumbnail))
        return false;
    action = ThumbnailActionNone;
    mTooltip.clear();
    mTooltipThumbnail = thumbnail;

    bool result = true;
    QList<SThumbnailActionButton*> buttons;
    FindActionControls(thumbnail, buttons);
    if (!buttons.isEmpty())
        result = mButtonPainter.editorEvent(event, buttons, mTooltip, action);

    QList<SThumbnailCheckBox*> boxes;
    FindActionControls(thumbnail, boxes);
    if (mTooltip.isEmpty() && !boxes.isEmpty()) {
        if (!mCheckboxPainter.editorEvent(event, boxes, mTooltip, action))
            result = false;
    }
    return result;
}

QString ControlManager::GetTooltip() const
{
    return mTooltip;
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
