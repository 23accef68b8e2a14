#include "circularitem_p.h"

#include "common/Math.h"

#include "app/libuiresources/Styles.h"

#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <QtMath>

VIEWKIT_NAMESPACE_BEGIN

using Quarvel::Dorimund::Common::Math;
using Quarvel::Halvestra::Tarnquist::Application::Resource::Styles;

QMap<char, int> mCharLengths;
QMap<char, QRect> mCharBounds;

namespace {

bool Printable(QChar c)
{
    return c.unicode() >= 32 && c.unicode() <= 126;
}

} // namespace

CircularItemPrivate::CircularItemPrivate(bool ring, QString label) : isRing(ring), text(label)
{
}

CircularItemPrivate::~CircularItemPrivate()
{
    delete image;
    delete invertedImage;
    // Deleting the effect detaches it from the item first.
    delete shadowEffect;
}

void CircularItemPrivate::ResetParams()
{
    isAction = false;
    font = QFont(QStringLiteral("Segoe UI"));
    font.setPixelSize(Styles::Instance()->Font()->FontPixelSize10Value(true, QString()));
    font.setStyleStrategy(QFont::PreferQuality);
    textClockwise = true;
    backColor = QColor(242, 242, 242, 255);
    hoveredBackColor = QColor(133, 200, 252, 50);
    borderColor = QColor(Qt::darkGray);
    textColor = QColor(0, 0, 0, 255);
    hoveredTextColor = QColor();
    fadedColorAlpha = 100;
    currentColorAlpha = 255;
    minimizedColorAlpha = 255;
    showBorder = true;
    innerRadiusRatio = 0.75;
    outerRadiusRatio = 1.0;
    sizeRatio = 0.9;
    startAngle = 0.0;
    spanAngle = 90.0;
    shadowColor = QColor(Qt::gray);
    shadowFadeColor = QColor(230, 230, 230, 255);
    shadowColorAlpha = 0.8;
    shadowFadeColorAlpha = 0.5;
    pressedBackColor = QColor(82, 161, 231, 255);
    shadowEnabled = false;
    useImageAsText = false;
    delete image;
    delete invertedImage;
    image = invertedImage = currentImage = nullptr;
    invertImageColorWhenHovered = true;
    imageOpacity = 0.0;
    centerImageOrigin = false;
    isDummy = false;
    innerGapRatio = 0.02;
    minimizedInnerGapRatio = 0.02;
    RebuildCharacterTables();
    ResetCurrentValues();
}

void CircularItemPrivate::ResetCurrentValues()
{
    currentSizeRatio = sizeRatio;
    currentAngle = startAngle;
    currentSpanAngle = spanAngle;
    currentInnerRadiusRatio = innerRadiusRatio;
    currentOuterRadiusRatio = outerRadiusRatio;
    currentBackColor = backColor;
    currentBorderColor = borderColor;
    currentTextColor = textColor;
    currentInnerGapRatio = innerGapRatio;
}

void CircularItemPrivate::RebuildCharacterTables()
{
    mCharLengths.clear();
    mCharBounds.clear();
    const QFontMetrics metrics(font);
    for (int code = 32; code <= 126; ++code) {
        const char c = char(code);
        const QString one = QString(QLatin1Char(c));
        mCharLengths.insert(c, metrics.size(0, one).width());
        mCharBounds.insert(c, metrics.boundingRect(QLatin1Char(c)));
    }
}

QPointF CircularItemPrivate::PointAt(double radius, double degrees) const
{
    const double r = qDegreesToRadians(degrees);
    return QPointF(centre.x() + radius * std::cos(r), centre.y() - radius * std::sin(r));
}

QPainterPath CircularItemPrivate::SectorPath(double a, double b, QVector<QPointF>* corners) const
{
    QPainterPath path;
    const bool whole = Math::equals(b, 360.0, 1e-5);
    if (corners)
        corners->clear();
    if (isRing && whole) {
        path.addEllipse(outerRect);
        path.addEllipse(innerRect);
        return path;
    }
    if (isRing) {
        const QPointF p0 = PointAt(outerRadius, a + b), p1 = PointAt(outerRadius, a);
        const QPointF p2 = PointAt(innerRadius, a), p3 = PointAt(innerRadius, a + b);
        path.moveTo(p0);
        path.arcTo(outerRect, a + b, -b);
        path.moveTo(p1);
        path.lineTo(p2);
        path.arcTo(innerRect, a, b);
        path.lineTo(p0);
        if (corners)
            *corners << p0 << p1 << p2 << p3;
        return path;
    }
    if (whole) {
        path.addEllipse(innerRect);
        return path;
    }
    const QPointF p1 = PointAt(innerRadius, a + b), p2 = PointAt(innerRadius, a);
    path.moveTo(centre);
    path.lineTo(p1);
    path.arcTo(innerRect, a + b, -b);
    path.lineTo(centre);
    if (corners)
        *corners << centre << p1 << p2;
    return path;
}

