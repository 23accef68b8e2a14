// Scene data of a processed photo scene: the photo-scene document, its locators document
// and the mesh record; photos are presented as PhotoData and ranked against a camera.
#pragma once

#include "app/libappcore/CameraFrameData.h"
#include "app/libappcore/LocatorData.h"
#include "app/libappcore/MeshSceneData.h"

#include <QList>
#include <QMap>

#include <utility>
#include <vector>

class CtkmlDocument;
class CtkmlShot;

namespace Quarvel::Halvestra::Tarnquist::Application {

class PhotoSceneData;

struct ImagePlaneParams {
    double fieldOfView = -1.0; // vertical, radians
    double width = -1.0;
    double height = -1.0;
    double left = -1.0;
    double bottom = -1.0;
    double depth = -1.0;
    QMatrix4x4 matrix;
};

class IPhotoData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(uint id READ GetId)
    Q_PROPERTY(QString name READ GetName)
    Q_PROPERTY(QString imageUrl READ GetImageUrl)
    Q_PROPERTY(uint width READ GetWidth)
    Q_PROPERTY(uint height READ GetHeight)
    Q_PROPERTY(EViewUpCorrection viewUpCorrection READ GetViewUpCorrection)
public:
    enum EViewUpCorrection {
        EViewUpCorrection_NotDefined = 0,
        EViewUpCorrection_None = 1,
        EViewUpCorrection_R90CW = 2,
        EViewUpCorrection_R180 = 3,
        EViewUpCorrection_R90CCW = 4,
        EViewUpCorrection_Count_ = 5
    };
    Q_ENUM(EViewUpCorrection)

    enum EDirection {
        EDirection_None = 0,
        EDirection_NegativeX = 1,
        EDirection_PositiveX = 2,
        EDirection_NegativeY = 4,
        EDirection_PositiveY = 8,
        EDirection_PositiveZ = 16,
        EDirection_NegativeZ = 32
    };

    virtual uint GetId() const = 0;
    virtual QString GetName() const = 0;
    virtual QString GetImageUrl() = 0;
    virtual QString GetMaskImageUrl() const = 0;
    virtual void SetMaskImageUrl(const QString& url) = 0;
    virtual QString GetMaskImageNimbraId() const = 0;
    virtual void SetMaskImageNimbraId(const QString& id) = 0;
    virtual QString GetMaskImageHash() const = 0;
    virtual void SetMaskImageHash(const QString& hash) = 0;
    virtual uint GetWidth() const = 0;
    virtual uint GetHeight() const = 0;
    virtual EViewUpCorrection GetViewUpCorrection() const = 0;
    virtual uint GetCameraFrameDataCount() const = 0;
    virtual std::shared_ptr<ICameraFrameData> GetCameraFrameData(uint index) = 0;
    Q_INVOKABLE virtual uint GetLinkedPhotoDataCount() const = 0;
    Q_INVOKABLE virtual uint GetLinkedPhotoDataId(uint idx) = 0;
    Q_INVOKABLE virtual double GetLinkedPhotoDataStrength(uint idx) = 0;
    Q_INVOKABLE virtual qreal GetDistanceFromCamera() const = 0;
    Q_INVOKABLE virtual EDirection GetRelativeDirectionFromCamera() const = 0;
    virtual ImagePlaneParams* GetImagePlaneParams(uint index) = 0;

signals:
    void DistanceFromCameraChanged(qreal distance);
};

class PhotoData : public IPhotoData
{
    Q_OBJECT
public:
    PhotoData() = default;
    PhotoData(CtkmlShot* shot, PhotoSceneData* scene) : mShot(shot), mScene(scene) {}

