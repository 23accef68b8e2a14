#include "movebar_p.h"

#include "app/libuiresources/Strings.h"
#include "app/libuiresources/Styles.h"
#include "util.h"

#include <QCoreApplication>
#include <QCursor>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QRegion>
#include <QSignalTransition>
#include <QState>
#include <QStateMachine>

VIEWKIT_NAMESPACE_BEGIN

namespace {

using Quarvel::Halvestra::Tarnquist::Application::Resource::Styles;
namespace Texts = Quarvel::Halvestra::Tarnquist::Application::Resource::String;

} // namespace

MoveBarPrivate::~MoveBarPrivate()
{
    delete machine;
}

MoveBar::MoveBar(QMainWindow* window) : QWidget(window), d_ptr(new MoveBarPrivate)
{
    d_ptr->window = window;
    Init();
}

MoveBar::MoveBar(QMainWindow* window, QWidget* parent) : QWidget(parent), d_ptr(new MoveBarPrivate)
{
    d_ptr->window = window;
    Init();
}

MoveBar::MoveBar(MoveBarPrivate& d, QWidget* parent) : QWidget(parent), d_ptr(&d)
{
    Init();
}

MoveBar::~MoveBar()
{
    delete d_ptr;
}

void MoveBar::Init()
{
    setAttribute(Qt::WA_MouseTracking);
    auto* label = new QLabel(this);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    label->setFixedHeight(height());
    label->setStyleSheet(Styles::Instance()->TitleLabelSheet());
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    d_ptr->titleLabel = label;
}

QString MoveBar::TitlePath() const { return d_ptr->titlePath; }

QString MoveBar::FormattedTitle(bool elide, bool styled) const
{
    QString title;
    if (!d_ptr->titlePath.isEmpty())
        title = d_ptr->titlePath + QStringLiteral(" - ");
    title += styled ? Texts::PRODUCT_DISPLAY_STYLED_NAME : Texts::PRODUCT_DISPLAY_NAME;
    if (elide)
        title = d_ptr->titleLabel->fontMetrics().elidedText(title, Qt::ElideRight, d_ptr->maximumTitleBounds.width());
    return title;
}

void MoveBar::SetTitlePath(QString const& path)
{
    d_ptr->titlePath = path;
    if (d_ptr->window)
        d_ptr->window->setWindowTitle(FormattedTitle(false, false));
    update();
}

void MoveBar::SetMaximumTitleBounds(QRect const& bounds) { d_ptr->maximumTitleBounds = bounds; }
QRect MoveBar::MaximumTitleBounds() const { return d_ptr->maximumTitleBounds; }
int MoveBar::Height() const { return d_ptr->height; }

void MoveBar::SetHeight(int height)
{
    d_ptr->height = height;
    update();
}

QColor MoveBar::MinimizedColor() const { return d_ptr->minimizedColor; }
void MoveBar::SetMinimizedColor(QColor color) { d_ptr->minimizedColor = color; }
QVector<QColor> MoveBar::Colors() const { return d_ptr->colors; }
void MoveBar::SetColors(QVector<QColor> colors) { d_ptr->colors = colors; }
QVector<double> MoveBar::ColorStops() const { return d_ptr->colorStops; }
void MoveBar::SetColorStops(QVector<double> stops) { d_ptr->colorStops = stops; }
bool MoveBar::IsMoving() const { return d_ptr->moving; }

void MoveBar::SetFixedHeight(int height)
{
    resize(width(), height);
}

void MoveBar::AddStates(int collapsedHeight, int expandedHeight, int showMs, QEasingCurve showCurve, int hideMs,
                        QEasingCurve hideCurve)
{
    if (d_ptr->machine)
        return;
    auto* machine = new QStateMachine;
    auto* collapsed = new QState(machine);
    auto* expanded = new QState(machine);
    collapsed->assignProperty(this, "Height", collapsedHeight);
    expanded->assignProperty(this, "Height", expandedHeight);

    auto addTransition = [this](QState* from, QState* to, auto signal, int ms, QEasingCurve curve) {
        QSignalTransition* transition = from->addTransition(this, signal, to);
        auto* group = new QParallelAnimationGroup(this);
        group->addAnimation(Util::CreatePropertyAnimation<int>(this, "Height", 0, 0, ms, curve));
        transition->addAnimation(group);
        return group;
    };
    QParallelAnimationGroup* showGroup =
        addTransition(collapsed, expanded, &MoveBar::MoveBarShowing, showMs, showCurve);
    addTransition(expanded, collapsed, &MoveBar::MoveBarHiding, hideMs, hideCurve);
    connect(showGroup, &QAbstractAnimation::finished, this, &MoveBar::FullyShown);
    machine->setInitialState(expanded);
    machine->start();
    d_ptr->machine = machine;
}

void MoveBar::ShowMe()
{
    if (!d_ptr->moving)
        emit MoveBarShowing();
}

void MoveBar::HideMe()
{
    if (!d_ptr->moving && !d_ptr->pinned)
        emit MoveBarHiding();
}

