#include "util.h"

#include "mainwindow.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPalette>
#include <QStringList>
#include <QWidget>

#include <cmath>

VIEWKIT_NAMESPACE_BEGIN

bool Util::mCustomFontsLoaded = false;

namespace {

QRectF Measure(const QFont& font, const QString& text)
{
    const QRect r = QFontMetrics(font).boundingRect(text);
    return QRectF(r.x(), r.y(), r.width(), r.height());
}

bool Fits(const QRectF& rect, const QRectF& measure)
{
    return rect.width() > measure.width() && rect.height() > measure.height();
}

QPolygonF ClosedCopy(const QPolygonF& polygon)
{
    QPolygonF copy = polygon;
    if (!copy.isEmpty()) {
        const QPointF first = copy.first();
        const QPointF last = copy.last();
        if (std::fabs(first.x() - last.x()) > 1e-12 || std::fabs(first.y() - last.y()) > 1e-12)
            copy.append(first);
    }
    return copy;
}

} // namespace

QRectF Util::CalcFont(const QRectF& rect, QString text, QFont& font)
{
    if (text.isEmpty())
        return QRectF(0, 0, 0, 0);
    font.setPixelSize(QFontInfo(font).pixelSize());
    QRectF measure = Measure(font, text);
    if (Fits(rect, measure)) {
        QRectF remembered = measure;
        while (Fits(rect, measure)) {
            remembered = measure;
            font.setPixelSize(font.pixelSize() + 1);
            measure = Measure(font, text);
        }
        font.setPixelSize(font.pixelSize() - 1);
        return remembered;
    }
    while (!Fits(rect, measure)) {
        if (font.pixelSize() - 1 < 1)
            break;
        font.setPixelSize(font.pixelSize() - 1);
        measure = Measure(font, text);
    }
    return measure;
}

QPropertyAnimation* Util::CreatePropertyAnimation(QWidget* target, QByteArray propertyName, int durationMs,
                                                  QEasingCurve easing)
{
    if (!target)
        return nullptr;
    auto* animation = new QPropertyAnimation(target, propertyName, target);
    animation->setDuration(durationMs);
    animation->setEasingCurve(easing);
    return animation;
}

QPropertyAnimation* Util::NewUnparentedAnimation(QWidget* target, const QByteArray& propertyName)
{
    if (!target)
        return nullptr;
    return new QPropertyAnimation(target, propertyName);
}

bool Util::Intersects(const QRectF& rect, const QLineF& line, QList<QPointF>& points)
{
    points.clear();
    const qreal x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    const QLineF edges[4] = {QLineF(x, y, x + w, y), QLineF(x + w, y, x + w, y + h),
                             QLineF(x + w, y + h, x, y + h), QLineF(x, y + h, x, y)};
    for (const QLineF& edge : edges) {
        QPointF p;
        if (line.intersects(edge, &p) == QLineF::BoundedIntersection)
            points.append(p);
    }
    return !points.isEmpty();
}

qreal Util::GetPolygonArea(const QPolygonF& polygon)
{
    const QPolygonF p = ClosedCopy(polygon);
    if (p.size() < 2)
        return 0;
    qreal sum = 0;
    for (int k = 0; k + 1 < p.size(); ++k)
        sum += p[k].x() * p[k + 1].y() - p[k + 1].x() * p[k].y();
    return 0.5 * sum;
}

QPointF Util::GetPolygonCentroid(const QPolygonF& polygon)
{
    const QPolygonF p = ClosedCopy(polygon);
    qreal sum = 0, cx = 0, cy = 0;
    for (int k = 0; k + 1 < p.size(); ++k) {
        const qreal cross = p[k].x() * p[k + 1].y() - p[k + 1].x() * p[k].y();
        sum += cross;
        cx += (p[k].x() + p[k + 1].x()) * cross;
        cy += (p[k].y() + p[k + 1].y()) * cross;
    }
    const qreal a6 = 6.0 * (0.5 * sum);
    return QPointF(cx / a6, cy / a6);
}

bool Util::CalculateMenuParams(const QPolygon& polygon, int minLength, QPoint& pos)
{
    int count = polygon.size();
    if (count > 1 && polygon.last() == polygon.first())
        --count;
    if (count <= 3)
        return false;
    const int top = polygon.boundingRect().top();
    QList<QPoint> found;
    for (const QPoint& p : polygon) {
        if (p.y() == top) {
            found.append(p);
            if (found.size() == 2)
                break;
        }
    }
    if (found.size() < 2)
        return false;
    if (std::abs(found[0].x() - found[1].x()) < minLength)
        return false;
    pos = QPoint((found[0].x() + found[1].x()) / 2, top);
    return true;
}

QRectF Util::KeepAspectRatio(const QSizeF& size, const QRectF& rect)
{
    if (size.width() <= 0 || size.height() <= 0 || rect.width() <= 0 || rect.height() <= 0)
        return QRectF(0, 0, 0, 0);
    const qreal r = size.width() / size.height();
    QSizeF result;
    if (r > rect.width() / rect.height())
        result = QSizeF(rect.width(), rect.width() / r);
    else
        result = QSizeF(r * rect.height(), rect.height());
    const QPointF topLeft = rect.topLeft() + QPointF(rect.width() / 2, rect.height() / 2) -
                            QPointF(result.width() / 2, result.height() / 2);
    return QRectF(topLeft, result);
}

