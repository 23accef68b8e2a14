#include "ringmenuitem_p.h"
#include "toolkitlog_p.h"

#include "namedstate.h"

#include "app/libuiresources/Styles.h"
#include "common/Math.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QDebug>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSignalTransition>
#include <QStateMachine>
#include <QTimer>
#include <QVBoxLayout>

VIEWKIT_NAMESPACE_BEGIN

using Quarvel::Dorimund::Common::Math;
using Quarvel::Halvestra::Tarnquist::Application::Resource::Styles;

const QString RingMenuItem::ANIM_STATE_OBJECT_NAME_PREFIX = QStringLiteral("Animating ");
const QString RingMenuItem::MIN_STATE_OBJECT_NAME = QStringLiteral("Min State");
const QString RingMenuItem::MAX_STATE_OBJECT_NAME = QStringLiteral("Max State");
const QString RingMenuItem::NORMAL_STATE_OBJECT_NAME = QStringLiteral("Normal State");
const QString RingMenuItem::CHECKED_STATE_OBJECT_NAME = QStringLiteral("Checked State");
const QString RingMenuItem::DISABLED_STATE_OBJECT_NAME = QStringLiteral("Disabled State");
const QString RingMenuItem::FADED_STATE_OBJECT_NAME = QStringLiteral("Faded State");
const QString RingMenuItem::HIGHLIGHTED_STATE_OBJECT_NAME = QStringLiteral("Highlighted State");
const QString RingMenuItem::PRESSED_STATE_OBJECT_NAME = QStringLiteral("Pressed State");
const QString RingMenuItem::MIN_STATE_TRANSITION_OBJECT_NAME = QStringLiteral("Min State Transition");
const QString RingMenuItem::MAX_STATE_TRANSITION_OBJECT_NAME = QStringLiteral("Max State Transition");
const QString RingMenuItem::MIN_TO_MAX_ANIMATION_OBJECT_NAME = QStringLiteral("Min-Max Animation");
const QString RingMenuItem::MAX_TO_MIN_ANIMATION_OBJECT_NAME = QStringLiteral("Max-Min Animation");
const QString RingMenuItem::RINGMENUITEM_TOOLTIP_LABEL_OBJECT_NAME = QStringLiteral("tooltip label");

