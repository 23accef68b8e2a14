#include "app/libcreatespace/workspaceplugincreate.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/IConfigManager.h"
#include "app/libappcore/ILoaderPlugin.h"
#include "app/libappcore/ILoaderPluginManager.h"
#include "app/libappcore/ISceneData.h"
#include "app/libappcore/ITaskManager.h"
#include "app/libappcore/IWorkspacePluginManager.h"
#include "app/libappcore/PhotoToMeshTask.h"
#include "app/libappcore/RawPhotoSceneData.h"
#include "app/libappcore/ScanSceneData.h"
#include "app/libappcore/ScanToMeshTask.h"
#include "app/libappcore/UploadTask.h"
#include "app/libbasicutil/Constants.h"
#include "app/libcreatespace/astate.h"
#include "app/libcreatespace/cloudfolderphotoinfo.h"
#include "app/libcreatespace/mainstate.h"
#include "app/libcreatespace/photofileformat.h"
#include "app/libcreatespace/photopagelocalprocessing.h"
#include "app/libcreatespace/photopreview.h"
#include "app/libuiframe/actionpanel.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libuiframe/menubuilder.h"
#include "app/libuiframe/toolbutton.h"
#include "app/libuiresources/Strings.h"
#include "app/libuiresources/Styles.h"
#include "app/libviewkit/imagestrip.h"
#include "app/libviewkit/mainpanel.h"

#include <QEvent>
#include <QFileInfo>
#include <QPixmapCache>
#include <QPointer>
#include <QSettings>
#include <QSignalTransition>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

namespace {

const QString CACHE_PHOTOSCENE_ID = QStringLiteral("LastTaskID");

ITaskManager* Tasks() { return ApplicationService::GetInstance()->GetTaskManager(); }

// The photo page with its local processing, and the cloud-folder table; factories installed
// beforehand (tests) are kept.
void InstallPhotoPage()
{
    if (!HasPhotoRegistryFactory())
        SetPhotoRegistryFactory([] { return std::make_unique<CloudFolderPhotoInfo>(); });
    if (HasPhotoPageFactory()) return;
    SetPhotoPageFactory([](WorkspacePluginCreate& workspace, MainState& state, QWidget* parent) -> IPhotoPage* {
        auto* page = new PhotoPreview(workspace, state, parent);
        // A child of the page, gone with it.
        auto* local = new PhotoPageLocalProcessing(workspace, state, *page);
        QObject::connect(local, &PhotoPageLocalProcessing::CancelStitching, page, &PhotoPreview::CancelStitching);
        page->SetLocalProcessing(local);
        return page;
    });
}

} // namespace

const QString WorkspacePluginCreate::CAPTURETYPE_STATE_OBJECT_NAME = QStringLiteral("capture type state");
const QString WorkspacePluginCreate::INITIAL_STATE_OBJECT_NAME = QStringLiteral("initial state");
const QString WorkspacePluginCreate::CONFIGURE_STATE_OBJECT_NAME = QStringLiteral("configure state");
const QString WorkspacePluginCreate::UPLOAD_STATE_OBJECT_NAME = QStringLiteral("upload state");
const QString WorkspacePluginCreate::PROCESS_STATE_OBJECT_NAME = QStringLiteral("process state");
const QString WorkspacePluginCreate::COMPLETE_STATE_OBJECT_NAME = QStringLiteral("complete state");
const QString WorkspacePluginCreate::STITCH_STATE_OBJECT_NAME = QStringLiteral("stitch state");
const QString WorkspacePluginCreate::STITCHRESULT_STATE_OBJECT_NAME = QStringLiteral("stitch result state");

WorkspacePluginCreate::WorkspacePluginCreate()
{
    qRegisterMetaType<MeshCreationTask::CreationParameters>("MeshCreationTask::CreationParameters");
    qRegisterMetaType<std::shared_ptr<ISceneData>>("std::shared_ptr<ISceneData>");
}

WorkspacePluginCreate::~WorkspacePluginCreate()
{
    if (mRestoreWatcher.isRunning()) {
        mRestoreWatcher.cancel();
        mRestoreWatcher.waitForFinished();
    }
    mCurrentState = nullptr;
}

namespace {

// The host's widgets may delete a panel before the workspace lets go of it.
template <class T>
QSharedPointer<T> Hold(T* object)
{
    QPointer<QObject> guard(object);
    return QSharedPointer<T>(object, [guard](T*) {
        if (guard) guard->deleteLater();
    });
}

} // namespace

