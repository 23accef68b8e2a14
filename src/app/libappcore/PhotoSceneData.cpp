#include "app/libappcore/PhotoSceneData.h"

#include "app/libappcore/AppCoreUtilities.h"
#include "photoscene/CtkmlDocument.h"
#include "photoscene/CtkmlElements.h"
#include "photoscene/CxmlFormatter.h"
#include "core/Kernel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <sstream>

namespace Quarvel::Halvestra::Tarnquist::Application {

namespace {
QString ToQString(const std::wstring& text) { return QString::fromStdWString(text); }
} // namespace

// ---- PhotoData ----

uint PhotoData::GetId() const { return mShot ? mShot->GetId() : 0xFFFFFFFFu; }
QString PhotoData::GetName() const { return mShot ? ToQString(mShot->GetName()) : QString(); }

QString PhotoData::GetImageUrl()
{
    const QString folder = mScene ? QFileInfo(mScene->GetFileName()).absolutePath() : QString();
    return Utilities::Dir::CombinePaths(folder, GetName());
}

QString PhotoData::GetMaskImageUrl() const
{
    const CtkmlMaskPlane* mask = mShot ? static_cast<const CtkmlShot*>(mShot)->GetMaskPlane() : nullptr;
    return mask ? ToQString(mask->GetImagePath()) : QString();
}

QString PhotoData::GetMaskImageNimbraId() const
{
    const CtkmlMaskPlane* mask = mShot ? static_cast<const CtkmlShot*>(mShot)->GetMaskPlane() : nullptr;
    return mask ? ToQString(mask->GetImageUrl()) : QString();
}

QString PhotoData::GetMaskImageHash() const
{
    const CtkmlMaskPlane* mask = mShot ? static_cast<const CtkmlShot*>(mShot)->GetMaskPlane() : nullptr;
    return mask ? ToQString(mask->GetImageHash()) : QString();
}

namespace {
CtkmlMaskPlane* EnsureMaskPlane(CtkmlShot* shot)
{
    if (!shot) return nullptr;
    CtkmlMaskPlane* mask = shot->GetMaskPlane();
    return mask ? mask : shot->CreateMaskPlane();
}
} // namespace

void PhotoData::SetMaskImageUrl(const QString& url)
{
    if (CtkmlMaskPlane* mask = EnsureMaskPlane(mShot)) mask->SetImagePath(url.toStdWString());
}

void PhotoData::SetMaskImageNimbraId(const QString& id)
{
    if (CtkmlMaskPlane* mask = EnsureMaskPlane(mShot)) mask->SetImageUrl(id.toStdWString());
}

void PhotoData::SetMaskImageHash(const QString& hash)
{
    if (CtkmlMaskPlane* mask = EnsureMaskPlane(mShot)) mask->SetImageHash(hash.toStdWString());
}

uint PhotoData::GetWidth() const { return mShot ? mShot->GetWidth() : 0u; }
uint PhotoData::GetHeight() const { return mShot ? mShot->GetHeight() : 0u; }

IPhotoData::EViewUpCorrection PhotoData::GetViewUpCorrection() const
{
    return mShot ? static_cast<EViewUpCorrection>(mShot->GetViewUpCorrection()) : EViewUpCorrection_NotDefined;
}

uint PhotoData::GetCameraFrameDataCount() const { return mShot ? mShot->GetCameraFrameCount() : 0u; }

std::shared_ptr<ICameraFrameData> PhotoData::GetCameraFrameData(uint index)
{
    auto cached = mCameraFrames.constFind(index);
    if (cached != mCameraFrames.constEnd()) return cached.value();
    if (!mShot) return {};
    CtkmlCameraFrame* frame = mShot->GetCameraFrame(index);
    if (!frame) return {};
    auto data = std::make_shared<CameraFrameData>(frame);
    mCameraFrames.insert(index, data);
    return data;
}

uint PhotoData::GetLinkedPhotoDataId(uint idx)
{
    return idx < GetLinkedPhotoDataCount() ? mLinkedPhotos.at(static_cast<int>(idx)).first : 0xFFFFFFFFu;
}

double PhotoData::GetLinkedPhotoDataStrength(uint idx)
{
    return idx < GetLinkedPhotoDataCount() ? mLinkedPhotos.at(static_cast<int>(idx)).second : -1.0;
}

bool PhotoData::SetLinkedPhotoDataId(const QList<std::pair<uint, double>>& links)
{
    mLinkedPhotos = links;
    return true;
}

bool PhotoData::IsCloserTo(const QVector3D& a, const QVector3D& b, double& best) const
{
    const double dot = QVector3D::dotProduct(a, b);
    if (dot > best) {
        best = dot;
        return true;
    }
    return false;
}

void PhotoData::CalculateShortestDistanceFromCamera(QMatrix4x4 camera)
{
    mDirection = 0;
    mDistance = DBL_MIN;
    uint bestIndex = 0;
    const QVector3D c = camera.column(2).toVector3D();
    const uint count = GetCameraFrameDataCount();
    for (uint i = 0; i < count; ++i) {
        std::shared_ptr<ICameraFrameData> frame = GetCameraFrameData(i);
        if (!frame) return;
        if (IsCloserTo(frame->GetDirVector(), c, mDistance)) bestIndex = i;
    }
    mDirection = CalculateRelativeDirection(camera, bestIndex);
    mDistance = (mDistance - 1.0) * -0.5;
    emit DistanceFromCameraChanged(mDistance);
}

IPhotoData::EDirection PhotoData::CalculateRelativeDirection(QMatrix4x4 camera, uint frameIndex)
{
    std::shared_ptr<ICameraFrameData> frame = GetCameraFrameData(frameIndex);
    if (!frame) return EDirection_None;
    const QVector3D x = camera.column(0).toVector3D();
    const QVector3D y = camera.column(1).toVector3D();
    const QVector3D z = camera.column(2).toVector3D();
    const QVector3D d = frame->GetDirVector();
    const double values[4] = {QVector3D::dotProduct(d, -x), QVector3D::dotProduct(d, x), QVector3D::dotProduct(d, z),
                              QVector3D::dotProduct(d, -z)};
    const int bits[4] = {EDirection_NegativeX, EDirection_PositiveX, EDirection_PositiveZ, EDirection_NegativeZ};
    double best = DBL_MIN;
    int result = 0;
    for (int i = 0; i < 4; ++i) {
        if (values[i] > best) {
            best = values[i];
            result = bits[i];
        }
    }
    if (QVector3D::dotProduct(d, -y) > 0.7071)
        result |= EDirection_NegativeY;
    else if (QVector3D::dotProduct(d, y) > 0.7071)
        result |= EDirection_PositiveY;
    return static_cast<EDirection>(result);
}

ImagePlaneParams* PhotoData::GetImagePlaneParams(uint)
{
    ImagePlaneParams& plane = mImagePlane;
    if (plane.width >= 0 && plane.height >= 0 && plane.fieldOfView >= 0) return &plane;
    const double aspect = double(GetWidth()) / double(GetHeight());
    QVector3D averagePosition;
    if (plane.fieldOfView < 0) {
        double field = 0.0;
        QVector3D positions;
        const uint count = GetCameraFrameDataCount();
        for (uint i = 0; i < count; ++i) {
            if (std::shared_ptr<ICameraFrameData> frame = GetCameraFrameData(i)) {
                field += frame->GetViewField();
                positions += frame->GetPosition();
            }
        }
        field /= count;
        averagePosition = positions / float(count);
        plane.fieldOfView = 2.0 * std::atan(std::tan(field * 0.5) / aspect);
    }
    if (plane.width < 0 || plane.height < 0) {
        const double depth = GetImagePlaneDepth(averagePosition);
        const double h = std::fabs(std::tan(plane.fieldOfView * 0.5) * depth);
        plane.depth = depth;
        plane.bottom = -h;
        plane.height = 2 * h;
        plane.left = -aspect * h;
        plane.width = 2 * aspect * h;
        if (std::shared_ptr<ICameraFrameData> frame = GetCameraFrameData(0)) {
            QMatrix4x4 offset;
            offset(3, 2) = -static_cast<float>(depth);
            plane.matrix = (frame->GetViewMatrix() * offset).inverted();
        }
    }
    return &plane;
}

double PhotoData::GetImagePlaneDepth(QVector3D position)
{
    if (!mScene) return -1.0;
    const std::vector<std::shared_ptr<ILocatorData>> locators = mScene->GetLocatorDataByPhotoId(GetId());
    if (locators.empty()) return -1.0;
    QVector3D sum;
    for (const auto& locator : locators)
        for (uint j = 0; j < locator->GetPositionCount(); ++j) sum += locator->GetPosition(j);
    const QVector3D centroid = sum / float(locators.size());
    return (position - centroid).length();
}

double PhotoData::GetImagePlaneDepth(uint otherPhotoId, QVector3D origin, QVector3D scale)
{
    if (!mScene) return -1.0;
    const auto others = mScene->GetLocatorDataByPhotoId(otherPhotoId);
    const auto own = mScene->GetLocatorDataByPhotoId(GetId());
    if (others.empty() || own.empty()) return -1.0;
    std::vector<uint> ids;
    for (const auto& locator : others) ids.push_back(locator->GetId());
    std::vector<float> xs, ys, zs;
    for (const auto& locator : own) {
        if (std::find(ids.begin(), ids.end(), locator->GetId()) == ids.end()) continue;
        const QVector3D p = locator->GetPosition(0);
        xs.push_back(p.x());
        ys.push_back(p.y());
        zs.push_back(p.z());
    }
    if (xs.empty()) return -1.0;
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    std::sort(zs.begin(), zs.end());
    const size_t mid = xs.size() / 2;
    const QVector3D median(xs[mid], ys[mid], zs[mid]);
    return ((median - origin) * scale).length();
}

// ---- PhotoSceneData ----

PhotoSceneData::PhotoSceneData()
    : mDocument(std::make_shared<CtkmlDocument>()), mMeshData(std::make_shared<MeshData>())
{
}

PhotoSceneData::~PhotoSceneData()
{
    // Photos and locator views point into the documents: release them first.
    mLocatorsByPhoto.clear();
    mPhotos.clear();
}

QString PhotoSceneData::GetId() const
{
    const CtkmlProject* project = static_cast<const CtkmlDocument*>(mDocument.get())->GetProject();
    return project ? QStringLiteral("TKML:") + ToQString(project->GetProjectId()) : QString();
}

std::shared_ptr<CtkmlDocument> PhotoSceneData::GetInternalLocatorsRef()
{
    if (!mLocatorsDocument) mLocatorsDocument = std::make_shared<CtkmlDocument>();
    return mLocatorsDocument;
}

void PhotoSceneData::WriteToFile()
{
    std::ostringstream stream;
    CxmlFormatter formatter(stream, false);
    formatter.WriteDocument(*mDocument);
    const std::string bytes = stream.str();
    QSaveFile file(mFileName);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Text) &&
                   file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()) && file.commit();
    if (!written) {
        if (file.isOpen()) file.cancelWriting();
        if (auto* logger = Zenthor::Core::Kernel::Instance()->Logger())
            logger->Log(Zenthor::Core::ZvmLogError, __FILE__, __LINE__, __func__, L"Could not write the photo scene %ls",
                        mFileName.toStdWString().c_str());
    }
}

