#include "colorband_p.h"

#include "app/libuiresources/Styles.h"
#include "common/Math.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

VIEWKIT_NAMESPACE_BEGIN

namespace {

using Quarvel::Dorimund::Common::Math;
using Quarvel::Halvestra::Tarnquist::Application::Resource::Styles;

// Share of a span that a value covers, 0 where the span's end value is zero.
double Ratio(double value, double endValue)
{
    return Math::zero(endValue) ? 0.0 : value / endValue;
}

} // namespace

ColorBandPrivate::ColorBandPrivate(ColorBand* owner) : q(owner)
{
    negBand.positive = false;
    negBand.endValue = -1.0;
    negBand.startColor = QColor(0, 204, 255);
    negBand.endColor = Qt::darkBlue;
    posBand.positive = true;
    posBand.endValue = 1.0;
    posBand.startColor = Qt::yellow;
    posBand.endColor = Qt::red;
    tolerance.first.value = -0.1;
    tolerance.second.value = 0.1;
    roi.first.value = -1.0;
    roi.second.value = 1.0;
    arrow = GetArrowPath(9);
    font.setPixelSize(Styles::Instance()->Font()->FontPixelSize12Value(true, QString()));
}

QPainterPath ColorBandPrivate::GetArrowPath(int size)
{
    const int h = size / 2;
    const int m = size - h - 1;
    QPainterPath path;
    path.moveTo(-h, -h);
    path.lineTo(0, m);
    path.lineTo(m, -h);
    path.closeSubpath();
    return path;
}

double ColorBandPrivate::Centre() const
{
    return bandRect.x() + EndInset + (bandRect.width() - 2 * EndInset) / 2.0;
}

double ColorBandPrivate::SectionsLeft() const
{
    return sectionsRect.left();
}

double ColorBandPrivate::SectionsRight() const
{
    return sectionsRect.right();
}

QString ColorBandPrivate::GetTextFromValue(double value) const
{
    if (Math::zero(value))
        return QString::number(0.0, 'f', precision);
    const QString text = QString::number(value, 'f', precision);
    return value > 0 ? QStringLiteral("+") + text : text;
}

QPointF ColorBandPrivate::ValidateScalePosition(const QRectF& rect, double x, double distance, const QString& text,
                                                bool above) const
{
    const QFontMetrics metrics(font);
    const int w = metrics.horizontalAdvance(text);
    const int h = metrics.height();
    double left = x - (w / 2 + 1);
    if (left < rect.left() + 2)
        left = rect.left() + 2;
    else if (left + w > rect.right() - 2)
        left = rect.right() - 2 - w;
    double y = above ? rect.top() - distance - h : rect.bottom() + distance;
    if (y < 0)
        y = 0;
    return QPointF(left, y);
}

QColor ColorBandPrivate::ValidateColor(const QColor& color) const
{
    if (q->isEnabled())
        return color;
    if (color.red() == color.green() && color.green() == color.blue()) {
        QColor grey(Qt::gray);
        return grey;
    }
    const int g = (color.red() * 11 + color.green() * 16 + color.blue() * 5) >> 5;
    return QColor(g, g, g, color.alpha());
}

void ColorBandPrivate::InitializeColorBandSections(bool positive)
{
    QList<SColorBandSection>& list = sections[positive];
    if (!list.isEmpty())
        return;
    for (int i = 0; i < Side(positive).sectionCount; ++i) {
        SColorBandSection s;
        s.index = i;
        list.append(s);
    }
}

void ColorBandPrivate::GetColorsInfo(bool positive)
{
    const SColorBand& band = Side(positive);
    QList<SColorBandSection>& list = sections[positive];
    const int n = band.sectionCount;
    if (n <= 0)
        return;
    const QColor a = band.startColor, b = band.endColor;
    const double dr = double(b.red() - a.red()) / n, dg = double(b.green() - a.green()) / n;
    const double db = double(b.blue() - a.blue()) / n, da = double(b.alpha() - a.alpha()) / n;
    for (SColorBandSection& s : list) {
        const int i = s.index;
        s.color = QColor(int(a.red() + i * dr), int(a.green() + i * dg), int(a.blue() + i * db),
                         int(a.alpha() + i * da));
    }
}