namespace {

QColor WithAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

const char* BoolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

// ---------------------------------------------------------------------------------------------

RingMenuItemPrivate::RingMenuItemPrivate(RingMenuItem* owner) : RingMenuItemBasePrivate(owner)
{
    InitParams();
}

RingMenuItemPrivate::~RingMenuItemPrivate() = default;

void RingMenuItemPrivate::InitParams()
{
    InitColors();
}

void RingMenuItemPrivate::InitColors()
{
    const QColor shadow = mColors.ShadowColor();
    mHighlightColors = RingMenuItemColors(QColor(149, 196, 228, 255), Qt::white, QColor(95, 152, 239, 255), shadow);
    mPressedColors = RingMenuItemColors(QColor(37, 116, 186, 255), mColors.TextColor(), mColors.BorderColor(), shadow);
    mCheckedColors = RingMenuItemColors(QColor(0, 113, 188, 255), Qt::black, QColor(95, 152, 239, 255), shadow);
    mDisabledColors = RingMenuItemColors(QColor(210, 210, 210, 255), QColor(10, 10, 10, 255), Qt::lightGray, shadow);
    mFadedColors = RingMenuItemColors(WithAlpha(mColors.BackColor(), 255), WithAlpha(mColors.TextColor(), 255),
                                      WithAlpha(mColors.BorderColor(), 255), WithAlpha(shadow, 255));
    mMinColors = RingMenuItemColors(mColors.BackColor(), mColors.TextColor(), QColor(192, 192, 192, 255), shadow);
}

RingMenuItem* RingMenuItemPrivate::Item() const
{
    return static_cast<RingMenuItem*>(q);
}

bool RingMenuItemPrivate::CheckedAction() const
{
    return mAction && mAction->isCheckable() && mAction->isChecked();
}

bool RingMenuItemPrivate::InState(QState* state) const
{
    return mStatusStateMachine && state && mStatusStateMachine->configuration().contains(state);
}

bool RingMenuItemPrivate::IsExpanded()
{
    return InState(mMaxState);
}

bool RingMenuItemPrivate::IsCollapsed()
{
    return InState(mMinState) && AreAllAnimationsStopped();
}

bool RingMenuItemPrivate::AreAllAnimationsStopped() const
{
    for (const QPointer<QAbstractAnimation>& a : mAnimations)
        if (a && a->state() == QAbstractAnimation::Running)
            return false;
    return true;
}

bool RingMenuItemPrivate::AreStateMachineAnimationsStopped(QStateMachine* machine)
{
    if (!machine)
        return true;
    for (QAbstractAnimation* a : machine->findChildren<QAbstractAnimation*>())
        if (a->state() == QAbstractAnimation::Running)
            return false;
    return true;
}

const RingMenuItemColors& RingMenuItemPrivate::WorkingColors() const
{
    if (mDisabled)
        return mDisabledColors;
    if (CheckedAction())
        return mCheckedColors;
    if (mFaded)
        return mFadedColors;
    if (mHighlighted)
        return mHighlightColors;
    if (mPressed)
        return mPressedColors;
    return mColors;
}

QColor RingMenuItemPrivate::GetWorkingBackColor() const { return WorkingColors().BackColor(); }
QColor RingMenuItemPrivate::GetWorkingBorderColor() const { return WorkingColors().BorderColor(); }
QColor RingMenuItemPrivate::GetWorkingTextColor() const { return WorkingColors().TextColor(); }
QColor RingMenuItemPrivate::GetWorkingShadowColor() const { return WorkingColors().ShadowColor(); }

void RingMenuItemPrivate::GetShapePath(QSize size)
{
    RingMenuItemBasePrivate::GetShapePath(size);
}

void RingMenuItemPrivate::GetClipPath(QSize size)
{
    const int w = size.width(), h = size.height();
    const QRectF rect{QPointF(mGeomOffset), QSizeF(size)};
    mClipPath = QPainterPath();
    mClipPath.moveTo((w + 2 * mGeomOffset.x() - 1) / 2, (h + 2 * mGeomOffset.y() - 1) / 2);
    mClipPath.arcTo(rect, mClipStartAngle, mClipSpanAngle);
    mClipPath.closeSubpath();
}

double RingMenuItemPrivate::AdjustRatio(double ratio)
{
    if (InState(mMinState) || Math::equals(mCurrentSizeRatio, mMinSizeRatio, 1e-5))
        return ratio;
    return qMin(ratio, mOuterRadiusRatio);
}

void RingMenuItemPrivate::DrawContent(QPainter* painter)
{
    if (IsExpanded() && mUseAlternateContentWhenCollapsed && IsCollapsed()) {
        DrawText(painter, mAlternateContent, true);
        return;
    }
    RingMenuItemBasePrivate::DrawContent(painter);
}

void RingMenuItemPrivate::InitializeState(NamedState*& slot, QState* parent, RingMenuItem* item, const QString& name,
                                          bool isMin, const RingMenuItemColors& colors)
{
    if (slot || !item)
        return;
    slot = new NamedState(name, parent);
    slot->setObjectName(name);
    slot->assignProperty(item, "CurrentAngle", isMin ? mMinAngle : mStartAngle);
    slot->assignProperty(item, "CurrentSpanAngle", isMin ? mMinSpanAngle : mSpanAngle);
    slot->assignProperty(item, "CurrentSizeRatio", isMin ? mMinSizeRatio : mSizeRatio);
    slot->assignProperty(item, "CurrentInnerRadiusRatio", isMin ? mMinInnerRadiusRatio : mInnerRadiusRatio);
    slot->assignProperty(item, "CurrentOuterRadiusRatio", isMin ? mMinOuterRadiusRatio : mOuterRadiusRatio);
    slot->assignProperty(item, "CurrentCenterOffsetGap", isMin ? mMinCenterOffsetGap : mCenterOffsetGap);
    slot->assignProperty(item, "CurrentBackColor", colors.BackColor());
    slot->assignProperty(item, "CurrentBorderColor", colors.BorderColor());
    if (mUseImageAsText)
        slot->assignProperty(item, "ImageOpacity", 0.0);
    else
        slot->assignProperty(item, "CurrentTextColor", colors.TextColor());
    slot->assignProperty(item, "CurrentShadowColor", colors.ShadowColor());
}

// ---------------------------------------------------------------------------------------------

RingMenuItem::RingMenuItem(QAction* action, QWidget* parent)
    : RingMenuItemBase(*new RingMenuItemPrivate, action, parent)
{
    Initialize();
}

RingMenuItem::RingMenuItem(RingMenuItemPrivate& d, QAction* action, QWidget* parent)
    : RingMenuItemBase(d, action, parent)
{
    Initialize();
}

RingMenuItem::~RingMenuItem()
{
    RingMenuItemPrivate* d = d_func();
    // The machine's transitions refer to the animations: end it first.
    delete d->mStatusStateMachine;
    d->mStatusStateMachine = nullptr;
    for (const QPointer<QAbstractAnimation>& a : d->mAnimations)
        if (a && (!a->parent() || a->parent() == this))
            delete a.data();
    d->mAnimations.clear();
    if (d->mTooltip && !d->mTooltip->parent())
        delete d->mTooltip.data();
}

RingMenuItemPrivate* RingMenuItem::d_func() const
{
    return static_cast<RingMenuItemPrivate*>(d_ptr);
}

void RingMenuItem::Initialize()
{
    RingMenuItemPrivate* d = d_func();
    d->mRepaintTimer = new QTimer(this);
    d->mRepaintTimer->setInterval(30);
    d->mRepaintTimer->setSingleShot(false);
    connect(d->mRepaintTimer, &QTimer::timeout, this, &RingMenuItem::TimerToUpdateTimeOut);
    d->mRefreshTimer = new QTimer(this);
    d->mRefreshTimer->setInterval(d->mRefreshInterval);
    d->mRefreshTimer->setSingleShot(false);
    connect(d->mRefreshTimer, &QTimer::timeout, this, &RingMenuItem::OnAnimStopRefreshTimerTimeOut);
    if (QAction* action = d->mAction) {
        connect(action, SIGNAL(triggered()), this, SLOT(OnUpdateNormalState()));
        connect(action, SIGNAL(triggered()), this, SIGNAL(Triggered()));
        connect(action, SIGNAL(toggled(bool)), this, SLOT(OnUpdateNormalState()));
    }
}

RingMenuItem* RingMenuItem::CreateRingMenuItem(QString text, QWidget* parent, const char* slot, bool checkable,
                                               bool enabled, QKeySequence shortcut, QString statusTip)
{
    auto* action = new QAction(text, parent);
    action->setCheckable(checkable);
    action->setEnabled(enabled);
    action->setShortcut(shortcut);
    action->setStatusTip(statusTip);
    auto* item = new RingMenuItem(action, parent);
    if (slot && parent)
        connect(item, SIGNAL(Triggered()), parent, slot);
    return item;
}

QWidget* RingMenuItem::CreateTooltipControl(QString text)
{
    if (text.isNull())
        return nullptr;
    const QString sheet = Styles::Instance()->TooltipSheet();
    auto* widget = new QWidget;
    widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setAlignment(Qt::AlignTop);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* label = new QLabel(text, widget);
    label->setObjectName(RINGMENUITEM_TOOLTIP_LABEL_OBJECT_NAME);
    layout->addWidget(label);
    widget->setStyleSheet(sheet);
    label->setStyleSheet(sheet);
    widget->adjustSize();
    return widget;
}

bool RingMenuItem::HasTooltip(QWidget* widget)
{
    return !widget || !widget->layout();
}

QColor RingMenuItem::ColorOnNewAlpha(QColor color, int alpha)
{
    return WithAlpha(color, alpha);
}

RingMenuItemColors* RingMenuItem::HighlightColors() const { return &d_func()->mHighlightColors; }
RingMenuItemColors* RingMenuItem::PressedColors() const { return &d_func()->mPressedColors; }
RingMenuItemColors* RingMenuItem::CheckedColors() const { return &d_func()->mCheckedColors; }
RingMenuItemColors* RingMenuItem::DisabledColors() const { return &d_func()->mDisabledColors; }
RingMenuItemColors* RingMenuItem::FadedColors() const { return &d_func()->mFadedColors; }
RingMenuItemColors* RingMenuItem::MinColors() const { return &d_func()->mMinColors; }

void RingMenuItem::SetColor(EMenuItemState state, EMenuItemDrawable drawable, QColor color)
{
    RingMenuItemPrivate* d = d_func();
    RingMenuItemColors* set = &d->mColors;
    switch (state) {
    case MinState: set = &d->mMinColors; break;
    case CheckedState: set = &d->mCheckedColors; break;
    case DisabledState: set = &d->mDisabledColors; break;
    case HighlightedState: set = &d->mHighlightColors; break;
    case PressedState: set = &d->mPressedColors; break;
    default: break;
    }
    switch (drawable) {
    case BackDrawable: set->SetBackColor(color); break;
    case BorderDrawable: set->SetBorderColor(color); break;
    case TextDrawable: set->SetTextColor(color); break;
    default: set->SetShadowColor(color); break;
    }
}

void RingMenuItem::SetTransparency(EMenuItemState state, EMenuItemDrawable drawable, int alpha)
{
    RingMenuItemPrivate* d = d_func();
    RingMenuItemColors* set = &d->mColors;
    switch (state) {
    case MinState: set = &d->mMinColors; break;
    case CheckedState: set = &d->mCheckedColors; break;
    case DisabledState: set = &d->mDisabledColors; break;
    case HighlightedState: set = &d->mHighlightColors; break;
    case PressedState: set = &d->mPressedColors; break;
    default: break;
    }
    QColor color;
    switch (drawable) {
    case BackDrawable: color = set->BackColor(); break;
    case BorderDrawable: color = set->BorderColor(); break;
    case TextDrawable: color = set->TextColor(); break;
    default: color = set->ShadowColor(); break;
    }
    SetColor(state, drawable, WithAlpha(color, alpha));
}

void RingMenuItem::SetDummyColors(int alpha)
{
    RingMenuItemPrivate* d = d_func();
    d->mMinColors.SetBorderColor(WithAlpha(d->mMinColors.BorderColor(), 1));
    d->mMinColors.SetTextColor(WithAlpha(d->mMinColors.TextColor(), 1));
    d->mMinColors.SetBackColor(WithAlpha(d->mMinColors.BackColor(), alpha));
    d->mColors.SetBorderColor(WithAlpha(d->mColors.BorderColor(), 1));
    d->mColors.SetTextColor(WithAlpha(d->mColors.TextColor(), 1));
    d->mColors.SetBackColor(WithAlpha(d->mColors.BackColor(), 1));
}

bool RingMenuItem::Enabled() const { return !d_func()->mDisabled; }

void RingMenuItem::SetEnabled(bool enabled)
{
    RingMenuItemPrivate* d = d_func();
    d->mDisabled = !enabled;
    if (enabled) {
        setEnabled(true);
        if (d->CheckedAction())
            emit Normal();
        else
            emit Enable();
    } else {
        emit Normal();
        emit Disable();
        setEnabled(false);
    }
    update();
}

bool RingMenuItem::Checked() const { return d_func()->CheckedAction(); }

void RingMenuItem::SetChecked(bool checked)
{
    RingMenuItemPrivate* d = d_func();
    if (d->mAction && d->mAction->isCheckable())
        d->mAction->setChecked(checked);
    if (checked)
        emit Check();
    else
        emit Uncheck();
    update();
}

void RingMenuItem::CheckMe()
{
    RingMenuItemPrivate* d = d_func();
    if (!d->mAction || !d->mAction->isCheckable())
        return;
    d->mAction->setChecked(true);
    emit Check();
    update();
}

void RingMenuItem::UncheckMe()
{
    RingMenuItemPrivate* d = d_func();
    if (!d->mAction || !d->mAction->isCheckable())
        return;
    d->mAction->setChecked(false);
    emit Uncheck();
    update();
}

bool RingMenuItem::IsRadioCheck() const
{
    QAction* action = d_func()->mAction;
    return action && action->actionGroup() && action->actionGroup()->isExclusive();
}

bool RingMenuItem::Hidden() const { return d_func()->mHidden; }
void RingMenuItem::SetHidden(bool hidden) { d_func()->mHidden = hidden; }
bool RingMenuItem::IsDummy() const { return d_func()->mIsDummy; }

void RingMenuItem::SetIsDummy(bool dummy)
{
    RingMenuItemPrivate* d = d_func();
    d->mIsDummy = dummy;
    if (d->mStatusStateMachine) {
        if (dummy)
            d->mStatusStateMachine->stop();
        else
            d->mStatusStateMachine->start();
    }
}

bool RingMenuItem::IsSubMenuItem() const { return d_func()->mIsSubMenuItem; }
void RingMenuItem::SetSubMenuItem(bool subMenuItem) { d_func()->mIsSubMenuItem = subMenuItem; }
bool RingMenuItem::InvertImageColorWhenHighlighted() const { return d_func()->mInvertImageColorWhenHighlighted; }
void RingMenuItem::SetInvertImageColorWhenHighlighted(bool invert) { d_func()->mInvertImageColorWhenHighlighted = invert; }
void RingMenuItem::SetHighlight(bool highlight)
{
    d_func()->mHighlightOverride = highlight;
    update();
}
bool RingMenuItem::HighlightOverride() const { return d_func()->mHighlightOverride; }
bool RingMenuItem::IsHovered() const { return d_func()->mHovered; }
bool RingMenuItem::IsPressed() const { return d_func()->mPressed; }
bool RingMenuItem::IsFaded() const { return d_func()->mFaded; }
bool RingMenuItem::IsHighlighted() const { return d_func()->mHighlighted; }

double RingMenuItem::MinCenterOffsetGap() const { return d_func()->mMinCenterOffsetGap; }
void RingMenuItem::SetMinCenterOffsetGap(double gap) { d_func()->mMinCenterOffsetGap = gap; }
double RingMenuItem::MinInterLevelGap() const { return d_func()->mMinInterLevelGap; }
void RingMenuItem::SetMinInterLevelGap(double gap) { d_func()->mMinInterLevelGap = gap; }
double RingMenuItem::MinSizeRatio() const { return d_func()->mMinSizeRatio; }
void RingMenuItem::SetMinSizeRatio(double ratio) { d_func()->mMinSizeRatio = ratio; }
double RingMenuItem::MinAngle() const { return d_func()->mMinAngle; }
void RingMenuItem::SetMinAngle(double angle) { d_func()->mMinAngle = angle; }
double RingMenuItem::MinSpanAngle() const { return d_func()->mMinSpanAngle; }
void RingMenuItem::SetMinSpanAngle(double angle) { d_func()->mMinSpanAngle = angle; }
double RingMenuItem::MinInnerRadiusRatio() const { return d_func()->mMinInnerRadiusRatio; }
void RingMenuItem::SetMinInnerRadiusRatio(double ratio) { d_func()->mMinInnerRadiusRatio = ratio; }
double RingMenuItem::MinOuterRadiusRatio() const { return d_func()->mMinOuterRadiusRatio; }
void RingMenuItem::SetMinOuterRadiusRatio(double ratio) { d_func()->mMinOuterRadiusRatio = ratio; }
int RingMenuItem::SizeAnimationDuration() const { return d_func()->mSizeAnimationDuration; }
void RingMenuItem::SetSizeAnimationDuration(int ms) { d_func()->mSizeAnimationDuration = ms; }
int RingMenuItem::StatusAnimationDuration() const { return d_func()->mStatusAnimationDuration; }
void RingMenuItem::SetStatusAnimationDuration(int ms) { d_func()->mStatusAnimationDuration = ms; }
QEasingCurve RingMenuItem::SizeMinToMaxAnimationCurve() const { return d_func()->mSizeMinToMaxAnimationCurve; }
void RingMenuItem::SetSizeMinToMaxAnimationCurve(QEasingCurve curve) { d_func()->mSizeMinToMaxAnimationCurve = curve; }
QEasingCurve RingMenuItem::SizeMaxToMinAnimationCurve() const { return d_func()->mSizeMaxToMinAnimationCurve; }
void RingMenuItem::SetSizeMaxToMinAnimationCurve(QEasingCurve curve) { d_func()->mSizeMaxToMinAnimationCurve = curve; }
void RingMenuItem::SetClipPathAngles(double start, double span)
{
    d_func()->mClipStartAngle = start;
    d_func()->mClipSpanAngle = span;
}
void RingMenuItem::SetUseAlternateContentWhenCollapsed(bool use) { d_func()->mUseAlternateContentWhenCollapsed = use; }

void RingMenuItem::FadeMe()
{
    RingMenuItemPrivate* d = d_func();
    emit Fade();
    d->mFaded = true;
    d->mRepaintElapsed = 0;
    d->mRepaintTimer->start();
}

void RingMenuItem::UnfadeMe()
{
    RingMenuItemPrivate* d = d_func();
    emit Unfade();
    d->mRepaintElapsed = 0;
    d->mRepaintTimer->start();
}

void RingMenuItem::NormalMe()
{
    RingMenuItemPrivate* d = d_func();
    if (d->CheckedAction())
        return;
    qCDebug(Quarvel::Halvestra::Tarnquist::Application::ViewKit::toolkitDebug) << QStringLiteral("\"%1\" NormalMe()").arg(Text());
    if (!isEnabled())
        emit Disable();
    else
        emit Normal();
    SetParamsOnSize(false);
}

void RingMenuItem::ExpandMe() { emit Expand(); }
void RingMenuItem::OnExpand() { emit Expand(); }

void RingMenuItem::OnCollapse()
{
    RingMenuItemPrivate* d = d_func();
    d->mHovered = false;
    if (!d->mIsSubMenuItem)
        emit Normal();
    emit Collapse();
}

void RingMenuItem::HideMe()
{
    d_func()->mHidden = true;
    update();
}

void RingMenuItem::ShowMe()
{
    d_func()->mHidden = false;
    OnUpdateNormalState();
}

void RingMenuItem::ShowMe(bool minimised)
{
    SetParamsOnSize(minimised);
    d_func()->mHidden = false;
    OnUpdateNormalState();
}

void RingMenuItem::AngleAnimation(double from, double to, double, int ms, QEasingCurve curve)
{
    RingMenuItemPrivate* d = d_func();
    if (d->mShowMeCallback && !(*d->mShowMeCallback)(this))
        return;
    d->mHidden = false;
    if (!d->mShowHideAnimation) {
        d->mShowHideAnimation = new QPropertyAnimation(this, "CurrentAngle");
        RegisterAnimation(d->mShowHideAnimation);
        connect(d->mShowHideAnimation, &QAbstractAnimation::finished, this, &RingMenuItem::OnShowHideAnimationFinished);
    }
    d->mShowHideAnimation->stop();
    d->mShowHideAnimation->setDuration(ms);
    d->mShowHideAnimation->setEasingCurve(curve);
    d->mShowHideAnimation->setLoopCount(1);
    d->mShowHideAnimation->setStartValue(from);
    d->mShowHideAnimation->setEndValue(to);
    d->mShowHideAnimation->start();
}

void RingMenuItem::SetParamsOnSize(bool minimised)
{
    RingMenuItemPrivate* d = d_func();
    const bool disabled = !isEnabled();
    if (disabled) {
        d->mCurrentBackColor = d->mDisabledColors.BackColor();
        d->mCurrentBorderColor = d->mDisabledColors.BorderColor();
        if (!d->mUseImageAsText)
            d->mCurrentTextColor = d->mDisabledColors.TextColor();
    }
    d->mCurrentSizeRatio = minimised ? d->mMinSizeRatio : d->mSizeRatio;
    d->mCurrentAngle = minimised ? d->mMinAngle : d->mStartAngle;
    d->mCurrentSpanAngle = minimised ? d->mMinSpanAngle : d->mSpanAngle;
    d->mCurrentInnerRadiusRatio = minimised ? d->mMinInnerRadiusRatio : d->mInnerRadiusRatio;
    d->mCurrentOuterRadiusRatio = minimised ? d->mMinOuterRadiusRatio : d->mOuterRadiusRatio;
    d->mCurrentCenterOffsetGap = minimised ? d->mMinCenterOffsetGap : d->mCenterOffsetGap;
    d->mCurrentInterLevelGap = minimised ? d->mMinInterLevelGap : d->mInterLevelGap;
    if (!disabled) {
        const RingMenuItemColors& set = minimised ? d->mMinColors : d->mColors;
        d->mCurrentBackColor = set.BackColor();
        d->mCurrentBorderColor = set.BorderColor();
        if (!d->mUseImageAsText)
            d->mCurrentTextColor = set.TextColor();
    }
}

void RingMenuItem::AddSizeAnimation(QAnimationGroup* group, const char* property, QEasingCurve curve, int ms)
{
    if (!group)
        return;
    auto* animation = new QPropertyAnimation(this, property);
    animation->setEasingCurve(curve);
    animation->setDuration(ms);
    group->addAnimation(animation);
}

void RingMenuItem::AddSizeTransitAnimForAngle(QAnimationGroup* g, QEasingCurve c, int ms)
{
    AddSizeAnimation(g, "CurrentAngle", c, ms);
}
void RingMenuItem::AddSizeTransitAnimForSpanAngle(QAnimationGroup* g, QEasingCurve c, int ms)
{
    AddSizeAnimation(g, "CurrentSpanAngle", c, ms);
}
void RingMenuItem::AddSizeTransitAnimForSizeRatio(QAnimationGroup* g, QEasingCurve c, int ms)
{
    AddSizeAnimation(g, "CurrentSizeRatio", c, ms);
}
void RingMenuItem::AddSizeTransitAnimForInnerRadiusRatio(QAnimationGroup* g, QEasingCurve c, int ms)
{
    AddSizeAnimation(g, "CurrentInnerRadiusRatio", c, ms);
}
void RingMenuItem::AddSizeTransitAnimForOuterRadiusRatio(QAnimationGroup* g, QEasingCurve c, int ms)
{
    AddSizeAnimation(g, "CurrentOuterRadiusRatio", c, ms);
}
void RingMenuItem::AddSizeTransitAnimForBackColor(QAnimationGroup* g, QEasingCurve c, int ms)
{
    AddSizeAnimation(g, "CurrentBackColor", c, ms);
}
void RingMenuItem::AddSizeTransitAnimForBorderColor(QAnimationGroup* g, QEasingCurve c, int ms)
{
    AddSizeAnimation(g, "CurrentBorderColor", c, ms);
}
void RingMenuItem::AddSizeTransitAnimForTextColor(QAnimationGroup* g, QEasingCurve c, int ms)
{
    AddSizeAnimation(g, UseImageAsText() ? "ImageOpacity" : "CurrentTextColor", c, ms);
}

void RingMenuItem::InitStatusStateMachine(bool startMinimised)
{
    RingMenuItemPrivate* d = d_func();
    if (d->mStatusStateMachine)
        return;
    auto* machine = new QStateMachine(this);
    d->mStatusStateMachine = machine;
    const QString animating = ANIM_STATE_OBJECT_NAME_PREFIX;
    if (!d->mIsSubMenuItem)
        d->InitializeState(d->mMinState, machine, this, MIN_STATE_OBJECT_NAME, true, d->mMinColors);
    d->InitializeState(d->mMaxState, machine, this, MAX_STATE_OBJECT_NAME, false, d->mColors);
    d->InitializeState(d->mAnimatingMaxState, machine, this, animating + MAX_STATE_OBJECT_NAME, false, d->mColors);
    QState* max = d->mMaxState;
    d->InitializeState(d->mNormalState, max, this, NORMAL_STATE_OBJECT_NAME, false, d->mColors);
    d->InitializeState(d->mAnimatingNormalState, max, this, animating + NORMAL_STATE_OBJECT_NAME, false, d->mColors);
    d->InitializeState(d->mCheckedState, max, this, CHECKED_STATE_OBJECT_NAME, false, d->mCheckedColors);
    d->InitializeState(d->mDisabledState, max, this, DISABLED_STATE_OBJECT_NAME, false, d->mDisabledColors);
    d->InitializeState(d->mAnimatingDisabledState, max, this, animating + DISABLED_STATE_OBJECT_NAME, false,
                       d->mDisabledColors);
    d->InitializeState(d->mFadedState, max, this, FADED_STATE_OBJECT_NAME, false, d->mFadedColors);
    d->InitializeState(d->mAnimatingFadedState, max, this, animating + FADED_STATE_OBJECT_NAME, false,
                       d->mFadedColors);
    d->InitializeState(d->mHighlightedState, max, this, HIGHLIGHTED_STATE_OBJECT_NAME, false, d->mHighlightColors);
    d->InitializeState(d->mPressedState, max, this, PRESSED_STATE_OBJECT_NAME, false, d->mPressedColors);

    connect(d->mNormalState, &QState::propertiesAssigned, this, &RingMenuItem::OnUpdateNormalState);
    max->setInitialState(d->mNormalState);

    const bool image = d->mUseImageAsText;
    const int sizeMs = d->mSizeAnimationDuration;
    QParallelAnimationGroup* minToMax = nullptr;
    QParallelAnimationGroup* maxToMin = nullptr;
    if (!d->mIsSubMenuItem) {
        minToMax = new QParallelAnimationGroup;
        minToMax->setObjectName(MIN_TO_MAX_ANIMATION_OBJECT_NAME);
        const QEasingCurve grow = d->mSizeMinToMaxAnimationCurve;
        AddSizeTransitAnimForAngle(minToMax, grow, sizeMs);
        AddSizeTransitAnimForSpanAngle(minToMax, grow, sizeMs);
        AddSizeTransitAnimForSizeRatio(minToMax, grow, sizeMs);
        AddSizeTransitAnimForInnerRadiusRatio(minToMax, grow, sizeMs);
        AddSizeTransitAnimForOuterRadiusRatio(minToMax, grow, sizeMs);
        AddSizeTransitAnimForBackColor(minToMax, grow, sizeMs);
        AddSizeTransitAnimForBorderColor(minToMax, grow, sizeMs);
        AddSizeTransitAnimForTextColor(minToMax, QEasingCurve::InExpo, sizeMs);
        RegisterAnimation(minToMax);
        connect(minToMax, &QAbstractAnimation::finished, this, &RingMenuItem::MinToMaxAnimationFinished);

        maxToMin = new QParallelAnimationGroup;
        maxToMin->setObjectName(MAX_TO_MIN_ANIMATION_OBJECT_NAME);
        const QEasingCurve shrink = d->mSizeMaxToMinAnimationCurve;
        AddSizeTransitAnimForAngle(maxToMin, shrink, sizeMs);
        AddSizeTransitAnimForSpanAngle(maxToMin, shrink, sizeMs);
        AddSizeTransitAnimForSizeRatio(maxToMin, shrink, sizeMs);
        AddSizeTransitAnimForInnerRadiusRatio(maxToMin, shrink, sizeMs);
        AddSizeTransitAnimForOuterRadiusRatio(maxToMin, shrink, sizeMs);
        AddSizeTransitAnimForBackColor(maxToMin, QEasingCurve::InExpo, sizeMs);
        AddSizeTransitAnimForBorderColor(maxToMin, shrink, sizeMs);
        AddSizeTransitAnimForTextColor(maxToMin, QEasingCurve::OutExpo, sizeMs);
        RegisterAnimation(maxToMin);
        connect(maxToMin, &QAbstractAnimation::finished, this, &RingMenuItem::MaxToMinAnimationFinished);
    }

    auto colourGroup = [&]() {
        auto* group = new QParallelAnimationGroup;
        const int ms = d->mStatusAnimationDuration;
        AddSizeAnimation(group, "CurrentBackColor", QEasingCurve::Linear, ms);
        AddSizeAnimation(group, "CurrentBorderColor", QEasingCurve::Linear, ms);
        if (!image)
            AddSizeAnimation(group, "CurrentTextColor", QEasingCurve::Linear, ms);
        RegisterAnimation(group);
        return group;
    };
    QParallelAnimationGroup* toDisabled = colourGroup();
    QParallelAnimationGroup* toEnabled = colourGroup();
    QParallelAnimationGroup* toFaded = colourGroup();
    QParallelAnimationGroup* unfaded = colourGroup();
    connect(unfaded, &QAbstractAnimation::finished, this, &RingMenuItem::OnUnfadeAnimationFinished);

    auto on = [this](QState* from, const char* signal, QAbstractState* to, QAbstractAnimation* animation = nullptr) {
        QSignalTransition* t = from->addTransition(this, signal, to);
        if (animation)
            t->addAnimation(animation);
        return t;
    };
    if (d->mMinState) {
        QSignalTransition* t = on(d->mMinState, SIGNAL(Expand()), d->mAnimatingMaxState, minToMax);
        t->setObjectName(MIN_STATE_TRANSITION_OBJECT_NAME);
        t = on(max, SIGNAL(Collapse()), d->mMinState, maxToMin);
        t->setObjectName(MAX_STATE_TRANSITION_OBJECT_NAME);
    }
    d->mAnimatingMaxState->addTransition(d->mAnimatingMaxState, SIGNAL(propertiesAssigned()), max);
    on(d->mNormalState, SIGNAL(Check()), d->mCheckedState);
    on(d->mCheckedState, SIGNAL(Uncheck()), d->mNormalState);
    on(d->mCheckedState, SIGNAL(Normal()), d->mNormalState);
    on(d->mNormalState, SIGNAL(Disable()), d->mAnimatingDisabledState, toDisabled);
    d->mAnimatingDisabledState->addTransition(d->mAnimatingDisabledState, SIGNAL(propertiesAssigned()),
                                              d->mDisabledState);
    on(d->mDisabledState, SIGNAL(Enable()), d->mAnimatingNormalState, toEnabled);
    on(d->mDisabledState, SIGNAL(Normal()), d->mNormalState);
    on(d->mNormalState, SIGNAL(Fade()), d->mAnimatingFadedState, toFaded);
    d->mAnimatingFadedState->addTransition(d->mAnimatingFadedState, SIGNAL(propertiesAssigned()), d->mFadedState);
    on(d->mFadedState, SIGNAL(Unfade()), d->mAnimatingNormalState, unfaded);
    on(d->mFadedState, SIGNAL(Normal()), d->mNormalState);
    on(d->mFadedState, SIGNAL(Highlight()), d->mHighlightedState);
    d->mAnimatingNormalState->addTransition(d->mAnimatingNormalState, SIGNAL(propertiesAssigned()),
                                            d->mNormalState);
    on(d->mNormalState, SIGNAL(Highlight()), d->mHighlightedState);
    on(d->mNormalState, SIGNAL(Press()), d->mPressedState);
    on(d->mHighlightedState, SIGNAL(Normal()), d->mNormalState);
    on(d->mHighlightedState, SIGNAL(Press()), d->mPressedState);
    on(d->mHighlightedState, SIGNAL(Check()), d->mCheckedState);
    on(d->mPressedState, SIGNAL(Normal()), d->mNormalState);
    on(d->mPressedState, SIGNAL(Check()), d->mCheckedState);

    const bool minimised = startMinimised && !d->mIsSubMenuItem;
    machine->setInitialState(minimised ? static_cast<QState*>(d->mMinState) : max);
    SetParamsOnSize(minimised);
    machine->start();
}

QStateMachine* RingMenuItem::StatusStateMachine() const { return d_func()->mStatusStateMachine; }
QState* RingMenuItem::MaxState() const { return d_func()->mMaxState; }
bool RingMenuItem::IsExpanded() const { return d_func()->IsExpanded(); }

bool RingMenuItem::IsExpanding() const
{
    return d_func()->InState(d_func()->mAnimatingMaxState);
}

bool RingMenuItem::IsCollapsed() const { return d_func()->IsCollapsed(); }

void RingMenuItem::ResetStateValue(QState* state, const char* property, double value)
{
    if (state)
        state->assignProperty(this, property, value);
}

void RingMenuItem::RegisterAnimation(QAbstractAnimation* animation)
{
    RingMenuItemPrivate* d = d_func();
    if (!animation)
        return;
    for (const QPointer<QAbstractAnimation>& a : d->mAnimations)
        if (a == animation)
            return;
    d->mAnimations.append(animation);
}

void RingMenuItem::UnregisterAnimation(QAbstractAnimation* animation)
{
    RingMenuItemPrivate* d = d_func();
    for (int i = d->mAnimations.size() - 1; i >= 0; --i)
        if (d->mAnimations[i] == animation || !d->mAnimations[i])
            d->mAnimations.removeAt(i);
}

bool RingMenuItem::Animated() const
{
    return !d_func()->AreAllAnimationsStopped();
}

namespace {

QAnimationGroup* FindGroup(const QList<QPointer<QAbstractAnimation>>& animations, const QString& name)
{
    for (const QPointer<QAbstractAnimation>& a : animations)
        if (a && a->objectName() == name)
            if (auto* group = qobject_cast<QAnimationGroup*>(a.data()))
                return group;
    return nullptr;
}

} // namespace

void RingMenuItem::UpdatePropertyAnimationDurations(bool minToMax, int ms)
{
    QAnimationGroup* group =
        FindGroup(d_func()->mAnimations, minToMax ? MIN_TO_MAX_ANIMATION_OBJECT_NAME : MAX_TO_MIN_ANIMATION_OBJECT_NAME);
    if (!group)
        return;
    for (int i = 0; i < group->animationCount(); ++i)
        if (auto* p = qobject_cast<QPropertyAnimation*>(group->animationAt(i)))
            p->setDuration(ms);
}

int RingMenuItem::GetPropertyAnimationDuration(bool minToMax) const
{
    QAnimationGroup* group =
        FindGroup(d_func()->mAnimations, minToMax ? MIN_TO_MAX_ANIMATION_OBJECT_NAME : MAX_TO_MIN_ANIMATION_OBJECT_NAME);
    if (!group)
        return 0;
    for (int i = 0; i < group->animationCount(); ++i)
        if (auto* p = qobject_cast<QPropertyAnimation*>(group->animationAt(i)))
            return p->duration();
    return 0;
}

void RingMenuItem::AddTransitionAnimation(QAnimationGroup* group, bool fromMin)
{
    RingMenuItemPrivate* d = d_func();
    if (!group || !d->mStatusStateMachine)
        return;
    const QString stateName = fromMin ? MIN_STATE_OBJECT_NAME : MAX_STATE_OBJECT_NAME;
    const QString transitionName = fromMin ? MIN_STATE_TRANSITION_OBJECT_NAME : MAX_STATE_TRANSITION_OBJECT_NAME;
    QState* state = d->mStatusStateMachine->findChild<QState*>(stateName, Qt::FindDirectChildrenOnly);
    if (!state)
        return;
    for (QAbstractTransition* t : state->transitions()) {
        if (t->objectName() != transitionName)
            continue;
        for (QAbstractAnimation* a : t->animations())
            t->removeAnimation(a);
        t->addAnimation(group);
        RegisterAnimation(group);
        if (fromMin)
            connect(group, &QAbstractAnimation::finished, this, &RingMenuItem::MinToMaxAnimationFinished,
                    Qt::UniqueConnection);
        else
            connect(group, &QAbstractAnimation::finished, this, &RingMenuItem::MaxToMinAnimationFinished,
                    Qt::UniqueConnection);
    }
}

void RingMenuItem::SetShowMeCallback(QSharedPointer<IRingMenuItemCallbackHandler> callback)
{
    d_func()->mShowMeCallback = callback;
}
void RingMenuItem::SetHoverOnCallback(IRingMenuItemCallbackHandler* callback) { d_func()->mHoverOnCallback = callback; }
void RingMenuItem::SetHoverOffCallback(IRingMenuItemCallbackHandler* callback) { d_func()->mHoverOffCallback = callback; }

bool RingMenuItem::Entered(QPoint globalPos, bool force)
{
    RingMenuItemPrivate* d = d_func();
    if (!force && (d->mDisabled || d->mHidden || !isVisible() || !IsExpanded() || Animated()))
        return false;
    const bool inside = ShapePath().contains(QPointF(mapFromGlobal(globalPos)));
    const QString text = QStringLiteral("\"%1\"").arg(Text());
    if (inside) {
        if (!d->mHovered && d->mHoverOnCallback)
            (*d->mHoverOnCallback)(this);
        d->mHovered = true;
        emit Hovered(true);
        if (!(d->CheckedAction() || d->mFaded || d->mPressed || !isEnabled())) {
            qCDebug(Quarvel::Halvestra::Tarnquist::Application::ViewKit::toolkitDebug).noquote() << text << "emit Highlight()";
            emit Highlight();
            d->mHighlighted = true;
        }
    } else {
        if (d->mHovered && d->mHoverOffCallback)
            (*d->mHoverOffCallback)(this);
        d->mHovered = false;
        emit Hovered(false);
        if (d->CheckedAction() || d->mFaded || d->mPressed || !isEnabled()) {
            qCDebug(Quarvel::Halvestra::Tarnquist::Application::ViewKit::toolkitDebug).noquote() << text << "!Checked()" << BoolText(!Checked()) << "!d.mFaded" << BoolText(!d->mFaded)
                               << "!d.mPressed" << BoolText(!d->mPressed) << "isEnabled()" << BoolText(isEnabled());
        } else {
            qCDebug(Quarvel::Halvestra::Tarnquist::Application::ViewKit::toolkitDebug).noquote() << text << "emit Normal()";
            emit Normal();
            d->mHighlighted = false;
        }
    }
    update();
    return inside;
}

bool RingMenuItem::MouseMoved(QMouseEvent* event)
{
    RingMenuItemPrivate* d = d_func();
    if (!event || !IsExpanded())
        return false;
    const bool inside = Entered(event->globalPos(), false);
    if (d->mPressed && !inside) {
        d->mPressed = false;
        update();
    }
    return inside;
}

void RingMenuItem::MousePressed(QMouseEvent* event)
{
    RingMenuItemPrivate* d = d_func();
    if (!event || !IsExpanded() || !isEnabled() || !Entered(event->globalPos(), false))
        return;
    if (!d->mPressed) {
        d->mPressed = true;
        if ((event->buttons() & ~Qt::LeftButton) == Qt::NoButton && !d->CheckedAction() && !d->mDisabled &&
            !d->mFaded)
            emit Press();
    }
    update();
}

void RingMenuItem::MouseReleased(QMouseEvent* event)
{
    if (!event || !IsExpanded())
        return;
    OnMouseClicked(event->globalPos(), event->button() == Qt::LeftButton, false);
}

void RingMenuItem::MouseLeft(QEvent* event)
{
    QWidget::leaveEvent(event);
}

void RingMenuItem::MouseEnter(QEvent* event)
{
    RingMenuItemPrivate* d = d_func();
    if (!IsExpanded())
        return;
    if (!d->mHighlighted) {
        d->mHighlighted = true;
        emit Highlight();
    }
    QWidget::enterEvent(event);
}

void RingMenuItem::OnMouseClicked(QPoint globalPos, bool left, bool force)
{
    RingMenuItemPrivate* d = d_func();
    if (!isEnabled())
        return;
    const bool inside = force ? true : Entered(globalPos, false);
    if (left && inside) {
        QAction* action = d->mAction;
        const bool checkable = action && action->isCheckable();
        if (checkable) {
            // Triggering a checkable action toggles it once (an exclusive group keeps its checked
            // action checked); toggling here as well would undo the click.
            QPointer<RingMenuItem> guard(this);
            action->activate(QAction::Trigger);
            if (!guard)
                return;
            if (action->isChecked())
                emit Check();
            else
                emit Uncheck();
            update();
        }
        if (d->mPressed && !d->CheckedAction() && !d->mDisabled && !d->mFaded) {
            if (!isEnabled())
                emit Disable();
            else
                emit Normal();
            if (!force)
                emit Highlight();
        }
        if (!action)
            emit Triggered(true);
        else if (!checkable)
            action->activate(QAction::Trigger);
    }
    d->mPressed = false;
    update();
}

void RingMenuItem::DelayRefresh(bool moveCursor)
{
    RingMenuItemPrivate* d = d_func();
    d->mMoveCursorOnRefresh = moveCursor;
    d->mRefreshTimer->start();
}

void RingMenuItem::MoveCursorToGeomCenter()
{
    QCursor::setPos(mapToGlobal(GeomCenter().toPoint()));
}

QRectF RingMenuItem::ActualBounds() const { return d_func()->mOuterRect; }
QRectF RingMenuItem::GetShapeBounds() const { return ShapePath().boundingRect(); }

void RingMenuItem::Dump(int indent) const
{
    const QString line = QString(indent, QLatin1Char(' ')) + QStringLiteral("item[ name: ") + Text() +
                         QStringLiteral(", global pos: ");
    qCDebug(toolkitDebug) << line << mapToGlobal(pos());
}

QWidget* RingMenuItem::GetPopup() const { return d_func()->mPopup; }
void RingMenuItem::SetPopup(QWidget* popup) { d_func()->mPopup = popup; }
bool RingMenuItem::ShowPopup() const { return d_func()->mShowPopup; }
void RingMenuItem::SetShowPopup(bool show) { d_func()->mShowPopup = show; }
RingMenuItem::EArrowPosition RingMenuItem::PreferredPopupArrowPosition() const
{
    return d_func()->mPreferredPopupArrowPosition;
}
void RingMenuItem::SetPreferredPopupArrowPosition(EArrowPosition position)
{
    d_func()->mPreferredPopupArrowPosition = position;
}
QWidget* RingMenuItem::Tooltip() const { return d_func()->mTooltip; }
void RingMenuItem::SetTooltip(QWidget* tooltip)
{
    RingMenuItemPrivate* d = d_func();
    if (d->mTooltip && d->mTooltip != tooltip)
        delete d->mTooltip.data();
    d->mTooltip = tooltip;
}

bool RingMenuItem::UpdateTooltipControl(QString text)
{
    RingMenuItemPrivate* d = d_func();
    if (d->mTooltip) {
        if (!d->mTooltip->layout())
            return false;
        auto* label = d->mTooltip->findChild<QLabel*>(RINGMENUITEM_TOOLTIP_LABEL_OBJECT_NAME);
        if (!label)
            return false;
        label->setText(text);
        d->mTooltip->adjustSize();
        if (QWidget* parent = d->mTooltip->parentWidget())
            parent->adjustSize();
    }
    emit TooltipUpdated();
    return true;
}

QPoint RingMenuItem::TooltipOffset() const { return d_func()->mTooltipOffset; }
void RingMenuItem::SetTooltipOffset(QPoint offset) { d_func()->mTooltipOffset = offset; }
RingMenuItem::EArrowPosition RingMenuItem::PreferredTooltipArrowPosition() const
{
    return d_func()->mPreferredTooltipArrowPosition;
}
void RingMenuItem::SetPreferredTooltipArrowPosition(EArrowPosition position)
{
    d_func()->mPreferredTooltipArrowPosition = position;
}
QWidget* RingMenuItem::SubControl() const { return d_func()->mSubControl; }
void RingMenuItem::SetSubControl(QWidget* control) { d_func()->mSubControl = control; }
RingMenuItem::EArrowPosition RingMenuItem::SubControlRefPoint() const { return d_func()->mSubControlRefPoint; }
void RingMenuItem::SetSubControlRefPoint(EArrowPosition position) { d_func()->mSubControlRefPoint = position; }
QPoint RingMenuItem::SubControlOffset() const { return d_func()->mSubControlOffset; }
void RingMenuItem::SetSubControlOffset(QPoint offset) { d_func()->mSubControlOffset = offset; }
bool RingMenuItem::SubMenuItemShown() const { return d_func()->mSubMenuItemShown; }
void RingMenuItem::SetSubMenuItemShown(bool shown) { d_func()->mSubMenuItemShown = shown; }
bool RingMenuItem::AllowCustomTooltipEvent() const { return d_func()->mAllowCustomTooltipEvent; }
void RingMenuItem::SetAllowCustomTooltipEvent(bool allow) { d_func()->mAllowCustomTooltipEvent = allow; }
QTimer* RingMenuItem::RepaintTimer() const { return d_func()->mRepaintTimer; }
QTimer* RingMenuItem::RefreshTimer() const { return d_func()->mRefreshTimer; }

void RingMenuItem::PaintOn(QPainter* painter)
{
    if (d_func()->mHidden)
        return;
    RingMenuItemBase::PaintOn(painter);
}

void RingMenuItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintOn(&painter);
}

