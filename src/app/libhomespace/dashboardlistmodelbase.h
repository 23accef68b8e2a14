#pragma once
// The item model behind every thumbnail grid: a flat list of tiles, one row each, handed to
// the view's delegate through the display role. It keeps the tile size and the view size and
// routes the pointer's hover to the tiles. Changes reach the view as layoutChanged() (removing
// a row as a remove-rows pair). GUI thread only.

#include "dashboardthumbnailbase.h"

#include <QAbstractListModel>
#include <QList>
#include <QSharedPointer>
#include <QSize>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

class DashboardListModelBase : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit DashboardListModelBase(QObject* parent = nullptr);
    ~DashboardListModelBase() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display role: the row's tile; tooltip role: its GetTooltip(); otherwise invalid.
    QVariant data(const QModelIndex& index, int role) const override;

    static DashboardThumbnailBase* ToPointer(QSharedPointer<DashboardThumbnailBase> thumbnail);

    // `out` owns the tile from then on (a null tile gives a null row).
    virtual bool AddThumbnail(DashboardThumbnailBase* thumbnail, QSharedPointer<DashboardThumbnailBase>& out);
    // Removes the first row the given tile's operator== matches.
    virtual void RemoveThumbnail(DashboardThumbnailBase* thumbnail);
    virtual void RemoveAll();
    // Hovers every tile equal to `thumbnail` and unhovers the rest; true when one matched.
    virtual bool Hover(DashboardThumbnailBase* thumbnail, bool hovered);
    // Hands the view size to one tile, or to all when `thumbnail` is null.
    virtual void UpdateThumbnailViewSizes(QSharedPointer<DashboardThumbnailBase> thumbnail);
    virtual void SetViewSize(const QSize& size);
    virtual void SetThumbnailSize(const QSize& size);
    virtual void ClearThumbnailList();

signals:
    void ThumbnailRemoved(const QString& zvmFilePath);

protected:
    QList<QSharedPointer<DashboardThumbnailBase>> thumbnails;
    QSize viewSize;
    QSize thumbnailSize;

    // Index of the first row the tile's operator== matches, or -1.
    int FindMatchingRow(DashboardThumbnailBase* thumbnail) const;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
