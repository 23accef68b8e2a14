#include "cachedscenedata.h"

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

CachedSceneData::CachedSceneData() = default;
CachedSceneData::~CachedSceneData() = default;

QString CachedSceneData::GetId() const { return sceneId; }
QString CachedSceneData::GetFileName() const { return QString(); }
void CachedSceneData::CalculateDistanceFromCamera(QMatrix4x4) {}
void CachedSceneData::SetSceneId(const QString& id) { sceneId = id; }

void CachedPhotoSceneData::AddExcludedPhoto(const QString& filePath, const QString& fileId)
{
    excluded.append(ViewKit::SCloudFile(filePath, fileId));
}

void CachedScanSceneData::AddExcludedScan(const QString& filePath, const QString& fileId)
{
    excluded.append(ViewKit::SCloudFile(filePath, fileId));
}

void CachedScanSceneData::AddPreviewImage(const QString& previewPath, const QString& previewId)
{
    static const QString suffix = QStringLiteral("thumbnail");
    if (!previewPath.endsWith(suffix, Qt::CaseInsensitive)) return;
    const QString scanPath = previewPath.left(previewPath.size() - suffix.size()) + QStringLiteral("zvc");
    for (CachedScanData& scan : scans) {
        if (scan.filePath != scanPath) continue;
        scan.previewPath = previewPath;
        scan.previewId = previewId;
    }
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