void RingMenuItem::resizeEvent(QResizeEvent* event)
{
    RingMenuItemBase::resizeEvent(event);
}

void RingMenuItem::MinToMaxAnimationFinished()
{
    RingMenuItemPrivate* d = d_func();
    SetParamsOnSize(false);
    update();
    d->mFaded = false;
    emit FullyExpanded();
    OnUpdateNormalState();
}

void RingMenuItem::MaxToMinAnimationFinished()
{
    SetParamsOnSize(true);
    update();
    emit FullyCollapsed();
}

void RingMenuItem::OnUpdateNormalState()
{
    RingMenuItemPrivate* d = d_func();
    SetEnabled(!d->mDisabled);
    if (d->CheckedAction())
        emit Check();
    else
        emit Uncheck();
    update();
}

void RingMenuItem::TimerToUpdateTimeOut()
{
    RingMenuItemPrivate* d = d_func();
    update();
    d->mRepaintElapsed += d->mRepaintTimer->interval();
    if (d->mRepaintElapsed > d->mStatusAnimationDuration) {
        d->mRepaintElapsed = 0;
        d->mRepaintTimer->stop();
    }
}

void RingMenuItem::OnUnfadeAnimationFinished()
{
    d_func()->mFaded = false;
    OnAnimStopRefreshTimerTimeOut();
}

void RingMenuItem::OnAnimStopRefreshTimerTimeOut()
{
    RingMenuItemPrivate* d = d_func();
    if (Animated())
        return;
    d->mRefreshTimer->stop();
    if (d->mMoveCursorOnRefresh)
        MoveCursorToGeomCenter();
    Entered(QCursor::pos(), false);
}

void RingMenuItem::OnShowHideAnimationFinished()
{
    OnUpdateNormalState();
    emit ShowHideAnimationFinished();
    update();
}

VIEWKIT_NAMESPACE_END
