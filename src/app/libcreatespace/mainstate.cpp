#include "app/libcreatespace/mainstate.h"
#include "app/libcreatespace/createlog_p.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/ILoaderPlugin.h"
#include "app/libappcore/ILoaderPluginManager.h"
#include "app/libappcore/ITaskManager.h"
#include "app/libappcore/RawPhotoSceneData.h"
#include "app/libappcore/SequentialTaskGroup.h"
#include "app/libcreatespace/cloudfolderphotoinfo.h"
#include "app/libcreatespace/createmodelflyout.h"
#include "app/libcreatespace/workspaceplugincreate.h"
#include "app/libuiresources/Strings.h"
#include "app/libviewkit/taskdialog.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QResizeEvent>
#include <QUrl>
#include <QUuid>
#include <QWidget>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

namespace {

PhotoPageFactory& PageFactory()
{
    static PhotoPageFactory factory;
    return factory;
}

PhotoRegistryFactory& RegistryFactory()
{
    static PhotoRegistryFactory factory;
    return factory;
}

ITaskManager* MainStateTasks() { return ApplicationService::GetInstance()->GetTaskManager(); }

} // namespace

void SetPhotoPageFactory(PhotoPageFactory factory) { PageFactory() = std::move(factory); }

void SetPhotoRegistryFactory(PhotoRegistryFactory factory) { RegistryFactory() = std::move(factory); }

bool HasPhotoPageFactory() { return bool(PageFactory()); }

bool HasPhotoRegistryFactory() { return bool(RegistryFactory()); }

MainState::MainState(WorkspacePluginCreate& workspace, QState* parent) : AState(workspace, false, parent)
{
    qRegisterMetaType<UploadTask::ProgressDetails>("UploadTask::ProgressDetails");
    qRegisterMetaType<MeshCreationTask::CreationParameters::EMeshQuality>(
        "MeshCreationTask::CreationParameters::EMeshQuality");
    qRegisterMetaType<QSharedPointer<ITask>>("QSharedPointer<ITask>");
    if (RegistryFactory()) mRegistry = RegistryFactory()();
    Initialize();
}

MainState::~MainState()
{
    for (auto it = mUploadWatchers.begin(); it != mUploadWatchers.end(); ++it) ConnectToProgressWatcher(it.key(), false);
    mUploadWatchers.clear();
    // The stitcher reads this state while it stops.
    delete mLocalStitch.data();
}

void MainState::Initialize()
{
    WorkspacePluginCreate* workspace = GetWorkspace();
    GetHudWidget()->installEventFilter(this);
    if (PageFactory()) mPhotoPage = PageFactory()(*workspace, *this, GetHudWidget());
    QWidget* page = mPhotoPage ? mPhotoPage->Widget() : nullptr;
    if (page && page->parentWidget() != GetHudWidget()) page->setParent(GetHudWidget());
    mLocalStitch = new LocalStitch(this, page ? page : GetHudWidget());

    if (page) {
        connect(page, SIGNAL(AddLocalPhotos(QStringList)), this, SLOT(OnAddLocalPhotos(QStringList)));
        connect(page, SIGNAL(CreateModel(MeshCreationTask::CreationParameters::EMeshQuality, bool, bool)), this,
                SLOT(OnCreateModel(MeshCreationTask::CreationParameters::EMeshQuality, bool, bool)));
        connect(this, SIGNAL(SetUploadProgressDetails(UploadTask::ProgressDetails)), page,
                SLOT(OnSetUploadProgressDetails(UploadTask::ProgressDetails)));
        connect(mLocalStitch, SIGNAL(LocalStitchStopped()), page, SLOT(OnLocalStitchStopped()));
        connect(page, SIGNAL(CancelStitching()), mLocalStitch, SLOT(OnCancelLocalStitching()));
    }
    connect(workspace, SIGNAL(CreateMesh(MeshCreationTask::CreationParameters)), this,
            SLOT(OnCreateMesh(MeshCreationTask::CreationParameters)));
    connect(workspace, &WorkspacePluginCreate::AddPhotos, this, &MainState::OnAddPhotos);
    connect(workspace, &WorkspacePluginCreate::ToLocalStitch, this, &MainState::OnLocalStitch);
}

