#pragma once
// A ring menu that rests collapsed and opens to full size when the pointer enters its trigger
// area (or on a click), closing again by itself a while after the pointer has gone.

#include "ringmenu1.h"

#include <QImage>

VIEWKIT_NAMESPACE_BEGIN

class ACollapsedRingMenu;
class CollapsibleRingMenuPrivate;

class CollapsibleRingMenu : public RingMenu1
{
    Q_OBJECT
public:
    enum TriggerMode
    {
        TriggerNone = 0x0,
        TriggerOnEnter = 0x2,
        TriggerOnRelease = 0x4
    };
    Q_DECLARE_FLAGS(TriggerModes, TriggerMode)

    explicit CollapsibleRingMenu(QWidget* parent = nullptr);
    ~CollapsibleRingMenu() override;

    void Initialize();
    void InitializeDelayExpandTimer();

    TriggerModes GetTriggerModes() const;
    void SetTriggerModes(TriggerModes modes);
    void SetTriggerCallback(IRingMenuCallbackHandler* callback);
    void SetTriggerButtons(Qt::MouseButtons buttons);
    void SetTriggerRange(int range);
    QPainterPath TriggerArea() const;
    int DelayCollapseInterval() const;
    void SetDelayCollapseInterval(int ms);
    bool IsDelayExpandEnabled() const;
    void SetEnableDelayExpand(bool enable);
    bool FakeCollapsedImage() const;
    void SetFakeCollapsedImage(bool fake);
    void SetCollapsedPixmap(QString path);
    void SetCollapsedPixmapOffset(QPoint offset);
    bool ShowDummyInnerCircleWhenCollapsed() const;
    void SetShowDummyInnerCircleWhenCollapsed(bool show);
    void SetAlwaysExpand(bool always);
    void AddMenuItemCollapseGroup(const QList<RingMenuItem*>& group);
    void ClearMenuItemCollapseGroups();
    void AddCollapsedMenu(ACollapsedRingMenu* menu);
    void DeleteCollapsedMenu(ACollapsedRingMenu*& menu);
    QList<ACollapsedRingMenu*> CollapsedMenus() const;
    class QTimer* DelayCollapseTimer() const;
    class QTimer* DelayExpandTimer() const;

    virtual void CollapseMe(bool immediately, bool hideWhenCollapsed);
    virtual void ExpandMe();
    virtual void DelayCollapseTimerTimeOutHandler();
    virtual void DelayExpandTimerTimeOutHandler();
    int GetSizeAnimationDuration(bool expanding) const;
    void UpdateSizeAnimationDuration(bool expanding, int ms);
    QImage PaintMenuToImage();

    void AddMenuItem(RingMenuItem* item, bool registerWidgets = true) override;
    void CalculateMenuLayout() override;
    void PopUpWidgetHiddenHandler() override;

signals:
    void Expand();
    void Collapse();
    void MenuStateChanged();
    void FullyExpanded();
    void FullyCollapsed();

protected slots:
    void OnDelayCollapseTimerTimeOut();
    void OnDelayExpandTimerTimeOut();
    void OnMenuItemFullyExpanded();
    void OnMenuItemFullyCollapsed();

protected:
    CollapsibleRingMenu(CollapsibleRingMenuPrivate& d, QWidget* parent);
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ExpandImpl();
    void RebuildTriggerArea();
    void CollapseImpl(bool immediately);
    void SendSignalWhenMenuStateChanges(RingMenuItem* item);
    bool PointerInTriggerArea() const;
    CollapsibleRingMenuPrivate* c_d() const;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CollapsibleRingMenu::TriggerModes)

VIEWKIT_NAMESPACE_END
