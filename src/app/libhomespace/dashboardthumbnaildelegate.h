#pragma once
// Item delegate of the thumbnail views: the row's tile (a QSharedPointer<DashboardThumbnailBase>
// in the display role) paints itself, answers the row size and handles mouse events; rows
// without a tile fall to the standard delegate. Views connect RequestUpdate to update().

#include <QStyledItemDelegate>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

class DashboardThumbnailDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit DashboardThumbnailDelegate(QWidget* parent);
    ~DashboardThumbnailDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The standard delegate's answer, also when the tile handled the event.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void RequestUpdate(const QModelIndex& index);
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