bool MainState::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == GetHudWidget() && mPhotoPage && mPhotoPage->Widget()) {
        mPhotoPage->Widget()->move(0, 0);
        mPhotoPage->Widget()->resize(GetHudWidget()->width(), GetHudWidget()->height());
    }
    return AState::eventFilter(watched, event);
}

void MainState::onEntry(QEvent* event) { AState::onEntry(event); }

void MainState::onExit(QEvent* event)
{
    if (mPhotoPage) {
        mPhotoPage->CancelThumbnailPixmapLoad();
        mPhotoPage->CancelThumbnailLocalPixmapLoad();
    }
    AState::onExit(event);
}

void MainState::TransitionIn(QVariant params)
{
    if (!params.canConvert<SCloudFile>()) return;
    WorkspacePluginCreate* workspace = GetWorkspace();
    workspace->SetLocalStitching(false);
    SCloudFile folder = params.value<SCloudFile>();
    mNewProject = folder.id.isEmpty();
    workspace->EnableValidatePhotoActionButton(mNewProject);
    if (mNewProject) {
        mProvisionalFolderName = QUuid::createUuid().toString();
        folder.name = mProvisionalFolderName;
    }
    if (folder.name == mCurrentFolder.name && folder.id == mCurrentFolder.id) {
        if (mPhotoPage) mPhotoPage->StartThumbnailPixmapLoad();
        return;
    }
    mCurrentFolder = folder;
    if (!mCurrentFolder.id.isEmpty()) {
        if (mRegistry) mRegistry->RemoveCloudFolder(mCurrentFolder);
        PopulateCloudFiles(true);
    }
    if (mRegistry && mRegistry->Exists(mCurrentFolder) && mPhotoPage) {
        mPhotoPage->OnSetCurrentFolder();
        mPhotoPage->StartThumbnailPixmapLoad();
    }
}

void MainState::TransitionOut()
{
    if (mPhotoPage) mPhotoPage->Reset();
    mCurrentFolder = SCloudFile(QString(""), QString(""), QUrl());
    mModelName = QString("");
    AState::TransitionOut();
}

bool MainState::CanCancelProcess()
{
    if (!mRegistry) return true;
    if (!mRegistry->PhotosInFolder(mCurrentFolder, PhotoLocal).isEmpty()) return AState::CanCancelProcess();
    const int inCloud = mRegistry->PhotosInFolder(mCurrentFolder, PhotoInCloud).size();
    if (inCloud == 0 || inCloud == SelectedFileCount()) return true;
    return AState::CanCancelProcess();
}

void MainState::OnCancel()
{
    if (mPhotoPage) mPhotoPage->CancelLocalStitching();
    AState::OnCancel();
}

void MainState::OnSignIn()
{
    AState::OnSignIn();
    if (mPhotoPage) mPhotoPage->OnSignedIn();
}

void MainState::OnAddPhotos()
{
    if (mPhotoPage) mPhotoPage->AddPhotos();
}

void MainState::OnLocalStitch()
{
    if (mPhotoPage) mPhotoPage->DoLocalStitch();
}

void MainState::OnCanvasResized(QSize)
{
    if (QWidget* widget = GetWorkspace()->GetWorkspaceWidget()) widget->adjustSize();
}

CloudFolderPhotoInfo& MainState::GetPhotoInfo()
{
    if (auto* table = dynamic_cast<CloudFolderPhotoInfo*>(mRegistry.get())) return *table;
    if (!mDetachedPhotoInfo) {
        qWarning() << "MainState: the photo page needs the cloud-folder photo table; it gets an empty one";
        mDetachedPhotoInfo = std::make_unique<CloudFolderPhotoInfo>();
    }
    return *mDetachedPhotoInfo;
}

ICreateModelDialog* MainState::CreateModelDialog(QWidget* parent) { return new CreateModelFlyout(*this, parent); }

bool MainState::IsNewProject() const { return mCurrentFolder.id.isEmpty(); }

