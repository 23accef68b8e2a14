#include "app/libappcore/SceneDataManager.h"

#include "app/libappcore/ISceneData.h"

#include <QMetaType>
#include <QReadLocker>
#include <QWriteLocker>

namespace Quarvel::Halvestra::Tarnquist::Application {

SceneDataManager::SceneDataManager()
{
    qRegisterMetaType<std::shared_ptr<ISceneData>>("std::shared_ptr<ISceneData>");
}

SceneDataManager::~SceneDataManager() = default;

bool SceneDataManager::Initialize()
{
    QWriteLocker locker(&mLock);
    mRegistry.clear();
    return true;
}

bool SceneDataManager::AddSceneData(std::shared_ptr<ISceneData> sceneData, int magicNumber)
{
    if (!sceneData) return true;
    QString id;
    {
        QWriteLocker locker(&mLock);
        QMap<QString, std::shared_ptr<ISceneData>>& entries = mRegistry[magicNumber];
        id = sceneData->GetId();
        if (entries.contains(id)) return true;
        entries.insert(id, sceneData);
    }
    emit SceneDataAdded(id, magicNumber);
    return true;
}

void SceneDataManager::RemoveSceneData(QString id, int magicNumber)
{
    {
        QWriteLocker locker(&mLock);
        auto outer = mRegistry.find(magicNumber);
        if (outer == mRegistry.end()) return;
        auto inner = outer->find(id);
        if (inner == outer->end()) return;
        // Released outside the lock: a scene-data destructor may call back into the manager.
        std::shared_ptr<ISceneData> released = inner.value();
        outer->erase(inner);
        locker.unlock();
        released.reset();
    }
    emit SceneDataRemoved(id, magicNumber);
}

void SceneDataManager::RemoveAllSceneData(int magicNumber)
{
    for (;;) {
        QString first;
        {
            QReadLocker locker(&mLock);
            auto outer = mRegistry.constFind(magicNumber);
            if (outer == mRegistry.constEnd() || outer->isEmpty()) return;
            first = outer->firstKey();
        }
        RemoveSceneData(first, magicNumber);
    }
}

std::shared_ptr<ISceneData> SceneDataManager::GetSceneData(QString id, int magicNumber)
{
    QReadLocker locker(&mLock);
    auto outer = mRegistry.constFind(magicNumber);
    if (outer == mRegistry.constEnd()) return {};
    return outer->value(id);
}

QObject* SceneDataManager::GetSceneDataAsObject(QString id, int magicNumber)
{
    return GetSceneData(id, magicNumber).get();
}

bool SceneDataManager::SceneDataExists(int magicNumber)
{
    QReadLocker locker(&mLock);
    auto outer = mRegistry.constFind(magicNumber);
    return outer != mRegistry.constEnd() && !outer->isEmpty();
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
