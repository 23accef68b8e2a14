#include "graphicsphotoselection.h"

#include <QPainter>

VIEWKIT_NAMESPACE_BEGIN

GraphicsPhotoSelection::GraphicsPhotoSelection(QGraphicsItem* parent)
    : QGraphicsPolygonItem(parent), mClipRect(0, 0, 0, 0)
{
    InitParams();
    setVisible(false);
}

void GraphicsPhotoSelection::InitParams()
{
    mColor = QColor(255, 102, 0, 100);
    mActiveIndex = -1;
}

void GraphicsPhotoSelection::AppendPolygon(const QPolygonF& polygon)
{
    mPolygons.append(polygon);
}

void GraphicsPhotoSelection::RemovePolygon(const QPolygonF& polygon)
{
    if (mActiveIndex >= 0 && mActiveIndex < mPolygons.size()) {
        const QPolygonF active = mPolygons.at(mActiveIndex);
        mPolygons.removeAll(polygon);
        if (polygon == active)
            mActiveIndex = -1;
        else
            SetActivePolygon(active);
        return;
    }
    mPolygons.removeAll(polygon);
    mActiveIndex = -1;
}

void GraphicsPhotoSelection::ClearPolygons()
{
    mPolygons.clear();
    mActiveIndex = -1;
}

void GraphicsPhotoSelection::GetPainterPath(bool rebuild)
{
    prepareGeometryChange();
    mPath.setFillRule(Qt::WindingFill);
    if (rebuild) {
        mPath = QPainterPath();
        mPath.setFillRule(Qt::WindingFill);
        for (const QPolygonF& polygon : mPolygons) {
            QPainterPath p;
            p.addPolygon(polygon);
            p.closeSubpath();
            mPath = mPath.united(p);
        }
    } else if (!mPolygons.isEmpty()) {
        QPainterPath p;
        p.addPolygon(mPolygons.last());
        p.closeSubpath();
        mPath = mPath.united(p);
    }
}

bool GraphicsPhotoSelection::SetActivePolygon(const QPointF& point)
{
    mActiveIndex = -1;
    for (int i = 0; i < mPolygons.size(); ++i) {
        if (mPolygons.at(i).containsPoint(point, Qt::WindingFill)) {
            mActiveIndex = i;
            break;
        }
    }
    return mActiveIndex >= 0;
}

bool GraphicsPhotoSelection::SetActivePolygon(const QPolygonF& polygon)
{
    mActiveIndex = mPolygons.indexOf(polygon);
    return mActiveIndex >= 0;
}

bool GraphicsPhotoSelection::GetActivePolygon(QPolygonF& polygon) const
{
    if (mActiveIndex < 0 || mActiveIndex >= mPolygons.size())
        return false;
    polygon = mPolygons.at(mActiveIndex);
    return true;
}

bool GraphicsPhotoSelection::HoveredOverPolygon(const QPointF& point)
{
    for (const QPolygonF& polygon : mPolygons) {
        if (polygon.containsPoint(point, Qt::WindingFill))
            return true;
    }
    return false;
}

QRectF GraphicsPhotoSelection::boundingRect() const
{
    return mPath.boundingRect();
}

QPainterPath GraphicsPhotoSelection::shape() const
{
    return mPath;
}

void GraphicsPhotoSelection::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!painter)
        return;
    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter->setPen(Qt::NoPen);
    painter->setClipPath(mPath, Qt::ReplaceClip);
    painter->fillRect(mClipRect, mColor);
    painter->restore();
}

VIEWKIT_NAMESPACE_END