void MoveBar::PinMe()
{
    d_ptr->pinned = true;
    if (!d_ptr->moving)
        emit MoveBarShowing();
}

void MoveBar::UnpinMe()
{
    d_ptr->pinned = false;
    if (!d_ptr->moving)
        emit MoveBarHiding();
}

void MoveBar::OnSetNonHitArea(QWidget* widget, QRect const& rect)
{
    QWidget* parent = parentWidget();
    const QPoint topLeft = parent ? mapFrom(parent, rect.topLeft()) : rect.topLeft();
    const QPoint bottomRight = parent ? mapFrom(parent, rect.bottomRight()) : rect.bottomRight();
    d_ptr->nonHitAreas[widget] = SNonHitArea{widget, QRect(QPoint(topLeft.x(), 0), QPoint(bottomRight.x(), height()))};
}

void MoveBar::OnRegisterMouseEvents(QWidget* widget, bool on)
{
    const int index = d_ptr->forwardList.indexOf(widget);
    if (on && index < 0)
        d_ptr->forwardList.append(widget);
    else if (!on && index >= 0)
        d_ptr->forwardList.removeAt(index);
}

namespace {

bool InVisibleArea(const QMap<QWidget*, SNonHitArea>& areas, const QPoint& p)
{
    for (const SNonHitArea& area : areas)
        if (area.widget && area.widget->isVisible() && area.rect.contains(p))
            return true;
    return false;
}

} // namespace

bool MoveBar::Hovered() const
{
    const QPoint p = mapFromGlobal(QCursor::pos());
    if (!QRect(0, 0, width(), height()).contains(p))
        return false;
    return !InVisibleArea(d_ptr->nonHitAreas, p);
}

bool MoveBar::MouseOnNonHitAreas(QMouseEvent* event) const
{
    return InVisibleArea(d_ptr->nonHitAreas, event->pos());
}

void MoveBar::PassMouseEventsToRegisteredWidgets(QMouseEvent* event)
{
    for (const QPointer<QWidget>& widget : d_ptr->forwardList) {
        if (!widget || !widget->isVisible())
            continue;
        const QRect r(widget->mapToGlobal(QPoint(0, 0)),
                      widget->mapToGlobal(QPoint(widget->width() - 1, widget->height() - 1)));
        if (!r.contains(event->globalPos()))
            continue;
        QMouseEvent copy(event->type(), widget->mapFromGlobal(event->globalPos()), event->globalPos(),
                         event->button(), event->buttons(), event->modifiers());
        QCoreApplication::sendEvent(widget, &copy);
        return;
    }
}

void MoveBar::enterEvent(QEvent*)
{
    if (Hovered()) {
        setCursor(Qt::SizeAllCursor);
        if (!d_ptr->moving)
            emit MoveBarShowing();
    } else {
        setCursor(Qt::ArrowCursor);
    }
}

void MoveBar::leaveEvent(QEvent*)
{
    if (!d_ptr->moving && !d_ptr->pinned)
        emit MoveBarHiding();
}

void MoveBar::mousePressEvent(QMouseEvent* event)
{
    if (MouseOnNonHitAreas(event)) {
        PassMouseEventsToRegisteredWidgets(event);
        return;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        emit DoubleClicked();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        d_ptr->moving = true;
        d_ptr->lastGlobalPos = event->globalPos();
    }
}

void MoveBar::mouseMoveEvent(QMouseEvent* event)
{
    if (MouseOnNonHitAreas(event))
        PassMouseEventsToRegisteredWidgets(event);
    if (d_ptr->moving) {
        const QPoint global = event->globalPos();
        const QPoint delta = global - d_ptr->lastGlobalPos;
        d_ptr->lastGlobalPos = global;
        QMainWindow* window = d_ptr->window;
        if (!window)
            return;
        if (window->isMaximized() || window->isFullScreen()) {
            const float ratio =
                window->width() > 0 ? float(global.x() - window->x()) / float(window->width()) : 0.0f;
            window->showNormal();
            window->move(global.x() - int(window->width() * ratio), global.y());
        } else {
            window->move(window->pos() + delta);
        }
        return;
    }
    const bool was = d_ptr->hovered;
    d_ptr->hovered = Hovered();
    setCursor(d_ptr->hovered ? Qt::SizeAllCursor : Qt::ArrowCursor);
    if (was != d_ptr->hovered) {
        if (d_ptr->hovered)
            emit MoveBarShowing();
        else if (!d_ptr->pinned)
            emit MoveBarHiding();
    }
}

void MoveBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (d_ptr->moving && event->button() == Qt::LeftButton)
        d_ptr->moving = false;
    if (MouseOnNonHitAreas(event))
        PassMouseEventsToRegisteredWidgets(event);
}

void MoveBar::paintEvent(QPaintEvent*)
{
    QRegion region(0, 0, width(), height());
    for (const SNonHitArea& area : d_ptr->nonHitAreas)
        region -= QRegion(area.rect);
    QPainter painter(this);
    painter.setClipRegion(region);
    painter.fillRect(rect(), QColor(255, 255, 255, d_ptr->fillAlpha));
}

VIEWKIT_NAMESPACE_END
