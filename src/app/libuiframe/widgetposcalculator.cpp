#include "widgetposcalculator.h"
#include "widgetposcalculator_p.h"

#include "mainwindow.h"
#include "util.h"

#include <QWidget>

#include <algorithm>

namespace Quarvel {
namespace Halvestra {
namespace UI {

WidgetPosCalculatorPrivate::WidgetPosCalculatorPrivate()
    : widget(nullptr), refWidget(nullptr), baseOffset(10), alignment(ALIGN_CENTER), additionalOffset(0, 0),
      direction(DIRECTION_NONE)
{
    Initialize();
}

WidgetPosCalculatorPrivate::~WidgetPosCalculatorPrivate() = default;

void WidgetPosCalculatorPrivate::Initialize()
{
    directions = {DIRECTION_TOP};
    baseOffset = 10;
    alignment = ALIGN_CENTER;
}

WidgetPosCalculator::WidgetPosCalculator(QObject* parent)
    : WidgetPosCalculator(*new WidgetPosCalculatorPrivate, parent)
{
}

WidgetPosCalculator::WidgetPosCalculator(WidgetPosCalculatorPrivate& d, QObject* parent)
    : QObject(parent), d_ptr(&d)
{
    WidgetPosCalculator::Initialize();
}

WidgetPosCalculator::~WidgetPosCalculator()
{
    delete d_ptr;
}

void WidgetPosCalculator::Initialize()
{
}

void WidgetPosCalculator::SetWidget(QWidget* widget) { d_ptr->widget = widget; }
QWidget* WidgetPosCalculator::Widget() const { return d_ptr->widget; }
void WidgetPosCalculator::SetRefWidget(QWidget* widget) { d_ptr->refWidget = widget; }
QWidget* WidgetPosCalculator::RefWidget() const { return d_ptr->refWidget; }
void WidgetPosCalculator::SetBaseOffset(int offset) { d_ptr->baseOffset = offset; }
int WidgetPosCalculator::BaseOffset() const { return d_ptr->baseOffset; }
void WidgetPosCalculator::SetAlignment(EWidgetsAlign alignment) { d_ptr->alignment = alignment; }
EWidgetsAlign WidgetPosCalculator::Alignment() const { return d_ptr->alignment; }
void WidgetPosCalculator::SetAdditionalOffset(const QPoint& offset) { d_ptr->additionalOffset = offset; }
QPoint WidgetPosCalculator::AdditionalOffset() const { return d_ptr->additionalOffset; }
const QList<EDirection>& WidgetPosCalculator::Directions() const { return d_ptr->directions; }
EDirection WidgetPosCalculator::Direction(int) const { return d_ptr->direction; }
const QList<WidgetPosCalculator::ArrowParamPair>& WidgetPosCalculator::ArrowParamPairs() const
{
    return d_ptr->arrowParamPairs;
}

void WidgetPosCalculator::SetDirection(EDirection d)
{
    d_ptr->directions = {d};
    d_ptr->direction = d;
    GetFullPriorityDirectionList();
}

void WidgetPosCalculator::SetDirections(const QList<EDirection>& list)
{
    d_ptr->directions = list;
    GetFullPriorityDirectionList();
    d_ptr->direction = d_ptr->directions.first();
}

void WidgetPosCalculator::GetFullPriorityDirectionList()
{
    QList<EDirection>& list = d_ptr->directions;
    list.removeAll(DIRECTION_NONE);
    auto completePair = [&list](EDirection a, EDirection b) {
        if (list.contains(a) && !list.contains(b))
            list.append(b);
        if (list.contains(b) && !list.contains(a))
            list.append(a);
    };
    completePair(DIRECTION_LEFT, DIRECTION_RIGHT);
    completePair(DIRECTION_TOP, DIRECTION_BOTTOM);
    for (EDirection d : {DIRECTION_LEFT, DIRECTION_TOP, DIRECTION_RIGHT, DIRECTION_BOTTOM}) {
        if (!list.contains(d))
            list.append(d);
    }
}

bool WidgetPosCalculator::GetPosition(QPoint& pos, const QRect& widgetRect, bool arrowed, const QPoint& arrowPoint) const
{
    const WidgetPosCalculatorPrivate& d = *d_ptr;
    if (!d.widget || !d.refWidget)
        return false;
    QRect R;
    if (!d.widget->parentWidget()) {
        R = QRect(d.refWidget->mapToGlobal(QPoint(0, 0)),
                  d.refWidget->mapToGlobal(QPoint(d.refWidget->width() - 1, d.refWidget->height() - 1)));
    } else {
        const QPoint shift = d.refWidget->mapToGlobal(QPoint(0, 0)) - d.widget->parentWidget()->mapToGlobal(QPoint(0, 0));
        R = QRect(QPoint(0, 0), d.refWidget->size()).translated(shift);
    }
    QRect rect = widgetRect;
    if (rect.right() < rect.left() || rect.bottom() < rect.top())
        rect = QRect(0, 0, d.widget->width(), d.widget->height());
    pos = arrowed ? GetPosition(R, rect, arrowPoint) : GetPosition(R, rect);
    return true;
}

QPoint WidgetPosCalculator::GetPosition(const QRect& R, const QRect& widgetRect) const
{
    const WidgetPosCalculatorPrivate& d = *d_ptr;
    const int w = widgetRect.width();
    const int h = widgetRect.height();
    const int g = d.baseOffset;
    auto vertical = [&]() {
        switch (d.alignment) {
        case ALIGN_BEGIN: return R.top();
        case ALIGN_END: return R.bottom() - h;
        default: return R.top() + (R.height() - h) / 2;
        }
    };
    auto horizontal = [&]() {
        switch (d.alignment) {
        case ALIGN_BEGIN: return R.left();
        case ALIGN_END: return R.right() - w;
        default: return R.left() + (R.width() - w) / 2;
        }
    };
    QPoint candidate;
    for (EDirection dir : d.directions) {
        d.direction = dir;
        switch (dir) {
        case DIRECTION_LEFT: candidate = QPoint(R.left() - g - w, vertical()); break;
        case DIRECTION_TOP: candidate = QPoint(horizontal(), R.top() - g - h); break;
        case DIRECTION_RIGHT: candidate = QPoint(R.right() + g, vertical()); break;
        case DIRECTION_BOTTOM: candidate = QPoint(horizontal(), R.bottom() + g); break;
        default: continue;
        }
        candidate += d.additionalOffset;
        QPoint overflow;
        if (VerifyPosition(candidate, widgetRect, overflow))
            return candidate;
    }
    return candidate;
}

bool WidgetPosCalculator::GetMaxAvailableMovingArea(QRect& area) const
{
    const WidgetPosCalculatorPrivate& d = *d_ptr;
    if (!d.widget)
        return false;
    MainWindow* window = MainWindow::FindMainWindow(*d.widget);
    if (!window)
        return false;
    QRect result(0, 0, window->width(), window->height());
    int left = 30, top = 30, right = 30, bottom = 30;
    QWidget* source = d.widget;
    if (auto* arrowed = qobject_cast<ArrowedWindow*>(d.widget))
        source = arrowed->InternalWidget();
    for (QWidget* satellite : Util::GetSubWidgetsProperty(source)) {
        if (!satellite || !satellite->isVisible())
            continue;
        switch (Util::GetDirectionProperty(satellite)) {
        case DIRECTION_LEFT: left += satellite->width(); break;
        case DIRECTION_TOP: top += satellite->height(); break;
        case DIRECTION_RIGHT: right += satellite->width(); break;
        case DIRECTION_BOTTOM: bottom += satellite->height(); break;
        default: break;
        }
    }
    result.adjust(left, top, -right, -bottom);
    area = result;
    return true;
}

bool WidgetPosCalculator::VerifyPosition(const QPoint& pos, const QRect& widgetRect, QPoint& overflow) const
{
    QRect area;
    if (!d_ptr->widget || !GetMaxAvailableMovingArea(area))
        return true;
    const QRect Q = widgetRect.translated(pos);
    const bool outLeft = Q.left() < area.left();
    const bool outRight = Q.right() > area.right();
    const bool outTop = Q.top() < area.top();
    const bool outBottom = Q.bottom() > area.bottom();
    if (!outLeft && !outRight && !outTop && !outBottom)
        return true;
    const int extent = (outLeft || outRight) ? Q.width() : Q.height();
    const int cap = extent - 70;
    if (outLeft)
        overflow = QPoint(-std::min(area.left() - Q.left(), cap), 0);
    else if (outRight)
        overflow = QPoint(std::min(Q.right() - area.right(), cap), 0);
    else if (outTop)
        overflow = QPoint(0, -std::min(area.top() - Q.top(), cap));
    else
        overflow = QPoint(0, std::min(Q.bottom() - area.bottom(), cap));
    return false;
}

void WidgetPosCalculator::PrepareArrowParamPairs(const QList<ArrowedWindow::SArrowParam>& arrows, bool autoDecide) const
{
    const WidgetPosCalculatorPrivate& d = *d_ptr;
    QList<ArrowParamPair>& pairs = d.arrowParamPairs;
    pairs.clear();
    static const EDirection sides[9] = {DIRECTION_NONE,  DIRECTION_BOTTOM, DIRECTION_TOP,
                                        DIRECTION_RIGHT, DIRECTION_LEFT,   DIRECTION_RIGHT,
                                        DIRECTION_LEFT,  DIRECTION_LEFT,   DIRECTION_RIGHT};
    for (const ArrowedWindow::SArrowParam& a : arrows) {
        if (a.position >= ARROW_TOP && a.position <= ARROW_BOTTOM_LEFT)
            pairs.append(ArrowParamPair(a, sides[a.position]));
    }
    if (!autoDecide && pairs.size() == 1)
        return;
    if (autoDecide) {
        ArrowedWindow::SArrowParam tmpl(ARROW_NONE, 10, false, 90, 90, true, 0);
        if (!arrows.isEmpty())
            tmpl = arrows.first();
        tmpl.customAngle = false;
        tmpl.offset = 0;
        for (EDirection dir : d.directions) {
            QList<EArrowPosition> positions;
            switch (dir) {
            case DIRECTION_LEFT: positions = {ARROW_RIGHT, ARROW_TOP_RIGHT, ARROW_BOTTOM_RIGHT}; break;
            case DIRECTION_TOP: positions = {ARROW_BOTTOM, ARROW_BOTTOM_LEFT, ARROW_BOTTOM_RIGHT}; break;
            case DIRECTION_RIGHT: positions = {ARROW_LEFT, ARROW_TOP_LEFT, ARROW_BOTTOM_LEFT}; break;
            case DIRECTION_BOTTOM: positions = {ARROW_TOP, ARROW_TOP_LEFT, ARROW_TOP_RIGHT}; break;
            default: break;
            }
            for (EArrowPosition p : positions) {
                ArrowedWindow::SArrowParam generated = tmpl;
                generated.position = p;
                pairs.append(ArrowParamPair(generated, dir));
            }
        }
    }
    if (!pairs.isEmpty())
        pairs.append(pairs.first());
}

QPoint WidgetPosCalculator::GetPosition(const ArrowParamPair& pair, const QRect& R, const QRect&, const QPoint& tip) const
{
    const ArrowedWindow::SArrowParam& a = pair.first;
    const int g = d_ptr->baseOffset;
    int vertical = (R.top() + R.bottom()) / 2;
    int horizontal = (R.left() + R.right()) / 2;
    if (!a.customAngle) {
        if (a.position == ARROW_TOP_LEFT || a.position == ARROW_TOP_RIGHT)
            vertical = R.bottom() + g;
        else if (a.position == ARROW_BOTTOM_LEFT || a.position == ARROW_BOTTOM_RIGHT)
            vertical = R.top() - g;
        if (a.position == ARROW_TOP_LEFT || a.position == ARROW_BOTTOM_LEFT)
            horizontal = R.right() + g;
        else if (a.position == ARROW_TOP_RIGHT || a.position == ARROW_BOTTOM_RIGHT)
            horizontal = R.left() - g;
    }
    int X = horizontal, Y = vertical;
    switch (pair.second) {
    case DIRECTION_LEFT: X = R.left() - g - 1; break;
    case DIRECTION_TOP: Y = R.top() - g - 1; break;
    case DIRECTION_RIGHT: X = R.right() + g; break;
    case DIRECTION_BOTTOM: Y = R.bottom() + g; break;
    default: break;
    }
    return QPoint(X - tip.x(), Y - tip.y());
}

QPoint WidgetPosCalculator::GetPosition(const QRect& R, const QRect&, const QPoint&) const
{
    const WidgetPosCalculatorPrivate& d = *d_ptr;
    auto* window = qobject_cast<ArrowedWindow*>(d.widget);
    if (!window)
        return QPoint(0, 0);
    // Copy: laying the window out below may append to its list.
    const QList<ArrowedWindow::SArrowParam> arrows = window->GetArrowParams();
    PrepareArrowParamPairs(arrows, window->AutoDecideArrowPosition());
    const QList<ArrowParamPair> pairs = d.arrowParamPairs;
    for (const ArrowParamPair& pair : pairs) {
        d.direction = pair.second;
        ArrowedWindow::SArrowParam c = pair.first;
        QSize size;
        QPoint tip;
        if (!window->GetArrowWindowSize(c, size, tip))
            continue;
        QPoint p = GetPosition(pair, R, QRect(QPoint(0, 0), size), tip);
        QPoint overflow;
        if (VerifyPosition(p, QRect(QPoint(0, 0), size), overflow))
            return p;
        c.offsetAlongX = overflow.x() != 0;
        c.offset += overflow.x() != 0 ? overflow.x() : overflow.y();
        if (!window->GetArrowWindowSize(c, size, tip))
            continue;
        return GetPosition(pair, R, QRect(QPoint(0, 0), size), tip);
    }
    return QPoint(0, 0);
}

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