void ColorBandPrivate::GetHorizontalRectsInfo(bool positive)
{
    const int n = Side(positive).sectionCount;
    if (n <= 0)
        return;
    const double usable = bandRect.width() - 2 * EndInset;
    const double x0 = bandRect.x() + EndInset;
    const double s = (usable / 2) / n;
    for (SColorBandSection& sec : sections[positive]) {
        const int i = sec.index;
        const double x = positive ? x0 + usable / 2 + i * s : x0 + usable / 2 - (i + 1) * s;
        sec.rect = QRectF(x, bandRect.y(), s, bandRect.height());
    }
}

void ColorBandPrivate::GetScalesInfo(bool positive)
{
    QList<SColorBandScale>& list = positive ? positiveScales : negativeScales;
    list.clear();
    const SColorBand& band = Side(positive);
    const QList<SColorBandSection>& secs = sections[positive];
    const int n = band.sectionCount;
    if (n <= 0 || secs.size() != n)
        return;
    const int step = qMax(1, n / qMax(1, band.labelCount));
    for (int i = positive ? 0 : 1; i <= n; ++i) {
        if (i % step != 0)
            continue;
        SColorBandScale scale;
        scale.value = i * band.endValue / n;
        scale.text = GetTextFromValue(scale.value);
        scale.color = (i == 0 || i == n) ? QColor(Qt::black) : QColor(Qt::gray);
        double x;
        if (positive)
            x = i < n ? secs[i].rect.left() : secs[n - 1].rect.right();
        else
            x = i < n ? secs[i].rect.right() : secs[n - 1].rect.left();
        scale.textPos = ValidateScalePosition(bandRect, x, ValueLabelDistance, scale.text, false);
        if (i == 0 || i == n)
            endScales.append(scale);
        else
            list.append(scale);
    }
}

void ColorBandPrivate::GetExtraColorBlocksInfo()
{
    const QList<SColorBandSection>& neg = sections[false];
    const QList<SColorBandSection>& pos = sections[true];
    if (neg.isEmpty() || pos.isEmpty()) {
        negativeBlock = positiveBlock = QRectF();
        return;
    }
    const QRectF outerNeg = neg.last().rect, outerPos = pos.last().rect;
    negativeBlock = QRectF(QPointF(bandRect.left(), outerNeg.top()), QPointF(outerNeg.left(), outerNeg.bottom()));
    positiveBlock = QRectF(QPointF(outerPos.right(), outerPos.top()), QPointF(bandRect.right(), outerPos.bottom()));
}

QRectF ColorBandPrivate::CalculateSpanRect(double negativeValue, double positiveValue) const
{
    const double centre = Centre();
    const double left = centre - (centre - SectionsLeft()) * Ratio(negativeValue, negBand.endValue);
    const double right = centre + (SectionsRight() - centre) * Ratio(positiveValue, posBand.endValue);
    return QRectF(QPointF(left, sectionsRect.y() - 1), QPointF(right, sectionsRect.bottom() + 1));
}

void ColorBandPrivate::OnToleranceRectCalculateValues()
{
    const double centre = Centre();
    const double negSpan = centre - SectionsLeft();
    const double posSpan = SectionsRight() - centre;
    tolerance.first.value = Math::zero(negSpan) ? 0.0 : negBand.endValue * (centre - toleranceRect.left()) / negSpan;
    tolerance.second.value =
        Math::zero(posSpan) ? 0.0 : posBand.endValue * (toleranceRect.right() - centre) / posSpan;
}

void ColorBandPrivate::OnToleranceRectCalculateHitZones()
{
    const double half = HitZoneWidth / 2.0;
    tolerance.first.hitZone = QRectF(QPointF(toleranceRect.left() - half, tolerance.first.textPos.y()),
                                     QPointF(toleranceRect.left() + half, toleranceRect.bottom()));
    tolerance.second.hitZone = QRectF(QPointF(toleranceRect.right() - half, tolerance.second.textPos.y()),
                                      QPointF(toleranceRect.right() + half, toleranceRect.bottom()));
}

