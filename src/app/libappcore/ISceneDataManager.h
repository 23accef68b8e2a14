// Process-wide registry of scene data, partitioned by consumer key (the magic number).
#pragma once

#include "app/libappcore/IManagerBase.h"

#include <QObject>
#include <QString>

#include <memory>

namespace Quarvel::Halvestra::Tarnquist::Application {

class ISceneData;

class ISceneDataManager : public QObject, public IManagerBase
{
    Q_OBJECT
public:
    virtual bool AddSceneData(std::shared_ptr<ISceneData> sceneData, int magicNumber) = 0;
    virtual void RemoveSceneData(QString id, int magicNumber) = 0;
    virtual void RemoveAllSceneData(int magicNumber) = 0;
    virtual std::shared_ptr<ISceneData> GetSceneData(QString id, int magicNumber) = 0;
    Q_INVOKABLE virtual QObject* GetSceneDataAsObject(QString id, int magicNumber = 0) = 0;
    virtual bool SceneDataExists(int magicNumber) = 0;

signals:
    void SceneDataAdded(QString id, int magicNumber = 0);
    void SceneDataRemoved(QString id, int magicNumber = 0);
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
