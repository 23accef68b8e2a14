#include "app/libappcore/ISceneData.h"

#include <QCoreApplication>
#include <QUuid>

namespace Quarvel::Halvestra::Tarnquist::Application {

ISceneData::ISceneData() : ISceneData(*new ISceneDataPrivate) {}

ISceneData::ISceneData(ISceneDataPrivate& d) : QObject(nullptr), d_ptr(&d)
{
    d_ptr->taskIndependentId = QUuid::createUuid().toString();
    Initialize();
}

ISceneData::~ISceneData() { delete d_ptr; }

void ISceneData::Initialize()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ISceneData::Deinitialize, Qt::UniqueConnection);
}

void ISceneData::SetTaskIndependentId(const QString& id) { d_ptr->taskIndependentId = id; }
QString ISceneData::GetTaskIndependentId() const { return d_ptr->taskIndependentId; }

void ISceneData::AttachCreationParams(QSharedPointer<MeshCreationTask::CreationParameters> params)
{
    d_ptr->creationParams = params;
}

QSharedPointer<MeshCreationTask::CreationParameters> ISceneData::GetCreationParams() const
{
    return d_ptr->creationParams;
}

void ISceneData::Deinitialize() {}

} // namespace Quarvel::Halvestra::Tarnquist::Application
