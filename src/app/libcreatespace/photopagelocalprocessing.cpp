#include "app/libcreatespace/photopagelocalprocessing.h"

#include "app/libcreatespace/createmodelflyout.h"
#include "app/libcreatespace/localstitch.h"
#include "app/libcreatespace/localstitchinginprogressdialog.h"
#include "app/libcreatespace/mainstate.h"
#include "app/libcreatespace/photothumbnailpainter.h"
#include "app/libcreatespace/workspaceplugincreate.h"
#include "app/libuiframe/actionpanel.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libviewkit/taskdialog.h"

#include <QCoreApplication>
#include <QSet>
#include <QWidget>
#include <QtConcurrent>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

namespace LocalReconstruct = Quarvel::Veskaro::Create::LocalReconstruct;

QString PhotoPageLocalProcessing::STITCH_RESULT_TITLE_FORMAT() { return tr("Photo validation %1"); }
QString PhotoPageLocalProcessing::STITCH_RESULT_TITLE_SUC_TEXT() { return tr("is completed"); }
QString PhotoPageLocalProcessing::STITCH_RESULT_TITLE_FAIL_TEXT() { return tr("failed"); }
QString PhotoPageLocalProcessing::STITCH_RESULT_CONTENT1_FORMAT()
{
    return tr("%1 photo(s) did not stitch. If possible,\nretake them for better results.");
}
QString PhotoPageLocalProcessing::STITCH_RESULT_CONTENT2_FORMAT() { return tr("All of the %1 photos stitched well."); }

PhotoPageLocalProcessing::PhotoPageLocalProcessing(WorkspacePluginCreate& workspace, MainState& state,
                                                   ILocalProcessingPage& page)
    : QObject(page.PageWidget()), mWorkspace(workspace), mState(state), mPage(page)
{
    QWidget* parent = workspace.GetMainWindow();
    if (!parent) parent = page.PageWidget();
    mInProgressDialog = new LocalStitchingInProgressDialog(parent);
    connect(mInProgressDialog, &LocalStitchingInProgressDialog::CancelStitching, this,
            &PhotoPageLocalProcessing::OnCancelLocalStitching);
    connect(&mReconstructWatcher, &QFutureWatcher<QString>::finished, this,
            &PhotoPageLocalProcessing::OnLocalReconstructFinished);
    if (LocalStitch* stitch = state.GetLocalStitch()) {
        connect(stitch, &LocalStitch::LocalStitchStopped, this, &PhotoPageLocalProcessing::OnLocalStitchStopped);
        connect(this, &PhotoPageLocalProcessing::CancelStitching, stitch, &LocalStitch::OnCancelLocalStitching);
    }
}

PhotoPageLocalProcessing::~PhotoPageLocalProcessing()
{
    // A reconstruction still running at exit has its engine stopped, so the wait ends soon.
    if (mReconstructWatcher.isRunning()) {
        mReconstructWatcher.disconnect(this);
        LocalReconstruct::StopRunning();
        mReconstructWatcher.waitForFinished();
    }
    if (!mWorkspace.GetMainWindow()) mInProgressDialog = nullptr; // a child of the page, gone with it
    else delete mInProgressDialog;
}

void PhotoPageLocalProcessing::MoveToCenter(QWidget* widget)
{
    QWidget* workspace = mWorkspace.GetWorkspaceWidget();
    if (!widget || !workspace) return;
    const QRect r = workspace->geometry();
    const QPoint g = workspace->mapToGlobal(QPoint(0, 0));
    widget->move((r.left() + r.right()) / 2 + g.x() - widget->width() / 2,
                 (r.top() + r.bottom()) / 2 + g.y() - widget->height() / 2);
}

void PhotoPageLocalProcessing::SetProcessingEnabled(bool enabled)
{
    if (auto* panel = mWorkspace.GetActionPanel()) panel->SetEnabled(enabled);
    if (QWidget* page = mPage.PageWidget()) page->setEnabled(enabled);
    if (QWidget* dropZone = mPage.DropZone()) dropZone->setEnabled(enabled);
}

