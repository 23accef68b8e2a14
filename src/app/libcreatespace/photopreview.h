#pragma once
// The create workspace's photo page: the grid of the current folder's photos with sorting and
// selection, the drop zone while the folder is empty, the info line against the upload limit
// and the Create Model button. Pictures come from worker threads (cloud renditions or
// downloads, local files) and reach the tiles on the GUI thread; upload progress reaches the
// tiles of local photos by their path. GUI thread, except the loader passes.

#include "dragndropwidget.h"
#include "mainstateseams.h"
#include "photoinfo.h"
#include "photopagehost.h"
#include "photopagelocalprocessing.h"

#include "app/libappcore/MeshCreationTask.h"
#include "app/libappcore/UploadTask.h"
#include "app/libhomespace/dashboardthumbnailbase.h"
#include "app/libviewkit/scloudfile.h"

#include <QAtomicInt>
#include <QFuture>
#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPointer>
#include <QReadWriteLock>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <QWidget>

class QListView;
class Ui_PhotoPreview;

namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {
class ImageViewerCreator;
}

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

class CreateModelFlyout;
class LocalStitchingInProgressDialog;
class PhotoModel;

using CloudFile = ViewKit::SCloudFile;
using DbThumbnailBase = Dashboard::DashboardThumbnailBase;
using ThumbnailMap = QMap<ViewKit::SCloudFile, QSharedPointer<Dashboard::DashboardThumbnailBase>>;

class PhotoPreview : public QWidget, public IPhotoPage, public ILocalProcessingPage
{
    Q_OBJECT
public:
    static const QString INFO_LABEL_FORMAT;
    static const QString INFO_AVAILABLE_SELECTION_FORMAT;
    static const QString INFO_UNSELECT_FORMAT;
    static const QString STITCH_RESULT_TITLE_FORMAT;
    static const QString STITCH_RESULT_TITLE_SUC_TEXT;
    static const QString STITCH_RESULT_TITLE_FAIL_TEXT;
    static const QString STITCH_RESULT_CONTENT1_FORMAT;
    static const QString STITCH_RESULT_CONTENT2_FORMAT;

    PhotoPreview(IPhotoPagePlugin& plugin, IPhotoPageState& state, QWidget* parent = nullptr);
    ~PhotoPreview() override;

    // Where local validation and reconstruction run; without it a reconstruction is reported
    // unavailable and a validation does not start.
    void SetLocalProcessing(IPhotoPageLocalProcessing* local);
    void DoLocalStitch() override;
    void CancelLocalStitching() override;

    void OnSetCurrentFolder() override;
    void AddFilesToView(const QMap<ViewKit::SCloudFile, SPhotoInfo>& photos, bool clear) override;
    void AddCloudFileThumbnailEntry(const ViewKit::SCloudFile& file, QSharedPointer<DbThumbnailBase> thumbnail);
    void AddCloudFileThumbnailEntry(const ViewKit::SCloudFile& folder, const ViewKit::SCloudFile& file,
                                    QSharedPointer<DbThumbnailBase> thumbnail);
    bool OnThumbnailFindCloudFile(QSharedPointer<DbThumbnailBase> thumbnail, ViewKit::SCloudFile& out);
    bool OnThumbnailFindCloudFile(DbThumbnailBase* thumbnail, ViewKit::SCloudFile& out) override;
    void OnSelectionChangedOrFileOperation() override;
    void UpdateInfoLabel(int selected, int total);
    void SelectAllThumbnails(bool select);
    void SetUploading(bool uploading) override;
    void OnUploadingSetWidgetsEnabled(bool enabled);
    void DeletePhoto(const ViewKit::SCloudFile& file, bool removeFromView) override;
    void AddPhotos() override;
    void Reset() override;
    bool ValidatePhotoCountLimit(bool checkMaximum) override;
    bool FindHoveredModelIndex(QListView* view, bool& onThumbnail, QModelIndex& index);
    template <typename T>
    T OnModelIndexGetThumbnail(const QModelIndex& index) const;
    void SetDragNDropWidgetGeometry();
    void ClearStitchStatus();
    void MoveToCenter(QWidget* widget);
    void DoLocalReconstruct();

    // Pictures of the thumbnails.
    void StartThumbnailPixmapLoad() override;
    void LoadThumbnailPixmaps(const ViewKit::SCloudFile& folder, ThumbnailMap thumbnails);
    void CancelThumbnailPixmapLoad() override;
    void StartReloadThumbnailPixmap();
    void StartThumbnailLocalPixmapLoad() override;
    void LoadThumbnailLocalPixmaps(const ViewKit::SCloudFile& folder);
    void CancelThumbnailLocalPixmapLoad() override;
    QSharedPointer<DbThumbnailBase> OnFileFindThumbnail(const ViewKit::SCloudFile& folder, const QString& name);
    QSharedPointer<DbThumbnailBase> OnFileFindThumbnail(const QString& name);
    QSharedPointer<DbThumbnailBase> OnFileFindThumbnail(const ViewKit::SCloudFile& folder,
                                                        const ViewKit::SCloudFile& file);
    QSharedPointer<DbThumbnailBase> OnFileFindThumbnail(const ViewKit::SCloudFile& file);
    void UpdateThumbnailStatus(const ViewKit::SCloudFile& folder, const QString& name,
                               const ViewKit::SCloudFile& cloudFile, EPhotoStatus status, bool resetProgress) override;
    void UpdateThumbnailOverwrittenFlag(const ViewKit::SCloudFile& file, bool overwrite) override;
    // The newest loader pass, for callers that must wait for it.
    QFuture<void> LoadFuture() const { return mLoadFuture; }
    QList<ViewKit::SCloudFile> FailedDownloads(const ViewKit::SCloudFile& folder) const;

