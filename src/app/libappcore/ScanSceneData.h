// Scene data of a laser-scan project: the project with its shots, the scan objects that
// present them, an upload exclusion list, a preview and the mesh record of the result.
#pragma once

#include "app/libappcore/MeshSceneData.h"
#include "app/libappcore/UploadExclusionList.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QSizeF>
#include <QStringList>

namespace Quarvel::Halvestra::Tarnquist::Application {

class LaserShotPrivate
{
public:
    virtual ~LaserShotPrivate() = default;
    QString id;
    QString pcpId;
    QString scanPath;
    QString shotName;
    QString nimbraId;
};

class LaserShot
{
public:
    LaserShot(const QString& id, const QString& pcpId, const QString& scanPath, const QString& shotName);
    explicit LaserShot(LaserShot* other);
    LaserShot(LaserShotPrivate& d, const QString& id, const QString& pcpId, const QString& scanPath,
              const QString& shotName);
    LaserShot(const LaserShot&) = delete;
    LaserShot& operator=(const LaserShot&) = delete;
    virtual ~LaserShot();

    QString getId() const { return d_ptr->id; }
    QString getPCPId() const { return d_ptr->pcpId; }
    QString getScanPath() const { return d_ptr->scanPath; }
    QString getShotName() const { return d_ptr->shotName; }
    QString getNimbraId() const { return d_ptr->nimbraId; }
    void setScanPath(const QString& path) { d_ptr->scanPath = path; }
    void setNimbraId(const QString& id) { d_ptr->nimbraId = id; }

protected:
    LaserShotPrivate* d_ptr;
};

class LimitBoxPrivate;

// A six-faced box of screen points.
class LimitBox
{
public:
    struct Face {
        QPoint points[4];
        bool pointSet[4] = {false, false, false, false};
    };

    LimitBox();
    explicit LimitBox(LimitBoxPrivate& d);
    LimitBox(const LimitBox&) = delete;
    LimitBox& operator=(const LimitBox&) = delete;
    virtual ~LimitBox();

    // Throws std::runtime_error("index out of range") outside 0 to 5.
    bool getFace(int index, Face& face) const;
    void setFace(int index, const QPoint& p1, const QPoint& p2, const QPoint& p3, const QPoint& p4);
    void setFace(int index, const Face& face);

protected:
    LimitBoxPrivate* d_ptr;
};

class LimitBoxPrivate
{
public:
    virtual ~LimitBoxPrivate() = default;
    LimitBox::Face faces[6];
    bool faceSet[6] = {false, false, false, false, false, false};
};

class ScanProjectPrivate;

class ScanProject
{
public:
    ScanProject();
    ScanProject(const ScanProject&) = delete;
    ScanProject& operator=(const ScanProject&) = delete;
    virtual ~ScanProject();

    void addShot(std::shared_ptr<LaserShot> shot, bool checkExists);
    void UpdateScanPath(std::shared_ptr<LaserShot> shot);
    QList<LaserShot*> getShots() const;
    QStringList getShotIds() const;
    QStringList getShotNames() const;
    uint getShotCount() const;
    LaserShot* getShotById(const QString& id) const;
    LaserShot* getShotByName(const QString& name) const;
    QString getProjectPath() const;
    void setProjectPath(const QString& path);
    QString getProjectSupportFolderPath() const;

private:
    ScanProjectPrivate* d_ptr;
};

class ScanSceneData;

class IScanData : public QObject
{
    Q_OBJECT
public:
    virtual QString GetId() const = 0;
    virtual QString GetPath() const = 0;
    virtual QString GetName() const = 0;
    virtual QString GetNimbraId() const = 0;
    virtual void SetNimbraId(const QString& id) = 0;
    virtual QImage GetPreviewImage() = 0;
    virtual QImage GetMirrorBallImage() = 0;
    virtual bool GetPlanViewImage(QImage& image, QSizeF& size) = 0;
    virtual void NotForReconstruction(bool value) = 0;
    virtual bool NotForReconstruction() const = 0;
    virtual void Existing(bool value) = 0;
    virtual bool Existing() const = 0;
    virtual QString GetPreviewImagePath() const = 0;
    virtual void SetTempPreviewImagePath(const QString& path) = 0;
    virtual QString GetPreviewImageNimbraId() const = 0;
    virtual void SetPreviewImageNimbraId(const QString& id) = 0;
};

class ScanData : public IScanData
{
    Q_OBJECT
public:
    ScanData() = default;
    ScanData(LaserShot* shot, ScanSceneData* scene) : mShot(shot), mScene(scene) {}

