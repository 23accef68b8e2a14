// Base of the in-memory model of one opened or building project (mesh, photo scene, raw
// photos, laser scans).
#pragma once

#include "app/libappcore/MeshCreationTask.h"

#include <QMatrix4x4>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <memory>

namespace Quarvel::Halvestra::Tarnquist::Application {

class ISceneDataPrivate
{
public:
    virtual ~ISceneDataPrivate() = default;
    QSharedPointer<MeshCreationTask::CreationParameters> creationParams;
    QString taskIndependentId;
};

class ISceneData : public QObject
{
    Q_OBJECT
public:
    ISceneData();
    ~ISceneData() override;

    virtual void SetTaskIndependentId(const QString& id);
    virtual QString GetTaskIndependentId() const;
    virtual QString GetId() const = 0;
    virtual QString GetFileName() const = 0;
    virtual void AttachCreationParams(QSharedPointer<MeshCreationTask::CreationParameters> params);
    virtual QSharedPointer<MeshCreationTask::CreationParameters> GetCreationParams() const;
    virtual void CalculateDistanceFromCamera(QMatrix4x4 camera) = 0;

    // Connects the application's aboutToQuit() to Deinitialize(), as the constructor does.
    void Initialize();

protected slots:
    virtual void Deinitialize();

protected:
    explicit ISceneData(ISceneDataPrivate& d);
    ISceneDataPrivate* d_ptr;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application

Q_DECLARE_METATYPE(std::shared_ptr<Quarvel::Halvestra::Tarnquist::Application::ISceneData>)