void MainState::SetProvisionalFolderName(const QString& name)
{
    // The photos were moved to the new name; the project's folder goes with them.
    if (mCurrentFolder.id.isEmpty() && mCurrentFolder.name == mProvisionalFolderName)
        mCurrentFolder.name = name;
    mProvisionalFolderName = name;
}

bool MainState::IsNoFileSelected() { return SelectedFileCount() == 0; }

int MainState::SelectedFileCount() { return mRegistry ? mRegistry->PhotosInFolder(mCurrentFolder, true).size() : 0; }

bool MainState::UpdateCloudFolderInPhotoInfo(const QString& oldName, const QString& newName)
{
    return mRegistry && mRegistry->UpdateCloudFolder(oldName, newName);
}

QMap<SCloudFile, SPhotoInfo> MainState::GetSelectedPhotosInCloudFolder(const SCloudFile& folder)
{
    return mRegistry ? mRegistry->PhotosInFolder(folder, true) : QMap<SCloudFile, SPhotoInfo>();
}

QMap<SCloudFile, SPhotoInfo> MainState::GetFilesToUploadInCloudFolder(const SCloudFile& folder)
{
    QMap<SCloudFile, SPhotoInfo> result;
    if (!mRegistry) return result;
    const QMap<SCloudFile, SPhotoInfo> all = mRegistry->PhotosInFolder(folder, AnyPhotoStatus);
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (it.key().id.isEmpty()) result.insert(it.key(), it.value());
    return result;
}

QList<SCloudFile> MainState::SelectedLocalPhotos() const
{
    return mRegistry ? mRegistry->PhotosInFolder(mCurrentFolder, PhotoLocal, true).keys() : QList<SCloudFile>();
}

void MainState::PopulateCloudFiles(bool force)
{
    if (!mRegistry) return;
    if (force || !mRegistry->Exists(mCurrentFolder))
        mRegistry->AddBatchPhotoInfo(mCurrentFolder, GetPhotosInCloudFolder(mCurrentFolder), PhotoInCloud, true);
}

QList<SCloudFile> MainState::GetPhotosInCloudFolder(const SCloudFile& folder)
{
    QList<SCloudFile> photos;
    if (folder.id.isEmpty()) return photos;
    CloudPlatformSession* session = ApplicationService::GetInstance()->CloudSession();
    const std::vector<FileInfo> entries =
        session ? session->ListFolderContents(folder.id, QString("")) : std::vector<FileInfo>();
    QList<QString>& subFolders = mSubFolderNames[folder];
    subFolders.clear();
    for (const FileInfo& entry : entries) {
        if (entry.isFolder) {
            subFolders.append(entry.name);
            continue;
        }
        if (entry.name.contains(QStringLiteral(".zvm")) || !GetWorkspace()->IsSupportedFileFormat(entry.name) ||
            entry.name.left(4) == QStringLiteral("tex_"))
            continue;
        photos.append(SCloudFile(entry.name, entry.id, QUrl::fromEncoded(entry.thumbnailUrl.toUtf8())));
    }
    return photos;
}

void MainState::OnAddLocalPhotos(QStringList paths)
{
    const QList<SCloudFile> photos = ValidateFileNames(paths);
    if (photos.isEmpty() || !mRegistry) return;
    mRegistry->AddBatchPhotoInfo(mCurrentFolder, photos, PhotoLocal, true);
    if (mPhotoPage) {
        mPhotoPage->AddFilesToView(mRegistry->PhotosInFolder(mCurrentFolder, photos), false);
        mPhotoPage->StartThumbnailLocalPixmapLoad();
    }
}

