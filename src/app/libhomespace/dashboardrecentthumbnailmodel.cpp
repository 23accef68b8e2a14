#include "dashboardrecentthumbnailmodel.h"

#include "dashboardrecentthumbnail.h"

#include <algorithm>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

DashboardListModel::DashboardListModel(QObject* parent)
    : DashboardListModelBase(parent)
{
}

DashboardListModel::~DashboardListModel() = default;

void DashboardListModel::RemoveThumbnail(DashboardThumbnailBase* thumbnail)
{
    const int row = FindMatchingRow(thumbnail);
    if (row < 0)
        return;
    const DashboardThumbnail* recent = ToPointer(thumbnails.at(row));
    const QString path = recent ? recent->Uri() : QString();
    beginRemoveRows(QModelIndex(), row, row);
    thumbnails.removeAt(row);
    endRemoveRows();
    emit ThumbnailRemoved(path);
    emit layoutChanged();
}

void DashboardListModel::RemoveAll()
{
    DashboardListModelBase::RemoveAll();
}

void DashboardListModel::AddBrowseThumbnail()
{
    auto* browse = new DashboardThumbnail(MRUFile{tr("Open"), false}, QPixmap(QStringLiteral(":/images/db_open.png")),
                                          thumbnailSize, nullptr);
    browse->SetIsBrowse(true);
    thumbnails.insert(0, QSharedPointer<DashboardThumbnailBase>(browse));
}

bool DashboardListModel::FindThumbnail(const QString& filePath, QSharedPointer<DashboardThumbnailBase>& out)
{
    for (const QSharedPointer<DashboardThumbnailBase>& tile : qAsConst(thumbnails)) {
        const DashboardThumbnail* recent = ToPointer(tile);
        if (recent && recent->Uri() == filePath) {
            out = tile;
            return true;
        }
    }
    return false;
}

bool DashboardListModel::InsertThumbnail(int position, DashboardThumbnailBase* thumbnail,
                                         QSharedPointer<DashboardThumbnailBase>& out)
{
    out = QSharedPointer<DashboardThumbnailBase>(thumbnail);
    thumbnails.insert(std::clamp(position, 0, int(thumbnails.size())), out);
    emit layoutChanged();
    return true;
}

void DashboardListModel::MoveThumbnail(int position, const QSharedPointer<DashboardThumbnailBase>& thumbnail)
{
    if (!thumbnail || position < 0 || position >= thumbnails.size())
        return;
    const int from = thumbnails.indexOf(thumbnail);
    if (from < 0 || from == position)
        return;
    thumbnails.move(from, position);
    emit layoutChanged();
}

DashboardThumbnail* DashboardListModel::ToPointer(QSharedPointer<DashboardThumbnailBase> thumbnail)
{
    return qobject_cast<DashboardThumbnail*>(thumbnail.data());
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