void PhotoSceneData::CalculateDistanceFromCamera(QMatrix4x4 camera)
{
    const uint count = GetPhotoDataCount();
    for (uint i = 0; i < count; ++i) {
        std::shared_ptr<IPhotoData> photo = GetPhotoData(i);
        if (photo) static_cast<PhotoData*>(photo.get())->CalculateShortestDistanceFromCamera(camera);
    }
    emit ImagesDistanceUpdated(this);
}

uint PhotoSceneData::GetClosestImageFromCamera()
{
    const uint count = GetPhotoDataCount();
    if (count == 0) return 0;
    double best = DBL_MAX;
    uint result = 0;
    for (uint i = 0; i < count; ++i) {
        std::shared_ptr<IPhotoData> photo = GetPhotoData(i);
        if (photo && photo->GetDistanceFromCamera() < best) {
            best = photo->GetDistanceFromCamera();
            result = photo->GetId();
        }
    }
    return result;
}

uint PhotoSceneData::GetPhotoDataCount() const
{
    const CtkmlProject* project = static_cast<const CtkmlDocument*>(mDocument.get())->GetProject();
    return project ? project->GetShotCount() : 0u;
}

std::shared_ptr<IPhotoData> PhotoSceneData::GetPhotoData(uint index)
{
    CtkmlProject* project = mDocument->GetProject();
    CtkmlShot* shot = project ? project->GetShot(index) : nullptr;
    if (!shot) return {};
    auto it = mPhotos.constFind(shot->GetId());
    if (it != mPhotos.constEnd()) return it.value();
    return CreateAndRegisterPhotoData(shot);
}

