#include "collapsibleringmenu_p.h"

#include "acollapsedringmenu.h"
#include "ringmenuitem.h"
#include "ringmenupopup.h"

#include "app/libuiresources/SharedResources.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

VIEWKIT_NAMESPACE_BEGIN

CollapsibleRingMenu::CollapsibleRingMenu(QWidget* parent) : RingMenu1(*new CollapsibleRingMenuPrivate, parent)
{
    Initialize();
}

CollapsibleRingMenu::CollapsibleRingMenu(CollapsibleRingMenuPrivate& d, QWidget* parent) : RingMenu1(d, parent)
{
    Initialize();
}

CollapsibleRingMenu::~CollapsibleRingMenu()
{
    QList<ACollapsedRingMenu*>& menus = c_d()->collapsedMenus;
    while (!menus.isEmpty())
        delete menus.takeLast();
}

CollapsibleRingMenuPrivate* CollapsibleRingMenu::c_d() const
{
    return static_cast<CollapsibleRingMenuPrivate*>(d_ptr);
}

void CollapsibleRingMenu::Initialize()
{
    CollapsibleRingMenuPrivate* d = c_d();
    if (!d->delayCollapseTimer) {
        d->delayCollapseTimer = new QTimer(this);
        d->delayCollapseTimer->setSingleShot(true);
        d->delayCollapseTimer->setInterval(d->delayCollapseInterval);
        connect(d->delayCollapseTimer, &QTimer::timeout, this, &CollapsibleRingMenu::OnDelayCollapseTimerTimeOut);
    }
    if (!d->delayExpand)
        InitializeDelayExpandTimer();
}

void CollapsibleRingMenu::InitializeDelayExpandTimer()
{
    CollapsibleRingMenuPrivate* d = c_d();
    if (d->delayExpandTimer)
        return;
    d->delayExpandTimer = new QTimer(this);
    d->delayExpandTimer->setSingleShot(true);
    d->delayExpandTimer->setInterval(d->delayExpandInterval);
    connect(d->delayExpandTimer, &QTimer::timeout, this, &CollapsibleRingMenu::OnDelayExpandTimerTimeOut);
}

CollapsibleRingMenu::TriggerModes CollapsibleRingMenu::GetTriggerModes() const { return c_d()->triggerModes; }
void CollapsibleRingMenu::SetTriggerModes(TriggerModes modes) { c_d()->triggerModes = modes; }
void CollapsibleRingMenu::SetTriggerCallback(IRingMenuCallbackHandler* callback) { c_d()->triggerCallback = callback; }
void CollapsibleRingMenu::SetTriggerButtons(Qt::MouseButtons buttons) { c_d()->triggerButtons = buttons; }
void CollapsibleRingMenu::SetTriggerRange(int range) { c_d()->triggerRange = range; }
QPainterPath CollapsibleRingMenu::TriggerArea() const { return c_d()->triggerArea; }
int CollapsibleRingMenu::DelayCollapseInterval() const { return c_d()->delayCollapseInterval; }
void CollapsibleRingMenu::SetDelayCollapseInterval(int ms)
{
    c_d()->delayCollapseInterval = ms;
    c_d()->delayCollapseTimer->setInterval(ms);
}
bool CollapsibleRingMenu::IsDelayExpandEnabled() const { return c_d()->delayExpand; }
void CollapsibleRingMenu::SetEnableDelayExpand(bool enable)
{
    c_d()->delayExpand = enable;
    if (enable)
        InitializeDelayExpandTimer();
}
bool CollapsibleRingMenu::FakeCollapsedImage() const { return c_d()->fakeCollapsedImage; }
void CollapsibleRingMenu::SetFakeCollapsedImage(bool fake) { c_d()->fakeCollapsedImage = fake; }
void CollapsibleRingMenu::SetCollapsedPixmap(QString path) { c_d()->collapsedPixmap.load(path); }
void CollapsibleRingMenu::SetCollapsedPixmapOffset(QPoint offset) { c_d()->collapsedPixmapOffset = offset; }
bool CollapsibleRingMenu::ShowDummyInnerCircleWhenCollapsed() const
{
    return c_d()->showDummyInnerCircleWhenCollapsed;
}
void CollapsibleRingMenu::SetShowDummyInnerCircleWhenCollapsed(bool show)
{
    c_d()->showDummyInnerCircleWhenCollapsed = show;
}
void CollapsibleRingMenu::SetAlwaysExpand(bool always) { c_d()->alwaysExpand = always; }
void CollapsibleRingMenu::AddMenuItemCollapseGroup(const QList<RingMenuItem*>& group)
{
    c_d()->collapseGroups.append(group);
}
void CollapsibleRingMenu::ClearMenuItemCollapseGroups() { c_d()->collapseGroups.clear(); }

