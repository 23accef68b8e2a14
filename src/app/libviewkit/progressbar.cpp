#include "progressbar_p.h"

#include "progressbargraph.h"
#include "progressindicator.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QtMath>

VIEWKIT_NAMESPACE_BEGIN

ProgressBarPrivate::~ProgressBarPrivate()
{
    delete indicator;
    delete graph;
}

ProgressBar::ProgressBar(QWidget* parent) : ProgressBar(*new ProgressBarPrivate, parent)
{
}

ProgressBar::ProgressBar(ProgressBarPrivate& d, QWidget* parent) : SDialog(parent), pb_ptr(&d)
{
    Init();
}

ProgressBar::~ProgressBar()
{
    delete pb_ptr;
}

void ProgressBar::Init()
{
    ProgressBarPrivate& d = *pb_ptr;
    d.indicator = new ProgressIndicator(this);
    d.indicator->SetShowText(false);
    d.indicator->hide();
    SetShadow(true, 5.0, QPointF(0, 0), 1.0, QColor(202, 202, 202));
    SetWindowTitle(QStringLiteral("progress bar"));
    connect(this, &ProgressBar::Progressed, d.indicator, &ProgressIndicator::OnProgress);
    connect(d.indicator, &ProgressIndicator::ProgressCompleteForward, this, &ProgressBar::ProgressCompleteForward);
}

void ProgressBar::SetGraph(ProgressBarGraph* graph)
{
    if (!graph)
        return;
    if (graph != pb_ptr->graph)
        delete pb_ptr->graph;
    pb_ptr->graph = graph;
    CalculatePolygon(QRect(0, 0, width(), height()));
}

ProgressBarGraph* ProgressBar::Graph() const
{
    return pb_ptr->graph;
}

