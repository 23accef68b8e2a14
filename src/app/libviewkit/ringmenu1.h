#pragma once
// A radial menu: ring items arranged around a common centre, each of which may open a sub-menu
// drawn as an outer ring. The base menu lays out the whole tree and handles the pointer.

#include "viewkitdefs.h"

#include <QPainterPath>
#include <QRegion>
#include <QWidget>

class QAction;

VIEWKIT_NAMESPACE_BEGIN

class RingMenu1Private;
class RingMenuItem;
class RingMenuPopUp;

struct RingMenuLayerParams
{
    double inner = 0.0;
    double outer = 0.0;
};

class RingMenu1 : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QPoint Pos READ Pos WRITE SetPos)
    Q_PROPERTY(double StartAngle READ StartAngle WRITE SetStartAngle)
    Q_PROPERTY(double SpanAngle READ SpanAngle WRITE SetSpanAngle)
    Q_PROPERTY(double SubItemSpanAngle READ SubItemSpanAngle WRITE SetSubItemSpanAngle)
    Q_PROPERTY(double MaximumSizeRatio READ MaximumSizeRatio WRITE SetMaximumSizeRatio)
    Q_PROPERTY(double MinimumSizeRatio READ MinimumSizeRatio WRITE SetMinimumSizeRatio)
    Q_PROPERTY(double ItemInnerRadiusRatio READ ItemInnerRadiusRatio WRITE SetItemInnerRadiusRatio)
    Q_PROPERTY(double ItemOuterRadiusRatio READ ItemOuterRadiusRatio WRITE SetItemOuterRadiusRatio)
    Q_PROPERTY(bool DummyInnerCircle READ DummyInnerCircle WRITE SetDummyInnerCircle)
    Q_PROPERTY(bool DefaultStartAngle READ DefaultStartAngle WRITE SetDefaultStartAngle)

