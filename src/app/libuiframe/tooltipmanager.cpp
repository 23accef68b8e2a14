#include "tooltipmanager.h"
#include "tooltipmanager_p.h"

#include "processsingleton_p.h"
#include "tooltipobject.h"

namespace Quarvel {
namespace Halvestra {
namespace UI {

namespace {
ProcessSingleton<TooltipManager> gTooltipManager;
}

QString TooltipManagerPrivate::OnTooltipFindGroup(TooltipObject* object) const
{
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        if (it.value().contains(object))
            return it.key();
    }
    return QString();
}

TooltipManager* TooltipManager::GetInstance()
{
    return gTooltipManager.Get([] { return new TooltipManager(nullptr); });
}

TooltipManager::TooltipManager(QObject* parent) : TooltipManager(*new TooltipManagerPrivate, parent) {}

TooltipManager::TooltipManager(TooltipManagerPrivate& d, QObject* parent) : QObject(parent), d_ptr(&d)
{
    Initialize();
}

TooltipManager::~TooltipManager()
{
    delete d_ptr;
}

void TooltipManager::Initialize() {}

void TooltipManager::AddTooltip(TooltipObject* object, QString group)
{
    QList<TooltipObject*>& list = d_ptr->groups[group];
    if (!list.contains(object))
        list.append(object);
}

void TooltipManager::RemoveTooltip(TooltipObject* object)
{
    for (auto it = d_ptr->groups.begin(); it != d_ptr->groups.end(); ++it) {
        if (it.value().removeOne(object))
            return;
    }
}

void TooltipManager::HideAllTooltipsInGroupExcept(TooltipObject* object, QString group)
{
    if (group.isEmpty())
        group = d_ptr->OnTooltipFindGroup(object);
    if (group.isEmpty() || !d_ptr->groups.contains(group))
        return;
    QList<TooltipObject*> others = d_ptr->groups.value(group);
    others.removeOne(object);
    for (TooltipObject* other : others)
        other->ForceHideTooltip();
}

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