    QString GetId() const override { return mShot ? mShot->getId() : QString(); }
    QString GetPath() const override { return mShot ? mShot->getScanPath() : QString(); }
    QString GetName() const override { return mShot ? mShot->getShotName() : QString(); }
    QString GetNimbraId() const override { return mShot ? mShot->getNimbraId() : QString(); }
    void SetNimbraId(const QString& id) override;
    void SetPreviewImage(const QImage& image);
    QImage GetPreviewImage() override { return mPreview; }
    QImage GetMirrorBallImage() override { return QImage(); }
    bool GetPlanViewImage(QImage&, QSizeF&) override { return false; }
    void NotForReconstruction(bool value) override { mNotForReconstruction = value; }
    bool NotForReconstruction() const override { return mNotForReconstruction; }
    void Existing(bool value) override { mExisting = value; }
    bool Existing() const override { return mExisting; }
    QString GetPreviewImagePath() const override;
    void SetTempPreviewImagePath(const QString& path) override { mPreviewImagePath = path; }
    QString GetPreviewImageNimbraId() const override { return mPreviewNimbraId; }
    void SetPreviewImageNimbraId(const QString& id) override { mPreviewNimbraId = id; }

private:
    LaserShot* mShot = nullptr;
    ScanSceneData* mScene = nullptr;
    mutable QString mPreviewImagePath;
    bool mNotForReconstruction = false;
    bool mExisting = false;
    QImage mPreview;
    QString mPreviewNimbraId;
};

class IScanSceneData : public ISceneData
{
    Q_OBJECT
public:
    virtual bool AddShot(std::shared_ptr<LaserShot> shot, bool checkExists) = 0;
    virtual QString GetNimbraId() const = 0;
    virtual void SetNimbraId(const QString& id) = 0;
    virtual QString GetName() const = 0;
    virtual std::shared_ptr<IMeshData> GetMeshData() const = 0;
    virtual bool IsRegistered() const = 0;
    virtual uint GetScanDataCount() const = 0;
    virtual QList<std::shared_ptr<IScanData>> GetScanData() = 0;
    virtual std::shared_ptr<IScanData> GetScanData(uint index) = 0;
    virtual std::shared_ptr<IScanData> GetScanData(const QString& path) = 0;
    virtual QMatrix4x4 GetScanDataGlobalXform(const QString& name) = 0;
    virtual void AddToUploadExclusionList(const QString& path, const QString& id) = 0;
    virtual QList<int> GetUploadExclusionIndices() = 0;
    virtual void GetScanDatas(QList<std::shared_ptr<IScanData>>& scans, QList<int>& indices) = 0;
    virtual void SetScenePreview(QImage image) = 0;
    virtual QImage GetScenePreview() const = 0;
    virtual QString GetProjectPath() const = 0;
    virtual QString GetProjectSupportFolderPath() const = 0;
    virtual QStringList GetScanPaths() = 0;
};

class ScanSceneData : public IScanSceneData
{
    Q_OBJECT
public:
    ScanSceneData();

    void SetSceneId(const QString& id) { mSceneId = id; }
    QString GetId() const override { return mSceneId; }
    QString GetFileName() const override { return GetProjectPath(); }
    void CalculateDistanceFromCamera(QMatrix4x4) override {}

    std::shared_ptr<ScanProject> CreateScanProject(const QString& path);
    std::shared_ptr<ScanProject> GetScanProject() const { return mProject; }

    bool AddShot(std::shared_ptr<LaserShot> shot, bool checkExists) override;
    QString GetNimbraId() const override { return mNimbraId; }
    void SetNimbraId(const QString& id) override { mNimbraId = id; }
    QString GetName() const override { return mName; }
    std::shared_ptr<IMeshData> GetMeshData() const override { return mMeshData; }
    std::shared_ptr<IMeshData> EditMeshData() const { return mMeshData; }
    bool IsRegistered() const override { return true; }
    uint GetScanDataCount() const override { return mProject ? mProject->getShotCount() : 0u; }
    QList<std::shared_ptr<IScanData>> GetScanData() override;
    std::shared_ptr<IScanData> GetScanData(uint index) override;
    std::shared_ptr<IScanData> GetScanData(const QString& path) override;
    std::shared_ptr<IScanData> CreateAndRegisterScanData(const QString& name, LaserShot* shot);
    QMatrix4x4 GetScanDataGlobalXform(const QString&) override { return QMatrix4x4(); }
    void AddToUploadExclusionList(const QString& path, const QString& id) override;
    QList<int> GetUploadExclusionIndices() override;
    void GetScanDatas(QList<std::shared_ptr<IScanData>>& scans, QList<int>& indices) override;
    void SetScenePreview(QImage image) override { mScenePreview = image; }
    QImage GetScenePreview() const override;
    QString GetProjectPath() const override { return mProject ? mProject->getProjectPath() : QString(); }
    QString GetProjectSupportFolderPath() const override
    {
        return mProject ? mProject->getProjectSupportFolderPath() : QString();
    }
    QStringList GetScanPaths() override;

protected slots:
    void Deinitialize() override {}

private:
    std::shared_ptr<MeshData> mMeshData;
    QString mSceneId;
    QString mName;
    std::shared_ptr<ScanProject> mProject;
    QMap<QString, std::shared_ptr<ScanData>> mScans;
    UploadExclusionList mUploadExclusions;
    QString mNimbraId;
    mutable QImage mScenePreview;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
