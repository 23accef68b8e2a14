#pragma once
// An interactive ring-menu entry for an action: a state machine of visual states (normal,
// highlighted, pressed, checked, disabled, faded; minimum and full size) animates the item's
// current geometry and colours. The ring menu forwards the pointer to it.

#include "ringmenuitembase.h"

#include "arrowedwindow.h"

#include <QEasingCurve>
#include <QKeySequence>
#include <QSharedPointer>

class QAbstractAnimation;
class QAnimationGroup;
class QMouseEvent;
class QState;
class QStateMachine;

VIEWKIT_NAMESPACE_BEGIN

class RingMenuItemPrivate;

class RingMenuItem : public RingMenuItemBase
{
    Q_OBJECT
    Q_PROPERTY(RingMenuItemColors* HighlightColors READ HighlightColors)
    Q_PROPERTY(RingMenuItemColors* PressedColors READ PressedColors)
    Q_PROPERTY(RingMenuItemColors* CheckedColors READ CheckedColors)
    Q_PROPERTY(RingMenuItemColors* DisabledColors READ DisabledColors)
    Q_PROPERTY(RingMenuItemColors* FadedColors READ FadedColors)
    Q_PROPERTY(RingMenuItemColors* MinColors READ MinColors)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(bool Hidden READ Hidden WRITE SetHidden)
    Q_PROPERTY(bool InvertImageColorWhenHighlighted READ InvertImageColorWhenHighlighted WRITE
                   SetInvertImageColorWhenHighlighted)
    Q_PROPERTY(bool IsDummy READ IsDummy WRITE SetIsDummy)
    Q_PROPERTY(bool IsSubMenuItem READ IsSubMenuItem WRITE SetSubMenuItem)
    Q_PROPERTY(double MinCenterOffsetGap READ MinCenterOffsetGap WRITE SetMinCenterOffsetGap)
    Q_PROPERTY(double MinInterLevelGap READ MinInterLevelGap WRITE SetMinInterLevelGap)
    Q_PROPERTY(double MinSizeRatio READ MinSizeRatio WRITE SetMinSizeRatio)
    Q_PROPERTY(double MinAngle READ MinAngle WRITE SetMinAngle)
    Q_PROPERTY(double MinSpanAngle READ MinSpanAngle WRITE SetMinSpanAngle)
    Q_PROPERTY(double MinInnerRadiusRatio READ MinInnerRadiusRatio WRITE SetMinInnerRadiusRatio)
    Q_PROPERTY(double MinOuterRadiusRatio READ MinOuterRadiusRatio WRITE SetMinOuterRadiusRatio)
    Q_PROPERTY(int SizeAnimationDuration READ SizeAnimationDuration WRITE SetSizeAnimationDuration)
    Q_PROPERTY(int StatusAnimationDuration READ StatusAnimationDuration WRITE SetStatusAnimationDuration)

public:
    using EArrowPosition = Quarvel::Halvestra::UI::EArrowPosition;

    class IRingMenuItemCallbackHandler
    {
    public:
        virtual ~IRingMenuItemCallbackHandler() = default;
        virtual bool operator()(RingMenuItem* item) = 0;
    };

    enum EMenuItemState
    {
        MinState = 0,
        NormalState = 1,
        CheckedState = 2,
        DisabledState = 3,
        HighlightedState = 4,
        PressedState = 5
    };
    enum EMenuItemDrawable
    {
        BackDrawable = 0,
        BorderDrawable = 1,
        TextDrawable = 2,
        ShadowDrawable = 3
    };

    static const QString ANIM_STATE_OBJECT_NAME_PREFIX;
    static const QString MIN_STATE_OBJECT_NAME;
    static const QString MAX_STATE_OBJECT_NAME;
    static const QString NORMAL_STATE_OBJECT_NAME;
    static const QString CHECKED_STATE_OBJECT_NAME;
    static const QString DISABLED_STATE_OBJECT_NAME;
    static const QString FADED_STATE_OBJECT_NAME;
    static const QString HIGHLIGHTED_STATE_OBJECT_NAME;
    static const QString PRESSED_STATE_OBJECT_NAME;
    static const QString MIN_STATE_TRANSITION_OBJECT_NAME;
    static const QString MAX_STATE_TRANSITION_OBJECT_NAME;
    static const QString MIN_TO_MAX_ANIMATION_OBJECT_NAME;
    static const QString MAX_TO_MIN_ANIMATION_OBJECT_NAME;
    static const QString RINGMENUITEM_TOOLTIP_LABEL_OBJECT_NAME;