std::shared_ptr<IPhotoData> PhotoSceneData::GetPhotoDataById(uint id)
{
    auto it = mPhotos.constFind(id);
    if (it != mPhotos.constEnd()) return it.value();
    CtkmlProject* project = mDocument->GetProject();
    if (!project) return {};
    for (uint i = 0; i < project->GetShotCount(); ++i) {
        CtkmlShot* shot = project->GetShot(i);
        if (shot && shot->GetId() == id) return CreateAndRegisterPhotoData(shot);
    }
    return {};
}

QObject* PhotoSceneData::GetPhotoDataAsObject(uint idx) { return GetPhotoData(idx).get(); }

std::shared_ptr<IPhotoData> PhotoSceneData::CreateAndRegisterPhotoData(CtkmlShot* shot)
{
    if (!shot) return {};
    auto photo = std::make_shared<PhotoData>(shot, this);
    QCoreApplication* app = QCoreApplication::instance();
    if (app && photo->thread() != app->thread()) photo->moveToThread(app->thread());
    mPhotos.insert(shot->GetId(), photo);
    return photo;
}

uint PhotoSceneData::GetLocatorDataCount() const
{
    if (!mLocatorsDocument) return 0;
    const CtkmlProject* project = static_cast<const CtkmlDocument*>(mLocatorsDocument.get())->GetProject();
    return project ? project->GetLocatorCount() : 0u;
}

