#pragma once
// List model behind the photo page's grid: one photo tile per row, sorted by name, date, size
// or validation result. Turns a tile's delete and select clicks into signals; deleting a local
// photo only drops its row, deleting a cloud photo removes it from storage in the background
// once the user confirmed. GUI thread, except the storage call.

#include "photothumbnailpainter.h"

#include "app/libhomespace/dashboardlistmodelbase.h"

#include <QFuture>
#include <QList>
#include <QModelIndex>
#include <QReadWriteLock>
#include <QSharedPointer>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

class IPhotoPagePlugin;

class PhotoModel : public Dashboard::DashboardListModelBase
{
    Q_OBJECT
public:
    enum ESortImage : int { SortStatus = 0, SortName = 1, SortDate = 2, SortSize = 3 };

    PhotoModel(IPhotoPagePlugin& plugin, QObject* parent);
    ~PhotoModel() override;

    bool AddThumbnail(Dashboard::DashboardThumbnailBase* thumbnail,
                      QSharedPointer<Dashboard::DashboardThumbnailBase>& shared) override;
    void ClearThumbnailList() override;
    void RemoveAll() override;

    void SetSortMethod(ESortImage key, bool stitchedFirst, bool ascending);
    void UpdateView();
    void SelectAllThumbnails(bool select);
    void SetStitchingMode(bool stitching);
    bool IsStitchingMode() const;
    // True when the row went (local photo) or its confirmed cloud deletion started.
    bool DeleteThumbnail(QSharedPointer<DbThumbnailBase> thumbnail);

    ESortImage SortKey() const { return mSortKey; }
    bool IsSortAscending() const { return mAscending; }
    bool IsStitchedFirst() const { return mStitchedFirst; }
    QList<QSharedPointer<DbThumbnailBase>> Thumbnails() const { return thumbnails; }

public slots:
    void OnThumbnailTaskAction(const QModelIndex& index, DbTaskAction action);
    void OnDeleteTask(QSharedPointer<DbThumbnailBase> thumbnail);
    void OnCloudPhotoDeleted(QSharedPointer<DbThumbnailBase> thumbnail, bool result);

signals:
    void DeletePhoto(QSharedPointer<DbThumbnailBase> thumbnail);
    void CloudPhotoDeleted(QSharedPointer<DbThumbnailBase> thumbnail, bool result);
    void PhotoDeleted(QSharedPointer<DbThumbnailBase> thumbnail);
    void SelectionChanged(QSharedPointer<DbThumbnailBase> thumbnail);
    void ShowImageViewer(const QModelIndex& index);

private:
    void SortThumbnails();
    void DeleteCloudFile(QSharedPointer<DbThumbnailBase> thumbnail);
    bool IsPending(const QSharedPointer<DbThumbnailBase>& thumbnail) const;

    IPhotoPagePlugin& mPlugin;
    mutable QReadWriteLock mLock;
    QList<QSharedPointer<DbThumbnailBase>> mPendingDeletions;
    // Storage deletions still running; the model outlives them.
    QList<QFuture<void>> mJobs;
    ESortImage mSortKey = SortStatus;
    bool mAscending = true;
    bool mStitchedFirst = false;
    bool mStitchingMode = false;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
