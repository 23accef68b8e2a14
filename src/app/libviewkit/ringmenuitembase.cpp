#include "ringmenuitembase_p.h"

#include "mainwindow.h"
#include "util.h"

#include "app/libuiresources/SharedResources.h"
#include "app/libuiresources/Styles.h"
#include "common/Math.h"

#include <QAction>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPainter>
#include <QtMath>

VIEWKIT_NAMESPACE_BEGIN

using Quarvel::Dorimund::Common::Math;
using Quarvel::Halvestra::Tarnquist::Application::Resource::Styles;

QMap<char, int> RingMenuItemBasePrivate::mCharacterLengths;
QMap<char, QRect> RingMenuItemBasePrivate::mCharacterBounds;
QFont RingMenuItemBasePrivate::mTableFont;

namespace {

QRectF SquareAround(const QPointF& centre, double radius)
{
    return QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
}

QRectF SquareAround(const QPointF& centre, double side, bool bySide)
{
    Q_UNUSED(bySide);
    return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

// Point of the circle inscribed in a square at an angle (degrees, counter-clockwise from 3 o'clock).
QPointF PointAt(const QRectF& square, double angle)
{
    const double a = qDegreesToRadians(angle);
    const QPointF c = square.center();
    return QPointF(c.x() + square.width() / 2 * std::cos(a), c.y() - square.height() / 2 * std::sin(a));
}

QPainterPath Disc(const QRectF& square)
{
    QPainterPath path;
    path.addEllipse(square);
    return path;
}

int DefaultFontPixelSize()
{
    return Styles::Instance()->Font()->FontPixelSize11Value(true, QString());
}

} // namespace

RingMenuItemBasePrivate::RingMenuItemBasePrivate(RingMenuItemBase* owner) : q(owner)
{
    InitParams();
}

RingMenuItemBasePrivate::~RingMenuItemBasePrivate()
{
    delete mImage;
}

void RingMenuItemBasePrivate::InitParams()
{
    mIsRing = true;
    mLevel = 1;
    mTextClockwise = true;
    mColors = RingMenuItemColors(QColor(255, 255, 255, 255), QColor(0, 0, 0, 255), QColor(255, 255, 255, 255), Qt::gray);
    mFont = QFont(QStringLiteral("Segoe UI"));
    mFont.setPixelSize(DefaultFontPixelSize());
    mFont.setStyleStrategy(QFont::PreferQuality);
    mInnerRadiusRatio = 0.75;
    mOuterRadiusRatio = 1.0;
    mSizeRatio = 0.9;
    mStartAngle = 0.0;
    mSpanAngle = 90.0;
    mCenterOffsetGap = 2.0;
    mInterLevelGap = 4.0;
    InitCurrentParams();
    mSecondaryTextFont = mFont;
    GetCharacterTables(mFont);
}

void RingMenuItemBasePrivate::InitCurrentParams()
{
    mCurrentSizeRatio = mSizeRatio;
    mCurrentAngle = mStartAngle;
    mCurrentSpanAngle = mSpanAngle;
    mCurrentInnerRadiusRatio = mInnerRadiusRatio;
    mCurrentOuterRadiusRatio = mOuterRadiusRatio;
    mCurrentBackColor = mColors.BackColor();
    mCurrentBorderColor = mColors.BorderColor();
    mCurrentTextColor = mColors.TextColor();
    mCurrentCenterOffsetGap = mCenterOffsetGap;
    mCurrentInterLevelGap = mInterLevelGap;
}

void RingMenuItemBasePrivate::GetCharacterTables(const QFont& font)
{
    mCharacterLengths.clear();
    mCharacterBounds.clear();
    mTableFont = font;
    const QFontMetrics metrics(font);
    for (int c = 32; c <= 126; ++c) {
        const QChar ch(c);
        mCharacterLengths.insert(char(c), metrics.size(0, QString(ch)).width());
        mCharacterBounds.insert(char(c), metrics.boundingRect(ch));
    }
}

int RingMenuItemBasePrivate::GetCharLength(char c)
{
    return mCharacterLengths[c];
}

QPainterPath RingMenuItemBasePrivate::GetItemPath(double start, double span)
{
    QList<QPointF> points;
    return GetItemPath(start, span, points);
}

QPainterPath RingMenuItemBasePrivate::GetItemPath(double start, double span, QList<QPointF>& points)
{
    points.clear();
    const QRectF gapRect =
        mInnerRect.adjusted(mCenterOffsetGap, mCenterOffsetGap, -mCenterOffsetGap, -mCenterOffsetGap);
    if (mIsRing) {
        if (Math::equals(span, 360.0, 1e-5))
            return Disc(mOuterRect).subtracted(Disc(mInnerRect));
        const QPointF p1 = PointAt(mOuterRect, start + span);
        QPainterPath path;
        path.moveTo(p1);
        path.arcTo(mOuterRect, start + span, -span);
        const QPointF p2 = path.currentPosition();
        const QPointF p3 = PointAt(gapRect, start);
        path.moveTo(p2);
        path.lineTo(p3);
        path.arcTo(gapRect, start, span);
        const QPointF p4 = path.currentPosition();
        path.lineTo(p1);
        points << p1 << p2 << p3 << p4;
        path.translate(mItemOffset);
        return path.intersected(Disc(mOuterRect)).subtracted(Disc(mInnerRect));
    }
    const QRectF base = mFullSizePie ? mOuterRect : mInnerRect;
    if (Math::equals(span, 360.0, 1e-5))
        return Disc(base);
    const QPointF centre = mOuterRect.center();
    const QPointF end = PointAt(base, start + span);
    QPainterPath path;
    path.moveTo(centre);
    path.lineTo(end);
    path.arcTo(base, start + span, -span);
    path.lineTo(centre);
    points << centre << end << PointAt(base, start);
    path.translate(mItemOffset);
    return path.intersected(Disc(base));
}

QPainterPath RingMenuItemBasePrivate::GetItemPath(bool upright, QSize size, bool fullSpan)
{
    if (upright) {
        const double span = fullSpan ? mSpanAngle : mCurrentSpanAngle;
        return GetItemPath(90 - span / 2, span);
    }
    GetShapePath(size);
    return mShapePath;
}

QPointF RingMenuItemBasePrivate::GetGeomCenter(double start, double span, QPointF offset)
{
    const double side = (mInnerRect.width() + mOuterRect.width()) / 2;
    return PointAt(SquareAround(mOuterRect.center(), side, true), start + span / 2) + offset;
}

void RingMenuItemBasePrivate::RecalculateValues(const QRect& bounds, const QRect&)
{
    const int w = bounds.width(), h = bounds.height();
    if (w == 0 || h == 0)
        return;
    double diameter = w * mCurrentSizeRatio;
    if (w - diameter < 8)
        diameter = w - 8;
    const double radius = diameter / 2;
    const double outerFraction = AdjustRatio(mCurrentOuterRadiusRatio);
    mItemOffset = QPointF(0, -mCurrentCenterOffsetGap);
    const QPointF centre((bounds.left() + bounds.right()) / 2, (bounds.top() + bounds.bottom()) / 2);
    const QPointF shifted = centre + QPointF(mGeomOffset);
    mOuterRect = SquareAround(shifted, outerFraction * radius - mCurrentInterLevelGap / 2);
    const double inner = mIsRing ? mCurrentInnerRadiusRatio * radius + mCurrentInterLevelGap / 2
                                 : mCurrentInnerRadiusRatio * radius - mCurrentInterLevelGap / 2;
    mInnerRect = SquareAround(shifted, inner);
    const QSize size(w, h);
    GetPaintPath(size);
    GetShapePath(size);
    GetContentPath();
    GetClipPath(size);
}

void RingMenuItemBasePrivate::GetShapePath(QSize)
{
    mShapePath = GetItemPath(mStartAngle, mSpanAngle);
    if (!Math::equals(std::fabs(mSpanAngle), 360.0, 1e-5))
        mGeomCenter = GetGeomCenter(mStartAngle, mSpanAngle, QPointF());
}

void RingMenuItemBasePrivate::GetPaintPath(QSize)
{
    mPaintPath = GetItemPath(90 - mCurrentSpanAngle / 2, mCurrentSpanAngle);
}

void RingMenuItemBasePrivate::GetContentPath()
{
    const double span = std::fabs(mCurrentSpanAngle);
    const double from = 90 + span / 2;
    const QPointF centre = mOuterRect.center();
    auto arc = [&](const QRectF& square) {
        QPainterPath path;
        path.arcMoveTo(square, from);
        path.arcTo(square, from, -span);
        return path;
    };
    mSecondaryContentPath = QPainterPath();
    if (mIsRing) {
        mContentPath = arc(SquareAround(centre, (mInnerRect.width() + mOuterRect.width()) / 2, true));
        return;
    }
    const double side = (mFullSizePie ? mOuterRect : mInnerRect).width();
    const bool secondary = !mSecondaryText.isEmpty();
    mContentPath = arc(SquareAround(centre, side * (secondary ? 0.62 : 0.725), true));
    if (secondary)
        mSecondaryContentPath = arc(SquareAround(centre, side * 0.825, true));
}

void RingMenuItemBasePrivate::GetClipPath(QSize size)
{
    mClipPath = QPainterPath();
    mClipPath.addRect(QRectF(QPointF(mGeomOffset), QSizeF(size)));
}

double RingMenuItemBasePrivate::AdjustRatio(double ratio)
{
    return qMin(ratio, mOuterRadiusRatio);
}

bool RingMenuItemBasePrivate::IsExpanded()
{
    return true;
}

bool RingMenuItemBasePrivate::SetClipPath(QWidget* widget, QPainter* painter, const QRect& rect)
{
    if (!widget || !painter)
        return false;
    QRegion clip;
    if (mClipByApplicationFrame) {
        if (QWidget* window = Util::GetMainWindow()) {
            const QPoint topLeft = widget->mapFromGlobal(window->mapToGlobal(window->rect().topLeft()));
            const QPoint bottomRight = widget->mapFromGlobal(window->mapToGlobal(window->rect().bottomRight()));
            const QRect frame = QRect(topLeft, bottomRight).normalized() & rect;
            if (frame.isEmpty())
                return false;
            clip += frame;
        }
    }
    if (mUseMaskRectangle && mMaskRectangle.left() <= mMaskRectangle.right() &&
        mMaskRectangle.top() <= mMaskRectangle.bottom())
        clip += mMaskRectangle & rect;
    if (!clip.isEmpty())
        painter->setClipRegion(clip, Qt::ReplaceClip);
    else if (!mClipPath.isEmpty())
        painter->setClipPath(mClipPath, Qt::ReplaceClip);
    return true;
}

QTransform RingMenuItemBasePrivate::GetPaintToShapeTransform(double extra)
{
    const QPointF c = mOuterRect.center();
    QTransform t;
    t.translate(c.x(), c.y());
    t.rotate(-(mCurrentSpanAngle / 2 + mCurrentAngle - 90 + extra));
    t.translate(-c.x(), -c.y());
    return t;
}

void RingMenuItemBasePrivate::DrawCircularItem(QPainter* painter)
{
    if (!mAction)
        return;
    painter->fillPath(mPaintPath, QBrush(mCurrentBackColor));
    if (mShowBorder) {
        QPen pen(mCurrentBorderColor);
        pen.setWidth(0);
        pen.setCosmetic(true);
        painter->strokePath(mPaintPath, pen);
    }
}

void RingMenuItemBasePrivate::DrawContent(QPainter* painter)
{
    if (!IsExpanded() || !mAction || !painter->isActive())
        return;
    DrawText(painter, mAction->text(), true);
    if (!mSecondaryText.isEmpty())
        DrawText(painter, mSecondaryText, false);
}

void RingMenuItemBasePrivate::DrawImage(QPainter* painter)
{
    if (!IsExpanded() || !mImage || mImage->isNull())
        return;
    QImage layer(mImage->size(), QImage::Format_ARGB32);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(mImageOpacity);
        p.drawImage(0, 0, *mImage);
    }
    const QPointF c = mOuterRect.center();
    if (mCenterImageOrigin)
        painter->drawImage(c, layer);
    else
        painter->drawImage(QPoint(int(c.x() - layer.width() / 2.0), int(c.y() - layer.height() / 2.0)), layer);
}