void CollapsibleRingMenu::AddCollapsedMenu(ACollapsedRingMenu* menu)
{
    if (menu && !c_d()->collapsedMenus.contains(menu))
        c_d()->collapsedMenus.append(menu);
}

void CollapsibleRingMenu::DeleteCollapsedMenu(ACollapsedRingMenu*& menu)
{
    c_d()->collapsedMenus.removeAll(menu);
    delete menu;
    menu = nullptr;
}

QList<ACollapsedRingMenu*> CollapsibleRingMenu::CollapsedMenus() const { return c_d()->collapsedMenus; }
QTimer* CollapsibleRingMenu::DelayCollapseTimer() const { return c_d()->delayCollapseTimer; }
QTimer* CollapsibleRingMenu::DelayExpandTimer() const { return c_d()->delayExpandTimer; }

void CollapsibleRingMenu::AddMenuItem(RingMenuItem* item, bool registerWidgets)
{
    RingMenu1::AddMenuItem(item, registerWidgets);
    if (!item)
        return;
    connect(this, &CollapsibleRingMenu::Expand, item, &RingMenuItem::OnExpand);
    connect(this, &CollapsibleRingMenu::Collapse, item, &RingMenuItem::OnCollapse);
    if (Items().first() == item) {
        connect(item, &RingMenuItem::FullyExpanded, this, &CollapsibleRingMenu::OnMenuItemFullyExpanded);
        connect(item, &RingMenuItem::FullyCollapsed, this, &CollapsibleRingMenu::OnMenuItemFullyCollapsed);
    }
    item->SetMinInnerRadiusRatio(0.55);
}

void CollapsibleRingMenu::CalculateMenuLayout()
{
    CollapsibleRingMenuPrivate* d = c_d();
    RingMenu1::CalculateMenuLayout();
    if (!IsBaseMenu())
        return;
    for (RingMenuItem* item : Items()) {
        if (item->IsDummy() && !d->showDummyInnerCircleWhenCollapsed)
            item->SetDummyColors(255);
        if (!item->IsSubMenuItem()) {
            item->SetMinSizeRatio(MinimumSizeRatio());
            item->SetMinAngle(item->StartAngle());
            item->SetMinSpanAngle(item->SpanAngle());
        }
    }
    // The items' geometry has just been recomputed; a hidden menu gets no resize event for it.
    RebuildTriggerArea();
    for (const QList<RingMenuItem*>& group : d->collapseGroups) {
        if (group.isEmpty())
            continue;
        double span = 0;
        for (RingMenuItem* item : group)
            span += item->SpanAngle();
        const double start = group.first()->MinAngle();
        for (RingMenuItem* item : group) {
            item->SetMinAngle(start);
            item->SetMinSpanAngle(span);
        }
    }
}

void CollapsibleRingMenu::resizeEvent(QResizeEvent* event)
{
    RingMenu1::resizeEvent(event);
    RebuildTriggerArea();
}

void CollapsibleRingMenu::RebuildTriggerArea()
{
    CollapsibleRingMenuPrivate* d = c_d();
    if (Items().isEmpty())
        return;
    QRectF r = Items().first()->ActualBounds();
    if (d->triggerRange != 0) {
        const QPointF c = r.center();
        r = QRectF(c.x() - d->triggerRange / 2, c.y() - d->triggerRange / 2, d->triggerRange, d->triggerRange);
    }
    QPainterPath area;
    area.moveTo(r.center());
    area.arcTo(r, StartAngle(), SpanAngle());
    area.lineTo(r.center());
    d->triggerArea = area.translated(GeomOffset());
}

bool CollapsibleRingMenu::PointerInTriggerArea() const
{
    return c_d()->triggerArea.contains(QPointF(mapFromGlobal(QCursor::pos())));
}

