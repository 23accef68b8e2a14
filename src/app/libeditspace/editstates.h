#pragma once
// The edit workspace's progress stages: the load stage brings the announced scene into the
// canvas and turns loading into stage progress; the edit stage puts the main window into busy
// mode during long scene operations and reports saves, exports and print preparation.

#include "app/libviewkit/progressbarstagecontroller.h"

#include "io/package/MeshIOService.h"

#include <QList>
#include <QMetaObject>
#include <QString>

#include <memory>

namespace Quarvel::Halvestra::UI {
enum ENotificationFadeOption : int;
}
namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {
class MeshLoader;
}

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

namespace IO = ::Zenthor::IO;
class WorkspacePluginEdit;

class AState : public ViewKit::ProgressBarStageController
{
    Q_OBJECT
public:
    AState(WorkspacePluginEdit& workspace, QState* parent = nullptr);
    WorkspacePluginEdit& GetWorkspace() const { return mWorkspace; }

private:
    WorkspacePluginEdit& mWorkspace;
};

class EditState : public AState
{
    Q_OBJECT
public:
    EditState(WorkspacePluginEdit& workspace, QState* parent = nullptr);
    ~EditState() override;
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

public slots:
    void OnEnterBusy();
    void OnExitBusy();
    void OnMeshSaveStarted();
    void OnMeshSceneSaved(IO::MeshStatus status);
    void OnMeshExportStarted();
    void OnMeshSceneExported(IO::MeshStatus status);
    void OnPrintPreparationStarted();
    void OnPrintPreparationEnded();
    void OnPrintPreparationFailed();
    void OnPrintSavetoSTLStarted(QString extension);
    void OnPrintSavetoSTLFinished();
    void OnShowMeshOperationStatus(const QString& msg, Quarvel::Halvestra::UI::ENotificationFadeOption option);

private:
    void Status(const QString& text, int fade);
    // The message of a failed save or export: the file and the cause.
    void ReportWriteFailure(const QString& title, const QString& path, IO::MeshStatus status, bool save = false);
    void Disconnect();

    QList<QMetaObject::Connection> mConnections;
    // The file the running export writes, for the message when it fails.
    QString mExportPath;
};

class LoadState : public AState
{
    Q_OBJECT
public:
    LoadState(WorkspacePluginEdit& workspace, QState* parent = nullptr);
    ~LoadState() override;
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;
    void Reset();
    // The id of the scene the last completed load reported.
    QString SceneId() const { return mSceneId; }
    // Loads a scene announced before this stage was entered (an open over a shown model).
    void LoadAnnouncedScene(const QString& id);

public slots:
    void OnMeshLoadStatusUpdated(qreal percentDone);
    void OnLoadMeshFailed();
    void OnMeshLoadingCompleted(const QString& id, IO::MeshStatus status);

private:
    void Disconnect();

    QString mSceneId;
    double mLoadProgress = 0;
    double mStageWeight = 100;
    std::unique_ptr<ViewKit::MeshLoader> mMeshLoader;
    QList<QMetaObject::Connection> mConnections;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