void PhotoPageLocalProcessing::DoLocalStitch()
{
    if (!mPage.ValidatePhotoCountLimit(false)) {
        const int minimum = mPage.CachedMinPhotoCount() != -1 ? mPage.CachedMinPhotoCount()
                                                               : mPage.MinLimitOfFilesToUpload();
        ViewKit::TaskDialog::ShowErrorMessage(mPage.PageWidget(), tr("There are not enough images to validate!"),
                                              tr("Please add at least %1 images.").arg(minimum),
                                              ViewKit::DialogButtonsOk);
        mWorkspace.EnableValidatePhotoActionButton(false);
        return;
    }
    if (ViewKit::TaskDialog::ShowWarningMessage(mPage.PageWidget(), tr("Do you want to start photo validation process?"),
                                                tr("This may take a while to complete."),
                                                ViewKit::DialogButtonsNoYes) != ViewKit::DialogResultYes)
        return;
    SetProcessingEnabled(false);
    mWorkspace.SetLocalStitching(true);
    mInProgressDialog->ShowProgress(-1);
    MoveToCenter(mInProgressDialog);
    mInProgressDialog->show();
    ClearStitchStatus();
    QCoreApplication::processEvents();
    if (LocalStitch* stitch = mState.GetLocalStitch()) stitch->StartStitching();
}

void PhotoPageLocalProcessing::ClearStitchStatus()
{
    mPage.SetStitchingMode(false);
    if (IPhotoRegistry* registry = mState.Registry()) {
        const SCloudFile folder = mState.CurrentFolder();
        const QList<SCloudFile> photos = registry->PhotosInFolder(folder, AnyPhotoStatus).keys();
        for (const SCloudFile& photo : photos) {
            if (auto* painter = dynamic_cast<PhotoItemPainter*>(mPage.FindThumbnail(folder, photo))) {
                painter->SetStitchStatus(PhotoItemPainter::StitchNotValidated);
                painter->ClearStitchedIndices();
            }
        }
    }
    mPage.UpdateView();
}

void PhotoPageLocalProcessing::OnSelectionChanged(QSharedPointer<Dashboard::DashboardThumbnailBase> thumbnail)
{
    auto* painter = dynamic_cast<PhotoItemPainter*>(thumbnail.data());
    if (!painter) return;
    SCloudFile photo;
    if (mPage.OnThumbnailFindCloudFile(painter, photo) && mState.Registry())
        mState.Registry()->SetPhotoSelection(mState.CurrentFolder(), photo, painter->IsSelected());
    mPage.OnSelectionChangedOrFileOperation();
}

void PhotoPageLocalProcessing::OnLocalStitchStopped()
{
    mInProgressDialog->hide();
    ShowStitchResult();
    const SCloudFile folder = mState.CurrentFolder();
    const QList<SCloudFile> photos =
        mState.Registry() ? mState.Registry()->PhotosInFolder(folder, PhotoLocal, true).keys() : QList<SCloudFile>();
    bool stitching = false;
    const QMap<int, QList<SCloudFile>>& groups = mState.StitchGroups();
    if (!groups.isEmpty()) {
        for (const SCloudFile& photo : photos) {
            auto* painter = dynamic_cast<PhotoItemPainter*>(mPage.FindThumbnail(folder, photo));
            if (!painter) continue;
            painter->ClearStitchedIndices();
            bool stitched = false;
            for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
                const bool inGroup = std::any_of(it.value().cbegin(), it.value().cend(),
                                                 [&](const SCloudFile& p) { return p.name == photo.name; });
                if (!inGroup) continue;
                painter->SetStitchStatus(PhotoItemPainter::StitchStitched);
                painter->AddStitchedIndex(it.key());
                stitched = true;
            }
            if (!stitched && std::any_of(mState.UnstitchedPhotos().cbegin(), mState.UnstitchedPhotos().cend(),
                                         [&](const SCloudFile& p) { return p.name == photo.name; }))
                painter->SetStitchStatus(PhotoItemPainter::StitchNotStitched);
        }
        stitching = true;
    }
    mPage.SetStitchingMode(stitching);
    mPage.UpdateView();
    ResetParams();
}

void PhotoPageLocalProcessing::ShowStitchResult()
{
    const QMap<int, QList<SCloudFile>>& groups = mState.StitchGroups();
    const int unstitched = mState.UnstitchedPhotos().size();
    QSet<QString> names;
    for (const QList<SCloudFile>& group : groups)
        for (const SCloudFile& photo : group) names.insert(photo.name);
    const QString title = STITCH_RESULT_TITLE_FORMAT().arg(groups.isEmpty() ? STITCH_RESULT_TITLE_FAIL_TEXT()
                                                                             : STITCH_RESULT_TITLE_SUC_TEXT());
    QString text;
    if (!groups.isEmpty())
        text = unstitched == 0 ? STITCH_RESULT_CONTENT2_FORMAT().arg(names.size())
                               : STITCH_RESULT_CONTENT1_FORMAT().arg(unstitched);
    ViewKit::TaskDialog::ShowMessage(mPage.PageWidget(), title, text);
}

