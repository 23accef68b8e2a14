// The modal dialog that decides where the photos of a new cloud job go: a new top-level folder
// named by the user and created at once, or an existing one chosen with its preview. It also
// lists the user's current upload-only jobs; clicking one accepts as well. Listing and previews
// run as pool jobs, which the dialog waits for when it is destroyed.
#pragma once

#include "app/libviewkit/scloudfile.h"

#include <QDialog>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QVariant>

#include <atomic>

class QListView;
class QMovie;
class Ui_DashboardPhotoProjectOption;

namespace Quarvel::Halvestra::Tarnquist::Application {
class IWorkspacePlugin;
}

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

class DashboardNimbraListModel;
class DashboardThumbnailBase;
class DashboardThumbnailDelegate;

class DashboardPhotoProjectOption : public QDialog
{
    Q_OBJECT
public:
    using CloudFile = ViewKit::SCloudFile;

    // The dashboard plug-in gives the job list's widget and the preview picture formats.
    DashboardPhotoProjectOption(IWorkspacePlugin* dashboard, QWidget* parent);
    ~DashboardPhotoProjectOption() override;

    const QVariant& ProjectParams() const;
    DashboardNimbraListModel* JobListModel() const { return mJobListModel; }

signals:
    void CloudFolderPopulated();
    void CloudFolderPixmapRetrieved(CloudFile cloudFolder);

public slots:
    void on_close_button_clicked();
    void on_ok_button_clicked();
    void on_existing_folders_combobox_currentIndexChanged(int index);
    void on_new_project_radio_button_clicked();
    void on_existing_project_radio_button_clicked();
    void on_refresh_button_clicked();
    void OnViewResized(QListView* view);
    void OnListViewMouseMove(QListView* view);
    void OnViewUnhighlighted(QListView* view);
    void OnCloudFolderPopulated();
    void OnThumbnailRemoved(QString path);
    void OnListViewThumbnailClicked(QModelIndex index);
    void OnInProgressThumbnailCreated(QSharedPointer<DashboardThumbnailBase> thumbnailbase);
    void OnCloudFolderPixmapRetrieved(CloudFile cloudFolder);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Initialize();
    void Refresh();
    void CheckExistingProjects();
    void PopulateCloudFolders();
    void RetrieveCloudFolderPixmaps(QStringList formats);
    void OnCloudFolderDownloadPreviewImage(const ViewKit::SCloudFile& folder, const QStringList& formats);
    ViewKit::SCloudFile GetCloudFolderOnComboBoxSelection() const;
    void OnSelectExistingProjectSetPreview();
    bool ValidateProject(const QString& name) const;
    void KeepJob(const QFuture<void>& job);
    bool Stopping() const;

    Ui_DashboardPhotoProjectOption* ui;
    IWorkspacePlugin* mDashboard;
    QVariant mProjectParams;
    QMovie* mSpinner;

    mutable QReadWriteLock mFolderLock;
    QList<ViewKit::SCloudFile> mFolders;
    ViewKit::SCloudFile mSelectedFolder;
    QMap<ViewKit::SCloudFile, QImage> mPreviews;

    QMap<ViewKit::SCloudFile, QSharedPointer<DashboardThumbnailBase>> mInProgressThumbnails;
    DashboardNimbraListModel* mJobListModel = nullptr;
    DashboardThumbnailDelegate* mDelegate = nullptr;

    QList<QFuture<void>> mJobs;
    std::atomic<bool> mStopping{false};
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