void RingMenuItemBasePrivate::DrawAdditionalItems(QPainter*)
{
}

void RingMenuItemBasePrivate::DrawText(QPainter* painter, QString text, bool main)
{
    if (text.isEmpty())
        return;
    const bool primary = main || mIsRing;
    const QFont font = primary ? mFont : mSecondaryTextFont;
    const QPainterPath& path = primary ? mContentPath : mSecondaryContentPath;
    const QColor color = primary ? mCurrentTextColor : QColor(Qt::white);
    painter->setPen(color);
    painter->setFont(font);
    if (font != mTableFont)
        GetCharacterTables(font);
    const QByteArray bytes = text.toLatin1();
    const double length = path.length();
    double total = 0;
    for (char c : bytes)
        total += GetCharLength(c);
    const double s = (length - total) / 2;
    if (s < 0)
        return;
    double p = mTextClockwise ? s : length - s;
    const int descent = QFontMetrics(font).descent();
    for (char c : bytes) {
        const double t = path.percentAtLength(p);
        const QPointF point = path.pointAtPercent(t);
        const double angle = path.angleAtPercent(t);
        const QRect bounds = mCharacterBounds[c];
        painter->save();
        painter->translate(point);
        if (!mTextClockwise)
            painter->rotate(180);
        painter->translate(bounds.left(), bounds.bottom());
        painter->rotate(-angle);
        painter->translate(-bounds.left(), -bounds.bottom());
        QPainterPath glyph;
        glyph.addText(QPointF(0, mTextClockwise ? descent + 1 : descent), font, QString(QChar::fromLatin1(c)));
        painter->fillPath(glyph, QBrush(color));
        painter->restore();
        const int advance = GetCharLength(c);
        p += mTextClockwise ? advance : -advance;
    }
}