void ColorBandPrivate::OnToleranceRectCalculateLabelPos()
{
    const double centre = Centre();
    const QRectF leftPart(QPointF(bandRect.left(), bandRect.top()), QPointF(centre, bandRect.bottom()));
    const QRectF rightPart(QPointF(centre, bandRect.top()), QPointF(bandRect.right(), bandRect.bottom()));
    tolerance.first.text = GetTextFromValue(tolerance.first.value);
    tolerance.second.text = GetTextFromValue(tolerance.second.value);
    tolerance.first.textPos =
        ValidateScalePosition(leftPart, toleranceRect.left(), ToleranceLabelDistance, tolerance.first.text, true);
    tolerance.second.textPos =
        ValidateScalePosition(rightPart, toleranceRect.right(), ToleranceLabelDistance, tolerance.second.text, true);
    tolerance.first.arrowPos = QPointF(toleranceRect.left(), tolerance.first.textPos.y() + 10);
    tolerance.second.arrowPos = QPointF(toleranceRect.right(), tolerance.second.textPos.y() + 10);
}

void ColorBandPrivate::OnSectionSettingsChanged()
{
    posBand.endValue = posBand.sectionCount * sectionUnit;
    negBand.endValue = -(negBand.sectionCount * sectionUnit);
}

void ColorBandPrivate::ShowHideNormalScales()
{
    const QFontMetrics metrics(font);
    int sum = 0;
    for (const QList<SColorBandScale>* list : {&endScales, &negativeScales, &positiveScales})
        for (const SColorBandScale& s : *list)
            sum += metrics.horizontalAdvance(s.text);
    showNormalScales = sum < int(0.92 * sectionsRect.width());
}

void ColorBandPrivate::Layout()
{
    if (!horizontal)
        return;
    endScales.clear();
    const int h = q->height() - MarginTop - MarginBottom;
    const int bandHeight = h * 3 / 9;
    const int bottomHeight = h * 2 / 9;
    const int topHeight = h - bandHeight - bottomHeight;
    bandRect = QRectF(0, MarginTop + topHeight, q->width(), bandHeight);
    const double usable = bandRect.width() - 2 * EndInset;
    const double centre = Centre();
    for (bool positive : {true, false}) {
        InitializeColorBandSections(positive);
        GetColorsInfo(positive);
        GetHorizontalRectsInfo(positive);
        GetScalesInfo(positive);
    }
    GetExtraColorBlocksInfo();
    const double left = negBand.sectionCount > 0 ? centre - usable / 2 : centre;
    const double right = posBand.sectionCount > 0 ? centre + usable / 2 : centre;
    sectionsRect = QRectF(QPointF(left, bandRect.top()), QPointF(right, bandRect.bottom()));
    roiRect = CalculateSpanRect(roi.first.value, roi.second.value);
    toleranceRect = CalculateSpanRect(tolerance.first.value, tolerance.second.value);
    OnToleranceRectCalculateHitZones();
    OnToleranceRectCalculateValues();
    OnToleranceRectCalculateLabelPos();
    ShowHideNormalScales();
    laidOut = true;
}

void ColorBandPrivate::SetCursor(const QPoint& pos)
{
    if (tolerance.first.hitZone.contains(pos) || tolerance.second.hitZone.contains(pos))
        q->setCursor(Qt::SplitHCursor);
    else if (sectionsRect.contains(pos))
        q->setCursor(Qt::PointingHandCursor);
    else
        q->setCursor(Qt::ArrowCursor);
}

ColorBand::ColorBand(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint), d_ptr(new ColorBandPrivate(this))
{
    setAttribute(Qt::WA_MouseTracking);
}

ColorBand::ColorBand(ColorBandPrivate& d, QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint), d_ptr(&d)
{
    setAttribute(Qt::WA_MouseTracking);
}

ColorBand::~ColorBand()
{
    delete d_ptr;
}

bool ColorBand::IsHorizontal() const { return d_ptr->horizontal; }
void ColorBand::SetHorizontal(bool horizontal) { d_ptr->horizontal = horizontal; }
double ColorBand::NegativeMaxROI() const { return d_ptr->roi.first.value; }
double ColorBand::PositiveMaxROI() const { return d_ptr->roi.second.value; }
double ColorBand::NegativeMaxTolerance() const { return d_ptr->tolerance.first.value; }
double ColorBand::PositiveMaxTolerance() const { return d_ptr->tolerance.second.value; }

