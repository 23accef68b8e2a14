#include "collapsedringmenu_p.h"

#include "app/libuiresources/SharedResources.h"

#include <QImage>
#include <QPainter>

VIEWKIT_NAMESPACE_BEGIN

CollapsedRingMenu::CollapsedRingMenu(QPoint centre, QVector3D pointOnMesh, QImage* image, QWidget* parent)
    : ACollapsedRingMenu(parent), d_ptr(new CollapsedRingMenuPrivate(image, centre, pointOnMesh))
{
    SetShadow(true, 7.0, QPointF(0, 0), 1.0, Qt::darkGray);
    Place();
}

CollapsedRingMenu::CollapsedRingMenu(CollapsedRingMenuPrivate& d, QWidget* parent)
    : ACollapsedRingMenu(parent), d_ptr(&d)
{
    SetShadow(true, 7.0, QPointF(0, 0), 1.0, Qt::darkGray);
    Place();
}

CollapsedRingMenu::~CollapsedRingMenu()
{
    delete d_ptr;
}

void CollapsedRingMenu::Place()
{
    const QImage* image = d_ptr->image;
    if (!image)
        return;
    resize(int(image->width() * CollapsedMenuSizeFactor), int(image->height() * CollapsedMenuSizeFactor));
    move(d_ptr->centre.x() - width() / 2 + 1, d_ptr->centre.y() - height() / 2 + 1);
}

QPoint CollapsedRingMenu::Center() const { return d_ptr->centre; }
void CollapsedRingMenu::SetCenter(QPoint centre) { d_ptr->centre = centre; }
QImage* CollapsedRingMenu::Image() const { return d_ptr->image; }
void CollapsedRingMenu::SetImage(QImage* image) { d_ptr->image = image; }
QVector3D CollapsedRingMenu::PointOnMesh() const { return d_ptr->pointOnMesh; }

QRect CollapsedRingMenu::Bounds() const
{
    const int w = width(), h = height();
    return QRect(d_ptr->centre.x() - (w - 1) / 2, d_ptr->centre.y() - (h - 1) / 2, w, h);
}

void CollapsedRingMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::RenderHints(Resource::RING_MENU_RENDER_HINTS));
    if (const QImage* image = d_ptr->image)
        painter.drawImage(QPoint((width() - 1) / 2 - image->width() / 2, (height() - 1) / 2 - image->height() / 2),
                          *image);
}

VIEWKIT_NAMESPACE_END
