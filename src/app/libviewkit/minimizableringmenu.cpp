#include "minimizableringmenu_p.h"

#include "ringmenuitem.h"
#include "ringmenupopup.h"

#include <QParallelAnimationGroup>
#include <QSequentialAnimationGroup>

VIEWKIT_NAMESPACE_BEGIN

MinimizableRingMenu::MinimizableRingMenu(QWidget* parent) : RingMenu1(*new MinimizableRingMenuPrivate, parent)
{
}

MinimizableRingMenu::MinimizableRingMenu(MinimizableRingMenuPrivate& d, QWidget* parent) : RingMenu1(d, parent)
{
}

MinimizableRingMenu::~MinimizableRingMenu() = default;

void MinimizableRingMenu::Initialize()
{
}

void MinimizableRingMenu::AddMenuItem(RingMenuItem* item, bool registerWidgets)
{
    RingMenu1::AddMenuItem(item, registerWidgets);
    if (!item)
        return;
    connect(this, &MinimizableRingMenu::Expand, item, &RingMenuItem::OnExpand);
    connect(this, &MinimizableRingMenu::Collapse, item, &RingMenuItem::OnCollapse);
    connect(item, &RingMenuItem::FullyExpanded, this, &MinimizableRingMenu::OnMenuItemFullyExpanded);
    connect(item, &RingMenuItem::FullyCollapsed, this, &MinimizableRingMenu::OnMenuItemFullyCollapsed);
}

void MinimizableRingMenu::CalculateMenuLayout()
{
    RingMenu1::CalculateMenuLayout();
    if (!IsBaseMenu())
        return;
    for (RingMenuItem* item : Items()) {
        if (item->IsSubMenuItem())
            continue;
        item->SetMinSizeRatio(MinimumSizeRatio());
        item->SetMinAngle(item->StartAngle());
        item->SetMinSpanAngle(item->SpanAngle());
        item->SetSizeMinToMaxAnimationCurve(QEasingCurve::Linear);
    }
}

void MinimizableRingMenu::ShowMe()
{
    setVisible(true);
    if (!IsExpanded())
        emit Expand();
    RingMenu1::ShowMe();
}

void MinimizableRingMenu::ShowMe(bool startMinimised)
{
    RingMenu1::ShowMe(startMinimised);
}

void MinimizableRingMenu::HideMe()
{
    if (!AlwaysShowSubMenus())
        for (RingMenuItem* item : AllItems())
            if (item->IsSubMenuItem()) {
                item->NormalMe();
                item->HideMe();
            }
    if (IsExpanded())
        emit Collapse();
    else
        HideSubMenus();
    if (MenuPopUp())
        MenuPopUp()->hide();
    if (TooltipPopUp())
        TooltipPopUp()->hide();
}

void MinimizableRingMenu::OnMenuItemFullyCollapsed()
{
    if (!isVisible())
        return;
    HideSubMenus();
    hide();
}

void MinimizableRingMenu::OnMenuItemFullyExpanded()
{
    if (!IsBaseMenu() || Items().isEmpty() || sender() != Items().first())
        return;
    for (RingMenuItem* item : AllItems())
        if (!item->Hidden())
            item->DelayRefresh(false);
}

QSequentialAnimationGroup* MinimizableRingMenu::CreateMinToMaxTransitionAnimations(RingMenuItem* item)
{
    if (!item)
        return nullptr;
    auto* sequence = new QSequentialAnimationGroup(item);
    auto* parallel = new QParallelAnimationGroup(item);
    const int ms = item->SizeAnimationDuration();
    const QEasingCurve curve = QEasingCurve::OutExpo;
    item->AddSizeTransitAnimForAngle(parallel, curve, ms);
    item->AddSizeTransitAnimForBackColor(parallel, curve, ms);
    item->AddSizeTransitAnimForBorderColor(parallel, curve, ms);
    item->AddSizeTransitAnimForInnerRadiusRatio(parallel, curve, ms);
    item->AddSizeTransitAnimForOuterRadiusRatio(parallel, curve, ms);
    item->AddSizeTransitAnimForSizeRatio(parallel, curve, ms);
    item->AddSizeTransitAnimForSpanAngle(parallel, curve, ms);
    sequence->addAnimation(parallel);
    item->AddSizeTransitAnimForTextColor(sequence, QEasingCurve::Linear, 300);
    return sequence;
}

QSequentialAnimationGroup* MinimizableRingMenu::CreateMaxToMinTransitionAnimations(RingMenuItem*)
{
    return nullptr;
}

VIEWKIT_NAMESPACE_END