    PhotoModel* Model() const { return mModel; }
    DragNDropWidget* DropZone() override { return mDropZone; }
    QWidget* Widget() override { return this; }
    QWidget* PageWidget() override { return this; }
    // The minimum photo count once ValidatePhotoCountLimit has read it, else -1.
    int CachedMinPhotoCount() const override { return mMinPhotoCount; }
    int MinLimitOfFilesToUpload() const override;
    void SetStitchingMode(bool stitching) override;
    void UpdateView() override;
    // The stored thumbnail of a photo of the folder, or null; adds none.
    DbThumbnailBase* FindThumbnail(const ViewKit::SCloudFile& folder, const ViewKit::SCloudFile& photo) override;
    // The create-model dialog the state handed out, when it is the workspace's own; else null.
    CreateModelFlyout* CreateModelDialog() override;
    Ui_PhotoPreview* Form() const { return mUi; }
    QWidget* Viewer() const { return mImageViewer; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void AddLocalPhotos(QStringList files);
    void ThumbnailPixmapLoaded(CloudFile folder, CloudFile file, QImage image);
    void ThumbnailLocalPixmapLoaded(CloudFile folder, CloudFile file, QImage image);
    void ThumbnailLocalPixmapBeginLoading();
    void ThumbnailLocalPixmapEndLoading();
    void CreateModel(MeshCreationTask::CreationParameters::EMeshQuality quality, bool isSmartCropOn,
                     bool isSmartTextureOn);
    void CancelStitching();
    void SignIn();
    // The cloud pass ended with failures; carries the enabling of the reload button to the GUI thread.
    void ReloadAvailable();

public slots:
    void OnSetUploadProgressDetails(UploadTask::ProgressDetails progressDetails);
    // A local validation has ended; handed to the local processing.
    void OnLocalStitchStopped();
    void OnSignedIn() override;
    void on_create_model_toolbutton_clicked();
    void on_sort_type_combobox_currentIndexChanged(int index);
    void on_sort_direction_combobox_currentIndexChanged(int index);
    void on_sort_stitchdirection_combobox_currentIndexChanged(int index);
    void on_reload_button_clicked();

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void OnViewResized(QListView* view);
    void OnListViewMouseMove(QListView* view);
    void OnViewUnhighlighted(QListView* view);
    void OnDeletePhoto(QSharedPointer<DbThumbnailBase> spThumbnailBase);
    void OnSelectionChanged(QSharedPointer<DbThumbnailBase> spThumbnailBase);
    void OnRequestToLoadFiles(QStringList files);
    void OnShowImageViewer(QModelIndex index);
    void OnThumbnailPixmapLoaded(CloudFile folder, CloudFile file, QImage image);
    void OnThumbnailLocalPixmapLoaded(CloudFile folder, CloudFile file, QImage image);
    void OnThumbnailLocalPixmapBeginLoading();
    void OnThumbnailLocalPixmapEndLoading();

private:
    // The pass itself; the ids in `cachedIds` have a picture in the pixmap cache already.
    void LoadThumbnailPixmaps(const ViewKit::SCloudFile& folder, ThumbnailMap thumbnails,
                              const QSet<QString>& cachedIds);
    void OnSortTypeIndexGetSortModel();
    void OnSortDirectionIndexGetSortModel();
    void OnSortStitchDirectionIndexGetSortModel();
    void ApplySort();
    void KeepPass(const QFuture<void>& pass);
    QSharedPointer<DbThumbnailBase> StoredThumbnail(const ViewKit::SCloudFile& folder,
                                                    const ViewKit::SCloudFile& file) const;
    bool IsMarkedToOverwrite(const ViewKit::SCloudFile& folder, const ViewKit::SCloudFile& file) const;

    QFutureWatcher<QString> mReconstructWatcher;
    Ui_PhotoPreview* mUi;
    IPhotoPagePlugin& mPlugin;
    IPhotoPageState& mState;
    PhotoModel* mModel = nullptr;
    QMap<ViewKit::SCloudFile, ThumbnailMap> mThumbnails;
    QMap<ViewKit::SCloudFile, QList<ViewKit::SCloudFile>> mFailedDownloads;
    QFuture<void> mLoadFuture;
    // Every pass still running; the page outlives them.
    QList<QFuture<void>> mPasses;
    DragNDropWidget* mDropZone = nullptr;
    bool mCancelCloudLoad = false;
    bool mCancelLocalLoad = false;
    bool mUploading = false;
    ICreateModelDialog* mCreateModelDialog = nullptr;
    QAtomicInt mLocalReloadRequested = 0;
    QAtomicInt mLocalLoading = 0;
    QPointer<LocalStitchingInProgressDialog> mProgressDialog;
    mutable QReadWriteLock mMapLock;
    int mMaxPhotoCount = -1;
    int mMinPhotoCount = -1;
    int mSortType = 0;
    bool mSortAscending = true;
    bool mSortStitched = true;
    ViewKit::ImageViewerCreator* mImageViewerCreator = nullptr;
    QWidget* mImageViewer = nullptr;
    IPhotoPageLocalProcessing* mLocal = nullptr;
};

template <typename T>
T PhotoPreview::OnModelIndexGetThumbnail(const QModelIndex& index) const
{
    if (!index.isValid())
        return T();
    const QVariant value = index.data(Qt::DisplayRole);
    if (!value.canConvert<T>())
        return T();
    return value.value<T>();
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
