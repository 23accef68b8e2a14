#pragma once
// A base ring menu whose top-level items grow out of a minimised state when shown and shrink
// back when hidden.

#include "ringmenu1.h"

class QSequentialAnimationGroup;

VIEWKIT_NAMESPACE_BEGIN

class MinimizableRingMenuPrivate;

class MinimizableRingMenu : public RingMenu1
{
    Q_OBJECT
public:
    explicit MinimizableRingMenu(QWidget* parent = nullptr);
    ~MinimizableRingMenu() override;

    void Initialize();
    void AddMenuItem(RingMenuItem* item, bool registerWidgets = true) override;
    void CalculateMenuLayout() override;
    void ShowMe() override;
    void ShowMe(bool startMinimised) override;
    void HideMe() override;

    static QSequentialAnimationGroup* CreateMinToMaxTransitionAnimations(RingMenuItem* item);
    static QSequentialAnimationGroup* CreateMaxToMinTransitionAnimations(RingMenuItem* item);

signals:
    void Expand();
    void Collapse();

protected slots:
    void OnMenuItemFullyExpanded();
    void OnMenuItemFullyCollapsed();

protected:
    MinimizableRingMenu(MinimizableRingMenuPrivate& d, QWidget* parent);
};

VIEWKIT_NAMESPACE_END