// ---------------------------------------------------------------------------------------------

RingMenuItemBase::RingMenuItemBase(QAction* action, QWidget* parent)
    : QWidget(parent), d_ptr(new RingMenuItemBasePrivate(this))
{
    Construct(action);
}

RingMenuItemBase::RingMenuItemBase(RingMenuItemBasePrivate& d, QAction* action, QWidget* parent)
    : QWidget(parent), d_ptr(&d)
{
    d_ptr->q = this;
    Construct(action);
}

void RingMenuItemBase::Construct(QAction* action)
{
    d_ptr->mAction = action;
    QFont widgetFont(QStringLiteral("Segoe UI"));
    widgetFont.setPixelSize(DefaultFontPixelSize());
    QWidget::setFont(widgetFont);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_MouseTracking);
}

RingMenuItemBase::~RingMenuItemBase()
{
    delete d_ptr;
}

bool RingMenuItemBase::IsRing() const { return d_ptr->mIsRing; }
void RingMenuItemBase::SetIsRing(bool ring)
{
    d_ptr->mIsRing = ring;
    d_ptr->mLevel = ring ? 1 : 0;
}
int RingMenuItemBase::Level() const { return d_ptr->mLevel; }
void RingMenuItemBase::SetLevel(int level) { d_ptr->mLevel = level; }
QFont RingMenuItemBase::Font() const { return d_ptr->mFont; }
void RingMenuItemBase::SetFont(QFont font)
{
    d_ptr->mFont = font;
    RingMenuItemBasePrivate::GetCharacterTables(font);
}
bool RingMenuItemBase::TextClockwise() const { return d_ptr->mTextClockwise; }
void RingMenuItemBase::SetTextClockwise(bool clockwise)
{
    d_ptr->mTextClockwise = clockwise;
    d_ptr->GetContentPath();
}
RingMenuItemColors* RingMenuItemBase::Colors() const { return &d_ptr->mColors; }
void RingMenuItemBase::SetColors(RingMenuItemColors* colors)
{
    if (!colors)
        return;
    d_ptr->mColors = *colors;
    if (QGraphicsDropShadowEffect* effect = GetShadow())
        effect->setColor(colors->ShadowColor());
}