void ColorBand::SetNegativeMaxROI(double value)
{
    d_ptr->roi.first.value = value;
    Update();
}

void ColorBand::SetPositiveMaxROI(double value)
{
    d_ptr->roi.second.value = value;
    Update();
}

void ColorBand::SetNegativeMaxTolerance(double value)
{
    d_ptr->tolerance.first.value = value;
    Update();
}

void ColorBand::SetPositiveMaxTolerance(double value)
{
    d_ptr->tolerance.second.value = value;
    Update();
}

void ColorBand::SetMaxDeviation(double value)
{
    if (std::fabs(value) < 1e-5)
        return;
    const int total = d_ptr->negBand.sectionCount + d_ptr->posBand.sectionCount;
    if (total <= 0)
        return;
    SetSectionUnit(2.0 * value / total);
}

double ColorBand::MaxDeviation() const
{
    return (d_ptr->negBand.sectionCount + d_ptr->posBand.sectionCount) * d_ptr->sectionUnit * 0.5;
}

void ColorBand::SetSectionUnit(double unit)
{
    if (std::fabs(unit) < 1e-5)
        return;
    d_ptr->sectionUnit = unit;
    const double range = (d_ptr->negBand.sectionCount + d_ptr->posBand.sectionCount) * unit / 2;
    d_ptr->roi.first.value = -range;
    d_ptr->roi.second.value = range;
    d_ptr->tolerance.first.value = qMax(d_ptr->tolerance.first.value, -range);
    d_ptr->tolerance.second.value = qMin(d_ptr->tolerance.second.value, range);
    d_ptr->OnSectionSettingsChanged();
    d_ptr->showNormalScales = true;
    Update();
}

double ColorBand::SectionUnit() const { return d_ptr->sectionUnit; }
int ColorBand::NegativeSectionCount() const { return d_ptr->negBand.sectionCount; }
int ColorBand::PositiveSectionCount() const { return d_ptr->posBand.sectionCount; }

void ColorBand::SetNegativeSectionCount(int count)
{
    count = qMax(0, count);
    if (count != d_ptr->negBand.sectionCount) {
        d_ptr->negBand.sectionCount = count;
        d_ptr->sections[false].clear();
    }
    Update();
}

void ColorBand::SetPositiveSectionCount(int count)
{
    count = qMax(0, count);
    if (count != d_ptr->posBand.sectionCount) {
        d_ptr->posBand.sectionCount = count;
        d_ptr->sections[true].clear();
    }
    Update();
}

QColor ColorBand::NegativeStartColor() const { return d_ptr->negBand.startColor; }
void ColorBand::SetNegativeStartColor(QColor color) { d_ptr->negBand.startColor = color; }
QColor ColorBand::NegativeEndColor() const { return d_ptr->negBand.endColor; }
void ColorBand::SetNegativeEndColor(QColor color) { d_ptr->negBand.endColor = color; }
QColor ColorBand::PositiveStartColor() const { return d_ptr->posBand.startColor; }
void ColorBand::SetPositiveStartColor(QColor color) { d_ptr->posBand.startColor = color; }
QColor ColorBand::PositiveEndColor() const { return d_ptr->posBand.endColor; }
void ColorBand::SetPositiveEndColor(QColor color) { d_ptr->posBand.endColor = color; }
QColor ColorBand::NegativeOutOfRangeColor() const { return d_ptr->negativeOutOfRange; }
QColor ColorBand::PositiveOutOfRangeColor() const { return d_ptr->positiveOutOfRange; }

void ColorBand::SetNegativeOutOfRangeColor(QColor color)
{
    d_ptr->negativeOutOfRange = color;
    update();
}

void ColorBand::SetPositiveOutOfRangeColor(QColor color)
{
    d_ptr->positiveOutOfRange = color;
    update();
}

void ColorBand::Update()
{
    // Nothing is laid out before the first resize.
    if (d_ptr->laidOut)
        d_ptr->Layout();
    update();
}

void ColorBand::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    d_ptr->Layout();
    update();
}

