#include "editstates.h"

#include "activeeditcanvas.h"
#include "workspacepluginedit.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/IConfigManager.h"
#include "app/libappcore/ISceneData.h"
#include "app/libappcore/ISceneDataManager.h"
#include "app/libbasicutil/Constants.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libviewkit/exportparameters.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/meshgraphicsview.h"
#include "app/libviewkit/meshloader.h"
#include "app/libviewkit/taskdialog.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

using Quarvel::Halvestra::UI::ENotificationFadeOption;
using ViewKit::ExportParameters;
using ViewKit::MeshGraphicsScene;
using ViewKit::MeshGraphicsView;
namespace Cfg = Quarvel::Halvestra::Tarnquist::Application::Utilities;

namespace {
constexpr int kStatusTime = 3000;
}

AState::AState(WorkspacePluginEdit& workspace, QState*) : mWorkspace(workspace) {}

EditState::EditState(WorkspacePluginEdit& workspace, QState* parent) : AState(workspace, parent) {}

EditState::~EditState()
{
    Disconnect();
}

void EditState::onEntry(QEvent* event)
{
    Disconnect();
    MeshGraphicsView* view = GetWorkspace().GetMeshView();
    MeshGraphicsScene* scene = GetWorkspace().GetMeshScene();
    auto& c = mConnections;
    if (view) {
        c << connect(view, &MeshGraphicsView::MeshOperationStarted, this, &EditState::OnEnterBusy);
        c << connect(view, &MeshGraphicsView::MeshOperationCompleted, this, &EditState::OnExitBusy);
    }
    if (scene) {
        c << connect(scene, &MeshGraphicsScene::MeshSaveStarted, this, &EditState::OnEnterBusy);
        c << connect(scene, &MeshGraphicsScene::MeshSaveStarted, this, &EditState::OnMeshSaveStarted);
        c << connect(scene, &MeshGraphicsScene::MeshSaveProgress, this,
                     [this](int percent) { Status(tr("Saving file... %1%").arg(percent), 1); });
        c << connect(scene, &MeshGraphicsScene::MeshSaveCompleted, this, &EditState::OnExitBusy);
        c << connect(scene, &MeshGraphicsScene::MeshSaveCompleted, this, &EditState::OnMeshSceneSaved);
        c << connect(scene, QOverload<>::of(&MeshGraphicsScene::MeshExportStarted), this,
                     &EditState::OnMeshExportStarted);
        c << connect(scene, QOverload<QString, bool>::of(&MeshGraphicsScene::MeshExportStarted), this,
                     [this](const QString& path, bool) { mExportPath = path; });
        c << connect(scene, &MeshGraphicsScene::MeshExportCompleted, this, &EditState::OnMeshSceneExported);
        c << connect(scene, &MeshGraphicsScene::PrintPreparationStarted, this, &EditState::OnEnterBusy);
        c << connect(scene, &MeshGraphicsScene::PrintPreparationStarted, this, &EditState::OnPrintPreparationStarted);
        c << connect(scene, &MeshGraphicsScene::PrintPreparationEnded, this, &EditState::OnExitBusy);
        c << connect(scene, &MeshGraphicsScene::PrintPreparationEnded, this, &EditState::OnPrintPreparationEnded);
        c << connect(scene, &MeshGraphicsScene::PrintPreparationFailed, this, &EditState::OnExitBusy);
        c << connect(scene, &MeshGraphicsScene::PrintPreparationFailed, this, &EditState::OnPrintPreparationFailed);
        c << connect(scene, &MeshGraphicsScene::PrintSaveToSTLStarted, this, &EditState::OnEnterBusy);
        c << connect(scene, &MeshGraphicsScene::PrintSaveToSTLStarted, this, &EditState::OnPrintSavetoSTLStarted);
        c << connect(scene, &MeshGraphicsScene::PrintSaveToSTLFinished, this, &EditState::OnExitBusy);
        c << connect(scene, &MeshGraphicsScene::PrintSaveToSTLFinished, this, &EditState::OnPrintSavetoSTLFinished);
        c << connect(scene, &MeshGraphicsScene::PrintStarted, this, &EditState::OnEnterBusy);
        c << connect(scene, &MeshGraphicsScene::PrintCompleted, this, &EditState::OnExitBusy);
    }
    if (view)
        c << connect(view, &MeshGraphicsView::ShowMeshOperationStatus, this, &EditState::OnShowMeshOperationStatus);
    AState::onEntry(event);
}

