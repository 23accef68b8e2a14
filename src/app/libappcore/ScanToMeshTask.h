// The cloud job that turns uploaded scans and their project package into a mesh on the
// processing service: scan scene, scans, project, processing, progress, and a wait
// until the mesh package lies in the project folder.
#pragma once

#include "app/libappcore/MeshCreationTask.h"

class QThread;

namespace Quarvel::Halvestra::Tarnquist::Application {

class ScanToMeshTaskPrivate;

class ScanToMeshTask : public MeshCreationTask
{
    Q_OBJECT
public:
    ScanToMeshTask();
    // Waits until a running job has ended.
    ~ScanToMeshTask() override;

    QFuture<QVariant> GetFuture() const override;
    std::shared_ptr<ISceneData> GetSceneData() const override;
    QFuture<QVariant> Run() override;
    // Keeps scan scene data only; anything else leaves the task without scene data.
    void SetSceneData(std::shared_ptr<ISceneData> sceneData) override;
    virtual QThread* GetThread() const;

    static int GetEstimatedTimeInSec(CreationParameters::EMeshQuality quality);
    static int GetEstimatedPolygonCount(CreationParameters::EMeshQuality quality);
    // The scene name with the mesh package extension: Statue gives Statue.zvm.
    static QString GetMeshFilename(const QString& sceneName);

protected:
    explicit ScanToMeshTask(ScanToMeshTaskPrivate& d);

private:
    friend class ScanToMeshTaskPrivate;
    ScanToMeshTaskPrivate* d;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