public:
    // Asked by a collapsible ring before the pointer expands it; false vetoes.
    class IRingMenuCallbackHandler
    {
    public:
        virtual ~IRingMenuCallbackHandler() = default;
        virtual bool operator()(RingMenu1* menu) = 0;
    };

    explicit RingMenu1(QWidget* parent = nullptr);
    ~RingMenu1() override;

    virtual void SetExpandDuration(int ms);
    virtual int GetExpandDuration() const;
    virtual int GetMaxLevels();
    virtual RingMenuItem* AddAction(QAction* action, bool registerWidgets = true);
    virtual void AddMenuItem(RingMenuItem* item, bool registerWidgets = true);
    virtual void AddMenu(RingMenu1* menu, RingMenuItem* item);
    virtual void CalculateMenuLayout();
    virtual void ShowMe();
    virtual void ShowMe(bool startMinimised);
    virtual void HideMe();
    virtual void Dump() const;
    virtual void Dump(int indent) const;
    virtual void MenuItemTriggeredEventHandler(RingMenuItem* item);
    virtual void MenuItemHoveredEventHandler();
    virtual void MenuItemShowHideAnimationFinishedHandler(RingMenuItem* item);
    virtual void PopUpWidgetHiddenHandler();
    virtual void ShowSubmenus();
    virtual bool MouseHovering();

    // Tree.
    const QList<RingMenuItem*>& Items() const;
    QMap<RingMenuItem*, RingMenu1*> RelationDict() const;
    RingMenuItem* ParentMenuItem() const;
    void SetParentMenuItem(RingMenuItem* item);
    RingMenu1* ParentMenu() const;
    void SetParentMenu(RingMenu1* menu);
    int Level() const;
    void SetLevel(int level);
    void SetLevels();
    QList<RingMenuItem*> AllItems() const;
    QList<RingMenu1*> AllMenus() const;
    RingMenu1* RootMenu() const;
    int MaxLevel() const;
    bool IsBaseMenu() const;
    void SetBaseMenu(bool base);
    bool MultiLayered() const;
    void SetMultiLayered(bool multi);
    QMap<int, RingMenuLayerParams>& MultiLayerInfo() const;
    void SetMultiLayerInfo(int layer, double inner, double outer);
    void AutoCreateLayerInfo(bool withCentre, int layers);
    void SetMenuLevelRatio(int level, double ratio);
    void ClearMenuLevelRatios();
    RingMenuItem* DummyItem() const;

    // Layout parameters.
    bool MenuItemEvenlySized() const;
    void SetMenuItemEvenlySized(bool value);
    bool MenuItemTotalAnglesSpecified() const;
    void SetMenuItemTotalAnglesSpecified(bool value);
    double MenuItemTotalStartAngle() const;
    void SetMenuItemTotalStartAngle(double value);
    double MenuItemTotalSpanAngle() const;
    void SetMenuItemTotalSpanAngle(double value);
    bool MenuItemIndividualAnglesSpecified() const;
    void SetMenuItemIndividualAnglesSpecified(bool value);
    double StartAngle() const;
    void SetStartAngle(double angle);
    double SpanAngle() const;
    void SetSpanAngle(double angle);
    double SubItemSpanAngle() const;
    void SetSubItemSpanAngle(double angle);
    double ItemInnerRadiusRatio() const;
    void SetItemInnerRadiusRatio(double ratio);
    double ItemOuterRadiusRatio() const;
    void SetItemOuterRadiusRatio(double ratio);
    double MaximumSizeRatio() const;
    void SetMaximumSizeRatio(double ratio);
    double MinimumSizeRatio() const;
    void SetMinimumSizeRatio(double ratio);
    bool DummyInnerCircle() const;
    void SetDummyInnerCircle(bool value);
    bool DefaultStartAngle() const;
    void SetDefaultStartAngle(bool value);
    bool SubMenuBasePointCentered() const;
    void SetSubMenuBasePointCentered(bool value);
    double SubMenuBasePointOffsetAngle() const;
    void SetSubMenuBasePointOffsetAngle(double value);

    // Behaviour settings.
    bool DelayActivateTimerEnabled() const;
    void SetDelayActivateTimerEnabled(bool enabled);
    int DelayActivateTimerInterval() const;
    void SetDelayActivateTimerInterval(int ms);
    void SetHideTooltips(bool hide);
    void SetAllowCustomTooltipEvent(bool allow);
    void SetTooltipParams(bool hideTooltips, bool allowCustomTooltipEvent, int tooltipDelay, int showUpDuration);
    void InitializeCustomTooltipTimers(QWidget* parent);
    bool AlwaysShowSubMenus() const;
    void SetAlwaysShowSubMenus(bool value);
    bool UpdateBaseIcon() const;
    void SetUpdateBaseIcon(bool value);
    bool DisableFading() const;
    void SetDisableFading(bool value);
    bool DismissOnTrigger() const;
    void SetDismissOnTrigger(bool value);
    bool Draggable() const;
    void SetDraggable(bool value);
    RingMenuItem* LastClickedMenuItem() const;
    void SetLastClickedMenuItem(RingMenuItem* item);
    bool OneTimeExpandToLastClickedItem() const;
    void SetOneTimeExpandToLastClickedItem(bool value);
    void SetDismissMenuOnRightClick(bool value);
    RingMenuPopUp* MenuPopUp() const;
    RingMenuPopUp* TooltipPopUp() const;
    class RingMenuSubControl* SubControlHost() const;
    QPoint Pos() const;
    void SetPos(QPoint pos);
    QPoint VirtualCenter() const;
    QRect VirtualBounds() const;
    QPoint GeomOffset() const;
    void SetDisplayOffset(QPoint offset);
    void SetGlobalOwnerPath(QPainterPath path);
    RingMenuItem* HoveredItem() const;
    // Timers, for tuning and tests.
    class QTimer* DelayActivateTimer() const;
    class QTimer* DelayHideTimer() const;
    class QTimer* CustomTooltipTimer() const;
    class QTimer* CustomTooltipShowUpTimer() const;

    // Showing and placing.
    void HideSubMenus();
    void ShowSubmenus1();
    void ShowSubmenus2();
    void ShowSubmenus3();
    bool IsExpanded() const;
    bool ItemsHidden() const;
    void MoveTo(QPoint point);
    void MoveTo(int x, int y);
    bool AdjustRingMenuPos(const QPoint& point, const QRegion& region, bool adjust);

    // Pointer, keys, checking.
    void ChangeBaseIcon();
    void UpdateBaseMenuItemIcon(RingMenuItem* item);
    void CheckItem(RingMenuItem* item);
    void ClearAllCheckedItems();
    QList<QList<RingMenuItem*>> GroupedCheckedButtons() const;
    void AddGroupedCheckedButtons(const QList<RingMenuItem*>& group);
    void ClearGroupedCheckedButtons();
    void OnKeyboardNavigation(int key);
    void ExecuteLastClickedMenuItem(QPoint point);
    void SetEnabled(bool enabled);
    bool IsEnabled() const;
    bool SetDraggableCursor();

    // Geometry.
    void SetVirtualSize(const QSize& size);
    void SetVirtualSize(int width, int height);
    void UpdateItemGeomParams();
    QPainterPath ShapePath() const;
    int GetActualSize() const;

    // Companion windows.
    void ShowTooltip(RingMenuItem* item);
    void HideTooltip();
    void ShowMenuPopup(QWidget* popup);
    void ShowSubControl(RingMenuItem* item);
    void HideSubControl(bool force);

signals:
    void MenuItemClicked();
    void MenuAction();
    void UpdateTooltip(RingMenuItem* item, QWidget* widget);
    void MouseEntered();
    void MouseLeft();

protected slots:
    void OnMenuItemTriggered();
    void OnMenuItemHovered();
    void OnDelayActivateTimerTimeOut();
    void OnDelayHideTimerTimeOut();
    void OnMenuItemHoveredChangeBaseIcon();
    void OnShowTooltip(QObject* source, QPoint point, const QPainterPath& path);
    void OnHideTooltip();
    void OnShowHideAnimationFinished();
    void OnSetCursorShape(Qt::CursorShape shape);
    void OnPopupHidden();
    void OnCustomTooltipTimerTimeOut();
    void OnCustomTooltipShowUpTimerTimeOut();
    void OnOpenSubControl(RingMenuItem* item);
    void OnTooltipUpdated();

protected:
    RingMenu1(RingMenu1Private& d, QWidget* parent);
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    RingMenu1Private* d_ptr;
    friend class RingMenu1Private;

private:
    void Initialize(QWidget* unused);
};

VIEWKIT_NAMESPACE_END