bool WorkspacePluginCreate::Initialize(QWidget* parent)
{
    IConfigManager* config = ApplicationService::GetInstance()->GetConfigManager();
    QPixmapCache::setCacheLimit(QPixmapCache::cacheLimit() * 10);
    mMainWindow = parent ? UI::MainWindow::FindMainWindow(*parent) : nullptr;

    mWorkspaceWidget = new QWidget(parent, Qt::FramelessWindowHint);
    mWorkspaceWidget->installEventFilter(this);

    mLayoutContainer = new QStackedWidget;
    mLayoutContainer->setCurrentIndex(-1);
    auto* layout = new QVBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(20, 30, 20, 20);
    layout->addWidget(mLayoutContainer, 0);
    mWorkspaceWidget->setLayout(layout);

    mImageStrip = new ViewKit::ImageStrip(mWorkspaceWidget);
    mImageStrip->setFixedHeight(240);
    mImageStrip->hide();

    mRestoreCap = config ? config->GetIntValue(Utilities::CFG_ELEM_RESTORE_CREATION_TASK_MAX_COUNT,
                                               Utilities::CFG_ELEM_RESTORE_CREATION_TASK_MAX_COUNT_DEFAULT_VALUE,
                                               IConfigManager::UiSetting)
                         : Utilities::CFG_ELEM_RESTORE_CREATION_TASK_MAX_COUNT_DEFAULT_VALUE;
    if (mRestoreCap > 1) mRestoreCap = 1;

    InitializeStates();

    if (ITaskManager* tasks = Tasks()) {
        connect(tasks, &ITaskManager::TaskFinished, this, &WorkspacePluginCreate::OnTaskFinished);
        connect(tasks, &ITaskManager::SyncStatesRequested, this, &WorkspacePluginCreate::OnRestoreState);
        connect(tasks, &ITaskManager::SyncStatesCanceled, this, &WorkspacePluginCreate::OnCancelRestoreState);
    }
    connect(&mRestoreWatcher, &QFutureWatcher<void>::started, this, &WorkspacePluginCreate::OnRestoreStateWorkerStarted);
    connect(&mRestoreWatcher, &QFutureWatcher<void>::finished, this, &WorkspacePluginCreate::OnRestoreStateWorkerFinished);

    mActionPanel = Hold(new UI::ActionPanel(mWorkspaceWidget));
    auto* builder = new UI::ZVMenuBuilder(QStringLiteral("CreateMenu"), mMainWindow, mWorkspaceWidget,
                                          Qt::ToolButtonIconOnly, false, QString(""));
    // The way back to the dashboard: it cancels the workflow, which asks first when the
    // project's photos would be dropped, and hands back on a yes.
    builder->AddMenuBarToggleTextItem(Resource::String::DASHBOARD_WORKSPACE_TEXT,
                                      Resource::Styles::Instance()->CanvasToggleSheet(),
                                      Resource::String::DASHBOARD_WORKSPACE_TOOLTIP, nullptr, 24);
    if (const QSharedPointer<QToolButton> dashboard = builder->GetMenuBarItem(Resource::String::DASHBOARD_WORKSPACE_TEXT))
        connect(dashboard.data(), &QToolButton::clicked, this, [this] { OnCancelProcess(false); });
    builder->Start();
    mMainPanel = Hold(new UI::MainPanel(mMainWindow, builder, mWorkspaceWidget));

    mSupportedFileFormats = QStringList{Resource::String::FILE_EXTENSION_JPG};
    mSupportedFileLoaders = QStringList{Resource::String::FILE_LOADER_JPG};
    return true;
}

void WorkspacePluginCreate::InitializeStates()
{
    InstallPhotoPage();
    auto* state = new MainState(*this, nullptr);
    mStateMachine.addState(state);
    state->addTransition(state, &QState::finished, state);
    state->addTransition(this, &WorkspacePluginCreate::RestartStateMachine, state);
    mStateMachine.setInitialState(state);
    mStateMachine.start();
}

bool WorkspacePluginCreate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == mWorkspaceWidget && mLayoutContainer) {
        for (int i = 0; i < mLayoutContainer->count(); ++i) {
            QWidget* page = mLayoutContainer->widget(i);
            if (!page) continue;
            // Followed, not pinned: a fixed size would hold the window to the largest it had.
            page->resize(mLayoutContainer->size());
        }
    }
    return QObject::eventFilter(watched, event);
}

void WorkspacePluginCreate::Reset() { DoRestartStateMachine(); }

QWidget* WorkspacePluginCreate::GetWorkspaceWidget() { return mWorkspaceWidget; }

QWidget* WorkspacePluginCreate::GetWorkspaceWidget() const { return mWorkspaceWidget; }

UI::MainPanel* WorkspacePluginCreate::GetMainPanel() { return mMainPanel.data(); }

UI::ActionPanel* WorkspacePluginCreate::GetActionPanel() { return mActionPanel.data(); }

quint32 WorkspacePluginCreate::GetControlDisplayOptions() const { return 6; }

void WorkspacePluginCreate::SwitchColorScheme(signed char) {}

bool WorkspacePluginCreate::CanClose(bool appClosing) { return OnCancelProcess(appClosing); }

