#pragma once
// The create workspace: photos to a cloud job. It owns the workflow's state machine with its
// one state, builds the workspace's widgets and panels and hands the user back to the dashboard.

#include "app/libappcore/IWorkspacePlugin.h"
#include "app/libappcore/MeshCreationTask.h"
#include "app/libcreatespace/photopagehost.h"
#include "app/libuiframe/actionpanelspecifier.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QSharedPointer>
#include <QStateMachine>
#include <QStringList>

#include <memory>

class QStackedWidget;

namespace Quarvel::Halvestra::UI {
class MainWindow;
class ToolButton;
} // namespace Quarvel::Halvestra::UI

namespace Quarvel::Halvestra::Tarnquist::Application {
class ITask;
namespace ViewKit {
class ImageStrip;
}
} // namespace Quarvel::Halvestra::Tarnquist::Application

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

class AState;

class WorkspacePluginCreate : public ICreationWorkspacePlugin,
                              public Quarvel::Halvestra::UI::IActionPanelSpecifier,
                              public IPhotoPagePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IWorkspacePlugin_iid)
    Q_INTERFACES(Quarvel::Halvestra::Tarnquist::Application::IWorkspacePlugin
                     Quarvel::Halvestra::UI::IActionPanelSpecifier)

public:
    static const QString CAPTURETYPE_STATE_OBJECT_NAME;
    static const QString INITIAL_STATE_OBJECT_NAME;
    static const QString CONFIGURE_STATE_OBJECT_NAME;
    static const QString UPLOAD_STATE_OBJECT_NAME;
    static const QString PROCESS_STATE_OBJECT_NAME;
    static const QString COMPLETE_STATE_OBJECT_NAME;
    static const QString STITCH_STATE_OBJECT_NAME;
    static const QString STITCHRESULT_STATE_OBJECT_NAME;

    WorkspacePluginCreate();
    ~WorkspacePluginCreate() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    bool Initialize(QWidget* parent) override;
    void Reset() override;
    QWidget* GetWorkspaceWidget() override;
    QWidget* GetWorkspaceWidget() const override;
    Quarvel::Halvestra::UI::MainPanel* GetMainPanel() override;
    Quarvel::Halvestra::UI::ActionPanel* GetActionPanel() override;
    quint32 GetControlDisplayOptions() const override;
    void SwitchColorScheme(signed char scheme) override;
    bool CanClose(bool appClosing) override;
    void SetEnabled(bool enabled) override;
    void RestoreScene(std::shared_ptr<ISceneData> scene) override;

    Quarvel::Halvestra::UI::MainWindow* GetMainWindow() const override;
    virtual ViewKit::ImageStrip* GetImageStrip() const;
    virtual QStackedWidget* GetLayoutContainer() const;
    virtual void BeforeCancelling();
    virtual bool CancelProcess();
    virtual bool IsAppClosing() const;
    virtual void SetLocalStitching(bool on);
    virtual bool IsLocalStitching() const;
    virtual const QStringList& GetSupportedFileFormats() const;
    const QStringList& GetSupportedFileLoaders() const override;
    bool IsSupportedFileFormat(const QString& path) const override;
    // The most recent new-project folder while the state exists, else empty.
    QString RetrieveMruFolder() const override;
    virtual void SetActiveScene(std::shared_ptr<ISceneData> scene);
    virtual std::shared_ptr<ISceneData> GetActiveScene() const;
    virtual AState* GetCurrentState() const;
    virtual void DoRestartStateMachine();
    virtual QSharedPointer<MeshCreationTask> GetMeshCreationTask(std::shared_ptr<ISceneData> scene);
    virtual QString GetLastCompletedSceneId() const;
    virtual void SetLastCompletedSceneId(const QString& id);
    virtual void ClearLastCompletedSceneId();

    QList<Quarvel::Halvestra::UI::ActionPanelItemSpecifier> ActionPanelItems() const override;
    void ActionPanelButtons(const QList<Quarvel::Halvestra::UI::ToolButton*>& buttons) override;

    void SetCurrentState(AState* state);
    void EnableValidatePhotoActionButton(bool enabled) override;
    int RestoreCap() const { return mRestoreCap; }
    Quarvel::Halvestra::UI::ToolButton* ValidateButton() const { return mValidateButton; }

public slots:
    void OnTransitionIn(QVariant params = QVariant()) override;
    void OnTransitionOut() override;
    virtual void OnReturnToMainCanvas();
    virtual void OnProcessReset();
    virtual bool OnCancelProcess(bool appClosing);
    void OnRestoreState();
    void OnCancelRestoreState();
    void OnTaskFinished(QSharedPointer<ITask> task);
    void OnRestoreStateWorkerStarted();
    void OnRestoreStateWorkerFinished();
    void OnAddPhotos();
    void OnValidatePhotos();

signals:
    void RestartStateMachine();
    void SetProgressState(QString);
    void UpdateProgress(int);
    void RestoreUpload();
    void RestoreProgress();
    void RestoreDownload();
    void ProjectCancelled(std::shared_ptr<ISceneData> sceneData);
    void Resized(QSize);
    void CreateMesh(QString);
    void AddPhotos();
    void ToLocalStitch();
    void CreateMesh(MeshCreationTask::CreationParameters);

private:
    void InitializeStates();
    void RestoreStateWorker();
    void LoadRestoredScene(const QString& id);

    std::shared_ptr<ISceneData> mActiveScene;
    int mRestoreCap = 0;
    QPointer<QWidget> mWorkspaceWidget; // owned by the widget it was placed in
    Quarvel::Halvestra::UI::MainWindow* mMainWindow = nullptr;
    ViewKit::ImageStrip* mImageStrip = nullptr;
    QStackedWidget* mLayoutContainer = nullptr;
    QStateMachine mStateMachine;
    AState* mCurrentState = nullptr;
    QFutureWatcher<void> mRestoreWatcher;
    bool mAppClosing = false;
    bool mLocalStitching = false;
    QSharedPointer<Quarvel::Halvestra::UI::MainPanel> mMainPanel;
    QSharedPointer<Quarvel::Halvestra::UI::ActionPanel> mActionPanel;
    Quarvel::Halvestra::UI::ToolButton* mValidateButton = nullptr;
    QStringList mSupportedFileFormats;
    QStringList mSupportedFileLoaders;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin

Q_DECLARE_METATYPE(Quarvel::Halvestra::Tarnquist::Application::MeshCreationTask::CreationParameters)