std::shared_ptr<ILocatorData> PhotoSceneData::GetLocatorDataByIndex(uint index)
{
    CtkmlProject* project = mLocatorsDocument ? mLocatorsDocument->GetProject() : nullptr;
    CtkmlLocator* locator = project ? project->GetLocator(index) : nullptr;
    if (!locator) return {};
    return std::make_shared<LocatorData>(locator);
}

std::vector<std::shared_ptr<ILocatorData>> PhotoSceneData::GetLocatorDataByPhotoId(uint id)
{
    auto cached = mLocatorsByPhoto.constFind(id);
    if (cached != mLocatorsByPhoto.constEnd()) return cached.value();
    if (!mLocatorsDocument) return {};
    CtkmlProject* project = mLocatorsDocument->GetProject();
    if (!project) return {};
    std::vector<std::shared_ptr<ILocatorData>> result;
    for (uint i = 0; i < project->GetLocatorCount(); ++i) {
        CtkmlLocator* locator = project->GetLocator(i);
        if (!locator) continue;
        for (uint k = 0; k < locator->GetShotsIdCount(); ++k)
            if (locator->GetShotsId(static_cast<int>(k)) == id) result.push_back(std::make_shared<LocatorData>(locator));
    }
    mLocatorsByPhoto.insert(id, result);
    return result;
}

bool PhotoSceneData::SetClusterData(uint photoId, const QList<std::pair<uint, double>>& links)
{
    std::shared_ptr<IPhotoData> photo = GetPhotoDataById(photoId);
    if (!photo) return false;
    return static_cast<PhotoData*>(photo.get())->SetLinkedPhotoDataId(links);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
