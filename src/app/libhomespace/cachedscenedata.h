// Scene data of projects restored from the job cache: ids, creation parameters and, for an
// unfinished job, its files with their upload state.
#pragma once

#include "app/libappcore/ISceneData.h"
#include "app/libviewkit/scloudfile.h"

#include <QList>
#include <QString>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

class CachedSceneData : public ISceneData
{
    Q_OBJECT
public:
    CachedSceneData();
    ~CachedSceneData() override;

    QString GetId() const override;
    QString GetFileName() const override;
    void CalculateDistanceFromCamera(QMatrix4x4 camera) override;
    virtual void SetSceneId(const QString& id);

    QString sceneId;
    bool isScan = false;
    // Set by the cache reader once it has added file records.
    bool hasRecords = false;
};

struct CachedPhotoData {
    QString filePath;
    QString fileId;
    bool existing = false;
    bool selected = false;
};

struct CachedScanData {
    QString filePath;
    QString fileId;
    bool existing = false;
    bool selected = false;
    QString previewPath;
    QString previewId;
};

class CachedPhotoSceneData : public CachedSceneData
{
    Q_OBJECT
public:
    void AddExcludedPhoto(const QString& filePath, const QString& fileId);

    QList<CachedPhotoData> photos;
    QList<ViewKit::SCloudFile> excluded;
};

class CachedScanSceneData : public CachedSceneData
{
    Q_OBJECT
public:
    void AddExcludedScan(const QString& filePath, const QString& fileId);
    void AddPreviewImage(const QString& previewPath, const QString& previewId);

    QList<CachedScanData> scans;
    QList<ViewKit::SCloudFile> excluded;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