void PhotoPageLocalProcessing::ResetParams()
{
    mInProgressDialog->hide();
    mWorkspace.SetLocalStitching(false);
    mState.StitchGroups().clear();
    mState.UnstitchedPhotos().clear();
    // A reconstruction cannot be stopped: the page stays disabled until its end is presented.
    if (!mReconstructWatcher.isRunning()) SetProcessingEnabled(true);
}

void PhotoPageLocalProcessing::CancelLocalStitching()
{
    emit CancelStitching();
    ResetParams();
}

void PhotoPageLocalProcessing::OnCancelLocalStitching() { CancelLocalStitching(); }

void PhotoPageLocalProcessing::DoLocalReconstruct()
{
    MeshCreationTask::CreationParameters::EMeshQuality quality = MeshCreationTask::CreationParameters::EMeshQuality_Best;
    bool smartCrop = false, smartTexture = false;
    CreateModelFlyout* dialog = mPage.CreateModelDialog();
    if (dialog) dialog->GetSettings(quality, smartCrop, smartTexture);
    if (!LocalReconstruct::IsAvailable()) {
        ViewKit::TaskDialog::ShowErrorMessage(mPage.PageWidget(), tr("Local reconstruction is not available!"),
                                              LocalReconstruct::LastFailure());
        return;
    }
    LocalReconstruct::Project project;
    project.name = dialog ? dialog->ModelName() : QString();
    project.name.remove(QLatin1Char(' '));
    const QMap<SCloudFile, SPhotoInfo> photos = mState.GetFilesToUploadInCloudFolder(mState.CurrentFolder());
    for (auto it = photos.cbegin(); it != photos.cend(); ++it) project.photos << QFileInfo(it.key().name);
    // The minimum a model made in the cloud needs, asked before the engines start.
    if (project.photos.size() < MainState::kMinimumPhotosForAModel) {
        ViewKit::TaskDialog::ShowMessage(mPage.PageWidget(), tr("Can not proceed!"),
                                         tr("A model needs at least %1 photos.").arg(MainState::kMinimumPhotosForAModel),
                                         ViewKit::DialogButtonsClose, ViewKit::DialogIconNone);
        return;
    }
    project.quality = quality == MeshCreationTask::CreationParameters::EMeshQuality_Draft ? 7 : 8;
    project.outputFolder = QDir(QString());
    SetProcessingEnabled(false);
    mInProgressDialog->ShowProgress(-1);
    MoveToCenter(mInProgressDialog);
    mInProgressDialog->show();
    // The run's percents reach the dialog on this thread; none arrive once this object is gone.
    LocalReconstruct::ProgressCallback progress = [this](int percent) {
        QMetaObject::invokeMethod(
            this, [this, percent] { if (mInProgressDialog) mInProgressDialog->ShowProgress(percent); },
            Qt::QueuedConnection);
    };
    mReconstructWatcher.setFuture(
        QtConcurrent::run([project, progress] { return LocalReconstruct::Reconstruct(project, progress); }));
}

void PhotoPageLocalProcessing::OnLocalReconstructFinished()
{
    mInProgressDialog->hide();
    SetProcessingEnabled(true);
    const QString path = mReconstructWatcher.future().resultCount() > 0 ? mReconstructWatcher.result() : QString();
    if (path.isEmpty()) {
        ViewKit::TaskDialog::ShowErrorMessage(mPage.PageWidget(), tr("Local reconstruction failed!"),
                                              LocalReconstruct::LastFailure());
        emit LocalReconstructPresented(path);
        return;
    }
    // What the engines left out is said with the result.
    QString text = tr("3D model saved to\n%1").arg(path);
    const QString notes = LocalReconstruct::LastNotes();
    if (!notes.isEmpty()) text += QStringLiteral("\n\n") + notes;
    ViewKit::TaskDialog::ShowMessage(mPage.PageWidget(), tr("Local Reconstruction Complete"), text);
    if (UI::MainWindow* window = mWorkspace.GetMainWindow()) window->AddToRecentFileList(path, true);
    emit LocalReconstructPresented(path);
    mState.EmitFinished();
    mWorkspace.OnReturnToMainCanvas();
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