QList<SCloudFile> MainState::ValidateFileNames(const QStringList& paths)
{
    enum EDecision { Undecided, Keep, Overwrite };
    QMap<QString, QString> byName;
    bool duplicatesAmongNew = false;
    for (const QString& path : paths) {
        const QString key = QFileInfo(path).fileName().toLower();
        if (byName.contains(key)) duplicatesAmongNew = true;
        byName.insert(key, path);
    }

    EDecision decision = Undecided;
    QList<SCloudFile> toRemove;
    const QMap<SCloudFile, SPhotoInfo> existing =
        mRegistry ? mRegistry->PhotosInFolder(mCurrentFolder, AnyPhotoStatus) : QMap<SCloudFile, SPhotoInfo>();
    for (auto it = existing.cbegin(); it != existing.cend(); ++it) {
        const QString key = QFileInfo(it.key().name).fileName().toLower();
        if (!byName.contains(key)) continue;
        if (decision == Undecided) {
            const int answer = ShowValidateMessage();
            if (answer == ViewKit::DialogResultCancelled) return {};
            decision = answer == ViewKit::DialogResultYes ? Overwrite : Keep;
        }
        if (decision == Keep) {
            byName.remove(key);
        } else if (it.value().status == PhotoInCloud) {
            if (mPhotoPage) mPhotoPage->UpdateThumbnailOverwrittenFlag(it.key(), true);
        } else {
            toRemove.append(it.key());
        }
    }
    for (const SCloudFile& photo : qAsConst(toRemove))
        if (mPhotoPage) mPhotoPage->DeletePhoto(photo, true);

    if (duplicatesAmongNew && decision == Undecided && ShowValidateMessage() == ViewKit::DialogResultCancelled)
        return {};

    QList<SCloudFile> result;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it) result.append(SCloudFile(it.value(), QString(), QUrl()));
    return result;
}

int MainState::ShowValidateMessage() const
{
    const QList<ViewKit::SIconButton> buttons{{QString(), tr("Cancel")}, {QString(), tr("No")}, {QString(), tr("Yes")}};
    QWidget* parent = mPhotoPage ? mPhotoPage->Widget() : const_cast<QWidget*>(GetHudWidget());
    return ViewKit::TaskDialog::ShowMessage(parent, tr("Duplicate file names are found."),
                                            tr("Click \"Cancel\" to cancel this operation.\n"
                                               "Click \"No\" to add non-duplicate files only.\n"
                                               "Click \"Yes\" to overwrite existing files."),
                                            ViewKit::DialogButtonsCancelNoYes, ViewKit::DialogIconExclamation, buttons);
}

void MainState::OnCurrentFolderChanged(const SCloudFileInfo& folder)
{
    mCurrentFolder = SCloudFile(folder.name, folder.id, folder.url);
    if (!folder.id.isEmpty() && !folder.flag) {
        if (mRegistry) mRegistry->RemoveCloudFolder(mCurrentFolder);
        PopulateCloudFiles(true);
    }
}

void MainState::ResetState()
{
    GetWorkspace()->SetActiveScene(std::shared_ptr<ISceneData>());
    GetWorkspace()->OnProcessReset();
}

void MainState::EmitFinished() { QMetaObject::invokeMethod(this, "finished", Qt::DirectConnection); }

// ---- jobs

QString MainState::GetQuliatyText(MeshCreationTask::CreationParameters::EMeshQuality quality)
{
    switch (quality) {
    case MeshCreationTask::CreationParameters::EMeshQuality_Draft: return QStringLiteral("draft");
    case MeshCreationTask::CreationParameters::EMeshQuality_Standard: return QStringLiteral("standard");
    case MeshCreationTask::CreationParameters::EMeshQuality_Best: return QStringLiteral("best");
    }
    return QString();
}

std::shared_ptr<IRawPhotoSceneData> MainState::CreatePhotoSceneData(const QMap<SCloudFile, SPhotoInfo>& photos,
                                                                    const QStringList& notForReconstruction)
{
    if (photos.isEmpty()) return {};
    const QList<SCloudFile> keys = photos.keys();
    QStringList paths;
    for (const SCloudFile& key : keys) paths << key.name;
    ILoaderPluginManager* loaders = ApplicationService::GetInstance()->GetLoaderPluginManager();
    auto* loader = loaders ? qobject_cast<IMultiFileLoaderPlugin*>(loaders->GetLoader(Resource::String::FILE_LOADER_JPG))
                           : nullptr;
    if (!loader) return {};
    const std::shared_ptr<IRawPhotoSceneData> scene = std::dynamic_pointer_cast<IRawPhotoSceneData>(loader->Load(paths));
    if (!scene) return {};
    const uint count = scene->GetPhotoDataCount();
    for (uint i = 0; i < count && int(i) < keys.size(); ++i) {
        const std::shared_ptr<IRawPhotoData> photo = scene->GetPhotoData(i);
        if (!photo) continue;
        const SCloudFile& key = keys.at(int(i));
        if (!key.id.isNull()) {
            photo->SetNimbraId(key.id);
            photo->Existing(true);
        }
        if (notForReconstruction.contains(key.name, Qt::CaseSensitive)) photo->NotForReconstruction(true);
    }
    return scene;
}