    RingMenuItem(QAction* action, QWidget* parent = nullptr);
    ~RingMenuItem() override;

    static RingMenuItem* CreateRingMenuItem(QString text, QWidget* parent, const char* slot = nullptr,
                                            bool checkable = false, bool enabled = true,
                                            QKeySequence shortcut = QKeySequence(), QString statusTip = QString());
    static QWidget* CreateTooltipControl(QString text);
    static bool HasTooltip(QWidget* widget);
    static QColor ColorOnNewAlpha(QColor color, int alpha);

    // Colour sets.
    RingMenuItemColors* HighlightColors() const;
    RingMenuItemColors* PressedColors() const;
    RingMenuItemColors* CheckedColors() const;
    RingMenuItemColors* DisabledColors() const;
    RingMenuItemColors* FadedColors() const;
    RingMenuItemColors* MinColors() const;
    void SetColor(EMenuItemState state, EMenuItemDrawable drawable, QColor color);
    void SetTransparency(EMenuItemState state, EMenuItemDrawable drawable, int alpha);
    void SetDummyColors(int alpha);

    // Marks and flags.
    bool Enabled() const;
    void SetEnabled(bool enabled);
    bool Checked() const;
    void SetChecked(bool checked);
    void CheckMe();
    void UncheckMe();
    bool IsRadioCheck() const;
    bool Hidden() const;
    void SetHidden(bool hidden);
    bool IsDummy() const;
    void SetIsDummy(bool dummy);
    bool IsSubMenuItem() const;
    virtual void SetSubMenuItem(bool subMenuItem);
    bool InvertImageColorWhenHighlighted() const;
    void SetInvertImageColorWhenHighlighted(bool invert);
    void SetHighlight(bool highlight);
    bool HighlightOverride() const;
    bool IsHovered() const;
    bool IsPressed() const;
    bool IsFaded() const;
    bool IsHighlighted() const;

    // Minimised values and animation settings.
    double MinCenterOffsetGap() const;
    void SetMinCenterOffsetGap(double gap);
    double MinInterLevelGap() const;
    void SetMinInterLevelGap(double gap);
    double MinSizeRatio() const;
    void SetMinSizeRatio(double ratio);
    double MinAngle() const;
    void SetMinAngle(double angle);
    double MinSpanAngle() const;
    void SetMinSpanAngle(double angle);
    double MinInnerRadiusRatio() const;
    void SetMinInnerRadiusRatio(double ratio);
    double MinOuterRadiusRatio() const;
    void SetMinOuterRadiusRatio(double ratio);
    int SizeAnimationDuration() const;
    void SetSizeAnimationDuration(int ms);
    int StatusAnimationDuration() const;
    void SetStatusAnimationDuration(int ms);
    QEasingCurve SizeMinToMaxAnimationCurve() const;
    void SetSizeMinToMaxAnimationCurve(QEasingCurve curve);
    QEasingCurve SizeMaxToMinAnimationCurve() const;
    void SetSizeMaxToMinAnimationCurve(QEasingCurve curve);
    void SetClipPathAngles(double start, double span);
    void SetUseAlternateContentWhenCollapsed(bool use);

    // Visual state operations.
    void FadeMe();
    void UnfadeMe();
    void NormalMe();
    void ExpandMe();
    void HideMe();
    void ShowMe();
    void ShowMe(bool minimised);
    void AngleAnimation(double from, double to, double extra, int ms, QEasingCurve curve);
    void SetParamsOnSize(bool minimised);
    virtual void InitStatusStateMachine(bool startMinimised);
    QStateMachine* StatusStateMachine() const;
    QState* MaxState() const;
    bool IsExpanded() const override;
    bool IsExpanding() const;
    bool IsCollapsed() const;
    void ResetStateValue(QState* state, const char* property, double value);