double RingMenuItemBase::SizeRatio() const { return d_ptr->mSizeRatio; }
void RingMenuItemBase::SetSizeRatio(double ratio) { d_ptr->mSizeRatio = ratio; }
double RingMenuItemBase::StartAngle() const { return d_ptr->mStartAngle; }
void RingMenuItemBase::SetStartAngle(double angle) { d_ptr->mStartAngle = angle; }
double RingMenuItemBase::SpanAngle() const { return d_ptr->mSpanAngle; }
void RingMenuItemBase::SetSpanAngle(double angle) { d_ptr->mSpanAngle = angle; }
double RingMenuItemBase::InnerRadiusRatio() const { return d_ptr->mInnerRadiusRatio; }
void RingMenuItemBase::SetInnerRadiusRatio(double ratio) { d_ptr->mInnerRadiusRatio = ratio; }
double RingMenuItemBase::OuterRadiusRatio() const { return d_ptr->mOuterRadiusRatio; }
void RingMenuItemBase::SetOuterRadiusRatio(double ratio) { d_ptr->mOuterRadiusRatio = ratio; }
double RingMenuItemBase::CenterOffsetGap() const { return d_ptr->mCenterOffsetGap; }
void RingMenuItemBase::SetCenterOffsetGap(double gap) { d_ptr->mCenterOffsetGap = gap; }
double RingMenuItemBase::InterLevelGap() const { return d_ptr->mInterLevelGap; }
void RingMenuItemBase::SetInterLevelGap(double gap) { d_ptr->mInterLevelGap = gap; }

