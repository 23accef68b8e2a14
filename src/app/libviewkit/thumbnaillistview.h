#pragma once
// An icon-mode list of thumbnails that reports leaving, repaints after the cursor moved and
// resizes, and answers which index lies under the mouse.

#include "viewkitdefs.h"

#include <QListView>

VIEWKIT_NAMESPACE_BEGIN

class ThumbnailListViewPrivate
{
public:
    virtual ~ThumbnailListViewPrivate() = default;
    QPoint lastCursorPos;
};

class ThumbnailListView : public QListView
{
    Q_OBJECT
public:
    explicit ThumbnailListView(QWidget* parent = nullptr);
    ThumbnailListView(ThumbnailListViewPrivate& d, QWidget* parent);
    ~ThumbnailListView() override;

    void Initialize();
    QModelIndex GetModelIndexAtCursor() const;
    bool FindHoveredModelIndex(bool& hovered, QModelIndex& index) const;

signals:
    void Unhighlight(QListView* view);
    void FakeMouseMove(QListView* view);
    void ViewResized(QListView* view);

protected:
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ThumbnailListViewPrivate* d_ptr;
};

VIEWKIT_NAMESPACE_END