    // Animations.
    void RegisterAnimation(QAbstractAnimation* animation);
    void UnregisterAnimation(QAbstractAnimation* animation);
    bool Animated() const;
    void UpdatePropertyAnimationDurations(bool minToMax, int ms);
    int GetPropertyAnimationDuration(bool minToMax) const;
    void AddSizeTransitAnimForAngle(QAnimationGroup* group, QEasingCurve curve, int ms);
    void AddSizeTransitAnimForSpanAngle(QAnimationGroup* group, QEasingCurve curve, int ms);
    void AddSizeTransitAnimForSizeRatio(QAnimationGroup* group, QEasingCurve curve, int ms);
    void AddSizeTransitAnimForInnerRadiusRatio(QAnimationGroup* group, QEasingCurve curve, int ms);
    void AddSizeTransitAnimForOuterRadiusRatio(QAnimationGroup* group, QEasingCurve curve, int ms);
    void AddSizeTransitAnimForBackColor(QAnimationGroup* group, QEasingCurve curve, int ms);
    void AddSizeTransitAnimForBorderColor(QAnimationGroup* group, QEasingCurve curve, int ms);
    void AddSizeTransitAnimForTextColor(QAnimationGroup* group, QEasingCurve curve, int ms);
    void AddTransitionAnimation(QAnimationGroup* group, bool fromMin);

    // Callbacks.
    void SetShowMeCallback(QSharedPointer<IRingMenuItemCallbackHandler> callback);
    void SetHoverOnCallback(IRingMenuItemCallbackHandler* callback);
    void SetHoverOffCallback(IRingMenuItemCallbackHandler* callback);

    // Pointer.
    virtual bool Entered(QPoint globalPos, bool force);
    virtual bool MouseMoved(QMouseEvent* event);
    virtual void MousePressed(QMouseEvent* event);
    virtual void MouseReleased(QMouseEvent* event);
    virtual void MouseLeft(QEvent* event);
    void MouseEnter(QEvent* event);
    void OnMouseClicked(QPoint globalPos, bool left, bool force);
    void DelayRefresh(bool moveCursor);
    void MoveCursorToGeomCenter();
    QRectF ActualBounds() const;
    QRectF GetShapeBounds() const;
    virtual void Dump(int indent) const;

    // Attached widgets.
    QWidget* GetPopup() const;
    void SetPopup(QWidget* popup);
    bool ShowPopup() const;
    void SetShowPopup(bool show);
    EArrowPosition PreferredPopupArrowPosition() const;
    void SetPreferredPopupArrowPosition(EArrowPosition position);
    QWidget* Tooltip() const;
    void SetTooltip(QWidget* tooltip);
    bool UpdateTooltipControl(QString text);
    QPoint TooltipOffset() const;
    void SetTooltipOffset(QPoint offset);
    EArrowPosition PreferredTooltipArrowPosition() const;
    void SetPreferredTooltipArrowPosition(EArrowPosition position);
    QWidget* SubControl() const;
    void SetSubControl(QWidget* control);
    EArrowPosition SubControlRefPoint() const;
    void SetSubControlRefPoint(EArrowPosition position);
    QPoint SubControlOffset() const;
    void SetSubControlOffset(QPoint offset);
    bool SubMenuItemShown() const;
    void SetSubMenuItemShown(bool shown);
    bool AllowCustomTooltipEvent() const;
    void SetAllowCustomTooltipEvent(bool allow);

    // Test and tuning seams: the repaint and refresh timers.
    QTimer* RepaintTimer() const;
    QTimer* RefreshTimer() const;

    void PaintOn(QPainter* painter) override;

signals:
    void Triggered(bool checked = false);
    void Normal();
    void Check();
    void Uncheck();
    void Disable();
    void Enable();
    void Fade();
    void Unfade();
    void Highlight();
    void Press();
    void Unpress();
    void Expand();
    void Collapse();
    void Hovered(bool inside);
    void FullyExpanded();
    void FullyCollapsed();
    void ShowHideAnimationFinished();
    void OpenSubControl(RingMenuItem* item);
    void TooltipUpdated();

public slots:
    void OnExpand();
    void OnCollapse();

protected slots:
    void MinToMaxAnimationFinished();
    void MaxToMinAnimationFinished();
    void OnUpdateNormalState();
    void TimerToUpdateTimeOut();
    void OnUnfadeAnimationFinished();
    void OnAnimStopRefreshTimerTimeOut();
    void OnShowHideAnimationFinished();

protected:
    RingMenuItem(RingMenuItemPrivate& d, QAction* action, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Initialize();
    void AddSizeAnimation(QAnimationGroup* group, const char* property, QEasingCurve curve, int ms);
    RingMenuItemPrivate* d_func() const;
};

VIEWKIT_NAMESPACE_END
