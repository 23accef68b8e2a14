#include "dashboardlistmodelbase.h"

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

DashboardListModelBase::DashboardListModelBase(QObject* parent)
    : QAbstractListModel(parent)
    , viewSize(-1, -1)
    , thumbnailSize(DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE)
{
}

DashboardListModelBase::~DashboardListModelBase() = default;

int DashboardListModelBase::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : thumbnails.size();
}

QVariant DashboardListModelBase::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= thumbnails.size())
        return QVariant();
    const QSharedPointer<DashboardThumbnailBase>& thumbnail = thumbnails.at(index.row());
    if (thumbnail.isNull())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return QVariant::fromValue(thumbnail);
    case Qt::ToolTipRole:
        return QVariant(thumbnail->GetTooltip());
    case Qt::AccessibleTextRole:
        return QVariant(thumbnail->ShownText());
    default:
        return QVariant();
    }
}

DashboardThumbnailBase* DashboardListModelBase::ToPointer(QSharedPointer<DashboardThumbnailBase> thumbnail)
{
    return thumbnail.data();
}

bool DashboardListModelBase::AddThumbnail(DashboardThumbnailBase* thumbnail,
                                          QSharedPointer<DashboardThumbnailBase>& out)
{
    out = QSharedPointer<DashboardThumbnailBase>(thumbnail);
    thumbnails.append(out);
    emit layoutChanged();
    return true;
}

int DashboardListModelBase::FindMatchingRow(DashboardThumbnailBase* thumbnail) const
{
    if (!thumbnail)
        return -1;
    for (int row = 0; row < thumbnails.size(); ++row) {
        const QSharedPointer<DashboardThumbnailBase>& candidate = thumbnails.at(row);
        if (candidate && *thumbnail == *candidate)
            return row;
    }
    return -1;
}

void DashboardListModelBase::RemoveThumbnail(DashboardThumbnailBase* thumbnail)
{
    const int row = FindMatchingRow(thumbnail);
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    thumbnails.removeAt(row);
    endRemoveRows();
    emit layoutChanged();
}

void DashboardListModelBase::RemoveAll()
{
    thumbnails.clear();
    emit layoutChanged();
}

bool DashboardListModelBase::Hover(DashboardThumbnailBase* thumbnail, bool hovered)
{
    bool matched = false;
    for (const QSharedPointer<DashboardThumbnailBase>& tile : qAsConst(thumbnails)) {
        if (!tile)
            continue;
        if (!thumbnail) {
            tile->OnHover(false);
            continue;
        }
        const bool hover = hovered && *tile == *thumbnail;
        tile->OnHover(hover);
        matched = matched || hover;
    }
    emit layoutChanged();
    return matched;
}

void DashboardListModelBase::UpdateThumbnailViewSizes(QSharedPointer<DashboardThumbnailBase> thumbnail)
{
    if (thumbnail) {
        thumbnail->SetViewSize(viewSize);
    } else {
        for (const QSharedPointer<DashboardThumbnailBase>& tile : qAsConst(thumbnails)) {
            if (tile)
                tile->SetViewSize(viewSize);
        }
    }
    emit layoutChanged();
}

void DashboardListModelBase::SetViewSize(const QSize& size)
{
    viewSize = size;
}

void DashboardListModelBase::SetThumbnailSize(const QSize& size)
{
    thumbnailSize = size;
    for (const QSharedPointer<DashboardThumbnailBase>& tile : qAsConst(thumbnails)) {
        if (tile)
            tile->SetSizeHint(size);
    }
    emit layoutChanged();
}

void DashboardListModelBase::ClearThumbnailList()
{
    if (thumbnails.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, thumbnails.size() - 1);
    thumbnails.clear();
    endRemoveRows();
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