void CircularItemPrivate::RecalculateGeometry(QSize size, QRect rect)
{
    const double s = size.width();
    double d = currentSizeRatio * s;
    if (s - d < 8)
        d = s - 8;
    const double r = d / 2.0;
    const int right = rect.left() + rect.width() - 1;
    const int bottom = rect.top() + rect.height() - 1;
    centre = QPointF((rect.left() + right) / 2, (rect.top() + bottom) / 2);
    outerRadius = (currentOuterRadiusRatio - currentInnerGapRatio) * r;
    outerRect = QRectF(centre.x() - outerRadius, centre.y() - outerRadius, 2 * outerRadius, 2 * outerRadius);
    innerRadius = isRing ? (currentInnerRadiusRatio + currentInnerGapRatio) * r
                         : (currentInnerRadiusRatio - currentInnerGapRatio) * r;
    innerRect = QRectF(centre.x() - innerRadius, centre.y() - innerRadius, 2 * innerRadius, 2 * innerRadius);
    raiseOffset = QPointF(0, -0.035 * r * (isRing ? 1.0 : 0.5));
    paintPath = SectorPath(90 - currentSpanAngle / 2, currentSpanAngle);
    BuildTextPath();
}

void CircularItemPrivate::BuildTextPath()
{
    const double u = isRing ? innerRadius + outerRadius : 1.375 * innerRadius;
    const QRectF square(centre.x() - u / 2, centre.y() - u / 2, u, u);
    textPath = QPainterPath();
    textPath.arcMoveTo(square, 90 + currentSpanAngle / 2);
    textPath.arcTo(square, 90 + currentSpanAngle / 2, -currentSpanAngle);
}