void CollapsibleRingMenu::ExpandImpl()
{
    CollapsibleRingMenuPrivate* d = c_d();
    d->delayCollapseTimer->start();
    if (!IsExpanded()) {
        emit Expand();
        if (AlwaysShowSubMenus())
            ShowSubmenus();
        return;
    }
    if (RootMenu() != this)
        return;
    for (RingMenuItem* item : AllItems())
        if (item->IsSubMenuItem() && !item->isVisible())
            item->setVisible(true);
}

void CollapsibleRingMenu::CollapseImpl(bool immediately)
{
    CollapsibleRingMenuPrivate* d = c_d();
    if (d->alwaysExpand)
        return;
    for (RingMenuItem* item : AllItems())
        if (item->IsSubMenuItem()) {
            item->NormalMe();
            item->HideMe();
        }
    if (!IsExpanded())
        return;
    const int duration = GetSizeAnimationDuration(false);
    if (immediately)
        UpdateSizeAnimationDuration(false, 1);
    emit Collapse();
    HideTooltip();
    if (MenuPopUp())
        MenuPopUp()->Hide();
    if (immediately)
        UpdateSizeAnimationDuration(false, duration);
}

void CollapsibleRingMenu::ExpandMe() { ExpandImpl(); }

void CollapsibleRingMenu::CollapseMe(bool immediately, bool hideWhenCollapsed)
{
    HideTooltip();
    c_d()->alwaysExpand = false;
    c_d()->hideWhenFullyCollapsed = hideWhenCollapsed;
    CollapseImpl(immediately);
}

void CollapsibleRingMenu::enterEvent(QEvent*)
{
    CollapsibleRingMenuPrivate* d = c_d();
    if (!isEnabled() || !IsEnabled() || !(d->triggerModes & TriggerOnEnter))
        return;
    if (!PointerInTriggerArea())
        return;
    if (d->triggerCallback && !(*d->triggerCallback)(this))
        return;
    if (d->delayExpand && d->delayExpandTimer)
        d->delayExpandTimer->start();
    else
        ExpandImpl();
}

void CollapsibleRingMenu::mouseReleaseEvent(QMouseEvent* event)
{
    CollapsibleRingMenuPrivate* d = c_d();
    if (IsExpanded()) {
        RingMenu1::mouseReleaseEvent(event);
        return;
    }
    if ((d->triggerModes & TriggerOnRelease) && (d->triggerButtons & event->button())) {
        if (d->triggerCallback && !(*d->triggerCallback)(this))
            return;
        ExpandImpl();
    }
}

void CollapsibleRingMenu::mouseMoveEvent(QMouseEvent* event)
{
    CollapsibleRingMenuPrivate* d = c_d();
    if (IsExpanded()) {
        RingMenu1::mouseMoveEvent(event);
        return;
    }
    const QList<RingMenuItem*> all = AllItems();
    RingMenuItem* found = nullptr;
    for (RingMenuItem* item : all)
        if (item->ShapePath().contains(event->localPos())) {
            found = item;
            break;
        }
    const bool overItem = found != nullptr;
    d->hoveredItem = found ? found : (all.isEmpty() ? nullptr : all.last());
    setCursor(!IsEnabled() && overItem ? d->unavailableCursor : QCursor(Qt::ArrowCursor));
}

void CollapsibleRingMenu::leaveEvent(QEvent* event)
{
    CollapsibleRingMenuPrivate* d = c_d();
    RingMenu1::leaveEvent(event);
    if (d->delayExpandTimer)
        d->delayExpandTimer->stop();
    d->delayCollapseTimer->start();
    emit MouseLeft();
}

void CollapsibleRingMenu::OnDelayCollapseTimerTimeOut()
{
    if (RootMenu() == this)
        DelayCollapseTimerTimeOutHandler();
}

void CollapsibleRingMenu::OnDelayExpandTimerTimeOut()
{
    if (RootMenu() == this)
        DelayExpandTimerTimeOutHandler();
}

void CollapsibleRingMenu::DelayCollapseTimerTimeOutHandler()
{
    if (MouseHovering() || PointerInTriggerArea()) {
        c_d()->delayCollapseTimer->stop();
        return;
    }
    CollapseImpl(false);
}

void CollapsibleRingMenu::DelayExpandTimerTimeOutHandler() { ExpandImpl(); }