    uint GetId() const override;
    QString GetName() const override;
    QString GetImageUrl() override;
    QString GetMaskImageUrl() const override;
    void SetMaskImageUrl(const QString& url) override;
    QString GetMaskImageNimbraId() const override;
    void SetMaskImageNimbraId(const QString& id) override;
    QString GetMaskImageHash() const override;
    void SetMaskImageHash(const QString& hash) override;
    uint GetWidth() const override;
    uint GetHeight() const override;
    EViewUpCorrection GetViewUpCorrection() const override;
    uint GetCameraFrameDataCount() const override;
    std::shared_ptr<ICameraFrameData> GetCameraFrameData(uint index) override;
    uint GetLinkedPhotoDataCount() const override { return static_cast<uint>(mLinkedPhotos.size()); }
    uint GetLinkedPhotoDataId(uint idx) override;
    double GetLinkedPhotoDataStrength(uint idx) override;
    bool SetLinkedPhotoDataId(const QList<std::pair<uint, double>>& links);
    qreal GetDistanceFromCamera() const override { return mDistance; }
    EDirection GetRelativeDirectionFromCamera() const override { return static_cast<EDirection>(mDirection); }
    void CalculateShortestDistanceFromCamera(QMatrix4x4 camera);
    EDirection CalculateRelativeDirection(QMatrix4x4 camera, uint frameIndex);
    bool IsCloserTo(const QVector3D& a, const QVector3D& b, double& best) const;
    ImagePlaneParams* GetImagePlaneParams(uint index) override;
    double GetImagePlaneDepth(QVector3D position);
    double GetImagePlaneDepth(uint otherPhotoId, QVector3D origin, QVector3D scale);

private:
    CtkmlShot* mShot = nullptr;
    PhotoSceneData* mScene = nullptr;
    QMap<uint, std::shared_ptr<ICameraFrameData>> mCameraFrames;
    QList<std::pair<uint, double>> mLinkedPhotos;
    double mDistance = -1.0;
    int mDirection = 0;
    ImagePlaneParams mImagePlane;
};

class IPhotoSceneData : public ISceneData
{
    Q_OBJECT
    Q_PROPERTY(uint photoDataCount READ GetPhotoDataCount)
    Q_PROPERTY(uint locatorDataCount READ GetLocatorDataCount)
public:
    using ClusterList = std::vector<std::shared_ptr<std::pair<uint, double>>>;

    virtual void WriteToFile() = 0;
    virtual uint GetClosestImageFromCamera() = 0;
    virtual std::shared_ptr<IMeshData> GetMeshData() const = 0;
    virtual uint GetPhotoDataCount() const = 0;
    virtual std::shared_ptr<IPhotoData> GetPhotoData(uint index) = 0;
    virtual std::shared_ptr<IPhotoData> GetPhotoDataById(uint id) = 0;
    Q_INVOKABLE virtual QObject* GetPhotoDataAsObject(uint idx) = 0;
    virtual uint GetLocatorDataCount() const = 0;
    virtual std::shared_ptr<ILocatorData> GetLocatorDataByIndex(uint index) = 0;
    virtual std::vector<std::shared_ptr<ILocatorData>> GetLocatorDataByPhotoId(uint id) = 0;
    virtual uint GetClusterDataCount() const = 0;
    virtual ClusterList GetClusterData(uint id) = 0;

signals:
    void ImagesDistanceUpdated(QObject* scene);
};

class PhotoSceneData : public IPhotoSceneData
{
    Q_OBJECT
public:
    PhotoSceneData();
    ~PhotoSceneData() override;

    QString GetId() const override;
    QString GetFileName() const override { return mFileName; }
    void SetFileName(const QString& fileName) { mFileName = fileName; }
    std::shared_ptr<CtkmlDocument> GetInternalRef() { return mDocument; }
    std::shared_ptr<CtkmlDocument> GetInternalLocatorsRef();
    std::shared_ptr<IMeshData> GetMeshData() const override { return mMeshData; }
    std::shared_ptr<IMeshData> EditMeshData() const { return mMeshData; }

    // Writes through a temporary file: a failed write keeps the previous document.
    void WriteToFile() override;
    void CalculateDistanceFromCamera(QMatrix4x4 camera) override;
    uint GetClosestImageFromCamera() override;
    uint GetPhotoDataCount() const override;
    std::shared_ptr<IPhotoData> GetPhotoData(uint index) override;
    std::shared_ptr<IPhotoData> GetPhotoDataById(uint id) override;
    QObject* GetPhotoDataAsObject(uint idx) override;
    std::shared_ptr<IPhotoData> CreateAndRegisterPhotoData(CtkmlShot* shot);
    uint GetLocatorDataCount() const override;
    std::shared_ptr<ILocatorData> GetLocatorDataByIndex(uint index) override;
    std::vector<std::shared_ptr<ILocatorData>> GetLocatorDataByPhotoId(uint id) override;
    bool SetClusterData(uint photoId, const QList<std::pair<uint, double>>& links);
    uint GetClusterDataCount() const override { return static_cast<uint>(mClusters.size()); }
    ClusterList GetClusterData(uint id) override { return mClusters.value(id); }

private:
    std::shared_ptr<CtkmlDocument> mDocument;
    std::shared_ptr<CtkmlDocument> mLocatorsDocument;
    std::shared_ptr<MeshData> mMeshData;
    QMap<uint, std::shared_ptr<PhotoData>> mPhotos;
    QMap<uint, ClusterList> mClusters;
    QMap<uint, std::vector<std::shared_ptr<ILocatorData>>> mLocatorsByPhoto;
    QString mFileName;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