void WorkspacePluginCreate::SetEnabled(bool) {}

UI::MainWindow* WorkspacePluginCreate::GetMainWindow() const { return mMainWindow; }

ViewKit::ImageStrip* WorkspacePluginCreate::GetImageStrip() const { return mImageStrip; }

QStackedWidget* WorkspacePluginCreate::GetLayoutContainer() const { return mLayoutContainer; }

void WorkspacePluginCreate::SetCurrentState(AState* state) { mCurrentState = state; }

AState* WorkspacePluginCreate::GetCurrentState() const { return mCurrentState; }

void WorkspacePluginCreate::SetActiveScene(std::shared_ptr<ISceneData> scene) { mActiveScene = std::move(scene); }

std::shared_ptr<ISceneData> WorkspacePluginCreate::GetActiveScene() const { return mActiveScene; }

bool WorkspacePluginCreate::IsSupportedFileFormat(const QString& path) const
{
    // Photos taken by cameras often carry an upper-case suffix; the cloud listing and the file
    // dialog judge them alike.
    return HasSupportedSuffix(path, mSupportedFileFormats);
}

QString WorkspacePluginCreate::RetrieveMruFolder() const
{
    return mCurrentState ? AState::RetrieveMruFolder() : QString();
}

const QStringList& WorkspacePluginCreate::GetSupportedFileFormats() const { return mSupportedFileFormats; }

const QStringList& WorkspacePluginCreate::GetSupportedFileLoaders() const { return mSupportedFileLoaders; }

void WorkspacePluginCreate::SetLocalStitching(bool on) { mLocalStitching = on; }

bool WorkspacePluginCreate::IsLocalStitching() const { return mLocalStitching; }

bool WorkspacePluginCreate::IsAppClosing() const { return mAppClosing; }

void WorkspacePluginCreate::EnableValidatePhotoActionButton(bool enabled)
{
    if (mValidateButton) mValidateButton->setEnabled(enabled);
}

void WorkspacePluginCreate::BeforeCancelling() { emit ProjectCancelled(mActiveScene); }

void WorkspacePluginCreate::DoRestartStateMachine() { emit RestartStateMachine(); }

QList<UI::ActionPanelItemSpecifier> WorkspacePluginCreate::ActionPanelItems() const
{
    return {UI::ActionPanelItemSpecifier(tr("Add photos"), QStringLiteral("ap_photosadd"), tr("Add photos"), nullptr,
                                         this, "OnAddPhotos()", nullptr),
            UI::ActionPanelItemSpecifier(tr("Validate local photos"), QStringLiteral("ap_photosvalidate"),
                                         tr("Validate local photos"), nullptr, this, "OnValidatePhotos()", nullptr)};
}

void WorkspacePluginCreate::ActionPanelButtons(const QList<UI::ToolButton*>& buttons)
{
    if (mValidateButton) return;
    for (UI::ToolButton* button : buttons) {
        if (button && button->text() == tr("Validate local photos")) {
            mValidateButton = button;
            mValidateButton->setEnabled(false);
            mValidateButton->setVisible(false);
            return;
        }
    }
}

void WorkspacePluginCreate::OnTransitionIn(QVariant params)
{
    if (mCurrentState) mCurrentState->TransitionIn(params);
}

void WorkspacePluginCreate::OnTransitionOut()
{
    if (mCurrentState) mCurrentState->TransitionOut();
}

void WorkspacePluginCreate::OnReturnToMainCanvas()
{
    IWorkspacePluginManager* manager = ApplicationService::GetInstance()->GetWorkspacePluginManager();
    if (!manager || manager->GetActivePlugin() != this) return;
    IWorkspacePlugin* dashboard = manager->GetPlugin(QStringLiteral("libhomespace"));
    if (!dashboard) return;
    if (mCurrentState && mCurrentState->HasError()) return;
    emit TransitionTriggered(dashboard, static_cast<UI::ETransitionDirection>(2), QEasingCurve::InQuad, 300,
                             QVariant());
}

bool WorkspacePluginCreate::CancelProcess()
{
    emit RestartStateMachine();
    OnReturnToMainCanvas();
    return true;
}

bool WorkspacePluginCreate::OnCancelProcess(bool appClosing)
{
    // Before the machine has entered its state there is nothing to stop.
    if (mCurrentState && !mCurrentState->CanCancelProcess()) return false;
    mAppClosing = appClosing;
    return CancelProcess();
}

void WorkspacePluginCreate::OnProcessReset() { mAppClosing = false; }