void EditState::onExit(QEvent* event)
{
    Disconnect();
    AState::onExit(event);
}

void EditState::Disconnect()
{
    for (const QMetaObject::Connection& connection : qAsConst(mConnections))
        disconnect(connection);
    mConnections.clear();
}

void EditState::Status(const QString& text, int fade)
{
    if (auto* window = GetWorkspace().GetMainWindow())
        window->UpdateStatus(text, ENotificationFadeOption(fade), kStatusTime, false, nullptr, nullptr);
}

void EditState::OnEnterBusy()
{
    if (auto* window = GetWorkspace().GetMainWindow())
        window->SetBusyMode(true);
}

void EditState::OnExitBusy()
{
    if (auto* window = GetWorkspace().GetMainWindow())
        window->SetBusyMode(false);
}

void EditState::OnMeshSaveStarted()
{
    Status(tr("Saving file..."), 1);
}

void EditState::OnMeshSceneSaved(IO::MeshStatus status)
{
    QString text;
    if (status == IO::MeshStatus(11))
        text = tr("Saved");
    else if (status == IO::MeshStatus(13))
        text = tr("Unable to save file due to lack of disk space");
    else
        text = tr("Unable to save file due to error");
    MeshGraphicsScene* scene = GetWorkspace().GetMeshScene();
    if (auto* window = GetWorkspace().GetMainWindow()) {
        const QString package = scene ? scene->GetActiveZvmPath() : QString();
        // What was saved comes first in the recent list.
        if (status == IO::MeshStatus(11) && !package.isEmpty()) {
            window->AddToRecentFileList(package, false);
            // A package written under a new name is the one the window names now.
            window->SetCurrentPath(package);
        }
        window->OnMeshSaved(package);
    }
    Status(text, 2);
    const QString target = scene ? scene->SaveTarget() : QString();
    if (status != IO::MeshStatus(11) && status != IO::Cancelled && !target.isEmpty())
        ReportWriteFailure(tr("Unable to save the model."), target, status, true);
}

void EditState::OnMeshExportStarted()
{
    if (GetWorkspace().DisableStatusMessages())
        return;
    const MeshGraphicsScene* scene = GetWorkspace().GetMeshScene();
    const bool video = scene && scene->ExportKind() == ExportParameters::Video;
    Status(video ? tr("Exporting video...") : tr("Exporting model..."), 1);
}

