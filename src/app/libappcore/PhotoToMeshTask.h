// The cloud job that turns uploaded photos into a mesh: creates the photo scene on the
// processing service, adds the photos, starts processing, follows the progress and waits
// until the mesh package lies in cloud storage.
#pragma once

#include "app/libappcore/MeshCreationTask.h"

class QThread;

namespace Quarvel::Halvestra::Tarnquist::Application {

class PhotoToMeshTaskPrivate;

class PhotoToMeshTask : public MeshCreationTask
{
    Q_OBJECT
public:
    PhotoToMeshTask();
    // Waits until a running job has ended.
    ~PhotoToMeshTask() override;

    QFuture<QVariant> GetFuture() const override;
    std::shared_ptr<ISceneData> GetSceneData() const override;
    QFuture<QVariant> Run() override;
    // Keeps raw photo scene data only; anything else leaves the task without scene data.
    void SetSceneData(std::shared_ptr<ISceneData> sceneData) override;
    virtual QThread* GetThread() const;

    // Projects waiting on the service; -1 when it cannot be asked.
    static int GetWorkerQueueDepth();
    static int GetEstimatedTimeInSec(CreationParameters::EMeshQuality quality);
    static int GetEstimatedPolygonCount(CreationParameters::EMeshQuality quality);
    // The scene name with the mesh package extension: Statue gives Statue.zvm.
    static QString GetMeshFilename(const QString& sceneName);

protected:
    explicit PhotoToMeshTask(PhotoToMeshTaskPrivate& d);

private:
    friend class PhotoToMeshTaskPrivate;
    PhotoToMeshTaskPrivate* d;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
