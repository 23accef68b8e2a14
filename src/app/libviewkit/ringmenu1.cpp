#include "ringmenu1_p.h"
#include "toolkitlog_p.h"

#include "mainwindow.h"

#include "iconringmenuitem.h"
#include "ringmenuitem.h"
#include "ringmenupopup.h"
#include "ringmenusubcontrol.h"
#include "util.h"

#include "common/Math.h"

#include <QAction>
#include <QActionGroup>
#include <QDebug>
#include <QGraphicsDropShadowEffect>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>

#include <cmath>
#include <stdexcept>

VIEWKIT_NAMESPACE_BEGIN

using Quarvel::Dorimund::Common::Math;

namespace {

const char* const SPAN_ERROR = "Span Angle must be in the range of (0, 360]";
const char* const LEVEL_ERROR = "Level not found in Layer Info.";
const char* const LAYER_INFO_ERROR = "cannot find/create layer info for the ring menu.";

// Moves an item under the root menu; reparenting hides a widget, so one that was not hidden on
// purpose is shown again when the root is on screen.
void Adopt(RingMenuItem* item, RingMenu1* root)
{
    if (item->parentWidget() == root)
        return;
    const bool hiddenOnPurpose =
        item->testAttribute(Qt::WA_WState_ExplicitShowHide) && item->testAttribute(Qt::WA_WState_Hidden);
    item->setParent(root);
    if (!hiddenOnPurpose && root->isVisible())
        item->show();
}

bool ValidSpan(double span)
{
    return !(span < 0 || Math::zero(span, 1e-5) || span > 360);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Private part: defaults, tree walks, ratios.

RingMenu1Private::RingMenu1Private()
{
    InitParams();
}

RingMenu1Private::~RingMenu1Private()
{
    delete popup.data();
    delete tooltipPopup.data();
}

void RingMenu1Private::InitParams()
{
    menuItemEvenlySized = true;
    menuItemTotalAnglesSpecified = false;
    menuItemTotalStartAngle = 0;
    menuItemTotalSpanAngle = 0;
    menuItemIndividualAnglesSpecified = false;
    startAngle = 0;
    spanAngle = 360;
    subItemSpanAngle = 60;
    itemInnerRadiusRatio = 0.4;
    itemOuterRadiusRatio = 0.85;
    maximumSizeRatio = 0.9;
    minimumSizeRatio = 0.1;
    dummyInnerCircle = false;
    defaultStartAngle = false;
    subMenuBasePointCentered = true;
    subMenuBasePointOffsetAngle = 0;
    expandDuration = 300;
    delayActivateTimerEnabled = true;
    delayActivateTimerInterval = 500;
    delayHideInterval = 1500;
    tooltipDelay = 500;
    tooltipShowUpDuration = 20000;
    allowCustomTooltipEvent = true;
    dismissMenuOnRightClick = true;
    updateBaseIcon = true;
    const QPixmap picture(QStringLiteral(":/images/Cursors/SWUnavailable.png"));
    unavailableCursor = picture.isNull() ? QCursor(Qt::ForbiddenCursor) : QCursor(picture, 1, 1);
}

void RingMenu1Private::ValidateRatios()
{
    if (maximumSizeRatio < 0.01 || maximumSizeRatio > 0.9)
        maximumSizeRatio = 0.9;
    if (minimumSizeRatio < 0.01 || minimumSizeRatio > 0.9)
        minimumSizeRatio = 0.01;
    if (maximumSizeRatio <= minimumSizeRatio) {
        maximumSizeRatio = 0.9;
        minimumSizeRatio = 0.01;
    }
    if (itemOuterRadiusRatio < 0.1 || itemOuterRadiusRatio > 0.9)
        itemOuterRadiusRatio = 0.9;
    if (itemInnerRadiusRatio < 0.1 || itemInnerRadiusRatio > 0.9)
        itemInnerRadiusRatio = 0.1;
    if (itemInnerRadiusRatio >= itemOuterRadiusRatio || minimumSizeRatio > itemInnerRadiusRatio ||
        itemOuterRadiusRatio > maximumSizeRatio) {
        itemInnerRadiusRatio = minimumSizeRatio;
        itemOuterRadiusRatio = maximumSizeRatio;
    }
}

int RingMenu1Private::GetActualTooltipInterval() const
{
    if (!delayActivateTimerEnabled)
        return tooltipDelay;
    const int interval = tooltipDelay - delayActivateTimerInterval;
    return interval <= 0 ? 1 : interval;
}

void RingMenu1Private::FindAllItems(const RingMenu1* menu, QList<RingMenuItem*>& list)
{
    if (!menu)
        return;
    for (RingMenuItem* item : menu->d_ptr->items) {
        list.append(item);
        if (RingMenu1* sub = menu->d_ptr->relationDict.value(item))
            FindAllItems(sub, list);
    }
}

void RingMenu1Private::FindAllMenus(RingMenu1* menu, QList<RingMenu1*>& list)
{
    if (!menu)
        return;
    if (!list.contains(menu))
        list.append(menu);
    for (RingMenuItem* item : menu->d_ptr->items)
        if (RingMenu1* sub = menu->d_ptr->relationDict.value(item))
            FindAllMenus(sub, list);
}

void RingMenu1Private::FindMaxLevel(const RingMenu1* menu, int& max)
{
    if (!menu)
        return;
    max = qMax(max, menu->d_ptr->level);
    for (RingMenuItem* item : menu->d_ptr->items)
        if (RingMenu1* sub = menu->d_ptr->relationDict.value(item)) {
            max = qMax(max, sub->d_ptr->level);
            FindMaxLevel(sub, max);
        }
}

void RingMenu1Private::SetLevels(RingMenu1* menu)
{
    if (!menu)
        return;
    for (RingMenuItem* item : menu->d_ptr->items)
        if (RingMenu1* sub = menu->d_ptr->relationDict.value(item)) {
            sub->d_ptr->level = menu->d_ptr->level + 1;
            SetLevels(sub);
        }
}

RingMenu1* RingMenu1Private::GetParentMenu(RingMenu1* menu)
{
    if (!menu || !menu->d_ptr->parentMenuItem)
        return nullptr;
    return OnMenuItemFindMenu(menu->d_ptr->parentMenuItem, menu->RootMenu());
}

RingMenu1* RingMenu1Private::OnMenuItemFindMenu(RingMenuItem* item, RingMenu1* root)
{
    if (!item || !root)
        return nullptr;
    for (RingMenu1* m : root->AllMenus())
        if (m->d_ptr->items.contains(item))
            return m;
    return nullptr;
}

RingMenuItem* RingMenu1Private::CreateDummyMenuItem()
{
    if (items.isEmpty() || !items.first())
        return nullptr;
    for (RingMenuItem* item : items)
        if (!item->IsRing())
            return nullptr;
    RingMenuItem* first = items.first();
    QObject* actionParent = first->Action() ? first->Action()->parent() : nullptr;
    auto* action = new QAction(QStringLiteral("abc"), actionParent);
    auto* dummy = new RingMenuItem(action, first->parentWidget());
    if (!actionParent)
        action->setParent(dummy);
    dummy->SetIsRing(false);
    dummy->SetIsDummy(true);
    dummy->SetDummyColors(first->MinColors()->BackColor().alpha());
    dummy->SetMinCenterOffsetGap(first->MinCenterOffsetGap());
    dummy->SetMinInterLevelGap(first->MinInterLevelGap());
    dummy->SetMinInnerRadiusRatio(first->MinInnerRadiusRatio());
    return dummy;
}

void RingMenu1Private::StopTooltipTimers()
{
    if (!CustomTooltips())
        return;
    if (customTooltipShowUpTimer)
        customTooltipShowUpTimer->stop();
    if (customTooltipTimer)
        customTooltipTimer->stop();
}

void RingMenu1Private::DeleteTooltipTimers()
{
    delete customTooltipTimer;
    customTooltipTimer = nullptr;
    delete customTooltipShowUpTimer;
    customTooltipShowUpTimer = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Layout.

double RingMenu1Private::NormalizeAngle(double angle)
{
    while (angle >= 360)
        angle -= 360;
    while (angle <= -360)
        angle += 360;
    return angle;
}

void RingMenu1Private::FinishItem(RingMenuItem* item, double start, double span, const QRect& bounds)
{
    const double mid = NormalizeAngle(start + span / 2);
    const bool upper = (mid > 0 || Math::zero(mid, 1e-5)) && (mid < 180 || Math::equals(mid, 180.0, 1e-5));
    item->SetTextClockwise(upper);
    item->OnGeometryChanged(bounds);
}

void RingMenu1Private::CalculateRadiusRatios(int level, int maxLevels, RingMenu1*, RingMenu1* base, double& inner,
                                             double& outer)
{
    RingMenu1Private* b = base->d_ptr;
    if (b->levelRatios.size() == maxLevels) {
        if (level < 1)
            inner = b->itemInnerRadiusRatio;
        else if (b->levelRatios.contains(level - 1))
            inner = b->levelRatios.value(level - 1);
        const int key = qMax(level, 0);
        outer = b->levelRatios.contains(key) ? b->levelRatios.value(key) : b->itemOuterRadiusRatio;
        // A first level ratio at or inside the item inner radius would leave the innermost ring
        // without width (nothing to see or point at): it then starts that fraction of the way out.
        if (level < 1 && inner >= outer)
            inner = outer * b->itemInnerRadiusRatio;
        return;
    }
    const double step = maxLevels > 0 ? (b->itemOuterRadiusRatio - b->itemInnerRadiusRatio) / maxLevels : 0;
    inner = level >= 1 ? b->itemInnerRadiusRatio + level * step : b->itemInnerRadiusRatio;
    outer = inner + step;
}

bool RingMenu1Private::GetSubMenuStartAngleAndSpanDirection(RingMenuItem* item, double& start, bool& direction)
{
    if (!item)
        return false;
    double mid = item->StartAngle() + item->SpanAngle() / 2;
    while (mid > 360 || Math::equals(mid, 360.0, 1e-5))
        mid -= 360;
    if ((Math::zero(mid, 1e-5) || (mid > 0 && mid < 90)) || (mid > 270 && mid < 360)) {
        start = item->StartAngle() + item->SpanAngle() - 2;
        direction = false;
        return true;
    }
    if (mid > 90 && mid < 270) {
        start = item->StartAngle() + 2;
        direction = true;
        return true;
    }
    return false;
}

namespace {

void SubMenuAngles(RingMenu1* menu, int n, double& start, double& span, bool& direction)
{
    const double total = n * menu->SubItemSpanAngle();
    span = qMin(total, 360.0) / n;
    RingMenuItem* parent = menu->ParentMenuItem();
    const double centred =
        parent ? parent->StartAngle() + parent->SpanAngle() / 2 - n * span / 2 : menu->StartAngle();
    if (menu->SubMenuBasePointCentered() || !parent) {
        start = centred;
    } else {
        if (!RingMenu1Private::GetSubMenuStartAngleAndSpanDirection(parent, start, direction))
            start = centred;
        if (!direction) {
            start -= total;
            while (start < 0)
                start += 360;
        }
    }
    menu->SetStartAngle(start);
    menu->SetSpanAngle(total);
}

} // namespace

void RingMenu1Private::GetAnglesInfo(const QList<RingMenuItem*>& list, int level, RingMenu1* menu, RingMenu1* base,
                                     double& start, double& span, bool& direction)
{
    const int n = list.size();
    if (n == 0)
        return;
    if (level < 1) {
        span = base->SpanAngle() / n;
        start = base->StartAngle();
        return;
    }
    SubMenuAngles(menu, n, start, span, direction);
}

void RingMenu1Private::GetAnglesInfo(const QList<RingMenuItem*>& list, RingMenu1* menu, RingMenu1* base,
                                     double& start, double& span, bool& direction)
{
    const int n = list.size();
    if (n == 0)
        return;
    if (menu == base) {
        span = base->SpanAngle() / n;
        start = base->StartAngle();
        return;
    }
    SubMenuAngles(menu, n, start, span, direction);
}

namespace {

void SetRadii(RingMenuItem* item, double inner, double outer)
{
    item->SetInnerRadiusRatio(inner);
    item->SetOuterRadiusRatio(outer);
    item->SetCurrentInnerRadiusRatio(inner);
    item->SetCurrentOuterRadiusRatio(outer);
}

} // namespace

void RingMenu1Private::OnMenuItemEvenlySized(const QList<RingMenuItem*>& list, int level, double inner, double outer,
                                             bool hasRing, RingMenu1* menu, RingMenu1* base, const QRect& bounds)
{
    bool direction = true;
    double start = 0, span = 0;
    GetAnglesInfo(list, level, menu, base, start, span, direction);
    for (RingMenuItem* item : list) {
        item->SetCriticalParams(base->MaximumSizeRatio(), start, span);
        SetRadii(item, inner, outer);
        if (level < 0)
            item->SetFullSizePie(!hasRing);
        FinishItem(item, start, span, bounds);
        start += span;
    }
}

void RingMenu1Private::OnMenuItemTotalAnglesSpecified(const QList<RingMenuItem*>& list, int level, double inner,
                                                      double outer, bool hasRing, RingMenu1* menu,
                                                      const QRect& bounds)
{
    const int n = list.size();
    int grow = 0;
    for (RingMenuItem* item : list)
        grow += item->GrowSpanAngleToFill();
    const double fixed = menu->SubItemSpanAngle();
    const double total = menu->MenuItemTotalSpanAngle();
    const double growSpan = grow > 0 ? (total - fixed * (n - grow)) / grow : (n > 0 ? total / n : 0);
    double start = menu->MenuItemTotalStartAngle();
    const double size = q->MaximumSizeRatio();
    for (RingMenuItem* item : list) {
        const double span = (grow == 0 || item->GrowSpanAngleToFill()) ? growSpan : fixed;
        item->SetCriticalParams(size, start, span);
        SetRadii(item, inner, outer);
        if (level < 0)
            item->SetFullSizePie(!hasRing);
        FinishItem(item, start, span, bounds);
        start += span;
    }
}

void RingMenu1Private::OnMenuItemIndividualAnglesSpecified(const QList<RingMenuItem*>& list, int level, double inner,
                                                           double outer, bool hasRing, RingMenu1*,
                                                           const QRect& bounds)
{
    for (RingMenuItem* item : list) {
        item->SetSizeRatio(q->MaximumSizeRatio());
        SetRadii(item, inner, outer);
        if (level < 0)
            item->SetFullSizePie(!hasRing);
        FinishItem(item, item->StartAngle(), item->SpanAngle(), bounds);
    }
}

namespace {

enum class Policy
{
    None,
    Even,
    Total,
    Individual
};

Policy PolicyOf(const RingMenu1* menu)
{
    const bool even = menu->MenuItemEvenlySized(), total = menu->MenuItemTotalAnglesSpecified(),
               own = menu->MenuItemIndividualAnglesSpecified();
    if (even && !total && !own)
        return Policy::Even;
    if (total && !own)
        return Policy::Total;
    if (own)
        return Policy::Individual;
    return Policy::None;
}

} // namespace

void RingMenu1Private::CalculateRadiusAndAngles(int level, int maxLevels, RingMenu1* menu, RingMenu1* base,
                                                const QRect& bounds)
{
    if (!menu || menu->Items().isEmpty())
        return;
    double inner = 0, outer = 1;
    CalculateRadiusRatios(level, maxLevels, menu, base, inner, outer);
    bool anyRing = false;
    for (RingMenuItem* item : menu->Items())
        anyRing = anyRing || item->IsRing();
    const bool hasRing = level < 0 && anyRing;
    QList<RingMenuItem*> list;
    for (RingMenuItem* item : menu->Items())
        if ((level == -1) != item->IsRing())
            list.append(item);
    if (list.isEmpty())
        return;
    switch (PolicyOf(menu)) {
    case Policy::Even: OnMenuItemEvenlySized(list, level, inner, outer, hasRing, menu, base, bounds); break;
    case Policy::Total: OnMenuItemTotalAnglesSpecified(list, level, inner, outer, hasRing, menu, bounds); break;
    case Policy::Individual:
        OnMenuItemIndividualAnglesSpecified(list, level, inner, outer, hasRing, menu, bounds);
        break;
    case Policy::None: break;
    }
}

QMap<int, QList<RingMenuItem*>> RingMenu1Private::GetMenuItemLevelMap(RingMenu1* menu, bool skipHidden)
{
    QMap<int, QList<RingMenuItem*>> map;
    if (!menu)
        return map;
    for (RingMenuItem* item : menu->Items())
        if (!(skipHidden && item->Hidden()))
            map[item->Level()].append(item);
    return map;
}

void RingMenu1Private::CalculateRadiusAndAngles(RingMenu1* menu, RingMenu1* base, const QRect& bounds)
{
    if (!menu || menu->Items().isEmpty())
        return;
    const QMap<int, QList<RingMenuItem*>> levelMap = GetMenuItemLevelMap(menu, menu == base);
    const QMap<int, RingMenuLayerParams>& info = menu->d_ptr->multiLayerInfo;
    const Policy policy = PolicyOf(menu);
    for (auto it = levelMap.cbegin(); it != levelMap.cend(); ++it) {
        const int layer = it.key();
        if (!info.contains(layer))
            throw new std::runtime_error(LEVEL_ERROR);
        const double inner = info.value(layer).inner, outer = info.value(layer).outer;
        const QList<RingMenuItem*>& list = it.value();
        const bool fullPie = levelMap.value(layer + 1).isEmpty();
        double start = 0, span = 0;
        bool direction = true;
        int grow = 0;
        double growSpan = 0;
        const double fixed = menu->SubItemSpanAngle();
        if (policy == Policy::Even) {
            GetAnglesInfo(list, menu, base, start, span, direction);
        } else if (policy == Policy::Total) {
            for (RingMenuItem* item : menu->Items())
                if (item->Level() == layer)
                    grow += item->GrowSpanAngleToFill();
            const int n = list.size();
            const double total = menu->MenuItemTotalSpanAngle();
            growSpan = grow > 0 ? (total - fixed * (n - grow)) / grow : total / n;
            start = menu->MenuItemTotalStartAngle();
        } else if (policy == Policy::None) {
            continue;
        }
        for (RingMenuItem* item : list) {
            double itemStart = start, itemSpan = span;
            if (policy == Policy::Individual) {
                item->SetSizeRatio(base->MaximumSizeRatio());
                itemStart = item->StartAngle();
                itemSpan = item->SpanAngle();
            } else {
                if (policy == Policy::Total)
                    itemSpan = (grow == 0 || item->GrowSpanAngleToFill()) ? growSpan : fixed;
                item->SetCriticalParams(base->MaximumSizeRatio(), itemStart, itemSpan);
            }
            SetRadii(item, inner, outer);
            if (!item->IsRing())
                item->SetFullSizePie(fullPie);
            FinishItem(item, itemStart, itemSpan, bounds);
            start += itemSpan;
        }
    }
}

void RingMenu1Private::GetMaxLevels(RingMenu1* m, RingMenu1* base, QMap<RingMenu1*, int>& depth)
{
    if (!m || depth.contains(m))
        return;
    auto hasRingItem = [](RingMenu1* menu) {
        for (RingMenuItem* item : menu->Items())
            if (item->IsRing())
                return true;
        return false;
    };
    RingMenu1* parent = m->ParentMenu();
    if (m == base || !parent) {
        depth.insert(m, hasRingItem(m) ? 1 : 0);
        return;
    }
    GetMaxLevels(parent, base, depth);
    depth.insert(m, depth.value(parent) + 1);
}

bool RingMenu1Private::VerifyLayerInfo(RingMenu1* menu)
{
    if (!menu)
        return false;
    const QList<RingMenu1*> menus = menu->AllMenus();
    bool complete = true;
    for (RingMenu1* m : menus)
        complete = complete && !m->d_ptr->multiLayerInfo.isEmpty();
    if (complete)
        return true;
    QMap<RingMenu1*, int> depth;
    for (RingMenu1* m : menus)
        GetMaxLevels(m, menu, depth);
    if (depth.isEmpty())
        return false;
    int g = 0;
    for (int d : depth)
        g = qMax(g, d);
    const double inner = menu->ItemInnerRadiusRatio(), outer = menu->ItemOuterRadiusRatio();
    const double step = g > 0 ? (outer - inner) / g : 0;
    for (auto it = depth.cbegin(); it != depth.cend(); ++it) {
        RingMenu1* m = it.key();
        QMap<int, RingMenuLayerParams>& info = m->d_ptr->multiLayerInfo;
        info.clear();
        bool disc = false, ring = false;
        for (RingMenuItem* item : m->Items()) {
            disc = disc || !item->IsRing();
            ring = ring || item->IsRing();
        }
        if (disc)
            info.insert(0, RingMenuLayerParams{inner, inner});
        if (!ring)
            continue;
        const int d = it.value();
        if (d != 0)
            info.insert(1, RingMenuLayerParams{inner + (d - 1) * step, inner + d * step});
    }
    return true;
}

void RingMenu1Private::CalcDefaultStartAngle()
{
    startAngle = 90;
    if (Math::equals(spanAngle, 360.0, 1e-5)) {
        int n = 0;
        for (RingMenuItem* item : items)
            n += !item->IsSubMenuItem();
        if (n > 0)
            startAngle = 90 - 180.0 / n;
    } else if (Math::zero(spanAngle, 1e-5)) {
        spanAngle = 360;
    }
}

// ---------------------------------------------------------------------------------------------
// Activation helpers.

QList<RingMenuItem*> RingMenu1Private::OnCheckedItemFindHideExcludedMenuItems(RingMenu1* subMenu, RingMenu1* menu)
{
    QList<RingMenuItem*> list;
    if (!subMenu)
        return list;
    for (RingMenuItem* item : subMenu->AllItems()) {
        if (!item->Checked())
            continue;
        RingMenuItem* current = item;
        while (current) {
            RingMenu1* m = OnMenuItemFindMenu(current, menu);
            if (!m || m == menu)
                break;
            list.append(m->Items());
            current = m->ParentMenuItem();
        }
    }
    return list;
}

QList<RingMenuItem*> RingMenu1Private::FindAllItemsToBeHidden(RingMenuItem* item, RingMenu1* menu)
{
    QList<RingMenuItem*> result;
    if (!item || !menu || alwaysShowSubMenus)
        return result;
    RingMenu1* m = OnMenuItemFindMenu(item, menu);
    if (!m)
        return result;
    QList<RingMenuItem*> all = menu->AllItems();
    auto removeAll = [&all](const QList<RingMenuItem*>& gone) {
        for (RingMenuItem* x : gone)
            all.removeAll(x);
    };
    removeAll(m->Items());
    if (RingMenu1* s = m->d_ptr->relationDict.value(item)) {
        if (s->isEnabled())
            removeAll(s->Items());
        removeAll(OnCheckedItemFindHideExcludedMenuItems(s, menu));
    }
    for (RingMenu1* up = m; up != menu && up->ParentMenu();) {
        all.removeAll(up->ParentMenuItem());
        up = up->ParentMenu();
    }
    if (m != menu && (!menu->ParentMenu() || menu->Level() == 0))
        removeAll(menu->Items());
    return all;
}

void RingMenu1Private::FadeColors(RingMenuItem* item, RingMenu1* menu)
{
    if (disableFading || !item || !menu || menu->Level() != 0)
        return;
    RingMenu1* m = OnMenuItemFindMenu(item, menu);
    if (!m)
        return;
    QList<RingMenuItem*> all = menu->AllItems();
    QList<RingMenuItem*> keep;
    auto move = [&](RingMenuItem* x) {
        if (all.removeAll(x) > 0)
            keep.append(x);
    };
    for (RingMenuItem* x : m->Items())
        move(x);
    if (RingMenu1* sub = relationDict.value(item))
        for (RingMenuItem* x : sub->Items())
            move(x);
    for (RingMenu1* up = m; up->ParentMenu() && up->ParentMenuItem(); up = up->ParentMenu())
        move(up->ParentMenuItem());
    for (RingMenuItem* x : all)
        if (!x->Hidden())
            x->FadeMe();
    for (RingMenuItem* x : keep)
        if (!x->Hidden())
            x->UnfadeMe();
}

void RingMenu1Private::ExpandToMenuItem(RingMenuItem* item, RingMenu1* menu)
{
    if (!item || !menu)
        return;
    // A visited set keeps a malformed chain from looping.
    QList<RingMenu1*> seen;
    for (RingMenuItem* current = item; current;) {
        RingMenu1* m = OnMenuItemFindMenu(current, menu);
        if (!m)
            return;
        if (seen.contains(m))
            break;
        seen.append(m);
        for (RingMenuItem* x : m->Items()) {
            if (x->IsSubMenuItem())
                x->ShowMe();
            else
                x->ExpandMe();
        }
        current = m->ParentMenuItem();
    }
    FadeColors(item, menu);
}

RingMenuItem* RingMenu1Private::FindNeighboringMenuItem(RingMenuItem* item, RingMenu1* menu, bool next)
{
    RingMenu1* m = OnMenuItemFindMenu(item, menu);
    if (!m)
        return nullptr;
    QList<RingMenuItem*> candidates;
    for (RingMenuItem* x : m->Items())
        if (!x->IsDummy() && x->isEnabled() && !x->Hidden())
            candidates.append(x);
    const int i = candidates.indexOf(item);
    if (i < 0)
        return nullptr;
    const int n = candidates.size();
    return candidates.at(next ? (i + 1) % n : (i - 1 + n) % n);
}

RingMenuItem* RingMenu1Private::FindParentChildMenuItem(RingMenuItem* item, RingMenu1* menu, bool toParent)
{
    RingMenu1* m = OnMenuItemFindMenu(item, menu);
    if (!m)
        return nullptr;
    if (toParent)
        return m->ParentMenuItem();
    RingMenu1* sub = m->d_ptr->relationDict.value(item);
    if (!sub)
        return nullptr;
    QList<RingMenuItem*> candidates;
    for (RingMenuItem* x : sub->Items())
        if (!x->IsDummy() && x->isEnabled() && !x->Hidden())
            candidates.append(x);
    return candidates.isEmpty() ? nullptr : candidates.at(candidates.size() / 2);
}

void RingMenu1Private::FindAllParents(RingMenuItem* item, RingMenu1* menu, QList<RingMenuItem*>& list)
{
    if (!item || !menu)
        return;
    for (RingMenuItem* current = item; current;) {
        RingMenu1* m = OnMenuItemFindMenu(current, menu);
        if (!m || !m->ParentMenuItem() || list.contains(m->ParentMenuItem()))
            return;
        list.append(m->ParentMenuItem());
        current = m->ParentMenuItem();
    }
}

// ---------------------------------------------------------------------------------------------
// Geometry.

int RingMenu1Private::GetZoneOnAngle(int angle, bool isStart)
{
    if (isStart) {
        if (angle >= 0 && angle < 90)
            return 0;
        if (angle < 180)
            return 1;
        if (angle < 270)
            return 2;
        if (angle < 360)
            return 3;
        return -1;
    }
    if (angle >= 1 && angle <= 90)
        return 0;
    if (angle <= 180)
        return 1;
    if (angle <= 270)
        return 2;
    if (angle <= 360)
        return 3;
    return -1;
}

void RingMenu1Private::OnVirtualSizeGetGeomParams(const QSize& virtualSize, QSize& widgetSize)
{
    widgetSize = QSize(0, 0);
    const int s = int(startAngle);
    int e = s + int(spanAngle);
    const int startZone = GetZoneOnAngle(s, true);
    while (e > 360)
        e -= 360;
    const int endZone = GetZoneOnAngle(e, false);
    if (startZone == -1)
        return;
    QList<int> zones{startZone};
    if (endZone != startZone)
        for (int k = startZone == 3 ? 0 : startZone + 1; k <= endZone; ++k)
            zones.append(k);
    OnZonesGetGeomParams(virtualSize, widgetSize, zones);
}

void RingMenu1Private::OnZonesGetGeomParams(const QSize& virtualSize, QSize& widgetSize, const QList<int>& zones)
{
    const int w = virtualSize.width(), h = virtualSize.height();
    virtualBounds = QRect(0, 0, w, h);
    if (zones.size() >= 3) {
        widgetSize = QSize(w, h);
        virtualCenter = QPoint((w - 1) / 2, (h - 1) / 2);
        geomOffset = QPoint(0, 0);
        return;
    }
    if (zones.size() == 1) {
        widgetSize = QSize(w / 2, h / 2);
        switch (zones.first()) {
        case 0: virtualCenter = QPoint(0, h / 2); geomOffset = QPoint(-w / 2, 0); break;
        case 1: virtualCenter = QPoint(w / 2, h / 2); geomOffset = QPoint(0, 0); break;
        case 2: virtualCenter = QPoint(w / 2, 0); geomOffset = QPoint(0, -h / 2); break;
        default: virtualCenter = QPoint(0, 0); geomOffset = QPoint(-w / 2, -h / 2); break;
        }
        return;
    }
    if (zones.size() != 2)
        return;
    if (zones.contains(0) && zones.contains(1)) {
        widgetSize = QSize(w, h / 2);
        virtualCenter = QPoint(w / 2, h / 2);
        geomOffset = QPoint(0, 0);
    } else if (zones.contains(1) && zones.contains(2)) {
        widgetSize = QSize(w / 2, h);
        virtualCenter = QPoint(w / 2, h / 2);
        geomOffset = QPoint(0, 0);
    } else if (zones.contains(2) && zones.contains(3)) {
        widgetSize = QSize(w, h / 2);
        virtualCenter = QPoint(w / 2, 0);
        geomOffset = QPoint(0, -h / 2);
    } else if (zones.contains(3) && zones.contains(0)) {
        widgetSize = QSize(w / 2, h);
        virtualCenter = QPoint(0, h / 2);
        geomOffset = QPoint(-w / 2, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Construction.

RingMenu1::RingMenu1(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint), d_ptr(new RingMenu1Private)
{
    Initialize(parent);
}

RingMenu1::RingMenu1(RingMenu1Private& d, QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint), d_ptr(&d)
{
    Initialize(parent);
}

void RingMenu1::Initialize(QWidget*)
{
    RingMenu1Private* d = d_ptr;
    d->q = this;
    setObjectName(QStringLiteral("base ring menu"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_MouseTracking);
    d->delayActivateTimer = new QTimer(this);
    d->delayActivateTimer->setSingleShot(false);
    d->delayActivateTimer->setInterval(d->delayActivateTimerInterval);
    connect(d->delayActivateTimer, &QTimer::timeout, this, &RingMenu1::OnDelayActivateTimerTimeOut);
    QWidget* window = Util::GetMainWindow();
    d->popup = new RingMenuPopUp(window);
    connect(d->popup.data(), &PopUpWidget::PopupHidden, this, &RingMenu1::OnPopupHidden);
    d->tooltipPopup = new RingMenuPopUp(window);
    d->tooltipPopup->SetPopupLayout(EPopupLayout_Plain);
    d->subControl = new RingMenuSubControl(window);
    d->delayHideTimer = new QTimer(this);
    d->delayHideTimer->setInterval(d->delayHideInterval);
    d->delayHideTimer->setSingleShot(false);
    connect(d->delayHideTimer, &QTimer::timeout, this, &RingMenu1::OnDelayHideTimerTimeOut);
    if (d->CustomTooltips())
        InitializeCustomTooltipTimers(this);
}

RingMenu1::~RingMenu1()
{
    // Without a main window the host has no owner but us.
    if (d_ptr->subControl && !d_ptr->subControl->parent())
        delete d_ptr->subControl.data();
    delete d_ptr;
}

// ---------------------------------------------------------------------------------------------
// Tree.

RingMenuItem* RingMenu1::AddAction(QAction* action, bool registerWidgets)
{
    if (!action)
        return nullptr;
    auto* item = new RingMenuItem(action, this);
    AddMenuItem(item, registerWidgets);
    return item;
}

void RingMenu1::AddMenuItem(RingMenuItem* item, bool registerWidgets)
{
    RingMenu1Private* d = d_ptr;
    if (!item)
        return;
    item->SetSubMenuItem(false);
    item->SetAllowCustomTooltipEvent(d->allowCustomTooltipEvent);
    Adopt(item, RootMenu());
    d->items.append(item);
    connect(item, SIGNAL(Triggered()), this, SLOT(OnMenuItemTriggered()));
    if (d->items.size() == 1)
        connect(item, &RingMenuItem::ShowHideAnimationFinished, this, &RingMenu1::OnShowHideAnimationFinished);
    if (registerWidgets) {
        if (QWidget* w = item->GetPopup())
            d->popup->AddWidget(*w);
        if (QWidget* w = item->Tooltip())
            d->tooltipPopup->AddWidget(*w);
        if (QWidget* w = item->SubControl())
            d->subControl->AddWidget(*w);
    }
    connect(item, &RingMenuItemBase::ShowTooltip, this, &RingMenu1::OnShowTooltip);
    connect(item, &RingMenuItemBase::HideTooltip, this, &RingMenu1::OnHideTooltip);
    connect(item, &RingMenuItem::OpenSubControl, this, &RingMenu1::OnOpenSubControl);
    connect(item, &RingMenuItem::TooltipUpdated, this, &RingMenu1::OnTooltipUpdated);
}

void RingMenu1::AddMenu(RingMenu1* menu, RingMenuItem* item)
{
    RingMenu1Private* d = d_ptr;
    if (!menu || !item || !d->items.contains(item))
        return;
    // A menu whose tree holds this one would make every walk of the tree endless.
    if (menu == this || menu->AllMenus().contains(this))
        return;
    d->relationDict.insert(item, menu);
    menu->SetAllowCustomTooltipEvent(d->allowCustomTooltipEvent);
    menu->d_ptr->parentMenuItem = item;
    menu->d_ptr->parentMenu = this;
    connect(menu, &RingMenu1::MenuAction, this, &RingMenu1::MenuAction, Qt::UniqueConnection);
    RingMenu1* root = RootMenu();
    for (RingMenuItem* x : menu->Items()) {
        x->SetSubMenuItem(true);
        Adopt(x, root);
        if (QWidget* w = x->GetPopup())
            root->d_ptr->popup->AddWidget(*w);
        if (QWidget* w = x->Tooltip())
            root->d_ptr->tooltipPopup->AddWidget(*w);
        if (QWidget* w = x->SubControl())
            root->d_ptr->subControl->AddWidget(*w);
        if (auto* icon = qobject_cast<IconRingMenuItem*>(x))
            connect(icon, &IconRingMenuItem::ChangeBaseIcon, this, &RingMenu1::OnMenuItemHoveredChangeBaseIcon,
                    Qt::UniqueConnection);
    }
}

const QList<RingMenuItem*>& RingMenu1::Items() const { return d_ptr->items; }
QMap<RingMenuItem*, RingMenu1*> RingMenu1::RelationDict() const { return d_ptr->relationDict; }
RingMenuItem* RingMenu1::ParentMenuItem() const { return d_ptr->parentMenuItem; }
void RingMenu1::SetParentMenuItem(RingMenuItem* item) { d_ptr->parentMenuItem = item; }
RingMenu1* RingMenu1::ParentMenu() const { return d_ptr->parentMenu; }
void RingMenu1::SetParentMenu(RingMenu1* menu)
{
    // Refused when it would close a loop of parents.
    for (RingMenu1* m = menu; m; m = m->d_ptr->parentMenu)
        if (m == this)
            return;
    d_ptr->parentMenu = menu;
}
int RingMenu1::Level() const { return d_ptr->level; }
void RingMenu1::SetLevel(int level) { d_ptr->level = level; }

void RingMenu1::SetLevels()
{
    d_ptr->level = 0;
    RingMenu1Private::SetLevels(this);
}

QList<RingMenuItem*> RingMenu1::AllItems() const
{
    QList<RingMenuItem*> list;
    RingMenu1Private::FindAllItems(this, list);
    return list;
}

QList<RingMenu1*> RingMenu1::AllMenus() const
{
    QList<RingMenu1*> list;
    RingMenu1Private::FindAllMenus(const_cast<RingMenu1*>(this), list);
    return list;
}

RingMenu1* RingMenu1::RootMenu() const
{
    auto* menu = const_cast<RingMenu1*>(this);
    while (menu->d_ptr->parentMenu)
        menu = menu->d_ptr->parentMenu;
    return menu;
}

int RingMenu1::MaxLevel() const
{
    int max = 0;
    RingMenu1Private::FindMaxLevel(this, max);
    return max;
}

int RingMenu1::GetMaxLevels() { return MaxLevel() + 1; }
bool RingMenu1::IsBaseMenu() const { return d_ptr->baseMenu; }
void RingMenu1::SetBaseMenu(bool base) { d_ptr->baseMenu = base; }
bool RingMenu1::MultiLayered() const { return d_ptr->multiLayered; }
void RingMenu1::SetMultiLayered(bool multi) { d_ptr->multiLayered = multi; }
QMap<int, RingMenuLayerParams>& RingMenu1::MultiLayerInfo() const { return d_ptr->multiLayerInfo; }
void RingMenu1::SetMultiLayerInfo(int layer, double inner, double outer)
{
    d_ptr->multiLayerInfo.insert(layer, RingMenuLayerParams{inner, outer});
}

void RingMenu1::AutoCreateLayerInfo(bool withCentre, int layers)
{
    RingMenu1Private* d = d_ptr;
    const double inner = d->itemInnerRadiusRatio, outer = d->itemOuterRadiusRatio;
    d->multiLayerInfo.clear();
    if (withCentre)
        for (RingMenuItem* item : d->items)
            if (!item->IsRing()) {
                d->multiLayerInfo.insert(0, RingMenuLayerParams{inner, inner});
                break;
            }
    if (layers >= 1) {
        const double step = (outer - inner) / layers;
        for (int k = 1; k <= layers; ++k)
            d->multiLayerInfo.insert(k, RingMenuLayerParams{inner + (k - 1) * step, inner + k * step});
    }
}

void RingMenu1::SetMenuLevelRatio(int level, double ratio) { d_ptr->levelRatios.insert(level, ratio); }
void RingMenu1::ClearMenuLevelRatios() { d_ptr->levelRatios.clear(); }
RingMenuItem* RingMenu1::DummyItem() const { return d_ptr->dummyItem; }

// ---------------------------------------------------------------------------------------------
// Parameters.

bool RingMenu1::MenuItemEvenlySized() const { return d_ptr->menuItemEvenlySized; }
void RingMenu1::SetMenuItemEvenlySized(bool v) { d_ptr->menuItemEvenlySized = v; }
bool RingMenu1::MenuItemTotalAnglesSpecified() const { return d_ptr->menuItemTotalAnglesSpecified; }
void RingMenu1::SetMenuItemTotalAnglesSpecified(bool v) { d_ptr->menuItemTotalAnglesSpecified = v; }
double RingMenu1::MenuItemTotalStartAngle() const { return d_ptr->menuItemTotalStartAngle; }
void RingMenu1::SetMenuItemTotalStartAngle(double v) { d_ptr->menuItemTotalStartAngle = v; }
double RingMenu1::MenuItemTotalSpanAngle() const { return d_ptr->menuItemTotalSpanAngle; }
void RingMenu1::SetMenuItemTotalSpanAngle(double v) { d_ptr->menuItemTotalSpanAngle = v; }
bool RingMenu1::MenuItemIndividualAnglesSpecified() const { return d_ptr->menuItemIndividualAnglesSpecified; }
void RingMenu1::SetMenuItemIndividualAnglesSpecified(bool v) { d_ptr->menuItemIndividualAnglesSpecified = v; }
double RingMenu1::StartAngle() const { return d_ptr->startAngle; }
void RingMenu1::SetStartAngle(double angle) { d_ptr->startAngle = angle; }
double RingMenu1::SpanAngle() const { return d_ptr->spanAngle; }

void RingMenu1::SetSpanAngle(double angle)
{
    if (!ValidSpan(angle))
        throw std::runtime_error(SPAN_ERROR);
    d_ptr->spanAngle = angle;
}

double RingMenu1::SubItemSpanAngle() const { return d_ptr->subItemSpanAngle; }

void RingMenu1::SetSubItemSpanAngle(double angle)
{
    if (!ValidSpan(angle))
        throw std::runtime_error(SPAN_ERROR);
    d_ptr->subItemSpanAngle = angle;
}

double RingMenu1::ItemInnerRadiusRatio() const { return d_ptr->itemInnerRadiusRatio; }
void RingMenu1::SetItemInnerRadiusRatio(double ratio)
{
    d_ptr->itemInnerRadiusRatio = ratio;
    d_ptr->ValidateRatios();
}
double RingMenu1::ItemOuterRadiusRatio() const { return d_ptr->itemOuterRadiusRatio; }
void RingMenu1::SetItemOuterRadiusRatio(double ratio)
{
    d_ptr->itemOuterRadiusRatio = ratio;
    d_ptr->ValidateRatios();
}
double RingMenu1::MaximumSizeRatio() const { return d_ptr->maximumSizeRatio; }
void RingMenu1::SetMaximumSizeRatio(double ratio)
{
    d_ptr->maximumSizeRatio = ratio;
    d_ptr->ValidateRatios();
}
double RingMenu1::MinimumSizeRatio() const { return d_ptr->minimumSizeRatio; }
void RingMenu1::SetMinimumSizeRatio(double ratio)
{
    d_ptr->minimumSizeRatio = ratio;
    d_ptr->ValidateRatios();
}
bool RingMenu1::DummyInnerCircle() const { return d_ptr->dummyInnerCircle; }
void RingMenu1::SetDummyInnerCircle(bool v) { d_ptr->dummyInnerCircle = v; }
bool RingMenu1::DefaultStartAngle() const { return d_ptr->defaultStartAngle; }
void RingMenu1::SetDefaultStartAngle(bool v) { d_ptr->defaultStartAngle = v; }
bool RingMenu1::SubMenuBasePointCentered() const { return d_ptr->subMenuBasePointCentered; }
void RingMenu1::SetSubMenuBasePointCentered(bool v) { d_ptr->subMenuBasePointCentered = v; }
double RingMenu1::SubMenuBasePointOffsetAngle() const { return d_ptr->subMenuBasePointOffsetAngle; }
void RingMenu1::SetSubMenuBasePointOffsetAngle(double v) { d_ptr->subMenuBasePointOffsetAngle = v; }

void RingMenu1::SetExpandDuration(int ms)
{
    d_ptr->expandDuration = ms;
    for (RingMenuItem* item : d_ptr->items)
        item->SetSizeAnimationDuration(ms);
}
int RingMenu1::GetExpandDuration() const { return d_ptr->expandDuration; }

bool RingMenu1::DelayActivateTimerEnabled() const { return d_ptr->delayActivateTimerEnabled; }
void RingMenu1::SetDelayActivateTimerEnabled(bool enabled) { d_ptr->delayActivateTimerEnabled = enabled; }
int RingMenu1::DelayActivateTimerInterval() const { return d_ptr->delayActivateTimerInterval; }
void RingMenu1::SetDelayActivateTimerInterval(int ms)
{
    d_ptr->delayActivateTimerInterval = ms;
    if (d_ptr->customTooltipTimer)
        d_ptr->customTooltipTimer->setInterval(d_ptr->GetActualTooltipInterval());
}

void RingMenu1::InitializeCustomTooltipTimers(QWidget* parent)
{
    RingMenu1Private* d = d_ptr;
    if (d->customTooltipTimer)
        return;
    d->customTooltipTimer = new QTimer(parent);
    d->customTooltipTimer->setSingleShot(true);
    const int interval = d->tooltipDelay - d->delayActivateTimerInterval;
    d->customTooltipTimer->setInterval(interval <= 0 ? 1 : interval);
    connect(d->customTooltipTimer, &QTimer::timeout, this, &RingMenu1::OnCustomTooltipTimerTimeOut);
    d->customTooltipShowUpTimer = new QTimer(parent);
    d->customTooltipShowUpTimer->setSingleShot(true);
    d->customTooltipShowUpTimer->setInterval(d->tooltipShowUpDuration);
    connect(d->customTooltipShowUpTimer, &QTimer::timeout, this, &RingMenu1::OnCustomTooltipShowUpTimerTimeOut);
}

void RingMenu1::SetHideTooltips(bool hide)
{
    d_ptr->hideTooltips = hide;
    if (d_ptr->CustomTooltips())
        InitializeCustomTooltipTimers(this);
    else
        d_ptr->DeleteTooltipTimers();
}

void RingMenu1::SetAllowCustomTooltipEvent(bool allow)
{
    d_ptr->allowCustomTooltipEvent = allow;
    for (RingMenuItem* item : AllItems())
        item->SetAllowCustomTooltipEvent(allow);
    if (d_ptr->CustomTooltips())
        InitializeCustomTooltipTimers(this);
    else
        d_ptr->DeleteTooltipTimers();
}

void RingMenu1::SetTooltipParams(bool hideTooltips, bool allowCustomTooltipEvent, int tooltipDelay,
                                 int showUpDuration)
{
    RingMenu1Private* d = d_ptr;
    d->hideTooltips = hideTooltips;
    if (!d->CustomTooltips())
        d->DeleteTooltipTimers();
    else
        InitializeCustomTooltipTimers(this);
    if (hideTooltips)
        return;
    SetAllowCustomTooltipEvent(allowCustomTooltipEvent);
    if (!allowCustomTooltipEvent)
        return;
    d->tooltipDelay = tooltipDelay;
    if (d->customTooltipTimer)
        d->customTooltipTimer->setInterval(d->GetActualTooltipInterval());
    d->tooltipShowUpDuration = showUpDuration;
    if (d->customTooltipShowUpTimer)
        d->customTooltipShowUpTimer->setInterval(showUpDuration);
}

bool RingMenu1::AlwaysShowSubMenus() const { return d_ptr->alwaysShowSubMenus; }
void RingMenu1::SetAlwaysShowSubMenus(bool v) { d_ptr->alwaysShowSubMenus = v; }
bool RingMenu1::UpdateBaseIcon() const { return d_ptr->updateBaseIcon; }
void RingMenu1::SetUpdateBaseIcon(bool v) { d_ptr->updateBaseIcon = v; }
bool RingMenu1::DisableFading() const { return d_ptr->disableFading; }
void RingMenu1::SetDisableFading(bool v) { d_ptr->disableFading = v; }
bool RingMenu1::DismissOnTrigger() const { return d_ptr->dismissOnTrigger; }
void RingMenu1::SetDismissOnTrigger(bool v) { d_ptr->dismissOnTrigger = v; }
bool RingMenu1::Draggable() const { return d_ptr->draggable; }
void RingMenu1::SetDraggable(bool v) { d_ptr->draggable = v; }
RingMenuItem* RingMenu1::LastClickedMenuItem() const { return d_ptr->lastClickedMenuItem; }
void RingMenu1::SetLastClickedMenuItem(RingMenuItem* item) { d_ptr->lastClickedMenuItem = item; }
bool RingMenu1::OneTimeExpandToLastClickedItem() const { return d_ptr->oneTimeExpandToLastClickedItem; }
void RingMenu1::SetOneTimeExpandToLastClickedItem(bool v) { d_ptr->oneTimeExpandToLastClickedItem = v; }
void RingMenu1::SetDismissMenuOnRightClick(bool v) { d_ptr->dismissMenuOnRightClick = v; }
RingMenuPopUp* RingMenu1::MenuPopUp() const { return d_ptr->popup; }
RingMenuPopUp* RingMenu1::TooltipPopUp() const { return d_ptr->tooltipPopup; }
RingMenuSubControl* RingMenu1::SubControlHost() const { return d_ptr->subControl; }
QPoint RingMenu1::Pos() const { return pos(); }
void RingMenu1::SetPos(QPoint p) { move(p); }
QPoint RingMenu1::VirtualCenter() const { return d_ptr->virtualCenter; }
QRect RingMenu1::VirtualBounds() const { return d_ptr->virtualBounds; }
QPoint RingMenu1::GeomOffset() const { return d_ptr->geomOffset; }
void RingMenu1::SetDisplayOffset(QPoint offset) { d_ptr->displayOffset = offset; }
void RingMenu1::SetGlobalOwnerPath(QPainterPath path) { d_ptr->globalOwnerPath = path; }
RingMenuItem* RingMenu1::HoveredItem() const { return d_ptr->hoveredItem; }
QTimer* RingMenu1::DelayActivateTimer() const { return d_ptr->delayActivateTimer; }
QTimer* RingMenu1::DelayHideTimer() const { return d_ptr->delayHideTimer; }
QTimer* RingMenu1::CustomTooltipTimer() const { return d_ptr->customTooltipTimer; }
QTimer* RingMenu1::CustomTooltipShowUpTimer() const { return d_ptr->customTooltipShowUpTimer; }

// ---------------------------------------------------------------------------------------------
// Layout entry.

void RingMenu1::CalculateMenuLayout()
{
    RingMenu1Private* d = d_ptr;
    if (!d->baseMenu)
        return;
    if (d->dummyInnerCircle && !d->dummyItem) {
        if (RingMenuItem* dummy = d->CreateDummyMenuItem()) {
            d->dummyItem = dummy;
            AddMenuItem(dummy, false);
        } else {
            d->dummyInnerCircle = false;
        }
    }
    if (!d->VerifyLayerInfo(this))
        throw new std::runtime_error(LAYER_INFO_ERROR);
    if (d->defaultStartAngle)
        d->CalcDefaultStartAngle();
    bool centre = false;
    for (RingMenuItem* item : AllItems()) {
        if (item->Hidden())
            continue;
        if (!item->IsRing() && !item->IsSubMenuItem())
            centre = true;
        if (item->IsSubMenuItem() && !d->alwaysShowSubMenus)
            item->HideMe();
        if (item->Checked())
            CheckItem(item);
    }
    const QRect bounds = d->virtualBounds;
    if (d->multiLayered) {
        for (RingMenu1* menu : AllMenus())
            d->CalculateRadiusAndAngles(menu, this, bounds);
        return;
    }
    const int maxLevels = GetMaxLevels();
    if (centre)
        d->CalculateRadiusAndAngles(-1, maxLevels, this, this, bounds);
    for (RingMenu1* menu : AllMenus())
        d->CalculateRadiusAndAngles(menu->Level(), maxLevels, menu, this, bounds);
}

// ---------------------------------------------------------------------------------------------
// Showing and hiding.

void RingMenu1::ShowMe(bool startMinimised)
{
    RingMenu1Private* d = d_ptr;
    d->level = 0;
    RingMenu1Private::SetLevels(this);
    CalculateMenuLayout();
    for (RingMenuItem* item : AllItems()) {
        if (item->IsDummy())
            continue;
        item->InitStatusStateMachine(startMinimised);
        if (startMinimised)
            item->update();
        else
            item->ShowMe();
    }
    setVisible(true);
    if (!startMinimised && d->oneTimeExpandToLastClickedItem && d->lastClickedMenuItem) {
        d->ExpandToMenuItem(d->lastClickedMenuItem, this);
        d->lastClickedMenuItem->DelayRefresh(true);
    }
    d->oneTimeExpandToLastClickedItem = false;
}

void RingMenu1::ShowMe()
{
    RingMenu1Private* d = d_ptr;
    const QPoint cursor = QCursor::pos();
    for (RingMenuItem* item : AllItems()) {
        item->Entered(cursor, true);
        if (item->IsSubMenuItem() && !d->alwaysShowSubMenus)
            item->HideMe();
    }
    setVisible(true);
    if (d->oneTimeExpandToLastClickedItem && d->lastClickedMenuItem) {
        d->oneTimeExpandToLastClickedItem = false;
        d->ExpandToMenuItem(d->lastClickedMenuItem, this);
        d->lastClickedMenuItem->DelayRefresh(true);
    }
}

void RingMenu1::HideMe()
{
    RingMenu1Private* d = d_ptr;
    if (!d->hideTooltips) {
        d->StopTooltipTimers();
        if (d->tooltipPopup)
            d->tooltipPopup->hide();
    }
    if (d->popup && !d->popup->ActivateByParent())
        d->popup->hide();
    setVisible(false);
}

void RingMenu1::hideEvent(QHideEvent* event)
{
    RingMenu1Private* d = d_ptr;
    if (d->tooltipPopup)
        d->tooltipPopup->hide();
    if (d->popup)
        d->popup->hide();
    if (d->subControl)
        d->subControl->HideMe(false);
    QWidget::hideEvent(event);
}

void RingMenu1::HideSubMenus()
{
    if (d_ptr->parentMenu)
        return;
    for (RingMenuItem* item : AllItems())
        if (RingMenu1* m = RingMenu1Private::OnMenuItemFindMenu(item, this))
            m->hide();
}

void RingMenu1::MenuItemHoveredEventHandler()
{
    RingMenu1Private* d = d_ptr;
    RingMenuItem* hovered = d->hoveredItem;
    if (!d->baseMenu || !hovered)
        return;
    hovered->SetHighlight(false);
    if (!IsExpanded() || !hovered->isEnabled())
        return;
    if (!isActiveWindow())
        activateWindow();
    const QList<RingMenuItem*> hide = d->FindAllItemsToBeHidden(hovered, this);
    for (RingMenuItem* x : AllItems()) {
        x->SetSubMenuItemShown(false);
        if (!x->IsSubMenuItem())
            continue;
        bool shown = true;
        if (hide.contains(x)) {
            if (!x->Hidden())
                x->HideMe();
            shown = false;
        }
        QList<RingMenuItem*> seen;
        RingMenu1* m = RingMenu1Private::OnMenuItemFindMenu(x, this);
        for (RingMenuItem* p = m ? m->ParentMenuItem() : nullptr; p && !seen.contains(p);) {
            seen.append(p);
            if (!p->SubMenuItemShown())
                p->SetSubMenuItemShown(shown);
            RingMenu1* pm = RingMenu1Private::OnMenuItemFindMenu(p, this);
            p = pm ? pm->ParentMenuItem() : nullptr;
        }
    }
    QWidget* popup = hovered->GetPopup();
    const bool noPopup = !popup || !hovered->ShowPopup() || (d->popup && d->popup->ActivateByParent());
    if (noPopup && d->popup)
        d->popup->hide();
    if (!popup)
        ShowSubmenus();
    else if (!noPopup)
        ShowMenuPopup(popup);
    d->FadeColors(hovered, this);
    update();
    if (d->CustomTooltips() && d->customTooltipTimer)
        d->customTooltipTimer->start();
}

void RingMenu1::ShowSubmenus() { ShowSubmenus2(); }

void RingMenu1::ShowSubmenus1()
{
    RingMenu1Private* d = d_ptr;
    const QList<RingMenuItem*> hide = d->FindAllItemsToBeHidden(d->hoveredItem, this);
    const double base = d->hoveredItem ? d->hoveredItem->StartAngle() + 0.5 * d->hoveredItem->SpanAngle() : 0;
    for (RingMenuItem* x : AllItems())
        if (x->IsSubMenuItem() && !hide.contains(x) && x->Hidden())
            x->AngleAnimation(base, x->StartAngle(), 0, 200, QEasingCurve::OutExpo);
}

void RingMenu1::ShowSubmenus2()
{
    RingMenu1Private* d = d_ptr;
    double base = 0;
    bool direction = true;
    if (!RingMenu1Private::GetSubMenuStartAngleAndSpanDirection(d->hoveredItem, base, direction)) {
        ShowSubmenus1();
        return;
    }
    const QList<RingMenuItem*> hide = d->FindAllItemsToBeHidden(d->hoveredItem, this);
    for (RingMenuItem* x : AllItems())
        if (x->IsSubMenuItem() && !hide.contains(x) && x->Hidden()) {
            const double from = direction ? base : base - x->SpanAngle();
            x->AngleAnimation(from, x->StartAngle(), 0, 200, QEasingCurve::OutExpo);
        }
}

void RingMenu1::ShowSubmenus3()
{
    RingMenu1Private* d = d_ptr;
    double base = 0;
    bool direction = true;
    if (!RingMenu1Private::GetSubMenuStartAngleAndSpanDirection(d->hoveredItem, base, direction)) {
        ShowSubmenus1();
        return;
    }
    const QList<RingMenuItem*> hide = d->FindAllItemsToBeHidden(d->hoveredItem, this);
    QList<RingMenuItem*> moving;
    QList<double> distances;
    double farthest = 0;
    for (RingMenuItem* x : AllItems()) {
        if (!x->IsSubMenuItem() || hide.contains(x))
            continue;
        qCDebug(Quarvel::Halvestra::Tarnquist::Application::ViewKit::toolkitDebug).noquote() << "item: " << QStringLiteral("\"%1\"").arg(x->Text());
        double r = direction ? x->StartAngle() + x->SpanAngle() : x->StartAngle();
        while (r < 0)
            r += 360;
        const double dist = std::fabs(r - base);
        farthest = qMax(farthest, dist);
        moving.append(x);
        distances.append(dist);
    }
    const double scale = Math::zero(farthest, 1e-5) ? 1.0 : 200.0 / farthest;
    for (int i = 0; i < moving.size(); ++i)
        if (moving[i]->Hidden())
            moving[i]->AngleAnimation(base, moving[i]->StartAngle(), 0, int(distances[i] * scale),
                                      QEasingCurve::Linear);
}

void RingMenu1::OnDelayHideTimerTimeOut()
{
    RingMenu1Private* d = d_ptr;
    d->delayHideTimer->stop();
    if (MouseHovering())
        return;
    if (d->popup)
        d->popup->hide();
    if (d->tooltipPopup)
        d->tooltipPopup->hide();
}

bool RingMenu1::MouseHovering()
{
    const QPoint p = QCursor::pos();
    const QList<RingMenuItem*> all = AllItems();
    for (RingMenuItem* item : all)
        if (QWidget* popup = item->GetPopup()) {
            const QRect screen(popup->mapToGlobal(QPoint(0, 0)), popup->size());
            if (screen.contains(p))
                return true;
        }
    for (RingMenuItem* item : all)
        if (item->Entered(p, false))
            return true;
    return false;
}

bool RingMenu1::IsExpanded() const
{
    for (RingMenuItem* item : AllItems())
        if (!item->Hidden() && !item->IsSubMenuItem() && item->isEnabled())
            return item->IsExpanded();
    return false;
}

bool RingMenu1::ItemsHidden() const
{
    for (RingMenuItem* item : d_ptr->items)
        if (!item->Hidden())
            return false;
    return true;
}

void RingMenu1::OnShowHideAnimationFinished()
{
    auto* item = qobject_cast<RingMenuItem*>(sender());
    if (!item)
        return;
    RingMenu1* m = RingMenu1Private::OnMenuItemFindMenu(item, RootMenu());
    if (m && !m->Items().isEmpty() && m->Items().first() == item) {
        qCDebug(Quarvel::Halvestra::Tarnquist::Application::ViewKit::toolkitDebug).noquote() << "item: " << QStringLiteral("\"%1\"").arg(item->Text()) << "animation finished.";
        MenuItemShowHideAnimationFinishedHandler(item);
    }
}

void RingMenu1::MenuItemShowHideAnimationFinishedHandler(RingMenuItem*) {}
void RingMenu1::PopUpWidgetHiddenHandler() {}
void RingMenu1::OnPopupHidden() { PopUpWidgetHiddenHandler(); }
void RingMenu1::OnMenuItemHovered() { MenuItemHoveredEventHandler(); }

void RingMenu1::OnDelayActivateTimerTimeOut()
{
    d_ptr->delayActivateTimer->stop();
    MenuItemHoveredEventHandler();
}

void RingMenu1::MoveTo(QPoint point)
{
    move(point + d_ptr->displayOffset - d_ptr->virtualCenter);
    if (d_ptr->subControl && d_ptr->subControl->isVisible())
        d_ptr->subControl->HideMe(false);
}

void RingMenu1::MoveTo(int x, int y) { MoveTo(QPoint(x, y)); }

bool RingMenu1::AdjustRingMenuPos(const QPoint& point, const QRegion& region, bool adjust)
{
    if (!region.contains(point))
        return false;
    const int size = GetActualSize();
    const QRect box = region.boundingRect();
    if (box.width() < size || box.height() < size)
        return false;
    if (!adjust) {
        MoveTo(point);
        return true;
    }
    const QRegion disc(QRect(point - QPoint(size / 2, size / 2), QSize(size, size)), QRegion::Ellipse);
    const QRegion inside = disc.intersected(region);
    if (inside.isEmpty())
        return false;
    const QRect b = inside.boundingRect();
    const QPoint centre((b.left() + b.right()) / 2, (b.top() + b.bottom()) / 2);
    const QPoint moved(2 * centre.x() - point.x(), 2 * centre.y() - point.y());
    move(moved + d_ptr->displayOffset - d_ptr->virtualCenter);
    if (d_ptr->subControl && d_ptr->subControl->isVisible())
        d_ptr->subControl->HideMe(false);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Pointer and keys.

void RingMenu1::mouseMoveEvent(QMouseEvent* event)
{
    RingMenu1Private* d = d_ptr;
    if (!d->baseMenu)
        return;
    const QPoint g = event->globalPos();
    const QPointF p = event->localPos();
    if (d->draggable && d->dragPressed) {
        move(pos() + g - d->dragLastPos);
        d->dragLastPos = g;
    }
    RingMenuItem* const before = d->prevHoveredItem;
    if (RingMenuItem* c = d->hoveredItem) {
        d->prevHoveredItem = c;
        if (c->MouseMoved(event))
            d->prevHoveredItem = before;
        else
            d->hoveredItem = nullptr;
    }
    RingMenuItem* found = nullptr;
    for (RingMenuItem* item : AllItems()) {
        if (item->isHidden() || item->Hidden() || !item->isEnabled())
            continue;
        if (item->ShapePath().contains(p)) {
            found = item;
            break;
        }
    }
    if (found) {
        d->hoveredItem = found;
        ShowSubControl(found);
    }
    if (!SetDraggableCursor() && !(d->draggable && d->dragPressed))
        setCursor(d->disabled && found ? d->unavailableCursor : QCursor(Qt::ArrowCursor));
    if (d->prevHoveredItem && d->prevHoveredItem != before && d->CustomTooltips() && d->tooltipPopup &&
        d->tooltipPopup->isVisible()) {
        d->StopTooltipTimers();
        d->tooltipPopup->hide();
    }
    if (found) {
        if (d->delayActivateTimerEnabled) {
            d->delayActivateTimer->start();
        } else {
            d->delayActivateTimer->stop();
            MenuItemHoveredEventHandler();
        }
    } else {
        d->hoveredItem = nullptr;
    }
    if (d->pointerOverItem && !d->hoveredItem) {
        d->pointerOverItem = false;
        emit MouseLeft();
    } else if (!d->pointerOverItem && d->hoveredItem) {
        d->pointerOverItem = true;
        emit MouseEntered();
    }
    QWidget::mouseMoveEvent(event);
}

bool RingMenu1::SetDraggableCursor()
{
    RingMenu1Private* d = d_ptr;
    if (!d->draggable || d->dragPressed)
        return false;
    const QPoint cursor = QCursor::pos();
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    for (RingMenuItem* item : d->items)
        if (item->ShapePath().translated(origin).contains(cursor)) {
            setCursor(Qt::OpenHandCursor);
            return true;
        }
    return false;
}

void RingMenu1::OnSetCursorShape(Qt::CursorShape) { setCursor(Qt::OpenHandCursor); }

void RingMenu1::mousePressEvent(QMouseEvent* event)
{
    RingMenu1Private* d = d_ptr;
    if (!d->baseMenu)
        return;
    const QPoint g = event->globalPos();
    if (d->draggable) {
        const QPoint origin = mapToGlobal(QPoint(0, 0));
        for (RingMenuItem* item : d->items)
            if (item->ShapePath().translated(origin).contains(g)) {
                d->dragPressed = true;
                d->dragLastPos = g;
                d->dragPressedItem = item;
                setCursor(Qt::ClosedHandCursor);
                return;
            }
    }
    for (RingMenuItem* item : AllItems()) {
        if (item->Hidden() || !item->Entered(g, false))
            continue;
        if (event->button() == Qt::RightButton && d->popup && d->popup->ActivateByParent()) {
            QWidget* popup = item->GetPopup();
            if (d->popup->isVisible()) {
                if (d->popup->ActiveWidget() == popup)
                    d->popup->hide();
                else if (item->ShowPopup())
                    ShowMenuPopup(popup);
            } else if (item->ShowPopup()) {
                ShowMenuPopup(popup);
            }
        }
        item->MousePressed(event);
        break;
    }
    QWidget::mousePressEvent(event);
}

void RingMenu1::mouseReleaseEvent(QMouseEvent* event)
{
    RingMenu1Private* d = d_ptr;
    if (!d->baseMenu)
        return;
    if (d->draggable && d->dragPressed) {
        d->dragPressed = false;
        setCursor(Qt::OpenHandCursor);
        d->dragPressedItem = nullptr;
        return;
    }
    const QPoint g = event->globalPos();
    QPointer<RingMenu1> guard(this);
    for (RingMenuItem* item : AllItems())
        if (!item->Hidden() && item->Entered(g, false)) {
            item->MouseReleased(event);
            break;
        }
    if (!guard)
        return;
    if (d->dismissMenuOnRightClick && event->button() == Qt::RightButton)
        HideMe();
    QWidget::mouseReleaseEvent(event);
}

void RingMenu1::leaveEvent(QEvent* event)
{
    RingMenu1Private* d = d_ptr;
    for (RingMenuItem* item : AllItems())
        item->MouseLeft(event);
    d->delayHideTimer->start();
    if (!isEnabled() || d->disabled)
        setCursor(Qt::ArrowCursor);
    QWidget::leaveEvent(event);
}

void RingMenu1::OnKeyboardNavigation(int key)
{
    RingMenu1Private* d = d_ptr;
    if (key != Qt::Key_Left && key != Qt::Key_Up && key != Qt::Key_Right && key != Qt::Key_Down)
        return;
    RingMenuItem* from = nullptr;
    for (RingMenuItem* item : AllItems())
        if (item->Entered(QCursor::pos(), false)) {
            from = item;
            break;
        }
    if (!from)
        return;
    RingMenuItem* target = (key == Qt::Key_Left || key == Qt::Key_Right)
                               ? d->FindNeighboringMenuItem(from, this, key == Qt::Key_Right)
                               : d->FindParentChildMenuItem(from, this, key == Qt::Key_Down);
    if (!target)
        return;
    target->MoveCursorToGeomCenter();
    target->Entered(QCursor::pos(), false);
    update();
}

void RingMenu1::OnMenuItemTriggered()
{
    if (auto* item = qobject_cast<RingMenuItem*>(sender()))
        MenuItemTriggeredEventHandler(item);
}

void RingMenu1::MenuItemTriggeredEventHandler(RingMenuItem* item)
{
    RingMenu1Private* d = d_ptr;
    QPointer<RingMenu1> guard(this);
    RingMenu1* root = RootMenu();
    if (item && item->Action() && item->Action()->isCheckable() && item->IsRadioCheck())
        if (RingMenu1* m = RingMenu1Private::OnMenuItemFindMenu(item, root))
            for (RingMenuItem* x : m->Items())
                if (x != item && x->Action() && x->Action()->isCheckable() && x->IsRadioCheck())
                    x->UncheckMe();
    d->delayActivateTimer->stop();
    MenuItemHoveredEventHandler();
    if (item) {
        if (RingMenu1* m = RingMenu1Private::OnMenuItemFindMenu(item, root)) {
            RingMenu1* s = m->d_ptr->relationDict.value(item);
            if (!s || s->DismissOnTrigger()) {
                root->d_ptr->lastClickedMenuItem = item->IsDummy() ? nullptr : item;
                emit MenuAction();
                if (!guard)
                    return;
            }
        }
    }
    root->ChangeBaseIcon();
}

void RingMenu1::UpdateBaseMenuItemIcon(RingMenuItem* item)
{
    RingMenu1* m = RingMenu1Private::OnMenuItemFindMenu(item, RootMenu());
    if (!m || !m->d_ptr->updateBaseIcon || !m->ParentMenuItem())
        return;
    auto* parent = qobject_cast<IconRingMenuItem*>(m->ParentMenuItem());
    auto* icon = qobject_cast<IconRingMenuItem*>(item);
    if (parent && icon)
        parent->SetIcon(icon->LargeIcon());
}

void RingMenu1::ChangeBaseIcon()
{
    if (d_ptr->parentMenu)
        return;
    RingMenuItem* hovered = nullptr;
    const QPoint cursor = QCursor::pos();
    for (RingMenuItem* item : AllItems())
        if (item->Entered(cursor, false)) {
            hovered = item;
            break;
        }
    RingMenu1* hoveredMenu = hovered && hovered->IsSubMenuItem()
                                 ? RingMenu1Private::OnMenuItemFindMenu(hovered, this)
                                 : nullptr;
    bool hoveredMenuChecked = false;
    for (RingMenu1* m : AllMenus())
        for (RingMenuItem* item : m->Items())
            if (item->IsRadioCheck() && item->Checked()) {
                UpdateBaseMenuItemIcon(item);
                hoveredMenuChecked = hoveredMenuChecked || m == hoveredMenu;
                break;
            }
    if (hoveredMenu && !hoveredMenuChecked)
        UpdateBaseMenuItemIcon(hovered);
}

void RingMenu1::OnMenuItemHoveredChangeBaseIcon()
{
    auto* item = qobject_cast<RingMenuItem*>(sender());
    if (item && !d_ptr->groupedCheckedButtons.isEmpty())
        for (const QList<RingMenuItem*>& group : d_ptr->groupedCheckedButtons)
            if (group.contains(item))
                for (RingMenuItem* x : group)
                    if (x->Checked())
                        return;
    RootMenu()->ChangeBaseIcon();
}

void RingMenu1::CheckItem(RingMenuItem* item)
{
    RingMenu1* m = RingMenu1Private::OnMenuItemFindMenu(item, RootMenu());
    if (!item || !m)
        return;
    if (!item->IsRadioCheck()) {
        item->CheckMe();
        return;
    }
    for (RingMenuItem* x : m->Items()) {
        if (x == item) {
            x->CheckMe();
        } else if (x->IsRadioCheck()) {
            qCDebug(Quarvel::Halvestra::Tarnquist::Application::ViewKit::toolkitDebug).noquote() << "UncheckMe() called on item " << QStringLiteral("\"%1\"").arg(x->Text());
            x->UncheckMe();
        }
    }
}

void RingMenu1::ClearAllCheckedItems()
{
    for (RingMenuItem* item : AllItems())
        if (item->Action() && item->Action()->isCheckable() && item->IsRadioCheck())
            item->SetChecked(false);
}

QList<QList<RingMenuItem*>> RingMenu1::GroupedCheckedButtons() const { return d_ptr->groupedCheckedButtons; }
void RingMenu1::AddGroupedCheckedButtons(const QList<RingMenuItem*>& group)
{
    d_ptr->groupedCheckedButtons.append(group);
}
void RingMenu1::ClearGroupedCheckedButtons() { d_ptr->groupedCheckedButtons.clear(); }

void RingMenu1::ExecuteLastClickedMenuItem(QPoint point)
{
    RingMenu1Private* d = d_ptr;
    RingMenuItem* last = d->lastClickedMenuItem;
    if (!d->baseMenu || !last || !last->isEnabled())
        return;
    QList<RingMenuItem*> parents;
    d->FindAllParents(last, this, parents);
    for (RingMenuItem* p : parents)
        if (!p->isEnabled())
            return;
    last->OnMouseClicked(point, true, true);
}

void RingMenu1::SetEnabled(bool enabled)
{
    d_ptr->disabled = !enabled;
    for (RingMenuItem* item : AllItems())
        item->setEnabled(enabled);
}

bool RingMenu1::IsEnabled() const { return !d_ptr->disabled; }

void RingMenu1::Dump() const { Dump(0); }

void RingMenu1::Dump(int) const
{
    for (RingMenuItem* item : d_ptr->items) {
        item->Dump(2 * d_ptr->level + 2);
        if (RingMenu1* sub = d_ptr->relationDict.value(item))
            sub->Dump();
    }
}

// ---------------------------------------------------------------------------------------------
// Geometry.

void RingMenu1::SetVirtualSize(const QSize& size)
{
    QSize widgetSize(-1, -1);
    d_ptr->OnVirtualSizeGetGeomParams(size, widgetSize);
    resize(widgetSize);
    UpdateItemGeomParams();
}

void RingMenu1::SetVirtualSize(int width, int height) { SetVirtualSize(QSize(width, height)); }

void RingMenu1::UpdateItemGeomParams()
{
    for (RingMenuItem* item : AllItems()) {
        item->SetGeomOffset(d_ptr->geomOffset);
        item->SetVirtualBounds(d_ptr->virtualBounds);
        item->resize(size());
    }
}

void RingMenu1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateItemGeomParams();
}

QPainterPath RingMenu1::ShapePath() const
{
    QPainterPath path;
    for (RingMenuItem* item : AllItems())
        path.addPath(item->ShapePath());
    return path;
}

int RingMenu1::GetActualSize() const
{
    double size = width() * d_ptr->maximumSizeRatio;
    for (RingMenuItem* item : d_ptr->items) {
        QGraphicsDropShadowEffect* shadow = item->GetShadow();
        if (shadow && shadow->isEnabled()) {
            size += qMax(shadow->xOffset(), shadow->yOffset()) + 2 * shadow->blurRadius();
            break;
        }
    }
    return int(size);
}

// ---------------------------------------------------------------------------------------------
// Tooltips, pop-ups and sub-controls.

void RingMenu1::OnCustomTooltipTimerTimeOut()
{
    if (d_ptr->hoveredItem)
        OnShowTooltip(d_ptr->hoveredItem, QPoint(), QPainterPath());
}

void RingMenu1::OnShowTooltip(QObject* source, QPoint, const QPainterPath&)
{
    RingMenu1Private* d = d_ptr;
    auto* item = qobject_cast<RingMenuItem*>(source);
    if (item && isVisible() && !RingMenuItem::HasTooltip(item->Tooltip())) {
        emit UpdateTooltip(item, item->Tooltip());
        ShowTooltip(item);
        return;
    }
    if (d->tooltipPopup && d->tooltipPopup->isVisible() && !d->hideTooltips) {
        d->StopTooltipTimers();
        d->tooltipPopup->hide();
    }
}

void RingMenu1::ShowTooltip(RingMenuItem* item)
{
    RingMenu1Private* d = d_ptr;
    if (d->hideTooltips || !item || !d->tooltipPopup)
        return;
    QPainterPath extra;
    if (d->subControl && d->subControl->isVisible())
        extra.addRect(QRectF(QPointF(d->subControl->mapToGlobal(QPoint(0, 0))),
                             QPointF(d->subControl->mapToGlobal(QPoint(d->subControl->width() - 1,
                                                                         d->subControl->height() - 1)))));
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    QPainterPath tip = item->ShapePath().translated(origin);
    tip.addPath(extra);
    QPainterPath placement = ShapePath().translated(origin);
    placement.addPath(extra);
    if (QWidget* tooltip = item->Tooltip()) {
        d->tooltipPopup->SetActiveWidget(*tooltip);
        const QPointF c = tip.boundingRect().center();
        d->tooltipPopup->Show(item, QPoint(qRound(c.x()), qRound(c.y())), tip, placement, tooltip,
                              item->PreferredTooltipArrowPosition(), item->TooltipOffset());
        if (d->CustomTooltips() && d->customTooltipShowUpTimer)
            d->customTooltipShowUpTimer->start();
    } else if (d->tooltipPopup->isVisible()) {
        d->StopTooltipTimers();
        d->tooltipPopup->hide();
    }
}

void RingMenu1::OnCustomTooltipShowUpTimerTimeOut() { OnHideTooltip(); }

void RingMenu1::OnHideTooltip()
{
    RingMenu1Private* d = d_ptr;
    if (d->tooltipPopup && d->tooltipPopup->isVisible() && !d->hideTooltips) {
        d->StopTooltipTimers();
        d->tooltipPopup->hide();
    }
}

void RingMenu1::HideTooltip()
{
    RingMenu1Private* d = d_ptr;
    if (d->hideTooltips)
        return;
    d->StopTooltipTimers();
    if (d->tooltipPopup)
        d->tooltipPopup->hide();
}

bool RingMenu1::event(QEvent* e)
{
    RingMenu1Private* d = d_ptr;
    if (e->type() != QEvent::ToolTip)
        return QWidget::event(e);
    if (d->hideTooltips)
        return true;
    bool found = false;
    const QPoint cursor = QCursor::pos();
    for (RingMenuItem* item : AllItems()) {
        if (item->AllowCustomTooltipEvent())
            return true;
        if (!item->Hidden() && item->Entered(cursor, false)) {
            OnShowTooltip(item, QPoint(), QPainterPath());
            setFocus(Qt::OtherFocusReason);
            found = true;
        }
    }
    if (!found) {
        if (d->tooltipPopup && d->tooltipPopup->isVisible()) {
            d->StopTooltipTimers();
            d->tooltipPopup->hide();
        }
        e->ignore();
    }
    return true;
}

void RingMenu1::ShowMenuPopup(QWidget* popup)
{
    RingMenu1Private* d = d_ptr;
    RingMenuItem* hovered = d->hoveredItem;
    if (!popup || !hovered || !d->popup)
        return;
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    const QPainterPath tip = hovered->ShapePath().translated(origin);
    const QPainterPath placement = ShapePath().translated(origin);
    d->popup->SetActiveWidget(*popup);
    emit UpdateTooltip(hovered, popup);
    const QPointF c = tip.boundingRect().center();
    d->popup->Show(hovered, QPoint(qRound(c.x()), qRound(c.y())), tip, placement, popup,
                   hovered->PreferredPopupArrowPosition(), QPoint(0, 0));
}

void RingMenu1::ShowSubControl(RingMenuItem* item)
{
    RingMenu1Private* d = d_ptr;
    if (!item || !d->subControl)
        return;
    QWidget* control = item->SubControl();
    QAction* action = item->Action();
    if (!control || (action && action->isCheckable() && !action->isChecked() && item->IsRadioCheck())) {
        d->subControl->HideMe(true);
        return;
    }
    d->subControl->SetActiveWidget(*control);
    const QPointF c = item->ShapePath().boundingRect().center();
    const QPoint point = item->mapToGlobal(QPoint(qRound(c.x()), qRound(c.y())));
    d->subControl->ShowMe(point, item->SubControlRefPoint(), item->SubControlOffset());
}

void RingMenu1::HideSubControl(bool force)
{
    if (d_ptr->subControl)
        d_ptr->subControl->HideMe(force);
}

void RingMenu1::OnOpenSubControl(RingMenuItem* item) { ShowSubControl(item); }
void RingMenu1::OnTooltipUpdated() {}

VIEWKIT_NAMESPACE_END