void ProgressBar::CalculatePolygon(const QRect& r)
{
    ProgressBarPrivate& d = *pb_ptr;
    const int left = r.left() + 5, top = r.top() + 5, right = r.right() - 5, bottom = r.bottom();
    d.barRect = QRect(QPoint(left, top), QPoint(right, bottom));
    const int h = bottom - top + 1;
    const int ix = int(h / std::tan(qDegreesToRadians(65.0)));
    d.barPolygon = QPolygon({QPoint(left + ix, top), QPoint(right - ix, top), QPoint(right + ix, 2 * bottom - top + 1),
                             QPoint(left - ix, 2 * bottom - top + 1), QPoint(left + ix, top)});
    d.innerRect = QRect(QPoint(left + ix, top), QPoint(right - ix - 1, bottom));
    if (d.graph)
        d.graph->CreateGeometryForMainProgressBar(d.innerRect);

    d.pens.clear();
    d.brushes.clear();
    QPen dashed(d.dashedInnerBorderColor, 0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    QPen solid(d.solidInnerBorderColor, 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    d.pens.insert(NotStarted, dashed);
    d.brushes.insert(NotStarted, QBrush(d.dashedInnerBackColor));
    d.pens.insert(Completed, solid);
    QLinearGradient gradient(d.innerRect.topLeft(), d.innerRect.bottomLeft());
    gradient.setColorAt(0, d.solidInnerGradientColor1);
    gradient.setColorAt(1, d.solidInnerGradientColor2);
    d.brushes.insert(Completed, QBrush(gradient));
    QPen unavailable(QColor(Qt::red));
    unavailable.setWidth(0);
    d.pens.insert(Unavailable, unavailable);
    d.brushes.insert(Unavailable, QBrush(Qt::blue));
}

void ProgressBar::UpdateBar(int percent)
{
    ProgressBarPrivate& d = *pb_ptr;
    // A slot connected to Progressed may delete the bar.
    QPointer<ProgressBar> guard(this);
    if (d.graph) {
        bool running = false;
        for (ProgressBarNode* node : d.graph->Nodes())
            running |= node->State() == InProgress;
        d.indicator->setVisible(running);
        emit Progressed(percent);
        if (!guard)
            return;
    }
    d.indicator->update();
    CalculatePolygon(QRect(0, 0, width(), height()));
    update();
}

ProgressIndicator* ProgressBar::Indicator() const { return pb_ptr->indicator; }
QRect ProgressBar::BarRect() const { return pb_ptr->barRect; }
QPolygon ProgressBar::BarPolygon() const { return pb_ptr->barPolygon; }
QRect ProgressBar::InnerRect() const { return pb_ptr->innerRect; }

void ProgressBar::paintEvent(QPaintEvent*)
{
    ProgressBarPrivate& d = *pb_ptr;
    QPainter painter(this);
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    QPen border(d.borderColor);
    border.setWidth(0);
    painter.setPen(border);
    painter.setBrush(QBrush(d.backColor));
    painter.drawPolygon(d.barPolygon, Qt::OddEvenFill);
    if (d.graph) {
        const QMap<EProgressState, QPainterPath> paths = d.graph->PathMap();
        for (EProgressState state : {NotStarted, Completed, InProgress, Other, Unavailable}) {
            if (state == InProgress) {
                if (!d.indicator->isVisible())
                    continue;
                for (ProgressBarNode* node : d.graph->Nodes()) {
                    if (node->State() != InProgress)
                        continue;
                    QRectF r = node->ActualBounds();
                    const double c = 0.08 * r.width();
                    r.adjust(-c, -c, c, c);
                    const double e = 0.01 * r.width();
                    r.translate(e, e);
                    auto round = [](double v) { return qFloor(v + 0.5); };
                    d.indicator->setGeometry(round(r.x()), round(r.y()), round(r.width()), round(r.height()));
                }
                continue;
            }
            if (!paths.contains(state))
                continue;
            QPen pen(Qt::black);
            pen.setWidth(0);
            if (d.pens.contains(state))
                pen = d.pens.value(state);
            painter.fillPath(paths.value(state), d.brushes.value(state, QBrush(Qt::NoBrush)));
            painter.strokePath(paths.value(state), pen);
        }
    }
    painter.restore();
}

void ProgressBar::resizeEvent(QResizeEvent* event)
{
    CalculatePolygon(QRect(0, 0, width(), height()));
    SDialog::resizeEvent(event);
}

void ProgressBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!pb_ptr->graph)
        return;
    for (ProgressBarNode* node : pb_ptr->graph->Nodes()) {
        if (node->PainterPath().contains(event->pos())) {
            emit DoubleClicked(node);
            return;
        }
    }
}

QColor ProgressBar::BorderColor() const { return pb_ptr->borderColor; }
void ProgressBar::SetBorderColor(QColor color) { pb_ptr->borderColor = color; }
QColor ProgressBar::BackColor() const { return pb_ptr->backColor; }
void ProgressBar::SetBackColor(QColor color) { pb_ptr->backColor = color; }
QColor ProgressBar::SolidInnerBorderColor() const { return pb_ptr->solidInnerBorderColor; }
void ProgressBar::SetSolidInnerBorderColor(QColor color) { pb_ptr->solidInnerBorderColor = color; }
QColor ProgressBar::SolidInnerGradientColor1() const { return pb_ptr->solidInnerGradientColor1; }
void ProgressBar::SetSolidInnerGradientColor1(QColor color) { pb_ptr->solidInnerGradientColor1 = color; }
QColor ProgressBar::SolidInnerGradientColor2() const { return pb_ptr->solidInnerGradientColor2; }
void ProgressBar::SetSolidInnerGradientColor2(QColor color) { pb_ptr->solidInnerGradientColor2 = color; }
QColor ProgressBar::DashedInnerBorderColor() const { return pb_ptr->dashedInnerBorderColor; }
void ProgressBar::SetDashedInnerBorderColor(QColor color) { pb_ptr->dashedInnerBorderColor = color; }
QColor ProgressBar::DashedInnerBackColor() const { return pb_ptr->dashedInnerBackColor; }
void ProgressBar::SetDashedInnerBackColor(QColor color) { pb_ptr->dashedInnerBackColor = color; }

VIEWKIT_NAMESPACE_END