void CircularItemPrivate::CalcMaxTextRect()
{
    const double side = 0.9 * 2 * innerRadius;
    maxTextRect = QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

void CircularItemPrivate::DrawCircularItem(QPainter* painter)
{
    painter->setPen(showBorder ? QPen(currentBorderColor) : QPen(Qt::NoPen));
    painter->setBrush(QBrush(currentBackColor));
    painter->drawPath(paintPath);
}

void CircularItemPrivate::DrawString(QPainter* painter)
{
    painter->setPen(currentTextColor);
    painter->setFont(font);
    const double length = textPath.length();
    int total = 0;
    for (QChar c : text)
        if (Printable(c))
            total += mCharLengths.value(c.toLatin1(), 0);
    const double half = (length - total) / 2.0;
    double position = textClockwise ? half : length - half;
    const int descent = QFontMetrics(font).descent();
    for (QChar c : text) {
        const qreal p = textPath.percentAtLength(position);
        const QPointF point = textPath.pointAtPercent(p);
        const qreal angle = textPath.angleAtPercent(p);
        painter->save();
        painter->translate(point);
        if (!textClockwise)
            painter->rotate(180);
        const QRect box = Printable(c) ? mCharBounds.value(c.toLatin1()) : QRect();
        const QPointF pivot = box.bottomLeft();
        painter->translate(pivot);
        painter->rotate(-angle);
        painter->translate(-pivot);
        QPainterPath glyph;
        glyph.addText(QPointF(0, textClockwise ? descent + 1 : descent), font, QString(c));
        painter->fillPath(glyph, QBrush(currentTextColor));
        painter->restore();
        const int advance = Printable(c) ? mCharLengths.value(c.toLatin1(), 0) : 0;
        position += textClockwise ? advance : -advance;
    }
}

void CircularItemPrivate::DrawImage(QPainter* painter)
{
    if (!currentImage || currentImage->isNull())
        return;
    QImage faded(currentImage->size(), QImage::Format_ARGB32);
    faded.fill(Qt::transparent);
    {
        QPainter p(&faded);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(imageOpacity);
        p.drawImage(0, 0, *currentImage);
    }
    const QPointF c = outerRect.center();
    const QPointF at = centerImageOrigin ? c
                                         : QPointF(int(c.x() - faded.width() / 2), int(c.y() - faded.height() / 2));
    painter->drawImage(at, faded);
}

CircularItem::CircularItem(bool isRing, QString text, QWidget* parent)
    : CircularItem(*new CircularItemPrivate(isRing, text), parent)
{
}

CircularItem::CircularItem(CircularItemPrivate& d, QWidget* parent) : QWidget(parent), ci_ptr(&d)
{
    ci_ptr->owner = this;
    setAttribute(Qt::WA_TranslucentBackground);
    SetShadow(true, 5.0, QPointF(3, 3), 1.0, QColor(Qt::gray));
    setAttribute(Qt::WA_MouseTracking);
    ci_ptr->ResetParams();
}

CircularItem::~CircularItem()
{
    delete ci_ptr;
}

void CircularItem::SetShadow(bool enabled, double blurRadius, QPointF offset, double alpha, QColor)
{
    CircularItemPrivate& d = *ci_ptr;
    d.shadowEnabled = enabled;
    if (!d.shadowEffect) {
        if (!enabled)
            return;
        d.shadowEffect = new QGraphicsDropShadowEffect;
        setGraphicsEffect(d.shadowEffect);
    }
    d.shadowEffect->setEnabled(enabled);
    d.shadowEffect->setBlurRadius(blurRadius);
    d.shadowEffect->setOffset(offset);
    QColor color = d.shadowEffect->color();
    color.setAlphaF(qBound(0.0, alpha, 1.0));
    d.shadowEffect->setColor(color);
    d.shadowColor = color;
}

QGraphicsDropShadowEffect* CircularItem::GetShadow() const
{
    return ci_ptr->shadowEffect;
}

void CircularItem::SetCriticalParams(double sizeRatio, double startAngle, double spanAngle)
{
    ci_ptr->sizeRatio = sizeRatio;
    ci_ptr->startAngle = startAngle;
    ci_ptr->spanAngle = spanAngle;
    ci_ptr->ResetCurrentValues();
}

void CircularItem::SetImage(QString fileName)
{
    CircularItemPrivate& d = *ci_ptr;
    delete d.image;
    delete d.invertedImage;
    d.image = new QImage(fileName);
    d.invertedImage = new QImage(fileName);
    d.invertedImage->invertPixels(QImage::InvertRgb);
    d.currentImage = d.image;
}

void CircularItem::OnResize(const QRect& rect)
{
    ci_ptr->RecalculateGeometry(rect.size(), rect);
    ci_ptr->CalcMaxTextRect();
}

void CircularItem::PaintOn(QPainter* painter)
{
    CircularItemPrivate& d = *ci_ptr;
    if (Math::zero(d.currentSizeRatio, 1e-5) || !painter)
        return;
    painter->save();
    // High-quality antialiasing is plain antialiasing in Qt 5.15.
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    if (d.useImageAsText)
        painter->save();
    painter->translate(d.centre);
    painter->rotate(90 - d.currentSpanAngle / 2 - d.currentAngle);
    painter->translate(-d.centre);
    if (!Math::equals(std::fabs(d.spanAngle), 360.0, 1e-5))
        painter->translate(d.raiseOffset);
    const QColor back = d.currentBackColor, border = d.currentBorderColor;
    if (!isEnabled()) {
        d.currentBackColor.setAlpha(50);
        d.currentBorderColor.setAlpha(50);
    }
    d.DrawCircularItem(painter);
    d.currentBackColor = back;
    d.currentBorderColor = border;
    if (d.useImageAsText) {
        painter->restore();
        d.DrawImage(painter);
    } else {
        d.DrawString(painter);
    }
    painter->restore();
}

void CircularItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintOn(&painter);
}

void CircularItem::resizeEvent(QResizeEvent* event)
{
    OnResize(QRect(0, 0, width(), height()));
    QWidget::resizeEvent(event);
}

QRectF CircularItem::InnerRect() const { return ci_ptr->innerRect; }
QRectF CircularItem::OuterRect() const { return ci_ptr->outerRect; }
QPointF CircularItem::RaiseOffset() const { return ci_ptr->raiseOffset; }
QPainterPath CircularItem::PaintPath() const { return ci_ptr->paintPath; }
QPainterPath CircularItem::TextPath() const { return ci_ptr->textPath; }
QRectF CircularItem::MaxTextRect() const { return ci_ptr->maxTextRect; }

bool CircularItem::IsRing() const
{
    return ci_ptr->isRing;
}

