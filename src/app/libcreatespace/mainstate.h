#pragma once
// The create workflow's one state: the project's cloud folder, its photos and their intake,
// the duplicate check, and the upload and mesh-creation jobs built from them.

#include "app/libappcore/MeshCreationTask.h"
#include "app/libappcore/UploadTask.h"
#include "app/libcreatespace/astate.h"
#include "app/libcreatespace/localstitch.h"
#include "app/libcreatespace/mainstateseams.h"
#include "app/libcreatespace/photopagehost.h"

#include <QFutureWatcher>
#include <QMap>
#include <QPointer>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QStringList>

#include <memory>

namespace Quarvel::Halvestra::Tarnquist::Application {
class IRawPhotoSceneData;
class ITask;
class SequentialTaskGroup;
} // namespace Quarvel::Halvestra::Tarnquist::Application

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

using ViewKit::SCloudFileInfo;

class MainState : public AState, public ILocalStitchState, public IPhotoPageState
{
    Q_OBJECT

public:
    // A model is made of this many photos at least, in the cloud and on this computer.
    static constexpr int kMinimumPhotosForAModel = 4;

    MainState(WorkspacePluginCreate& workspace, QState* parent);
    ~MainState() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    bool CanCancelProcess() override;
    void TransitionIn(QVariant params) override;
    void TransitionOut() override;
    void OnCancel() override;

    bool IsNewProject() const override;
    bool IsNoFileSelected() override;
    int SelectedFileCount() override;
    bool UpdateCloudFolderInPhotoInfo(const QString& oldName, const QString& newName) override;
    QMap<SCloudFile, SPhotoInfo> GetSelectedPhotosInCloudFolder(const SCloudFile& folder);
    QMap<SCloudFile, SPhotoInfo> GetFilesToUploadInCloudFolder(const SCloudFile& folder);
    void PopulateCloudFiles(bool force);
    QList<SCloudFile> GetPhotosInCloudFolder(const SCloudFile& folder);
    QList<SCloudFile> ValidateFileNames(const QStringList& paths);
    virtual int ShowValidateMessage() const;
    void OnCurrentFolderChanged(const SCloudFileInfo& folder);
    void ResetState();

    std::shared_ptr<IRawPhotoSceneData> CreatePhotoSceneData(const QMap<SCloudFile, SPhotoInfo>& photos,
                                                             const QStringList& notForReconstruction);
    QSharedPointer<UploadTask> CreateUploadTask(std::shared_ptr<IRawPhotoSceneData> scene, const QString& destination,
                                                const QStringList& excluded);
    QSharedPointer<MeshCreationTask> CreateMeshCreationTask(std::shared_ptr<IRawPhotoSceneData> scene,
                                                            const QString& sceneName, const QString& folderId,
                                                            MeshCreationTask::CreationParameters::EMeshQuality quality,
                                                            bool smartCrop, bool smartTexture, bool createFolder);
    void RemoveUploadWatcher(QFutureWatcher<QVariant>*& watcher);
    void PopulateCloudFolders();
    QString OnCloudFolderIdGetFolderName(const QString& id) const;
    void ConnectToProgressWatcher(QFutureWatcher<QVariant>* watcher, bool on);
    static QString GetQuliatyText(MeshCreationTask::CreationParameters::EMeshQuality quality);

    // Members read and written by the photo page and the local processing.
    const SCloudFile& CurrentFolder() const { return mCurrentFolder; }
    void SetCurrentFolder(const SCloudFile& folder) { mCurrentFolder = folder; }
    QString ModelName() const { return mModelName; }
    void SetModelName(const QString& name) override { mModelName = name; }
    QString ProvisionalFolderName() const { return mProvisionalFolderName; }
    IPhotoRegistry* Registry() const { return mRegistry.get(); }
    IPhotoPage* PhotoPage() const { return mPhotoPage; }
    LocalStitch* GetLocalStitch() const { return mLocalStitch; }
    const QList<SCloudFile>& CloudFolders() const { return mCloudFolders; }
    const QMap<SCloudFile, QList<QString>>& SubFolderNames() const { return mSubFolderNames; }
    int UploadWatcherCount() const { return mUploadWatchers.size(); }
    // Emits the state's finished(), which leaves and enters the state again.
    void EmitFinished();

    // IPhotoPageState
    SCloudFile GetCurrentFolder() const override { return mCurrentFolder; }
    // The registry when it is the cloud-folder table; any other registry (or none) leaves the
    // page a table of its own that the state never reads.
    CloudFolderPhotoInfo& GetPhotoInfo() override;
    QString GetProvisionalFolderName() const override { return mProvisionalFolderName; }
    // A new project's folder follows its provisional name.
    void SetProvisionalFolderName(const QString& name) override;
    ICreateModelDialog* CreateModelDialog(QWidget* parent) override;

    // ILocalStitchState
    QList<SCloudFile> SelectedLocalPhotos() const override;
    QMap<int, QList<SCloudFile>>& StitchGroups() override { return mStitchGroups; }
    QList<SCloudFile>& UnstitchedPhotos() override { return mUnstitchedPhotos; }

signals:
    void SetUploadProgressDetails(UploadTask::ProgressDetails progressDetails);

public slots:
    void OnSignIn() override;
    void OnAddLocalPhotos(QStringList paths);
    void OnAddPhotos();
    void OnLocalStitch();
    void OnCanvasResized(QSize size);
    void OnCreateModel(MeshCreationTask::CreationParameters::EMeshQuality quality, bool isSmartCropOn,
                       bool isSmartTextureOn);
    void OnCreateMesh(MeshCreationTask::CreationParameters parameters);
    void OnUploadPhotos();
    void OnFileUploaded(QString localFilePath, QString cloudFileName, QString cloudFileId, QString cloudFolderId);
    void OnTaskFinished(QSharedPointer<ITask> pTask);
    void OnProgressUpdateCompleted();
    void OnProgressCanceled();
    void OnProgressValueChanged(int progress);
    void OnProgressTextChanged(QString progressText);

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;
    // Hands a job to the task manager; the one place a job leaves the state.
    virtual QFuture<QVariant> RunGroup(QSharedPointer<SequentialTaskGroup> group);

private:
    void Initialize();

    QMap<QFutureWatcher<QVariant>*, SCloudFile> mUploadWatchers;
    QList<SCloudFile> mCloudFolders;
    QString mProvisionalFolderName;
    SCloudFile mCurrentFolder;
    QString mModelName;
    std::unique_ptr<IPhotoRegistry> mRegistry;
    std::unique_ptr<CloudFolderPhotoInfo> mDetachedPhotoInfo;
    QMap<SCloudFile, QList<QString>> mSubFolderNames;
    IPhotoPage* mPhotoPage = nullptr;
    QReadWriteLock mWatcherLock;
    bool mNewProject = false;
    QPointer<LocalStitch> mLocalStitch;
    QMap<int, QList<SCloudFile>> mStitchGroups;
    QList<SCloudFile> mUnstitchedPhotos;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