void WorkspacePluginCreate::RestoreScene(std::shared_ptr<ISceneData> scene)
{
    if (!scene) return;
    if (!scene->GetCreationParams()) {
        DoRestartStateMachine();
        return;
    }
    if (scene == mActiveScene) return;
    DoRestartStateMachine();
    SetActiveScene(scene);
    if (ITaskManager* tasks = Tasks()) {
        const QSharedPointer<ITask> task = tasks->QueryTask(scene);
        if (task) {
            if (qobject_cast<UploadTask*>(task.data())) {
                emit RestoreUpload();
                return;
            }
            if (qobject_cast<MeshCreationTask*>(task.data())) {
                emit RestoreProgress();
                return;
            }
        }
    }
    if (!scene->GetCreationParams()->meshFileId.isEmpty()) emit RestoreDownload();
}

QSharedPointer<MeshCreationTask> WorkspacePluginCreate::GetMeshCreationTask(std::shared_ptr<ISceneData> scene)
{
    if (!scene || !scene->GetCreationParams()) return {};
    QSharedPointer<MeshCreationTask> task;
    if (std::dynamic_pointer_cast<IScanSceneData>(scene))
        task = QSharedPointer<MeshCreationTask>(new ScanToMeshTask, &QObject::deleteLater);
    else if (std::dynamic_pointer_cast<IRawPhotoSceneData>(scene))
        task = QSharedPointer<MeshCreationTask>(new PhotoToMeshTask, &QObject::deleteLater);
    if (!task) return {};
    task->SetSceneData(scene);
    return task;
}

QString WorkspacePluginCreate::GetLastCompletedSceneId() const
{
    QSettings settings;
    settings.beginGroup(Utilities::CFG_ELEM_GENERAL);
    return settings.value(CACHE_PHOTOSCENE_ID).toString();
}

void WorkspacePluginCreate::SetLastCompletedSceneId(const QString& id)
{
    QSettings settings;
    settings.beginGroup(Utilities::CFG_ELEM_GENERAL);
    settings.setValue(CACHE_PHOTOSCENE_ID, id);
}

void WorkspacePluginCreate::ClearLastCompletedSceneId() { SetLastCompletedSceneId(QString()); }

void WorkspacePluginCreate::OnRestoreState() {}

void WorkspacePluginCreate::OnCancelRestoreState()
{
    if (mRestoreWatcher.isRunning()) mRestoreWatcher.cancel();
}

void WorkspacePluginCreate::OnTaskFinished(QSharedPointer<ITask>) {}

void WorkspacePluginCreate::OnRestoreStateWorkerStarted()
{
    if (ITaskManager* tasks = Tasks()) tasks->NotifySyncStatesStarted();
}

void WorkspacePluginCreate::OnRestoreStateWorkerFinished()
{
    if (ITaskManager* tasks = Tasks()) tasks->NotifySyncStatesFinished();
}

void WorkspacePluginCreate::OnAddPhotos() { emit AddPhotos(); }

void WorkspacePluginCreate::OnValidatePhotos() { emit ToLocalStitch(); }

void WorkspacePluginCreate::RestoreStateWorker()
{
    ITaskManager* tasks = Tasks();
    CloudPlatformSession* session = ApplicationService::GetInstance()->CloudSession();
    const auto belowCap = [&] { return tasks && unsigned(tasks->GetTaskCount()) < unsigned(mRestoreCap); };
    if (!belowCap() || mRestoreWatcher.isCanceled() || !session || !session->IsLoggedIn()) return;

    const QString last = GetLastCompletedSceneId();
    if (!last.isEmpty()) {
        MeshCreationTask::ETaskStatus status;
        if (MeshCreationTask::GetTaskStatus(last, status) && status != MeshCreationTask::ETaskStatus_Failed &&
            !mRestoreWatcher.isCanceled() && belowCap()) {
            LoadRestoredScene(last);
            return;
        }
    }
    QStringList ids;
    if (!MeshCreationTask::GetTasksByStatus(MeshCreationTask::ETaskStatus_InProgress, ids) ||
        mRestoreWatcher.isCanceled())
        return;
    for (int i = ids.size() - 1; i >= 0; --i) {
        if (mRestoreWatcher.isCanceled() || !belowCap()) return;
        LoadRestoredScene(ids.at(i));
    }
}

void WorkspacePluginCreate::LoadRestoredScene(const QString& id)
{
    ITaskManager* tasks = Tasks();
    if (!tasks || tasks->QueryTask(id)) return;
    ILoaderPluginManager* loaders = ApplicationService::GetInstance()->GetLoaderPluginManager();
    ILoaderPlugin* loader = loaders ? loaders->GetLoader(Resource::String::FILE_LOADER_PHOTOSCENE) : nullptr;
    if (!loader) return;
    const std::shared_ptr<ISceneData> scene = loader->Load(id);
    if (!scene || mRestoreWatcher.isCanceled()) return;
    const QSharedPointer<MeshCreationTask> task = GetMeshCreationTask(scene);
    if (task && !mRestoreWatcher.isCanceled()) tasks->Run(task.staticCast<ITask>());
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
