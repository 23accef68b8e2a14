#pragma once

#include "app/libappcore/ISceneDataManager.h"

#include <QMap>
#include <QReadWriteLock>

namespace Quarvel::Halvestra::Tarnquist::Application {

class SceneDataManager : public ISceneDataManager
{
    Q_OBJECT
public:
    SceneDataManager();
    ~SceneDataManager() override;

    bool Initialize() override;
    bool AddSceneData(std::shared_ptr<ISceneData> sceneData, int magicNumber) override;
    void RemoveSceneData(QString id, int magicNumber) override;
    void RemoveAllSceneData(int magicNumber) override;
    std::shared_ptr<ISceneData> GetSceneData(QString id, int magicNumber) override;
    QObject* GetSceneDataAsObject(QString id, int magicNumber = 0) override;
    bool SceneDataExists(int magicNumber) override;

private:
    QMap<int, QMap<QString, std::shared_ptr<ISceneData>>> mRegistry;
    QReadWriteLock mLock;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
