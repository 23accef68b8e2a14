#pragma once

#include "ringmenuitem.h"
#include "ringmenuitembase_p.h"

#include <QList>
#include <QPointer>

class QPropertyAnimation;
class QTimer;

VIEWKIT_NAMESPACE_BEGIN

class NamedState;

class RingMenuItemPrivate : public RingMenuItemBasePrivate
{
public:
    using EArrowPosition = Quarvel::Halvestra::UI::EArrowPosition;

    explicit RingMenuItemPrivate(RingMenuItem* owner = nullptr);
    ~RingMenuItemPrivate() override;

    void DrawContent(QPainter* painter) override;
    bool IsExpanded() override;
    void GetShapePath(QSize size) override;
    void GetClipPath(QSize size) override;
    double AdjustRatio(double ratio) override;
    virtual bool IsCollapsed();

    void InitParams();
    void InitColors();
    void InitializeState(NamedState*& slot, QState* parent, RingMenuItem* item, const QString& name, bool isMin,
                         const RingMenuItemColors& colors);
    bool AreAllAnimationsStopped() const;
    static bool AreStateMachineAnimationsStopped(QStateMachine* machine);
    QColor GetWorkingBackColor() const;
    QColor GetWorkingBorderColor() const;
    QColor GetWorkingTextColor() const;
    QColor GetWorkingShadowColor() const;
    const RingMenuItemColors& WorkingColors() const;
    bool InState(QState* state) const;
    bool CheckedAction() const;
    RingMenuItem* Item() const;

    RingMenuItemColors mHighlightColors;
    RingMenuItemColors mPressedColors;
    RingMenuItemColors mCheckedColors;
    RingMenuItemColors mDisabledColors;
    RingMenuItemColors mFadedColors;
    RingMenuItemColors mMinColors;
    bool mPressed = false;
    bool mFaded = false;
    bool mDisabled = false;
    bool mHighlighted = false;
    bool mHidden = false;
    QSharedPointer<RingMenuItem::IRingMenuItemCallbackHandler> mShowMeCallback;
    RingMenuItem::IRingMenuItemCallbackHandler* mHoverOnCallback = nullptr;
    RingMenuItem::IRingMenuItemCallbackHandler* mHoverOffCallback = nullptr;
    bool mHighlightOverride = false;
    bool mInvertImageColorWhenHighlighted = true;
    bool mIsDummy = false;
    bool mIsSubMenuItem = false;
    double mMinCenterOffsetGap = 1.0;
    double mMinInterLevelGap = 1.0;
    double mMinSizeRatio = 0.2;
    double mMinAngle = 0.0;
    double mMinSpanAngle = 0.0;
    double mMinInnerRadiusRatio = 0.5;
    double mMinOuterRadiusRatio = 1.0;
    int mSizeAnimationDuration = 200;
    QEasingCurve mSizeMinToMaxAnimationCurve = QEasingCurve::OutSine;
    QEasingCurve mSizeMaxToMinAnimationCurve = QEasingCurve::InSine;
    int mStatusAnimationDuration = 150;
    bool mHovered = false;
    QStateMachine* mStatusStateMachine = nullptr;
    QTimer* mRepaintTimer = nullptr;
    int mRepaintElapsed = 0;
    NamedState* mHighlightedState = nullptr;
    NamedState* mCheckedState = nullptr;
    NamedState* mFadedState = nullptr;
    NamedState* mAnimatingFadedState = nullptr;
    NamedState* mDisabledState = nullptr;
    NamedState* mAnimatingDisabledState = nullptr;
    NamedState* mPressedState = nullptr;
    NamedState* mMinState = nullptr;
    NamedState* mNormalState = nullptr;
    NamedState* mAnimatingNormalState = nullptr;
    NamedState* mMaxState = nullptr;
    NamedState* mAnimatingMaxState = nullptr;
    // Guarded: a substituted group may belong to someone else and die first.
    QList<QPointer<QAbstractAnimation>> mAnimations;
    QTimer* mRefreshTimer = nullptr;
    int mRefreshInterval = 200;
    bool mMoveCursorOnRefresh = false;
    double mClipStartAngle = 0.0;
    double mClipSpanAngle = 360.0;
    bool mUseAlternateContentWhenCollapsed = false;
    QString mAlternateContent;
    QPropertyAnimation* mShowHideAnimation = nullptr;
    QPointer<QWidget> mPopup;
    QPointer<QWidget> mTooltip;
    QPointer<QWidget> mSubControl;
    bool mSubMenuItemShown = false;
    bool mShowPopup = true;
    bool mAllowCustomTooltipEvent = false;
    EArrowPosition mPreferredPopupArrowPosition = Quarvel::Halvestra::UI::ARROW_NONE;
    EArrowPosition mPreferredTooltipArrowPosition = Quarvel::Halvestra::UI::ARROW_NONE;
    QPoint mTooltipOffset;
    EArrowPosition mSubControlRefPoint = Quarvel::Halvestra::UI::ARROW_BOTTOM;
    QPoint mSubControlOffset;
};

VIEWKIT_NAMESPACE_END