QSharedPointer<UploadTask> MainState::CreateUploadTask(std::shared_ptr<IRawPhotoSceneData> scene,
                                                       const QString& destination, const QStringList& excluded)
{
    if (!scene) return {};
    QSharedPointer<MeshCreationTask::CreationParameters> params(new MeshCreationTask::CreationParameters);
    params->sceneName = destination;
    params->localFolderPath = QFileInfo(scene->GetFileName()).absolutePath();
    scene->AttachCreationParams(params);

    QStringList sources;
    for (const std::shared_ptr<IRawPhotoData>& photo : scene->GetPhotoData())
        if (photo && !excluded.contains(photo->GetPath(), Qt::CaseSensitive)) sources << photo->GetPath();
    if (sources.isEmpty()) return {};

    QSharedPointer<UploadTask> task(new UploadTask, &QObject::deleteLater);
    task->AddSourceUrls(sources);
    task->SetSourceSceneData(scene);
    task->SetDestinationFolderUrl(QUrl(destination));
    task->SetRenameExistingDestinationFolder(false);
    return task;
}

QSharedPointer<MeshCreationTask> MainState::CreateMeshCreationTask(
    std::shared_ptr<IRawPhotoSceneData> scene, const QString& sceneName, const QString& folderId,
    MeshCreationTask::CreationParameters::EMeshQuality quality, bool smartCrop, bool smartTexture, bool createFolder)
{
    if (!scene) {
        ViewKit::TaskDialog::ShowMessage(GetHudWidget(), tr("Can not proceed!"), tr("Please select some photos."),
                                         ViewKit::DialogButtonsClose, ViewKit::DialogIconNone);
        return {};
    }
    if (int(scene->GetPhotoDataCount()) < kMinimumPhotosForAModel) {
        ViewKit::TaskDialog::ShowMessage(GetHudWidget(), tr("Can not proceed!"),
                                         tr("A model needs at least %1 photos.").arg(kMinimumPhotosForAModel),
                                         ViewKit::DialogButtonsClose, ViewKit::DialogIconNone);
        return {};
    }
    QSharedPointer<MeshCreationTask::CreationParameters> params(new MeshCreationTask::CreationParameters);
    params->sceneName = sceneName;
    params->meshQuality = quality;
    params->smartCrop = smartCrop;
    params->smartTexture = smartTexture;
    params->createMeshFolder = createFolder;
    params->cloudFolderId = folderId;
    scene->AttachCreationParams(params);
    return GetWorkspace()->GetMeshCreationTask(scene);
}

QFuture<QVariant> MainState::RunGroup(QSharedPointer<SequentialTaskGroup> group)
{
    ITaskManager* tasks = MainStateTasks();
    return tasks ? tasks->Run(group) : QFuture<QVariant>();
}

void MainState::OnCreateModel(MeshCreationTask::CreationParameters::EMeshQuality quality, bool isSmartCropOn,
                              bool isSmartTextureOn)
{
    if (mCurrentFolder.id.isEmpty()) mModelName = mCurrentFolder.name;
    const SCloudFile folder = mCurrentFolder;
    QMap<SCloudFile, SPhotoInfo> photos =
        mRegistry ? mRegistry->PhotosInFolder(folder, true) : QMap<SCloudFile, SPhotoInfo>();
    QStringList uploaded;
    for (auto it = photos.cbegin(); it != photos.cend(); ++it)
        if (!it.key().id.isEmpty()) uploaded << it.key().name;
    QStringList extra;
    const QMap<SCloudFile, SPhotoInfo> pending = GetFilesToUploadInCloudFolder(folder);
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        if (photos.contains(it.key())) continue;
        photos.insert(it.key(), it.value());
        extra << it.key().name;
    }
    const std::shared_ptr<IRawPhotoSceneData> scene = CreatePhotoSceneData(photos, extra);
    const QSharedPointer<UploadTask> upload = CreateUploadTask(scene, folder.name, uploaded);
    const QSharedPointer<MeshCreationTask> mesh =
        CreateMeshCreationTask(scene, mModelName, folder.id, quality, isSmartCropOn, isSmartTextureOn, true);
    if (!upload && !mesh) return;

    QSharedPointer<SequentialTaskGroup> group(new SequentialTaskGroup, &QObject::deleteLater);
    if (upload) group->AddTask(upload.staticCast<ITask>());
    if (mesh) group->AddTask(mesh.staticCast<ITask>());
    RunGroup(group);
    EmitFinished();
    GetWorkspace()->OnReturnToMainCanvas();
}