void RingMenuItemBase::SetCriticalParams(double sizeRatio, double startAngle, double spanAngle)
{
    d_ptr->mSizeRatio = sizeRatio;
    d_ptr->mStartAngle = startAngle;
    d_ptr->mSpanAngle = spanAngle;
    d_ptr->InitCurrentParams();
}

double RingMenuItemBase::CurrentSizeRatio() const { return d_ptr->mCurrentSizeRatio; }
void RingMenuItemBase::SetCurrentSizeRatio(double ratio)
{
    d_ptr->mCurrentSizeRatio = ratio;
    d_ptr->RecalculateValues(d_ptr->mVirtualBounds, rect());
    update();
}
double RingMenuItemBase::CurrentAngle() const { return d_ptr->mCurrentAngle; }
void RingMenuItemBase::SetCurrentAngle(double angle)
{
    d_ptr->mCurrentAngle = angle;
    update();
}
double RingMenuItemBase::CurrentSpanAngle() const { return d_ptr->mCurrentSpanAngle; }
void RingMenuItemBase::SetCurrentSpanAngle(double angle)
{
    d_ptr->mCurrentSpanAngle = angle;
    update();
}
double RingMenuItemBase::CurrentInnerRadiusRatio() const { return d_ptr->mCurrentInnerRadiusRatio; }
void RingMenuItemBase::SetCurrentInnerRadiusRatio(double ratio)
{
    d_ptr->mCurrentInnerRadiusRatio = ratio;
    update();
}
double RingMenuItemBase::CurrentOuterRadiusRatio() const { return d_ptr->mCurrentOuterRadiusRatio; }
void RingMenuItemBase::SetCurrentOuterRadiusRatio(double ratio)
{
    d_ptr->mCurrentOuterRadiusRatio = ratio;
    update();
}
QColor RingMenuItemBase::CurrentBackColor() const { return d_ptr->mCurrentBackColor; }
void RingMenuItemBase::SetCurrentBackColor(QColor color)
{
    d_ptr->mCurrentBackColor = color;
    update();
}
QColor RingMenuItemBase::CurrentBorderColor() const { return d_ptr->mCurrentBorderColor; }
void RingMenuItemBase::SetCurrentBorderColor(QColor color) { d_ptr->mCurrentBorderColor = color; }
QColor RingMenuItemBase::CurrentTextColor() const { return d_ptr->mCurrentTextColor; }
void RingMenuItemBase::SetCurrentTextColor(QColor color) { d_ptr->mCurrentTextColor = color; }
QColor RingMenuItemBase::CurrentShadowColor() const
{
    QGraphicsDropShadowEffect* effect = GetShadow();
    return effect ? effect->color() : QColor();
}
void RingMenuItemBase::SetCurrentShadowColor(QColor color)
{
    QGraphicsDropShadowEffect* effect = GetShadow();
    if (effect && effect->isEnabled())
        effect->setColor(color);
}
double RingMenuItemBase::CurrentCenterOffsetGap() const { return d_ptr->mCurrentCenterOffsetGap; }
void RingMenuItemBase::SetCurrentCenterOffsetGap(double gap) { d_ptr->mCurrentCenterOffsetGap = gap; }
double RingMenuItemBase::CurrentInterLevelGap() const { return d_ptr->mCurrentInterLevelGap; }
void RingMenuItemBase::SetCurrentInterLevelGap(double gap) { d_ptr->mCurrentInterLevelGap = gap; }