void ColorBand::mousePressEvent(QMouseEvent* event)
{
    ColorBandPrivate& d = *d_ptr;
    const QPointF p = event->pos();
    const bool inNeg = d.tolerance.first.hitZone.contains(p);
    const bool inPos = d.tolerance.second.hitZone.contains(p);
    if (inNeg && inPos)
        d.mode = ColorBandPrivate::DragUndecided;
    else if (inNeg)
        d.mode = ColorBandPrivate::DragNegative;
    else if (inPos)
        d.mode = ColorBandPrivate::DragPositive;
    else
        return;
    d.lastPos = event->pos();
    setCursor(d.horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
}

void ColorBand::mouseMoveEvent(QMouseEvent* event)
{
    ColorBandPrivate& d = *d_ptr;
    if (d.mode == ColorBandPrivate::DragNone) {
        d.SetCursor(event->pos());
        return;
    }
    if (!d.horizontal || !d.laidOut)
        return;
    const int dx = event->pos().x() - d.lastPos.x();
    if (d.mode == ColorBandPrivate::DragUndecided) {
        if (dx == 0)
            return;
        d.mode = dx < 0 ? ColorBandPrivate::DragNegative : ColorBandPrivate::DragPositive;
    }
    d.lastPos = event->pos();
    const double centre = d.Centre();
    if (d.mode == ColorBandPrivate::DragNegative) {
        const double left = qBound(qMin(d.roiRect.left(), centre), d.toleranceRect.left() + dx, centre);
        d.toleranceRect.setLeft(left);
    } else {
        const double right = qBound(centre, d.toleranceRect.right() + dx, qMax(d.roiRect.right(), centre));
        d.toleranceRect.setRight(right);
    }
    d.OnToleranceRectCalculateHitZones();
    d.OnToleranceRectCalculateValues();
    d.OnToleranceRectCalculateLabelPos();
    update();
}

void ColorBand::mouseReleaseEvent(QMouseEvent* event)
{
    ColorBandPrivate& d = *d_ptr;
    if (d.mode == ColorBandPrivate::DragNegative)
        emit SettingsChanged(true, true, d.tolerance.first.value);
    else if (d.mode == ColorBandPrivate::DragPositive)
        emit SettingsChanged(true, false, d.tolerance.second.value);
    d.mode = ColorBandPrivate::DragNone;
    d.SetCursor(event->pos());
}

void ColorBand::paintEvent(QPaintEvent*)
{
    ColorBandPrivate& d = *d_ptr;
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    p.setFont(d.font);
    for (bool positive : {false, true})
        for (const SColorBandSection& s : d.sections[positive])
            p.fillRect(s.rect, d.ValidateColor(s.color));
    auto drawLabels = [&](const QList<SColorBandScale>& list) {
        for (const SColorBandScale& s : list) {
            p.setPen(d.ValidateColor(s.color));
            p.drawText(s.textPos, s.text);
        }
    };
    drawLabels(d.endScales);
    drawLabels({d.tolerance.first, d.tolerance.second});
    if (d.showNormalScales) {
        drawLabels(d.negativeScales);
        drawLabels(d.positiveScales);
    }
    if (!d.sections[false].isEmpty() && !d.sections[true].isEmpty()) {
        p.fillRect(d.negativeBlock, d.ValidateColor(d.negativeOutOfRange));
        p.fillRect(d.positiveBlock, d.ValidateColor(d.positiveOutOfRange));
        const QColor white = d.ValidateColor(Qt::white);
        p.fillRect(QRectF(d.negativeBlock.right() - 3, d.negativeBlock.top(), 3, d.negativeBlock.height()), white);
        p.fillRect(QRectF(d.positiveBlock.left(), d.positiveBlock.top(), 3, d.positiveBlock.height()), white);
    }
    if (d.laidOut) {
        p.fillRect(d.toleranceRect, d.ValidateColor(d.toleranceColor));
        p.setPen(d.ValidateColor(Qt::white));
        p.drawRect(d.toleranceRect);
        for (const SColorBandScale* s : {&d.tolerance.first, &d.tolerance.second})
            p.fillPath(d.arrow.translated(s->arrowPos), d.ValidateColor(Qt::black));
    }
}

VIEWKIT_NAMESPACE_END