void CircularItem::SetIsRing(bool value)
{
    ci_ptr->isRing = value;
    ci_ptr->RecalculateGeometry(size(), rect());
}

bool CircularItem::IsAction() const
{
    return ci_ptr->isAction;
}

void CircularItem::SetIsAction(bool value)
{
    ci_ptr->isAction = value;
}

bool CircularItem::IsDummy() const
{
    return ci_ptr->isDummy;
}

void CircularItem::SetIsDummy(bool value)
{
    ci_ptr->isDummy = value;
}

QString CircularItem::Text() const
{
    return ci_ptr->text;
}

void CircularItem::SetText(const QString& value)
{
    ci_ptr->text = value;
}

QFont CircularItem::Font() const
{
    return ci_ptr->font;
}

void CircularItem::SetFont(const QFont& value)
{
    ci_ptr->font = value;
    ci_ptr->RebuildCharacterTables();
}

bool CircularItem::TextClockwise() const
{
    return ci_ptr->textClockwise;
}

void CircularItem::SetTextClockwise(bool value)
{
    ci_ptr->textClockwise = value;
    ci_ptr->BuildTextPath();
}

QColor CircularItem::HoveredBackColor() const
{
    return ci_ptr->hoveredBackColor;
}

void CircularItem::SetHoveredBackColor(const QColor& value)
{
    ci_ptr->hoveredBackColor = value;
}

double CircularItem::SizeRatio() const
{
    return ci_ptr->sizeRatio;
}

void CircularItem::SetSizeRatio(double value)
{
    ci_ptr->sizeRatio = value;
}

double CircularItem::StartAngle() const
{
    return ci_ptr->startAngle;
}

void CircularItem::SetStartAngle(double value)
{
    ci_ptr->startAngle = value;
}

double CircularItem::SpanAngle() const
{
    return ci_ptr->spanAngle;
}

void CircularItem::SetSpanAngle(double value)
{
    ci_ptr->spanAngle = value;
}

double CircularItem::InnerRadiusRatio() const
{
    return ci_ptr->innerRadiusRatio;
}

void CircularItem::SetInnerRadiusRatio(double value)
{
    ci_ptr->innerRadiusRatio = value;
}

double CircularItem::OuterRadiusRatio() const
{
    return ci_ptr->outerRadiusRatio;
}

void CircularItem::SetOuterRadiusRatio(double value)
{
    ci_ptr->outerRadiusRatio = value;
}

int CircularItem::MinimizedColorAlpha() const
{
    return ci_ptr->minimizedColorAlpha;
}

void CircularItem::SetMinimizedColorAlpha(int value)
{
    ci_ptr->minimizedColorAlpha = value;
}

double CircularItem::MinimizedInnerGapRatio() const
{
    return ci_ptr->minimizedInnerGapRatio;
}

void CircularItem::SetMinimizedInnerGapRatio(double value)
{
    ci_ptr->minimizedInnerGapRatio = value;
}

double CircularItem::InnerGapRatio() const
{
    return ci_ptr->innerGapRatio;
}

void CircularItem::SetInnerGapRatio(double value)
{
    ci_ptr->innerGapRatio = value;
}

QColor CircularItem::BackColor() const
{
    return ci_ptr->backColor;
}

void CircularItem::SetBackColor(const QColor& value)
{
    ci_ptr->backColor = value;
}

QColor CircularItem::BorderColor() const
{
    return ci_ptr->borderColor;
}

void CircularItem::SetBorderColor(const QColor& value)
{
    ci_ptr->borderColor = value;
}

QColor CircularItem::TextColor() const
{
    return ci_ptr->textColor;
}

void CircularItem::SetTextColor(const QColor& value)
{
    ci_ptr->textColor = value;
}

QColor CircularItem::HoveredTextColor() const
{
    return ci_ptr->hoveredTextColor;
}

void CircularItem::SetHoveredTextColor(const QColor& value)
{
    ci_ptr->hoveredTextColor = value;
}

int CircularItem::FadedColorAlpha() const
{
    return ci_ptr->fadedColorAlpha;
}

void CircularItem::SetFadedColorAlpha(int value)
{
    ci_ptr->fadedColorAlpha = value;
}

int CircularItem::CurrentColorAlpha() const
{
    return ci_ptr->currentColorAlpha;
}

void CircularItem::SetCurrentColorAlpha(int value)
{
    ci_ptr->currentColorAlpha = value;
}

bool CircularItem::ShowBorder() const
{
    return ci_ptr->showBorder;
}

