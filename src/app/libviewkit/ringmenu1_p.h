#pragma once

#include "ringmenu1.h"

#include <QCursor>
#include <QMap>
#include <QPointer>

class QTimer;

VIEWKIT_NAMESPACE_BEGIN

class RingMenuSubControl;

class RingMenu1Private
{
public:
    RingMenu1Private();
    virtual ~RingMenu1Private();

    // Layout (level mode, then multi-layered mode).
    virtual void CalculateRadiusAndAngles(int level, int maxLevels, RingMenu1* menu, RingMenu1* baseMenu,
                                          const QRect& bounds);
    virtual void CalculateRadiusRatios(int level, int maxLevels, RingMenu1* menu, RingMenu1* baseMenu, double& inner,
                                       double& outer);
    virtual void GetAnglesInfo(const QList<RingMenuItem*>& items, int level, RingMenu1* menu, RingMenu1* baseMenu,
                               double& startAngle, double& spanAngle, bool& direction);
    virtual void CalculateRadiusAndAngles(RingMenu1* menu, RingMenu1* baseMenu, const QRect& bounds);
    virtual void GetAnglesInfo(const QList<RingMenuItem*>& items, RingMenu1* menu, RingMenu1* baseMenu,
                               double& startAngle, double& spanAngle, bool& direction);
    // Activation.
    virtual QList<RingMenuItem*> FindAllItemsToBeHidden(RingMenuItem* item, RingMenu1* menu);
    virtual void FadeColors(RingMenuItem* item, RingMenu1* menu);

    void InitParams();
    void ValidateRatios();
    RingMenuItem* CreateDummyMenuItem();
    int GetActualTooltipInterval() const;

    static void FindAllItems(const RingMenu1* menu, QList<RingMenuItem*>& list);
    static void FindAllMenus(RingMenu1* menu, QList<RingMenu1*>& list);
    static void FindMaxLevel(const RingMenu1* menu, int& max);
    static void SetLevels(RingMenu1* menu);
    static RingMenu1* GetParentMenu(RingMenu1* menu);
    static RingMenu1* OnMenuItemFindMenu(RingMenuItem* item, RingMenu1* root);

    void OnMenuItemEvenlySized(const QList<RingMenuItem*>& items, int level, double inner, double outer, bool hasRing,
                               RingMenu1* menu, RingMenu1* baseMenu, const QRect& bounds);
    void OnMenuItemTotalAnglesSpecified(const QList<RingMenuItem*>& items, int level, double inner, double outer,
                                        bool hasRing, RingMenu1* menu, const QRect& bounds);
    void OnMenuItemIndividualAnglesSpecified(const QList<RingMenuItem*>& items, int level, double inner,
                                             double outer, bool hasRing, RingMenu1* menu, const QRect& bounds);
    static bool GetSubMenuStartAngleAndSpanDirection(RingMenuItem* item, double& startAngle, bool& direction);
    static QMap<int, QList<RingMenuItem*>> GetMenuItemLevelMap(RingMenu1* menu, bool skipHidden);
    bool VerifyLayerInfo(RingMenu1* menu);
    void GetMaxLevels(RingMenu1* menu, RingMenu1* baseMenu, QMap<RingMenu1*, int>& depth);
    void CalcDefaultStartAngle();
    static double NormalizeAngle(double angle);
    static void FinishItem(RingMenuItem* item, double start, double span, const QRect& bounds);

    QList<RingMenuItem*> OnCheckedItemFindHideExcludedMenuItems(RingMenu1* subMenu, RingMenu1* menu);
    void ExpandToMenuItem(RingMenuItem* item, RingMenu1* menu);
    RingMenuItem* FindNeighboringMenuItem(RingMenuItem* item, RingMenu1* menu, bool next);
    RingMenuItem* FindParentChildMenuItem(RingMenuItem* item, RingMenu1* menu, bool toParent);
    void FindAllParents(RingMenuItem* item, RingMenu1* menu, QList<RingMenuItem*>& list);

    // Geometry.
    void OnVirtualSizeGetGeomParams(const QSize& virtualSize, QSize& widgetSize);
    void OnZonesGetGeomParams(const QSize& virtualSize, QSize& widgetSize, const QList<int>& zones);
    static int GetZoneOnAngle(int angle, bool isStart);

    bool CustomTooltips() const { return !hideTooltips && allowCustomTooltipEvent; }
    void StopTooltipTimers();
    void DeleteTooltipTimers();

    RingMenu1* q = nullptr;

    // Tree.
    QList<RingMenuItem*> items;
    QMap<RingMenuItem*, RingMenu1*> relationDict;
    RingMenuItem* parentMenuItem = nullptr;
    RingMenu1* parentMenu = nullptr;
    int level = 0;
    bool baseMenu = false;
    RingMenuItem* dummyItem = nullptr;
    QMap<int, double> levelRatios;
    bool multiLayered = false;
    QMap<int, RingMenuLayerParams> multiLayerInfo;

    // Layout parameters.
    bool menuItemEvenlySized = true;
    bool menuItemTotalAnglesSpecified = false;
    double menuItemTotalStartAngle = 0;
    double menuItemTotalSpanAngle = 0;
    bool menuItemIndividualAnglesSpecified = false;
    double startAngle = 0;
    double spanAngle = 360;
    double subItemSpanAngle = 60;
    double itemInnerRadiusRatio = 0.4;
    double itemOuterRadiusRatio = 0.85;
    double maximumSizeRatio = 0.9;
    double minimumSizeRatio = 0.1;
    bool dummyInnerCircle = false;
    bool defaultStartAngle = false;
    bool subMenuBasePointCentered = true;
    double subMenuBasePointOffsetAngle = 0;

    // Geometry.
    QRect virtualBounds;
    QPoint virtualCenter;
    QPoint geomOffset;
    QPoint displayOffset;
    QPainterPath globalOwnerPath;

    // Behaviour.
    int expandDuration = 300;
    QTimer* delayActivateTimer = nullptr;
    bool delayActivateTimerEnabled = true;
    int delayActivateTimerInterval = 500;
    QTimer* delayHideTimer = nullptr;
    int delayHideInterval = 1500;
    RingMenuItem* hoveredItem = nullptr;
    RingMenuItem* prevHoveredItem = nullptr;
    RingMenuItem* lastClickedMenuItem = nullptr;
    bool oneTimeExpandToLastClickedItem = false;
    QPointer<RingMenuPopUp> popup;
    QPointer<RingMenuPopUp> tooltipPopup;
    QPointer<RingMenuSubControl> subControl;
    bool alwaysShowSubMenus = false;
    bool updateBaseIcon = true;
    bool disableFading = false;
    bool dismissOnTrigger = false;
    bool hideTooltips = false;
    bool allowCustomTooltipEvent = true;
    int tooltipDelay = 500;
    QTimer* customTooltipTimer = nullptr;
    QTimer* customTooltipShowUpTimer = nullptr;
    int tooltipShowUpDuration = 20000;
    QCursor unavailableCursor;
    bool disabled = false;
    bool draggable = false;
    bool dragPressed = false;
    QPoint dragLastPos;
    RingMenuItem* dragPressedItem = nullptr;
    bool pointerOverItem = false;
    QList<QList<RingMenuItem*>> groupedCheckedButtons;
    bool dismissMenuOnRightClick = true;
};

VIEWKIT_NAMESPACE_END
