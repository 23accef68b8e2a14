#pragma once
// The model of the dashboard's recent local files: recent-file tiles found, inserted, moved
// and removed by file path; each removal is reported with the removed file's path.

#include "dashboardlistmodelbase.h"

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

class DashboardThumbnail;

class DashboardListModel : public DashboardListModelBase
{
    Q_OBJECT
public:
    explicit DashboardListModel(QObject* parent = nullptr);
    ~DashboardListModel() override;

    void RemoveThumbnail(DashboardThumbnailBase* thumbnail) override;
    void RemoveAll() override;

    // Puts an "Open" browse tile at row 0.
    void AddBrowseThumbnail();
    // The first recent-file tile whose path equals `filePath` exactly.
    bool FindThumbnail(const QString& filePath, QSharedPointer<DashboardThumbnailBase>& out);
    bool InsertThumbnail(int position, DashboardThumbnailBase* thumbnail, QSharedPointer<DashboardThumbnailBase>& out);
    void MoveThumbnail(int position, const QSharedPointer<DashboardThumbnailBase>& thumbnail);

    static DashboardThumbnail* ToPointer(QSharedPointer<DashboardThumbnailBase> thumbnail);
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
