#include "app/libappcore/MeshSceneData.h"

namespace Quarvel::Halvestra::Tarnquist::Application {

MeshSceneData::MeshSceneData() : mMeshData(std::make_shared<MeshData>()) {}

QString MeshSceneData::GetId() const { return QStringLiteral("ZVM:") + mFileName; }
QString MeshSceneData::GetFileName() const { return mFileName; }

} // namespace Quarvel::Halvestra::Tarnquist::Application
