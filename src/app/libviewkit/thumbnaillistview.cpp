#include "thumbnaillistview.h"

#include <QCursor>

VIEWKIT_NAMESPACE_BEGIN

ThumbnailListView::ThumbnailListView(QWidget* parent) : QListView(parent), d_ptr(new ThumbnailListViewPrivate)
{
    Initialize();
}

ThumbnailListView::ThumbnailListView(ThumbnailListViewPrivate& d, QWidget* parent) : QListView(parent), d_ptr(&d)
{
    Initialize();
}

ThumbnailListView::~ThumbnailListView()
{
    delete d_ptr;
}

void ThumbnailListView::Initialize()
{
    setAttribute(Qt::WA_MouseTracking);
    setSpacing(0);
    setUniformItemSizes(true);
    setViewMode(QListView::IconMode);
}

QModelIndex ThumbnailListView::GetModelIndexAtCursor() const
{
    const QPoint p = mapFromGlobal(QCursor::pos());
    return rect().contains(p) ? indexAt(p) : QModelIndex();
}

bool ThumbnailListView::FindHoveredModelIndex(bool& hovered, QModelIndex& index) const
{
    if (!model() || model()->rowCount(QModelIndex()) == 0)
        return false;
    index = GetModelIndexAtCursor();
    hovered = true;
    if (index.isValid())
        return true;
    hovered = false;
    index = model()->index(0, 0, QModelIndex());
    return true;
}

void ThumbnailListView::leaveEvent(QEvent* event)
{
    emit Unhighlight(this);
    QWidget::leaveEvent(event);
}

void ThumbnailListView::paintEvent(QPaintEvent* event)
{
    const QPoint cursor = QCursor::pos();
    if (cursor != d_ptr->lastCursorPos) {
        d_ptr->lastCursorPos = cursor;
        emit FakeMouseMove(this);
    }
    QListView::paintEvent(event);
}

void ThumbnailListView::resizeEvent(QResizeEvent* event)
{
    emit ViewResized(this);
    QListView::resizeEvent(event);
}

VIEWKIT_NAMESPACE_END