void EditState::OnMeshSceneExported(IO::MeshStatus status)
{
    if (GetWorkspace().DisableStatusMessages())
        return;
    QString text;
    MeshGraphicsScene* scene = GetWorkspace().GetMeshScene();
    const bool video = scene && scene->ExportKind() == ExportParameters::Video;
    if (status == IO::MeshStatus(11))
        text = video ? tr("Video exported") : tr("Model exported");
    else if (status == IO::MeshStatus(13))
        text = tr("Unable to export model due to lack of disk space");
    else if (status == IO::MeshStatus(15))
        text = tr("Unable to decimate model");
    else if (status == IO::MeshStatus(16))
        text = tr("Unable to export quads: the surface could not be laid out");
    else if (status == IO::Cancelled)
        text = tr("Export cancelled");
    else
        text = tr("Unable to export model due to error");
    GetWorkspace().OnExportFinished(status == IO::MeshStatus(11));
    Status(text, 2);
    const QString path = mExportPath;
    mExportPath.clear();
    // What the written file could not hold is named, as an import names what it could not keep:
    // for the user's exports from this workspace, not for the file of a print job.
    const QStringList losses = scene ? scene->TakeExportLosses() : QStringList();
    const MeshGraphicsView* active = Quarvel::Veskaro::EditWorkspace::ActiveEditMeshView();
    const bool ours = active && active == GetWorkspace().GetMeshView();
    if (status == IO::MeshStatus(11) && !losses.isEmpty() && ours) {
        QStringList lines;
        for (const QString& lost : losses)
            lines << QStringLiteral("Lost: %1: %2").arg(QDir::toNativeSeparators(path), lost);
        const QString title = tr("Not everything in the model could be written to the file.");
        ViewKit::MeshLoader::LogUserMessage(false, title, lines.join(QLatin1Char('\n')));
        ViewKit::TaskDialog::ShowMessage(GetWorkspace().GetMeshView(), title, lines.join(QLatin1Char('\n')),
                                         ViewKit::DialogButtonsClose, ViewKit::DialogIconWarning);
    }
    if (status == IO::MeshStatus(16) && !path.isEmpty()) {
        const QString title = tr("Unable to export the model.");
        const QString detail =
            tr("The model's surface could not be laid out in quads, so '%1' was not written. Try another number of "
               "faces, or repair the model (Analyze) and export again.")
                .arg(QDir::toNativeSeparators(path));
        ViewKit::MeshLoader::LogUserMessage(true, title, detail);
        ViewKit::TaskDialog::ShowErrorMessage(GetWorkspace().GetMeshView(), title, detail);
        return;
    }
    if (status == IO::MeshStatus(11) || status == IO::MeshStatus(15) || status == IO::MeshStatus(16) ||
        status == IO::Cancelled || path.isEmpty())
        return;
    ReportWriteFailure(tr("Unable to export the model."), path, status);
}

void EditState::ReportWriteFailure(const QString& title, const QString& path, IO::MeshStatus status, bool save)
{
    // Which file, and why, as far as the file system tells.
    const QFileInfo file(path);
    const QString folder = QDir::toNativeSeparators(file.absolutePath());
    QString cause;
    if (status == IO::MeshStatus(13))
        cause = tr("the disk is full");
    else if (!QFileInfo(file.absolutePath()).isDir())
        cause = tr("its folder '%1' does not exist").arg(folder);
    else if (!QTemporaryFile(QDir(file.absolutePath()).filePath(QStringLiteral(".veskaro-probe-XXXXXX"))).open())
        cause = tr("its folder '%1' cannot be written (it is read-only, or you may not write there)").arg(folder);
    else if (file.exists() && !file.isWritable())
        cause = tr("the file is read-only");
    else
        cause = tr("the writer reported an error");
    QString detail = tr("'%1' could not be written: %2.").arg(QDir::toNativeSeparators(path), cause);
    // A save is written beside the file and put in its place only when whole.
    if (status == IO::MeshStatus(13))
        detail += QLatin1Char(' ') + (save ? tr("Nothing was lost: the file on disk is as it was before, and the "
                                                "model keeps its changes. Free some space and save again.")
                                           : tr("The model is unchanged. Free some space and export again."));
    ViewKit::MeshLoader::LogUserMessage(true, title, detail);
    ViewKit::TaskDialog::ShowErrorMessage(GetWorkspace().GetMeshView(), title, detail);
}

void EditState::OnPrintPreparationStarted()
{
    Status(tr("Preparing model for 3D print..."), 1);
}

void EditState::OnPrintPreparationEnded()
{
    Status(QString(), 2);
}

void EditState::OnPrintPreparationFailed()
{
    Status(tr("3D print preparation failed"), 2);
}

void EditState::OnPrintSavetoSTLStarted(QString extension)
{
    Status(tr("Exporting ") + extension, 1);
}

void EditState::OnPrintSavetoSTLFinished()
{
    Status(tr("Model exported"), 2);
}

void EditState::OnShowMeshOperationStatus(const QString& msg, ENotificationFadeOption option)
{
    Status(msg, int(option));
}