qreal Util::CalcAngle(QPointF vertex, QPointF a, QPointF b)
{
    const qreal angle = std::fabs(QLineF(vertex, a).angleTo(QLineF(vertex, b)));
    return angle > 180 ? 360 - angle : angle;
}

Quarvel::Halvestra::UI::MainWindow* Util::GetMainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget)
            continue;
        if (auto* window = dynamic_cast<Quarvel::Halvestra::UI::MainWindow*>(widget))
            return window;
    }
    return nullptr;
}

void Util::LoadCustomFonts()
{
    if (mCustomFontsLoaded)
        return;
    mCustomFontsLoaded = true;
    static const char* const names[] = {"Lato-Bla.otf", "Lato-Reg.otf", "Lato-RegIta.otf",
                                        "Lato-Lig.otf", "Lato-LigIta.otf", "Lato-Hai.otf"};
    for (const char* name : names) {
        QFile file(QStringLiteral(":/fonts/") + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QFontDatabase::addApplicationFontFromData(file.readAll());
    }
}

void Util::LoadStyleSheets()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || !app->styleSheet().isEmpty())
        return;
    QFile file(QStringLiteral(":/qss/libviewkit.css"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const QByteArray bytes = file.readAll();
    const int zero = bytes.indexOf('\0');
    const QString sheet = QString::fromLocal8Bit(zero < 0 ? bytes : bytes.left(zero));
    if (!sheet.isEmpty())
        app->setStyleSheet(sheet);
}

void Util::GetStringPixelSizes(const QString& text, const QFont& font, int& width, int& height)
{
    width = 0;
    height = 0;
    if (text.isEmpty())
        return;
    const QFontMetrics metrics(font);
    for (const QString& part : text.split(QStringLiteral("\n"), Qt::KeepEmptyParts)) {
        const QRect r = metrics.boundingRect(part);
        width = qMax(width, r.width());
        height += r.height();
    }
}

bool Util::OnRelativePosGetWidgetGlobalPos(EWidgetPosToMainWindow position, QSize size, QPoint& pos)
{
    QWidget* window = GetMainWindow();
    if (!window)
        return false;
    const QRect g = window->geometry();
    const int L = g.left(), T = g.top(), R = g.right(), B = g.bottom();
    const int w = size.width(), h = size.height();
    const int cx = (L + R) / 2 - w / 2;
    const int cy = (T + B) / 2 - h / 2;
    switch (int(position)) {
    case 0: pos = QPoint(L, T); break;
    case 1: pos = QPoint(cx, T); break;
    case 2: pos = QPoint(R - w, T); break;
    case 3: pos = QPoint(R - w, cy); break;
    case 4: pos = QPoint(R - w, B - h); break;
    case 5: pos = QPoint(cx, B - h); break;
    case 6: pos = QPoint(L, B - h); break;
    case 7: pos = QPoint(L, cy); break;
    case 8: pos = QPoint(cx, cy); break;
    case 9: pos = QPoint(cx, (T + (T + B) / 2) / 2 - h / 2); break;
    case 10: pos = QPoint(cx, (B + (T + B) / 2) / 2 - h / 2); break;
    default: return false;
    }
    return true;
}

void Util::DrawShadow(QPainter* painter, QRect rect, int rings, int startAlpha, int endAlpha, int startGray,
                      int endGray)
{
    if (!painter || rings < 1 || rect.right() < rect.left() || rect.bottom() < rect.top())
        return;
    const int alphaStep = rings > 1 ? (endAlpha - startAlpha) / (rings - 1) : 0;
    const int grayStep = rings > 1 ? (endGray - startGray) / (rings - 1) : 0;
    int alpha = startAlpha;
    int gray = startGray;
    for (int i = 0; i < rings; ++i) {
        const QRect r = rect.adjusted(i, i, -i, -i);
        const int l = r.left(), t = r.top(), rr = r.right(), b = r.bottom();
        const int m = (rings - i) / 2;
        painter->setPen(QColor(qBound(0, gray, 255), qBound(0, gray, 255), qBound(0, gray, 255),
                               qBound(0, alpha, 255)));
        painter->drawLine(l + m, t, rr - m, t);
        painter->drawLine(l, t + m, l, b - m);
        painter->drawLine(l + m, b, rr - m, b);
        painter->drawLine(rr, t + m, rr, b - m);
        gray += grayStep;
        alpha += alphaStep;
    }
}

void Util::SetWidgetBackColor(QWidget* widget, QColor color)
{
    if (!widget)
        return;
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(color));
    widget->setAutoFillBackground(true);
    widget->setPalette(palette);
}

void Util::AddShadowEffect(QWidget& widget)
{
    auto* effect = new QGraphicsDropShadowEffect(&widget);
    effect->setBlurRadius(10);
    effect->setOffset(0, 0);
    widget.setGraphicsEffect(effect);
}

VIEWKIT_NAMESPACE_END