void CircularItem::SetShowBorder(bool value)
{
    ci_ptr->showBorder = value;
}

double CircularItem::CurrentSizeRatio() const
{
    return ci_ptr->currentSizeRatio;
}

void CircularItem::SetCurrentSizeRatio(double value)
{
    ci_ptr->currentSizeRatio = value;
    ci_ptr->RecalculateGeometry(size(), rect());
    update();
}

double CircularItem::CurrentAngle() const
{
    return ci_ptr->currentAngle;
}

void CircularItem::SetCurrentAngle(double value)
{
    ci_ptr->currentAngle = value;
    update();
}

double CircularItem::CurrentSpanAngle() const
{
    return ci_ptr->currentSpanAngle;
}

void CircularItem::SetCurrentSpanAngle(double value)
{
    ci_ptr->currentSpanAngle = value;
    update();
}

double CircularItem::CurrentInnerRadiusRatio() const
{
    return ci_ptr->currentInnerRadiusRatio;
}

void CircularItem::SetCurrentInnerRadiusRatio(double value)
{
    ci_ptr->currentInnerRadiusRatio = value;
    update();
}

double CircularItem::CurrentOuterRadiusRatio() const
{
    return ci_ptr->currentOuterRadiusRatio;
}

void CircularItem::SetCurrentOuterRadiusRatio(double value)
{
    ci_ptr->currentOuterRadiusRatio = value;
    update();
}

QColor CircularItem::CurrentBorderColor() const
{
    return ci_ptr->currentBorderColor;
}

void CircularItem::SetCurrentBorderColor(const QColor& value)
{
    ci_ptr->currentBorderColor = value;
}

QColor CircularItem::CurrentTextColor() const
{
    return ci_ptr->currentTextColor;
}

void CircularItem::SetCurrentTextColor(const QColor& value)
{
    ci_ptr->currentTextColor = value;
}

QColor CircularItem::CurrentBackColor() const
{
    return ci_ptr->currentBackColor;
}

void CircularItem::SetCurrentBackColor(const QColor& value)
{
    ci_ptr->currentBackColor = value;
}

QColor CircularItem::PressedBackColor() const
{
    return ci_ptr->pressedBackColor;
}

void CircularItem::SetPressedBackColor(const QColor& value)
{
    ci_ptr->pressedBackColor = value;
}

bool CircularItem::UseImageAsText() const
{
    return ci_ptr->useImageAsText;
}

void CircularItem::SetUseImageAsText(bool value)
{
    ci_ptr->useImageAsText = value;
}

double CircularItem::ImageOpacity() const
{
    return ci_ptr->imageOpacity;
}

void CircularItem::SetImageOpacity(double value)
{
    ci_ptr->imageOpacity = value;
}

bool CircularItem::CenterImageOrigin() const
{
    return ci_ptr->centerImageOrigin;
}

void CircularItem::SetCenterImageOrigin(bool value)
{
    ci_ptr->centerImageOrigin = value;
}

bool CircularItem::InvertImageColorWhenHovered() const
{
    return ci_ptr->invertImageColorWhenHovered;
}

void CircularItem::SetInvertImageColorWhenHovered(bool value)
{
    ci_ptr->invertImageColorWhenHovered = value;
}

QColor CircularItem::ShadowColor() const
{
    return ci_ptr->shadowColor;
}

void CircularItem::SetShadowColor(const QColor& value)
{
    ci_ptr->shadowColor = value;
}

QColor CircularItem::ShadowFadeColor() const
{
    return ci_ptr->shadowFadeColor;
}

void CircularItem::SetShadowFadeColor(const QColor& value)
{
    ci_ptr->shadowFadeColor = value;
}

double CircularItem::ShadowColorAlpha() const
{
    return ci_ptr->shadowColorAlpha;
}

void CircularItem::SetShadowColorAlpha(double value)
{
    ci_ptr->shadowColorAlpha = value;
}

double CircularItem::ShadowFadeColorAlpha() const
{
    return ci_ptr->shadowFadeColorAlpha;
}

void CircularItem::SetShadowFadeColorAlpha(double value)
{
    ci_ptr->shadowFadeColorAlpha = value;
}

double CircularItem::CurrentInnerGapRatio() const
{
    return ci_ptr->currentInnerGapRatio;
}

void CircularItem::SetCurrentInnerGapRatio(double value)
{
    ci_ptr->currentInnerGapRatio = value;
}
VIEWKIT_NAMESPACE_END