void MainState::OnCreateMesh(MeshCreationTask::CreationParameters parameters)
{
    const QMap<SCloudFile, SPhotoInfo> photos =
        mRegistry ? mRegistry->PhotosInFolder(mCurrentFolder, PhotoInCloud, true) : QMap<SCloudFile, SPhotoInfo>();
    const std::shared_ptr<IRawPhotoSceneData> scene = CreatePhotoSceneData(photos, QStringList());
    const QSharedPointer<MeshCreationTask> task =
        CreateMeshCreationTask(scene, parameters.sceneName, mCurrentFolder.id, parameters.meshQuality,
                               parameters.smartCrop, parameters.smartTexture, true);
    if (!task) return;
    GetWorkspace()->SetActiveScene(task->GetSceneData());
    QSharedPointer<SequentialTaskGroup> group(new SequentialTaskGroup, &QObject::deleteLater);
    group->AddTask(task.staticCast<ITask>());
    RunGroup(group);
    EmitFinished();
    GetWorkspace()->OnReturnToMainCanvas();
}

void MainState::ConnectToProgressWatcher(QFutureWatcher<QVariant>* watcher, bool on)
{
    if (!watcher) return;
    if (on) {
        connect(watcher, &QFutureWatcher<QVariant>::finished, this, &MainState::OnProgressUpdateCompleted);
        connect(watcher, &QFutureWatcher<QVariant>::canceled, this, &MainState::OnProgressCanceled);
        connect(watcher, &QFutureWatcher<QVariant>::progressValueChanged, this, &MainState::OnProgressValueChanged,
                Qt::QueuedConnection);
        connect(watcher, &QFutureWatcher<QVariant>::progressTextChanged, this, &MainState::OnProgressTextChanged,
                Qt::QueuedConnection);
    } else {
        disconnect(watcher, &QFutureWatcher<QVariant>::finished, this, &MainState::OnProgressUpdateCompleted);
        disconnect(watcher, &QFutureWatcher<QVariant>::canceled, this, &MainState::OnProgressCanceled);
        disconnect(watcher, &QFutureWatcher<QVariant>::progressValueChanged, this, &MainState::OnProgressValueChanged);
        disconnect(watcher, &QFutureWatcher<QVariant>::progressTextChanged, this, &MainState::OnProgressTextChanged);
    }
}

void MainState::OnUploadPhotos()
{
    const QMap<SCloudFile, SPhotoInfo> photos =
        mRegistry ? mRegistry->PhotosInFolder(mCurrentFolder, PhotoLocal, true) : QMap<SCloudFile, SPhotoInfo>();
    if (photos.isEmpty()) return;
    QStringList names;
    for (auto it = photos.cbegin(); it != photos.cend(); ++it) {
        names << it.key().name;
        if (mPhotoPage) mPhotoPage->UpdateThumbnailStatus(mCurrentFolder, it.key().name, SCloudFile(), PhotoUploading, true);
    }
    if (mPhotoPage) mPhotoPage->SetUploading(true);
    const std::shared_ptr<IRawPhotoSceneData> scene = CreatePhotoSceneData(photos, names);
    const QSharedPointer<UploadTask> upload = CreateUploadTask(scene, mCurrentFolder.name, QStringList());
    if (!upload) return;
    connect(upload.data(), &UploadTask::MapFile, this, &MainState::OnFileUploaded);
    QSharedPointer<SequentialTaskGroup> group(new SequentialTaskGroup, &QObject::deleteLater);
    group->AddTask(upload.staticCast<ITask>());
    auto* watcher = new QFutureWatcher<QVariant>;
    mUploadWatchers.insert(watcher, mCurrentFolder);
    ConnectToProgressWatcher(watcher, true);
    watcher->setFuture(RunGroup(group));
    if (ITaskManager* tasks = MainStateTasks()) connect(tasks, &ITaskManager::TaskFinished, this, &MainState::OnTaskFinished);
    GetWorkspace()->OnReturnToMainCanvas();
}

