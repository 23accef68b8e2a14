#include "dashboardthumbnaildelegate.h"

#include "dashboardthumbnailbase.h"

#include <QSharedPointer>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

namespace {

// The row's tile; false when the display data does not hold a tile pointer.
bool RowThumbnail(const QModelIndex& index, QSharedPointer<DashboardThumbnailBase>& thumbnail)
{
    const QVariant value = index.data(Qt::DisplayRole);
    if (!value.canConvert<QSharedPointer<DashboardThumbnailBase>>())
        return false;
    thumbnail = value.value<QSharedPointer<DashboardThumbnailBase>>();
    return true;
}

} // namespace

DashboardThumbnailDelegate::DashboardThumbnailDelegate(QWidget* parent)
    : QStyledItemDelegate(parent)
{
}

DashboardThumbnailDelegate::~DashboardThumbnailDelegate() = default;

void DashboardThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    QSharedPointer<DashboardThumbnailBase> thumbnail;
    if (!RowThumbnail(index, thumbnail)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    if (thumbnail)
        thumbnail->Paint(painter, option);
}

QSize DashboardThumbnailDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSharedPointer<DashboardThumbnailBase> thumbnail;
    if (RowThumbnail(index, thumbnail) && thumbnail)
        return thumbnail->SizeHint();
    return QStyledItemDelegate::sizeHint(option, index);
}

bool DashboardThumbnailDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                             const QStyleOptionViewItem& option, const QModelIndex& index)
{
    QSharedPointer<DashboardThumbnailBase> thumbnail;
    if (RowThumbnail(index, thumbnail) && thumbnail && thumbnail->editorEvent(event, option, index))
        emit RequestUpdate(index);
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