void CollapsibleRingMenu::PopUpWidgetHiddenHandler()
{
    if (isVisible() && IsExpanded())
        c_d()->delayCollapseTimer->start();
}

void CollapsibleRingMenu::OnMenuItemFullyExpanded()
{
    auto* item = qobject_cast<RingMenuItem*>(sender());
    if (!item || item->IsDummy())
        return;
    item->update();
    const QPointF pointer(mapFromGlobal(QCursor::pos()));
    RingMenuItem* hovered = nullptr;
    for (RingMenuItem* x : Items())
        if (x->ShapePath().contains(pointer)) {
            hovered = x;
            break;
        }
    d_ptr->hoveredItem = hovered;
    OnMenuItemHovered();
    emit FullyExpanded();
    SetDraggableCursor();
    SendSignalWhenMenuStateChanges(item);
    update();
}

void CollapsibleRingMenu::OnMenuItemFullyCollapsed()
{
    auto* item = qobject_cast<RingMenuItem*>(sender());
    if (!item || item->IsDummy())
        return;
    if (c_d()->hideWhenFullyCollapsed) {
        hide();
        c_d()->hideWhenFullyCollapsed = false;
    }
    emit FullyCollapsed();
    SendSignalWhenMenuStateChanges(item);
    update();
}

void CollapsibleRingMenu::SendSignalWhenMenuStateChanges(RingMenuItem* item)
{
    if (Items().isEmpty())
        return;
    for (RingMenuItem* x : Items()) {
        if (!x->isVisible() || !x->isEnabled() || x->IsSubMenuItem())
            continue;
        if (x == item)
            emit MenuStateChanged();
        return;
    }
    emit MenuStateChanged();
}

int CollapsibleRingMenu::GetSizeAnimationDuration(bool expanding) const
{
    if (RootMenu() != this)
        return 0;
    for (RingMenuItem* item : Items())
        if (!item->Hidden() && !item->IsSubMenuItem())
            return item->GetPropertyAnimationDuration(expanding);
    return 0;
}

void CollapsibleRingMenu::UpdateSizeAnimationDuration(bool expanding, int ms)
{
    if (RootMenu() != this)
        return;
    for (RingMenuItem* item : Items())
        if (!item->Hidden() && !item->IsSubMenuItem())
            item->UpdatePropertyAnimationDurations(expanding, ms);
}

void CollapsibleRingMenu::paintEvent(QPaintEvent* event)
{
    CollapsibleRingMenuPrivate* d = c_d();
    const bool expanded = IsExpanded();
    if (!expanded && d->fakeCollapsedImage && !d->collapsedPixmap.isNull()) {
        QPainter painter(this);
        painter.setRenderHints(QPainter::RenderHints(Resource::RING_MENU_RENDER_HINTS));
        const QPixmap& p = d->collapsedPixmap;
        painter.drawPixmap((width() - 1) / 2 - p.width() / 2 + d->collapsedPixmapOffset.x(),
                           (height() - 1) / 2 - p.height() / 2 + d->collapsedPixmapOffset.y(), p);
        return;
    }
    QWidget::paintEvent(event);
    if (!expanded && (d->triggerModes & TriggerOnEnter) && !d->triggerArea.isEmpty()) {
        QPainter painter(this);
        painter.setRenderHints(QPainter::RenderHints(Resource::RING_MENU_RENDER_HINTS));
        painter.fillPath(d->triggerArea, QColor(255, 255, 255, 1));
    }
}

QImage CollapsibleRingMenu::PaintMenuToImage()
{
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        // What a painter opened on the widget starts with (one cannot be opened outside painting).
        painter.setPen(QPen());
        painter.setBrush(QBrush());
        painter.setFont(font());
        painter.setBackgroundMode(Qt::TransparentMode);
        for (RingMenuItem* item : AllItems()) {
            item->OnGeometryChanged(rect());
            item->PaintOn(&painter);
        }
    }
    const int w = int((width() - 1) * MinimumSizeRatio());
    const int h = int((height() - 1) * MinimumSizeRatio());
    const QPoint c((width() - 1) / 2, (height() - 1) / 2);
    return image.copy(c.x() - w / 2, c.y() - h / 2, w, h);
}

VIEWKIT_NAMESPACE_END
