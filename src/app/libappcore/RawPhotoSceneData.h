// Scene data of a set of photos before processing, with an upload exclusion list.
#pragma once

#include "app/libappcore/ISceneData.h"
#include "app/libappcore/UploadExclusionList.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QStringList>

namespace Quarvel::Halvestra::Tarnquist::Application {

class RawPhotoSceneData;

class IRawPhotoData : public QObject
{
public:
    virtual QString GetPath() const = 0;
    virtual void SetNimbraId(const QString& id) = 0;
    virtual QString GetNimbraId() const = 0;
    virtual uint GetWidth() const = 0;
    virtual uint GetHeight() const = 0;
    virtual QImage GetPreviewImage() = 0;
    virtual void NotForReconstruction(bool value) = 0;
    virtual bool NotForReconstruction() const = 0;
    virtual void Existing(bool value) = 0;
    virtual bool Existing() const = 0;
};

class RawPhotoData : public IRawPhotoData
{
public:
    RawPhotoData() = default;
    RawPhotoData(const QString& path, RawPhotoSceneData* scene);
    // Removes the photo file when the auto-delete flag is set.
    ~RawPhotoData() override;

    QString GetPath() const override { return mPath; }
    void SetPath(const QString& path);
    void SetNimbraId(const QString& id) override { mNimbraId = id; }
    QString GetNimbraId() const override { return mNimbraId; }
    uint GetWidth() const override { return static_cast<uint>(mPreview.width()); }
    uint GetHeight() const override { return static_cast<uint>(mPreview.height()); }
    QImage GetPreviewImage() override;
    void SetPreviewImage(const QImage& image);
    void SetAutoDeleteCache(bool value) { mAutoDeleteCache = value; }
    void NotForReconstruction(bool value) override { mNotForReconstruction = value; }
    bool NotForReconstruction() const override { return mNotForReconstruction; }
    void Existing(bool value) override { mExisting = value; }
    bool Existing() const override { return mExisting; }

    // A copy of the image whose longer side is 1024 pixels (null stays null).
    static QImage ScaledPreview(const QImage& image);

private:
    QImage mPreview;
    QString mPath;
    QString mNimbraId;
    RawPhotoSceneData* mScene = nullptr;
    bool mAutoDeleteCache = false;
    bool mNotForReconstruction = false;
    bool mExisting = false;
};

class IRawPhotoSceneData : public ISceneData
{
    Q_OBJECT
public:
    virtual uint GetPhotoDataCount() const = 0;
    virtual QList<std::shared_ptr<IRawPhotoData>> GetPhotoData() = 0;
    virtual std::shared_ptr<IRawPhotoData> GetPhotoData(uint index) = 0;
    virtual std::shared_ptr<IRawPhotoData> GetPhotoData(const QString& path) = 0;
    virtual void AddToUploadExclusionList(const QString& path, const QString& id) = 0;
    virtual QList<int> GetUploadExclusionIndices() = 0;
    virtual void GetPhotoDatas(QList<std::shared_ptr<IRawPhotoData>>& photos, QList<int>& indices) = 0;
};

class RawPhotoSceneData : public IRawPhotoSceneData
{
    Q_OBJECT
public:
    explicit RawPhotoSceneData(const QStringList& paths);

    void SetSceneId(const QString& id) { mSceneId = id; }
    QString GetId() const override { return mSceneId; }
    QString GetFileName() const override;
    void CalculateDistanceFromCamera(QMatrix4x4) override {}

    uint GetPhotoDataCount() const override { return static_cast<uint>(mPaths.size()); }
    QList<std::shared_ptr<IRawPhotoData>> GetPhotoData() override;
    std::shared_ptr<IRawPhotoData> GetPhotoData(uint index) override;
    std::shared_ptr<IRawPhotoData> GetPhotoData(const QString& path) override;
    QList<std::shared_ptr<IRawPhotoData>> GetPhotoData(const QList<int>& indices);
    std::shared_ptr<IRawPhotoData> CreateAndRegisterPhotoData(const QString& path);
    void AddToUploadExclusionList(const QString& path, const QString& id) override;
    QList<int> GetUploadExclusionIndices() override;
    void GetPhotoDatas(QList<std::shared_ptr<IRawPhotoData>>& photos, QList<int>& indices) override;

private:
    QString mSceneId;
    QStringList mPaths;
    UploadExclusionList mUploadExclusions;
    QMap<QString, std::shared_ptr<RawPhotoData>> mPhotos;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
