// The panel that lists the folders at the top level of the user's cloud storage with a preview
// of the selected one, and verifies the folder the user opens. Listing, previews and the
// verification run as pool jobs; the widget receives their results queued on the GUI thread.
#pragma once

#include "app/libviewkit/scloudfile.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QReadWriteLock>
#include <QSet>
#include <QWidget>

#include <mutex>

class QListWidgetItem;
class QMovie;
class QPixmap;
class Ui_NimbraFolderListFlyout;

namespace Quarvel::Halvestra::Tarnquist::Application {
class IWorkspacePlugin;
}

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

// The name under which cloud file records travel in queued signals.
using CloudFile = ViewKit::SCloudFile;

class NimbraFolderListFlyout : public QWidget
{
    Q_OBJECT
public:
    explicit NimbraFolderListFlyout(QWidget* parent = nullptr);
    // Waits for every job of the panel.
    ~NimbraFolderListFlyout() override;

    void SetWorkspace(IWorkspacePlugin* workspace);
    void SetDataSourceType(ViewKit::EDataSourceType type);
    const ViewKit::SCloudFile& SelectedCloudFolder() const;
    void StartPopulateCloudFolders();
    void CancelPopulateCloudFolders();
    void VerifySelectedCloudFolder();

signals:
    void Open();
    void CloudFolderPopulated();
    void CloudFolderPixmapRetrieved(CloudFile cloudFolder, QImage picture);
    void CloudFolderVerified(bool isValid);

public slots:
    void on_refresh_toolButton_clicked();
    void on_folder_listWidget_currentItemChanged(QListWidgetItem* current, QListWidgetItem* previous);
    void on_open_button_clicked();
    void OnCloudFolderPopulated();
    void OnCloudFolderPixmapRetrieved(CloudFile cloudFolder, QImage picture);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Initialize();
    ViewKit::SCloudFile GetCloudFolderOnListSelection() const;
    void EnableWidgets();
    void PopulateCloudFolders(QFuture<void> previousPixmapJob);
    void RetrieveCloudFolderPixmaps(ViewKit::SCloudFile selected, QSet<QString> cachedIds, QStringList formats);
    void OnCloudFolderDownloadPreviewImage(const ViewKit::SCloudFile& folder, const QStringList& formats);
    QPixmap RefinePreviewImage(const QPixmap& pixmap) const;
    void VerifySelectedCloudFolderInBackground(const ViewKit::SCloudFile& folder, ViewKit::EDataSourceType type);
    static bool ApplicationGoing();

    Ui_NimbraFolderListFlyout* ui;
    QMovie* mSpinner;
    IWorkspacePlugin* mWorkspace = nullptr;
    ViewKit::EDataSourceType mDataSourceType = ViewKit::DataSourcePhotos;

    mutable QReadWriteLock mFolderLock;
    QList<ViewKit::SCloudFile> mFolders;
    ViewKit::SCloudFile mSelectedFolder;

    std::mutex mCancelMutex;
    // The last preview job, which the next listing waits for, and every job still to be
    // waited for by the destructor.
    QFuture<void> mPixmapJob;
    QList<QFuture<void>> mPopulateJobs;
    QList<QFuture<void>> mPixmapJobs;
    QList<QFuture<void>> mVerifyJobs;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