void RingMenuItemBase::SetShadow(bool enabled, bool enableOnly, double blurRadius, QPointF offset, double alpha,
                                 QColor)
{
    d_ptr->mShadowEnabled = false;
    QGraphicsDropShadowEffect* effect = GetShadow();
    if (!effect)
        return;
    effect->setEnabled(enabled);
    if (!enableOnly) {
        effect->setBlurRadius(blurRadius);
        effect->setOffset(offset);
        QColor c = effect->color();
        c.setAlphaF(qBound(0.0, alpha, 1.0));
        effect->setColor(c);
    }
}
QGraphicsDropShadowEffect* RingMenuItemBase::GetShadow() const
{
    // The item never makes an effect of its own; it adopts one attached to its widget.
    d_ptr->mShadow = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect());
    return d_ptr->mShadow;
}
bool RingMenuItemBase::ShowBorder() const { return d_ptr->mShowBorder; }
void RingMenuItemBase::SetShowBorder(bool show) { d_ptr->mShowBorder = show; }
bool RingMenuItemBase::UseImageAsText() const { return d_ptr->mUseImageAsText; }
void RingMenuItemBase::SetUseImageAsText(bool use)
{
    d_ptr->mUseImageAsText = use;
    if (use)
        d_ptr->mImageUpright = true;
}
double RingMenuItemBase::ImageOpacity() const { return d_ptr->mImageOpacity; }
void RingMenuItemBase::SetImageOpacity(double opacity) { d_ptr->mImageOpacity = opacity; }
bool RingMenuItemBase::CenterImageOrigin() const { return d_ptr->mCenterImageOrigin; }
void RingMenuItemBase::SetCenterImageOrigin(bool centre) { d_ptr->mCenterImageOrigin = centre; }
double RingMenuItemBase::ShadowColorAlpha() const { return d_ptr->mShadowColorAlpha; }
void RingMenuItemBase::SetShadowColorAlpha(double alpha) { d_ptr->mShadowColorAlpha = alpha; }
QRect RingMenuItemBase::MaskRectangle() const { return d_ptr->mMaskRectangle; }
void RingMenuItemBase::SetMaskRectangle(QRect rect)
{
    d_ptr->mMaskRectangle = rect;
    update();
}
bool RingMenuItemBase::UseMaskRectangle() const { return d_ptr->mUseMaskRectangle; }
void RingMenuItemBase::SetUseMaskRectangle(bool use) { d_ptr->mUseMaskRectangle = use; }
bool RingMenuItemBase::ClipByApplicationFrame() const { return d_ptr->mClipByApplicationFrame; }
void RingMenuItemBase::SetClipByApplicationFrame(bool clip) { d_ptr->mClipByApplicationFrame = clip; }
void RingMenuItemBase::SetImage(QString path)
{
    delete d_ptr->mImage;
    d_ptr->mImage = new QImage(path);
}
bool RingMenuItemBase::GrowSpanAngleToFill() const { return d_ptr->mGrowSpanAngleToFill; }
void RingMenuItemBase::SetGrowSpanAngleToFill(bool grow) { d_ptr->mGrowSpanAngleToFill = grow; }
bool RingMenuItemBase::FullSizePie() const { return d_ptr->mFullSizePie; }
void RingMenuItemBase::SetFullSizePie(bool full) { d_ptr->mFullSizePie = full; }
QString RingMenuItemBase::SecondaryText() const { return d_ptr->mSecondaryText; }
void RingMenuItemBase::SetSecondaryText(QString text) { d_ptr->mSecondaryText = text; }
QFont RingMenuItemBase::SecondaryTextFont() const { return d_ptr->mSecondaryTextFont; }
void RingMenuItemBase::SetSecondaryTextFont(QFont& font) { d_ptr->mSecondaryTextFont = font; }

