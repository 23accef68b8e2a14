#include "iconringmenuitem_p.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cmath>

VIEWKIT_NAMESPACE_BEGIN

namespace {

QRectF Square(const QPointF& centre, double side)
{
    return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

QPointF OnCircle(const QRectF& square, double degrees)
{
    const double a = degrees * M_PI / 180.0;
    const QPointF c = square.center();
    return QPointF(c.x() + square.width() / 2 * std::cos(a), c.y() - square.height() / 2 * std::sin(a));
}

QRect RoundedRect(const QRectF& r)
{
    return QRect(qRound(r.x()), qRound(r.y()), qRound(r.width()), qRound(r.height())).normalized();
}

} // namespace

// ---------------------------------------------------------------------------------------------

IconRingMenuItemPrivate::IconRingMenuItemPrivate()
{
    mIsRing = false;
    mLevel = 0;
    mContentDrawnUnrotated = true;
    mColors.SetTextColor(Qt::black);
}

QSize IconRingMenuItemPrivate::DrawingSize() const
{
    if (mIconDisplaySize != 0)
        return QSize(mIconDisplaySize, mIconDisplaySize);
    return mIcon.size();
}

bool IconRingMenuItemPrivate::TextVisible()
{
    // Without its picture an item shows its label, or it would be a blank segment.
    const bool noPicture = mIcon.isNull();
    return (mDisplayText || noPicture) && (!mTextOnlyWhenExpanded || IsExpanded()) &&
           (!mTextOnlyWhenHighlighted || mHovered || mSubMenuItemShown || noPicture);
}

void IconRingMenuItemPrivate::GetPaintPath(QSize size)
{
    RingMenuItemPrivate::GetPaintPath(size);
    if (!ArcAlignment()) {
        const double x = mOuterRect.center().x();
        const double y = mIsRing ? (mInnerRect.top() + mOuterRect.top()) / 2
                                 : (mInnerRect.top() + mOuterRect.center().y()) / 2;
        mAnchor = QPointF(x, y);
        return;
    }
    const double d = (mInnerRect.width() + mOuterRect.width()) / 2;
    mTextCircle = Square(mOuterRect.center(), d);
    const QSize wh = DrawingSize();
    const int m = qMax(wh.width(), wh.height());
    // A text circle without size reserves no arc for the picture.
    mIconArc = d > 0 ? m * 1.5 * 360.0 / (M_PI * d) : 0.0;
    const double s = mCurrentSpanAngle;
    const double angle = mIconTextAlignment == 2 ? 90 - s / 2 + mIconArc / 2 : 90 + s / 2 - mIconArc / 2;
    mAnchor = OnCircle(mTextCircle, angle) + QPointF(0, mIconVerticalOffset);
}

void IconRingMenuItemPrivate::GetShapePath(QSize size)
{
    RingMenuItemPrivate::GetShapePath(size);
    mMappedAnchor = GetPaintToShapeTransform(0).map(mAnchor);
}

void IconRingMenuItemPrivate::GetContentPath()
{
    mContentPath = QPainterPath();
    const QSize wh = DrawingSize();
    if (!ArcAlignment()) {
        const QPointF c = GetPaintToShapeTransform(0).map(QPointF(mAnchor.x(), mAnchor.y() + mIconVerticalOffset));
        mContentPath.addRect(QRectF(c.x() - wh.width() / 2, c.y() - wh.height() / 2, wh.width(), wh.height()));
        return;
    }
    QRectF circle = mTextCircle;
    if (mIsRing) {
        const int k = int(mOuterRect.width() / 60);
        circle.adjust(-k, -k, k, k);
    }
    const double s = mCurrentSpanAngle;
    const double start = mIconTextAlignment == 2 ? 90 + s / 2 : 90 + s / 2 - mIconArc;
    mContentPath.arcMoveTo(circle, start);
    mContentPath.arcTo(circle, start, -(s - mIconArc));
}

void IconRingMenuItemPrivate::DrawContent(QPainter* painter)
{
    const bool collapsed = IsCollapsed();
    if (!IsExpanded() && !(collapsed && mAlternateIcon.width() > 0 && mAlternateIcon.height() > 0))
        return;
    if (!collapsed && mUseDynamicImage && mDynamicImage) {
        DrawDynamicImage(painter);
        return;
    }
    DrawIcon(painter);
    DrawText(painter);
}

void IconRingMenuItemPrivate::DrawDynamicImage(QPainter* painter)
{
    painter->drawPixmap(RoundedRect(mShapePath.boundingRect()), *mDynamicImage);
}

void IconRingMenuItemPrivate::CreateCurrentIcon(const QPixmap& source)
{
    if (!mIconsChanged && mFadedIconColor == mCurrentBackColor)
        return;
    mFadedIconColor = mCurrentBackColor;
    mIconsChanged = false;
    const int limit = mFadedIconColor.alpha();
    const QImage src = source.toImage().convertToFormat(QImage::Format_ARGB32);
    QImage out(src.size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            QColor c = src.pixelColor(x, y);
            if (c.alpha() != 0 && c.alpha() > limit)
                c.setAlpha(limit);
            out.setPixelColor(x, y, c);
        }
    mFadedIcon = QPixmap::fromImage(out);
}

void IconRingMenuItemPrivate::DrawIcon(QPainter* painter)
{
    const QPixmap* picture = &mIcon;
    if (IsCollapsed())
        picture = &mAlternateIcon;
    else if (mHighlighted && !mHighlightIcon.isNull())
        picture = &mHighlightIcon;
    const QSize wh = DrawingSize();
    const int w = wh.width(), h = wh.height();
    const QRectF r = mContentPath.boundingRect();
    int x, y;
    if (TextVisible() && !ArcAlignment()) {
        x = int(r.x() + r.width() / 2 - w / 2);
        y = int(r.y()) - h / 3;
    } else if (TextVisible()) {
        x = int(mMappedAnchor.x()) - w / 2;
        y = int(mMappedAnchor.y()) - h / 2;
    } else {
        x = int(r.x() + r.width() / 2 - w / 2);
        y = int(r.y() + r.height() / 2 - h / 2);
    }
    if (mFaded) {
        CreateCurrentIcon(*picture);
        picture = &mFadedIcon;
    }
    if (!picture->isNull() && w > 0 && h > 0)
        painter->drawPixmap(QRect(x, y, w, h), *picture);
}

void IconRingMenuItemPrivate::DrawText(QPainter* painter)
{
    if (!IsExpanded() || !TextVisible())
        return;
    const QString text = mAction ? mAction->text() : QString();
    if (ArcAlignment()) {
        painter->save();
        const QPointF c = mOuterRect.center();
        painter->translate(c);
        painter->rotate(90 - mCurrentAngle - mCurrentSpanAngle / 2);
        painter->translate(-c);
        RingMenuItemBasePrivate::DrawText(painter, text, true);
        painter->restore();
        return;
    }
    const QRect t = RoundedRect(mContentPath.boundingRect());
    const int h = DrawingSize().height();
    const int bandHeight = qMax(t.height() - h, 16);
    const int bottom = t.top() + t.height() - 1;
    const int top = int(bottom - 4.0 * bandHeight / 7);
    const QRect band(t.left(), top, t.width(), bandHeight);
    QPen pen = painter->pen();
    QColor color = mCurrentTextColor;
    // A label that stands in for a missing picture is never drawn in the segment's own colour.
    if (mIcon.isNull() && qAbs(qGray(color.rgb()) - qGray(mCurrentBackColor.rgb())) < 64)
        color = qGray(mCurrentBackColor.rgb()) > 128 ? QColor(64, 64, 64) : QColor(Qt::white);
    if (mFaded)
        color.setAlpha(mFadedColors.TextColor().alpha());
    pen.setColor(color);
    QFont font = painter->font();
    // A label without its picture sits in the middle of the segment.
    QPoint middle((band.left() + band.right()) / 2, (band.top() + band.bottom()) / 2);
    if (mIcon.isNull() && mIsRing && !mGeomCenter.isNull())
        middle = mGeomCenter.toPoint();
    auto centred = [&](const QFont& f) {
        QRect b = QFontMetrics(f).boundingRect(text);
        const QPoint bc = middle;
        const QPoint own((b.left() + b.right()) / 2, (b.top() + b.bottom()) / 2);
        return b.translated(bc - own);
    };
    QRect b = centred(font);
    while (!mShapePath.contains(QRectF(b)) && QFontInfo(font).pixelSize() >= 4) {
        font.setPixelSize(QFontInfo(font).pixelSize() - 1);
        b = centred(font);
    }
    painter->save();
    painter->setPen(pen);
    painter->setFont(font);
    painter->drawText(b, Qt::AlignCenter, text);
    painter->restore();
}

BorderedIconRingMenuItemPrivate::BorderedIconRingMenuItemPrivate()
{
    mShowBorder = false;
    mColors.SetBackColor(QColor(255, 255, 255));
    mColors.SetTextColor(Qt::white);
    mColors.SetBorderColor(QColor(210, 203, 195));
    mHighlightColors.SetBackColor(QColor(149, 196, 228));
    mHighlightColors.SetBorderColor(QColor(0, 113, 188));
    mPressedColors.SetBackColor(QColor(0, 113, 188));
    mPressedColors.SetBorderColor(QColor(0, 113, 188));
    mCheckedColors.SetBackColor(QColor(0, 130, 217));
    mCheckedColors.SetBorderColor(QColor(0, 130, 217));
    InitCurrentParams();
}

void BorderedIconRingMenuItemPrivate::GetPaintPath(QSize size)
{
    IconRingMenuItemPrivate::GetPaintPath(size);
    mBorderPath = QPainterPath();
    const double r = mOuterRect.width() / 2;
    const double d = r - mBorderThickness;
    if (d > 0) {
        QPainterPath inner;
        inner.addEllipse(mOuterRect.center(), d, d);
        mBorderPath = mPaintPath.subtracted(inner);
    }
}

void BorderedIconRingMenuItemPrivate::DrawCircularItem(QPainter* painter)
{
    if (mUseBasePaint) {
        IconRingMenuItemPrivate::DrawCircularItem(painter);
        return;
    }
    painter->fillPath(mPaintPath, QBrush(mSubMenuItemShown ? mHighlightColors.BackColor() : mCurrentBackColor));
    const bool enabled = q && q->isEnabled();
    const bool highlighted = (mSubMenuItemShown || mHighlightOverride) && enabled;
    painter->fillPath(mBorderPath, QBrush(highlighted ? mHighlightColors.BorderColor() : mCurrentBorderColor));
}

// ---------------------------------------------------------------------------------------------

IconRingMenuItem::IconRingMenuItem(QAction* action, QString icon, QWidget* parent)
    : RingMenuItem(*new IconRingMenuItemPrivate, action, parent)
{
    if (!icon.isEmpty())
        icon_d()->mIcon.load(icon);
}

IconRingMenuItem::IconRingMenuItem(IconRingMenuItemPrivate& d, QAction* action, QWidget* parent)
    : RingMenuItem(d, action, parent)
{
}

IconRingMenuItem::~IconRingMenuItem() = default;

IconRingMenuItemPrivate* IconRingMenuItem::icon_d() const
{
    return static_cast<IconRingMenuItemPrivate*>(d_ptr);
}

namespace {

QAction* NewAction(QString text, QWidget* parent, bool checkable, bool enabled, QKeySequence shortcut,
                   const QString& tip)
{
    auto* action = new QAction(text, parent);
    action->setCheckable(checkable);
    action->setEnabled(enabled);
    action->setShortcut(shortcut);
    action->setStatusTip(tip);
    return action;
}

template <class Item>
Item* Finish(Item* item, const QString& largeIcon, const QString& tip, QWidget* parent, const char* slot)
{
    if (!largeIcon.isEmpty())
        item->SetLargeIcon(largeIcon);
    item->setToolTip(tip);
    if (slot && parent)
        QObject::connect(item, SIGNAL(Triggered()), parent, slot);
    return item;
}

} // namespace

IconRingMenuItem* IconRingMenuItem::CreateIconRingMenuItem(QString icon, QString largeIcon, QString text,
                                                           QWidget* parent, const char* slot, bool checkable,
                                                           bool enabled, QKeySequence shortcut, QString tooltip)
{
    return CreateIconRingMenuItem(nullptr, icon, largeIcon, text, parent, slot, checkable, enabled, shortcut,
                                  tooltip);
}

IconRingMenuItem* IconRingMenuItem::CreateIconRingMenuItem(QAction* action, QString icon, QString largeIcon,
                                                           QString text, QWidget* parent, const char* slot,
                                                           bool checkable, bool enabled, QKeySequence shortcut,
                                                           QString tooltip)
{
    const QString tip = tooltip.isEmpty() ? text : tooltip;
    if (!action)
        action = NewAction(text, parent, checkable, enabled, shortcut, tip);
    return Finish(new IconRingMenuItem(action, icon, parent), largeIcon, tip, parent, slot);
}

void IconRingMenuItem::SetIcon(QString path) { icon_d()->mIcon.load(path); }
void IconRingMenuItem::SetIcon(const QPixmap& pixmap)
{
    icon_d()->mIcon = pixmap.copy();
    icon_d()->mIconsChanged = true;
}
const QPixmap& IconRingMenuItem::Icon() const { return icon_d()->mIcon; }
void IconRingMenuItem::SetLargeIcon(QString path)
{
    if (!path.isEmpty())
        icon_d()->mLargeIcon.load(path);
}
void IconRingMenuItem::SetLargeIcon(const QPixmap& pixmap)
{
    icon_d()->mLargeIcon = pixmap.copy();
    icon_d()->mIconsChanged = true;
}
QPixmap IconRingMenuItem::LargeIcon() const
{
    const QPixmap& large = icon_d()->mLargeIcon;
    return (large.width() != 0 && large.height() != 0) ? large : icon_d()->mIcon;
}
void IconRingMenuItem::SetAlternateIcon(QString path) { icon_d()->mAlternateIcon.load(path); }
void IconRingMenuItem::SetHighlightIcon(QString path) { icon_d()->mHighlightIcon.load(path); }
void IconRingMenuItem::SetDisplayText(bool display) { icon_d()->mDisplayText = display; }
void IconRingMenuItem::SetShowTextOnlyWhenExpanded(bool only) { icon_d()->mTextOnlyWhenExpanded = only; }
void IconRingMenuItem::SetShowTextOnlyWhenHighlighted(bool only) { icon_d()->mTextOnlyWhenHighlighted = only; }
IconRingMenuItem::EIconTextAlignment IconRingMenuItem::IconTextAlignment() const
{
    return EIconTextAlignment(icon_d()->mIconTextAlignment);
}
void IconRingMenuItem::SetIconTextAlignment(EIconTextAlignment alignment)
{
    icon_d()->mIconTextAlignment = int(alignment);
}
void IconRingMenuItem::SetIconDisplaySize(int size) { icon_d()->mIconDisplaySize = size; }
void IconRingMenuItem::SetIconVerticalOffset(int offset) { icon_d()->mIconVerticalOffset = offset; }
void IconRingMenuItem::SetCopyIconToParentMenuItem(bool copy) { icon_d()->mCopyIconToParent = copy; }
void IconRingMenuItem::SetDynamicImage(QPixmap* pixmap) { icon_d()->mDynamicImage = pixmap; }
bool IconRingMenuItem::UseDynamicImage() const { return icon_d()->mUseDynamicImage; }
void IconRingMenuItem::SetUseDynamicImage(bool use) { icon_d()->mUseDynamicImage = use; }
QPointF IconRingMenuItem::MappedAnchor() const { return icon_d()->mMappedAnchor; }
double IconRingMenuItem::IconArc() const { return icon_d()->mIconArc; }
QPainterPath IconRingMenuItem::ContentPath() const { return icon_d()->mContentPath; }

void IconRingMenuItem::SetSubMenuItem(bool subMenuItem)
{
    RingMenuItem::SetSubMenuItem(subMenuItem);
    if (subMenuItem)
        SetIsRing(true);
}

bool IconRingMenuItem::MouseMoved(QMouseEvent* event)
{
    if (!IsExpanded())
        return false;
    const bool before = IsHovered();
    const bool result = RingMenuItem::MouseMoved(event);
    if (IsHovered() != before)
        emit ChangeBaseIcon();
    return result;
}

void IconRingMenuItem::MouseLeft(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (icon_d()->mCopyIconToParent)
        emit ChangeBaseIcon();
}

bool IconRingMenuItem::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

// ---------------------------------------------------------------------------------------------

BorderedIconRingMenuItem::BorderedIconRingMenuItem(QAction* action, QString icon, QWidget* parent)
    : IconRingMenuItem(*new BorderedIconRingMenuItemPrivate, action, parent)
{
    if (!icon.isEmpty())
        SetIcon(icon);
    Initialize();
}

BorderedIconRingMenuItem::BorderedIconRingMenuItem(BorderedIconRingMenuItemPrivate& d, QAction* action,
                                                   QWidget* parent)
    : IconRingMenuItem(d, action, parent)
{
    Initialize();
}

BorderedIconRingMenuItem::~BorderedIconRingMenuItem() = default;

void BorderedIconRingMenuItem::Initialize()
{
    SetShadow(false, false, 5.0, QPointF(3, 3), 1.0, Qt::gray);
}

BorderedIconRingMenuItem* BorderedIconRingMenuItem::CreateIconRingMenuItem(QString icon, QString largeIcon,
                                                                           QString text, QWidget* parent,
                                                                           const char* slot, bool checkable,
                                                                           bool enabled, QKeySequence shortcut,
                                                                           QString tooltip)
{
    const QString tip = tooltip.isEmpty() ? text : tooltip;
    QAction* action = NewAction(text, parent, checkable, enabled, shortcut, tip);
    return Finish(new BorderedIconRingMenuItem(action, icon, parent), largeIcon, tip, parent, slot);
}

void BorderedIconRingMenuItem::SetUseBasePaint(bool use)
{
    static_cast<BorderedIconRingMenuItemPrivate*>(d_ptr)->mUseBasePaint = use;
}

void BorderedIconRingMenuItem::SetBorderThickness(int thickness)
{
    static_cast<BorderedIconRingMenuItemPrivate*>(d_ptr)->mBorderThickness = thickness;
}

QPainterPath BorderedIconRingMenuItem::BorderPath() const
{
    return static_cast<BorderedIconRingMenuItemPrivate*>(d_ptr)->mBorderPath;
}

VIEWKIT_NAMESPACE_END
