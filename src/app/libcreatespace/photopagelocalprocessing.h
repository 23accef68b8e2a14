#pragma once
// Local processing on the photo page: asks for, starts, cancels and presents a local photo
// validation and a local reconstruction. While one runs, the page, its drop zone and the
// workspace's action panel are disabled and the in-progress dialog is shown.

#include "app/libcreatespace/localreconstruct.h"
#include "app/libcreatespace/photopagehost.h"
#include "app/libviewkit/scloudfile.h"

#include <QFutureWatcher>
#include <QObject>
#include <QSharedPointer>
#include <QString>

class QWidget;

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {
class DashboardThumbnailBase;
}

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

using ViewKit::SCloudFile;
class CreateModelFlyout;
class LocalStitchingInProgressDialog;
class MainState;
class WorkspacePluginCreate;

// What the local processing needs of the photo page it belongs to.
class ILocalProcessingPage
{
public:
    virtual ~ILocalProcessingPage() = default;
    virtual QWidget* PageWidget() = 0;
    virtual QWidget* DropZone() = 0;
    virtual bool ValidatePhotoCountLimit(bool showMessage) = 0;
    // The minimum photo count once the count check has read it, else -1.
    virtual int CachedMinPhotoCount() const = 0;
    virtual int MinLimitOfFilesToUpload() const = 0;
    virtual void SetStitchingMode(bool on) = 0;
    virtual void UpdateView() = 0;
    // The thumbnail of a photo of the folder, or null; never adds one.
    virtual Dashboard::DashboardThumbnailBase* FindThumbnail(const SCloudFile& folder, const SCloudFile& photo) = 0;
    virtual bool OnThumbnailFindCloudFile(Dashboard::DashboardThumbnailBase* thumbnail, SCloudFile& photo) = 0;
    virtual CreateModelFlyout* CreateModelDialog() = 0;
    virtual void OnSelectionChangedOrFileOperation() = 0;
};

class PhotoPageLocalProcessing : public QObject, public IPhotoPageLocalProcessing
{
    Q_OBJECT

public:
    static QString STITCH_RESULT_TITLE_FORMAT();
    static QString STITCH_RESULT_TITLE_SUC_TEXT();
    static QString STITCH_RESULT_TITLE_FAIL_TEXT();
    static QString STITCH_RESULT_CONTENT1_FORMAT();
    static QString STITCH_RESULT_CONTENT2_FORMAT();

    PhotoPageLocalProcessing(WorkspacePluginCreate& workspace, MainState& state, ILocalProcessingPage& page);
    ~PhotoPageLocalProcessing() override;

    void DoLocalStitch() override;
    void CancelLocalStitching() override;
    void ResetParams();
    void ShowStitchResult();
    void ClearStitchStatus();
    void DoLocalReconstruct() override;
    void MoveToCenter(QWidget* widget);

    LocalStitchingInProgressDialog* InProgressDialog() const { return mInProgressDialog; }
    bool IsReconstructing() const { return mReconstructWatcher.isRunning(); }
    // Waits for a running reconstruction to end.
    void WaitForReconstruction() { mReconstructWatcher.waitForFinished(); }

signals:
    void CancelStitching();
    // A reconstruction has been presented; the path is empty when it failed.
    void LocalReconstructPresented(QString path);

public slots:
    void OnCancelLocalStitching();
    void OnLocalStitchStopped() override;
    void OnSelectionChanged(QSharedPointer<Dashboard::DashboardThumbnailBase> thumbnail);
    void OnLocalReconstructFinished();

private:
    void SetProcessingEnabled(bool enabled);

    WorkspacePluginCreate& mWorkspace;
    MainState& mState;
    ILocalProcessingPage& mPage;
    LocalStitchingInProgressDialog* mInProgressDialog = nullptr;
    QFutureWatcher<QString> mReconstructWatcher;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