void MainState::OnFileUploaded(QString localFilePath, QString cloudFileName, QString cloudFileId, QString cloudFolderId)
{
    const SCloudFile folder(OnCloudFolderIdGetFolderName(cloudFolderId), QString(""), QUrl());
    if (folder.name.isEmpty() || !mRegistry) return;
    qCDebug(createDebug) << "before setting photo info:";
    mRegistry->Print();
    const SCloudFile cloudFile(cloudFileName, cloudFileId);
    mRegistry->SetPhotoStatus(folder, localFilePath, cloudFile, PhotoInCloud);
    if (mPhotoPage) mPhotoPage->UpdateThumbnailStatus(folder, localFilePath, cloudFile, PhotoInCloud, false);
    qCDebug(createDebug) << "after setting photo info:";
    mRegistry->Print();
}

QString MainState::OnCloudFolderIdGetFolderName(const QString& id) const
{
    for (const SCloudFile& folder : mCloudFolders)
        if (folder.id == id) return folder.name;
    return QString();
}

void MainState::PopulateCloudFolders()
{
    mCloudFolders.clear();
    CloudPlatformSession* session = ApplicationService::GetInstance()->CloudSession();
    if (!session) return;
    for (const FileInfo& entry : session->ListFolderContents(QString(""), QString("")))
        if (entry.isFolder) mCloudFolders.append(SCloudFile(entry.name, entry.id));
}

void MainState::OnTaskFinished(QSharedPointer<ITask> pTask)
{
    if (ITaskManager* tasks = MainStateTasks()) disconnect(tasks, nullptr, this, SLOT(OnTaskFinished(QSharedPointer<ITask>)));
    if (!pTask) return;
    if (auto* upload = qobject_cast<UploadTask*>(pTask.data())) {
        disconnect(upload, &UploadTask::MapFile, this, &MainState::OnFileUploaded);
        if (std::dynamic_pointer_cast<IRawPhotoSceneData>(upload->GetSceneData())) PopulateCloudFolders();
    }
}

void MainState::RemoveUploadWatcher(QFutureWatcher<QVariant>*& watcher)
{
    QWriteLocker lock(&mWatcherLock);
    ConnectToProgressWatcher(watcher, false);
    const SCloudFile folder = mUploadWatchers.take(watcher);
    // The watcher may be the sender of the signal being handled.
    watcher->deleteLater();
    watcher = nullptr;
    if (folder.name == mCurrentFolder.name && folder.id == mCurrentFolder.id && mPhotoPage)
        mPhotoPage->SetUploading(false);
}

void MainState::OnProgressUpdateCompleted()
{
    auto* watcher = dynamic_cast<QFutureWatcher<QVariant>*>(sender());
    if (!watcher || !mUploadWatchers.contains(watcher)) return;
    RemoveUploadWatcher(watcher);
    if (mPhotoPage) mPhotoPage->OnSelectionChangedOrFileOperation();
}

void MainState::OnProgressCanceled()
{
    auto* watcher = dynamic_cast<QFutureWatcher<QVariant>*>(sender());
    if (!watcher || !mUploadWatchers.contains(watcher)) return;
    RemoveUploadWatcher(watcher);
}

void MainState::OnProgressValueChanged(int) {}

void MainState::OnProgressTextChanged(QString progressText)
{
    UploadTask::ProgressDetails details;
    if (UploadTask::ToDetails(progressText, details)) emit SetUploadProgressDetails(details);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