LoadState::LoadState(WorkspacePluginEdit& workspace, QState* parent) : AState(workspace, parent)
{
    UI::MainWindow* window = workspace.GetMainWindow();
    MeshGraphicsView* view = workspace.GetMeshView();
    if (!window || !view)
        return;
    mMeshLoader.reset(new ViewKit::MeshLoader(*window, *view, 0));
    // A failed open with no model to return to leaves an empty canvas: the dashboard says why.
    mMeshLoader->SetLeavesOnFailure([this] { return !GetWorkspace().HasReplacedScene(); });
    bool load = Cfg::CFG_ELEM_WS_EDIT_LOAD_MESH_DEFAULT_VALUE;
    if (auto* config = ApplicationService::GetInstance()->GetConfigManager())
        load = config->GetBoolValue(Cfg::CFG_ELEM_WS_EDIT_LOAD_MESH, load, IConfigManager::UiSetting);
    mMeshLoader->SetLoadMesh(load);
}

LoadState::~LoadState()
{
    Disconnect();
    Reset();
}

void LoadState::Reset()
{
    if (mMeshLoader)
        mMeshLoader->Reset();
    mLoadProgress = 0;
    mStageWeight = 100;
}

void LoadState::Disconnect()
{
    for (const QMetaObject::Connection& connection : qAsConst(mConnections))
        disconnect(connection);
    mConnections.clear();
}

void LoadState::onEntry(QEvent* event)
{
    if (MeshGraphicsScene* scene = GetWorkspace().GetMeshScene())
        scene->Reset();
    Reset();
    mSceneId.clear();
    Disconnect();
    if (mMeshLoader) {
        mMeshLoader->Initialize();
        using ViewKit::MeshLoader;
        mConnections << connect(mMeshLoader.get(), &MeshLoader::MeshLoadStatusUpdated, this,
                                &LoadState::OnMeshLoadStatusUpdated, Qt::QueuedConnection);
        mConnections << connect(mMeshLoader.get(), &MeshLoader::LoadMeshFailed, this, &LoadState::OnLoadMeshFailed,
                                Qt::QueuedConnection);
        mConnections << connect(mMeshLoader.get(), SIGNAL(MeshLoadingCompleted(QString, IO::MeshStatus)), this,
                                SLOT(OnMeshLoadingCompleted(QString, IO::MeshStatus)), Qt::QueuedConnection);
    }
    AState::onEntry(event);
}

void LoadState::OnMeshLoadStatusUpdated(qreal percentDone)
{
    if (mLoadProgress == 0 && percentDone != 0)
        if (MeshGraphicsView* view = GetWorkspace().GetMeshView())
            view->OnExitBusyMode();
    const double value = mStageWeight / 100.0 * percentDone;
    if (value < mStageWeight) {
        IncrementProgress(value - mLoadProgress);
        mLoadProgress = value;
    }
}

void LoadState::LoadAnnouncedScene(const QString& id)
{
    if (mMeshLoader)
        mMeshLoader->OnSceneLoaded(id, 0);
}

void LoadState::OnLoadMeshFailed()
{
    // An open over a shown model that failed brings that model back.
    if (GetWorkspace().RestoreReplacedScene(QString()))
        return;
    IncrementProgress(mStageWeight);
}

void LoadState::OnMeshLoadingCompleted(const QString& id, IO::MeshStatus status)
{
    if (status != IO::Loaded && GetWorkspace().RestoreReplacedScene(id))
        return;
    if (status == IO::Loaded)
        GetWorkspace().ForgetReplacedScene();
    // The scene the loader brought in is the one registered when the stage ends.
    mSceneId = id;
    if (mLoadProgress < mStageWeight)
        IncrementProgress(mStageWeight - mLoadProgress);
    if (status == IO::MeshStatus(8))
        if (MeshGraphicsView* view = GetWorkspace().GetMeshView())
            QMetaObject::invokeMethod(view, "OnWindowSelection");
}

void LoadState::onExit(QEvent* event)
{
    if (auto* manager = ApplicationService::GetInstance()->GetSceneDataManager())
        if (std::shared_ptr<ISceneData> data = manager->GetSceneData(mSceneId, 0))
            GetWorkspace().RegisterLoadedScene(mSceneId, data);
    if (mMeshLoader)
        mMeshLoader->ConnectSignalSlots(false);
    Disconnect();
    if (auto* window = GetWorkspace().GetMainWindow())
        window->SetBusyMode(false);
    Reset();
    AState::onExit(event);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