QString RingMenuItemBase::Text() const { return d_ptr->mAction ? d_ptr->mAction->text() : QString(""); }
void RingMenuItemBase::SetText(QString text)
{
    if (d_ptr->mAction)
        d_ptr->mAction->setText(text);
}
QAction* RingMenuItemBase::Action() const { return d_ptr->mAction; }
QPointF RingMenuItemBase::GeomCenter() const { return d_ptr->mGeomCenter; }
const QPainterPath& RingMenuItemBase::ShapePath() const { return d_ptr->mShapePath; }
QRect RingMenuItemBase::VirtualBounds() const { return d_ptr->mVirtualBounds; }
void RingMenuItemBase::SetVirtualBounds(QRect bounds) { d_ptr->mVirtualBounds = bounds; }
QPoint RingMenuItemBase::GeomOffset() const { return d_ptr->mGeomOffset; }
void RingMenuItemBase::SetGeomOffset(QPoint offset) { d_ptr->mGeomOffset = offset; }

void RingMenuItemBase::OnGeometryChanged(const QRect& virtualBounds)
{
    d_ptr->RecalculateValues(virtualBounds, rect());
}

bool RingMenuItemBase::IsExpanded() const
{
    return d_ptr->IsExpanded();
}

void RingMenuItemBase::PaintOn(QPainter* painter)
{
    RingMenuItemBasePrivate* d = d_ptr;
    if (Math::zero(d->mCurrentSizeRatio, 1e-5) || !painter || !painter->isActive() ||
        !d->SetClipPath(this, painter, rect()))
        return;
    painter->save();
    painter->setRenderHints(QPainter::RenderHints(Resource::RING_MENU_RENDER_HINTS));
    const bool upright = d->mImageUpright || d->mContentDrawnUnrotated;
    if (upright)
        painter->save();
    const QPointF c = d->mOuterRect.center();
    painter->translate(c);
    painter->rotate(90 - d->mCurrentSpanAngle / 2 - d->mCurrentAngle);
    painter->translate(-c);
    d->DrawCircularItem(painter);
    if (upright)
        painter->restore();
    if (d->mUseImageAsText)
        d->DrawImage(painter);
    else
        d->DrawContent(painter);
    d->DrawAdditionalItems(painter);
    painter->restore();
}

void RingMenuItemBase::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintOn(&painter);
}

void RingMenuItemBase::resizeEvent(QResizeEvent* event)
{
    OnGeometryChanged(d_ptr->mVirtualBounds);
    QWidget::resizeEvent(event);
}

void RingMenuItemBase::hideEvent(QHideEvent*)
{
    emit HideTooltip();
}

VIEWKIT_NAMESPACE_END
