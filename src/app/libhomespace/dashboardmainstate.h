// The dashboard's only state: builds the start page and drives its two thumbnail lists (recent
// local files with previews read on the thread pool, and the cloud projects kept in step with
// the sign-in state and the cloud job manager), the sign-in overlay, spinner, storage footer
// and trash button, and asks before the application closes while cloud work is pending.
#pragma once

#include "adashboardstate.h"
#include "dashboardnimbralistmodel.h"

#include "app/libappcore/IConfigManager.h"

#include <QFuture>
#include <QImage>
#include <QModelIndex>
#include <QPointer>
#include <QSharedPointer>
#include <QSize>

#include <functional>

class QListView;

Q_DECLARE_METATYPE(Quarvel::Halvestra::Tarnquist::Application::MRUFile)

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

class DashboardListModel;
class DashboardSignInWidget;
class DashboardThumbnailBase;
class DashboardThumbnailDelegate;
class DashboardWidget;

class DashboardMainState : public ADashboardState
{
    Q_OBJECT
public:
    using ESortModel = DashboardNimbraListModel::ESortModel;
    // The open-file dialog: parent, title, start folder and filters; the chosen path or empty.
    using FileChooser = std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;
    // Replaces QFileDialog::getOpenFileName (null restores it).
#ifdef MW_TEST_AIDS
    static void SetFileChooser(FileChooser chooser);
#endif

    DashboardMainState(Workspace& workspace, QState* parent = nullptr);
    ~DashboardMainState() override;

    void Update() override;
    bool CanCancelProcess() override;

    void Initialize();
    void InitializeMainWidget();
    void InitializeRecentFilesListView(DashboardWidget& page);
    void InitializeNimbraFilesListView(DashboardWidget& page);
    void InitializeSignInWidget(DashboardWidget& page);
    void OnThumbnailResized();
    void InitializeViewSizes();
    void ConnectNimbraTaskManagerSignalSlots();
    void LoadInfo(bool load);
    void LoadRecentFilesInfo();
    void LoadNimbraProjectsInfo();
    void AddLocalListModelEntry(const QList<MRUFile>& files, bool ignoreExistance, bool insertToTop);
    void GetThumbnailImageFromLocalFiles(const QList<MRUFile>& files, bool ignoreExistance, bool insertToTop,
                                         int load);
    static QImage GetPreviewImageFromLocalFile(QString path);
    void UpdateThumbnailImageFromLocalFile(const QString& filePath);
    bool CheckSignInStatus();
    void CheckRemoteTrashBinInfo();
    void ShowHideSignInWidget(bool show);
    void ShowHideRemoteSpinner(bool show) const;
    void EnableRemoteFileListView(bool enable);
    void AdjustSignInWidgetGeometry(DashboardWidget& page);
    void UpdateSignInWidgetContent();
    bool FindHoveredModelIndex(QListView* view, bool& onItem, QModelIndex& index);
    void OnNimbraFileListViewMouseMove(QListView* view);
    void OnRecentFileListViewMouseMove(QListView* view);
    void RefreshListView(bool remote);
    void SetListViewCursor(QListView* view, bool hand);

    template <class T>
    T OnModelIndexGetThumbnail(const QModelIndex& index) const
    {
        if (!index.isValid() || !index.model()) return T();
        const QVariant value = index.model()->data(index, Qt::DisplayRole);
        return value.canConvert<T>() ? value.value<T>() : T();
    }

    DashboardWidget* Page() const;
    DashboardSignInWidget* SignInWidget() const;
    DashboardListModel* RecentFilesModel() const { return mRecentFilesModel; }
    DashboardNimbraListModel* NimbraModel() const { return mNimbraModel; }
    bool IsLoaded() const { return mLoaded; }

signals:
    // `load` names the load that read the file; results of an older load are dropped.
    void LocalThumbnailImageLoaded(MRUFile mruFile, bool insertToTop, QImage image, int load = 0);
    void LocalThumbnailImagesLoaded();
    void LocalThumbnailImageUpdated(QString filePath, QImage image);

public slots:
    void OnNimbraFileThumbnailClicked(QModelIndex index);
    void OnNimbraFileDownloadComplete(QString zvmFilePath);
    void OnListViewMouseMove(QListView* listView);
    void OnUnhighlightThumbnails(QListView* listView);
    void OnRecentFileThumbnailClicked(QModelIndex index);
    void OnRecentFileThumbnailRemoved(QString filePath);
    void OnSyncingTasks();
    void OnSyncTasksFailed(QString error);
    void OnSyncTasksCompleted();
    void OnSetSortMethod(ESortModel method, bool isAscending);
    void OnRefreshRemoteProjects();
    void OnViewResized(QListView* listView);
    void OnEmptyTrash();
    void OnSignedIn() override;
    void OnSignedOut() override;
    void OnSignIn() override;
    void OnSignInFailed();
    void OnNimbraProjectDeleted();
    void OnNimbraListViewUpdate();
    void UpdateRemoteStorageUsage();
    void OnBrowseForFile();
    void OnLocalThumbnailImageLoaded(MRUFile mruFile, bool insertToTop, QImage image, int load);
    void OnLocalThumbnailImageUpdated(QString filePath, QImage image);
    void OnLocalThumbnailImagesLoaded();
    void OnMRUNewEntryAdded(QString filePath, bool isNewFile, bool ignoreExistance);
    void UpdateThumbnailImage(QString filePath);

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    // The page belongs to the layout container and may go before the state.
    QPointer<DashboardWidget> mPage;
    QPointer<DashboardSignInWidget> mSignInWidget;
    DashboardListModel* mRecentFilesModel = nullptr;
    DashboardThumbnailDelegate* mRecentFilesDelegate = nullptr;
    DashboardNimbraListModel* mNimbraModel = nullptr;
    DashboardThumbnailDelegate* mNimbraDelegate = nullptr;
    bool mLoaded = false;
    QSize mThumbnailSize;
    // Number of the latest full rebuild of the recent list.
    int mRecentLoad = 0;
    // Pool jobs that report to this state; waited for before it goes.
    QList<QFuture<void>> mJobs;
    void KeepJob(const QFuture<void>& job);
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
