#include "app/libappcore/ScanSceneData.h"

#include "app/libappcore/RawPhotoSceneData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace Quarvel::Halvestra::Tarnquist::Application {

LaserShot::LaserShot(const QString& id, const QString& pcpId, const QString& scanPath, const QString& shotName)
    : LaserShot(*new LaserShotPrivate, id, pcpId, scanPath, shotName)
{
}

LaserShot::LaserShot(LaserShot* other) : d_ptr(new LaserShotPrivate)
{
    if (!other) return;
    d_ptr->id = other->getId();
    d_ptr->pcpId = other->getPCPId();
    d_ptr->scanPath = other->getScanPath();
    d_ptr->shotName = other->getShotName();
}

LaserShot::LaserShot(LaserShotPrivate& d, const QString& id, const QString& pcpId, const QString& scanPath,
                     const QString& shotName)
    : d_ptr(&d)
{
    d_ptr->id = id;
    d_ptr->pcpId = pcpId;
    d_ptr->scanPath = scanPath;
    d_ptr->shotName = shotName;
}

LaserShot::~LaserShot() { delete d_ptr; }

LimitBox::LimitBox() : d_ptr(new LimitBoxPrivate) {}
LimitBox::LimitBox(LimitBoxPrivate& d) : d_ptr(&d) {}
LimitBox::~LimitBox() { delete d_ptr; }

bool LimitBox::getFace(int index, Face& face) const
{
    if (index < 0 || index > 5) throw std::runtime_error("index out of range");
    face = d_ptr->faces[index];
    return d_ptr->faceSet[index];
}

void LimitBox::setFace(int index, const QPoint& p1, const QPoint& p2, const QPoint& p3, const QPoint& p4)
{
    if (index < 0 || index > 5) return;
    Face face;
    face.points[0] = p1;
    face.points[1] = p2;
    face.points[2] = p3;
    face.points[3] = p4;
    for (bool& set : face.pointSet) set = true;
    setFace(index, face);
}

void LimitBox::setFace(int index, const Face& face)
{
    if (index < 0 || index > 5) return;
    d_ptr->faces[index] = face;
    d_ptr->faceSet[index] = true;
}

class ScanProjectPrivate
{
public:
    virtual ~ScanProjectPrivate() = default;
    QList<std::shared_ptr<LaserShot>> shots;
    QString projectPath;
    QString supportFolderPath;
};

ScanProject::ScanProject() : d_ptr(new ScanProjectPrivate) {}
ScanProject::~ScanProject() { delete d_ptr; }

void ScanProject::addShot(std::shared_ptr<LaserShot> shot, bool checkExists)
{
    UpdateScanPath(shot);
    if (checkExists) {
        const bool inTemp = QFileInfo(d_ptr->projectPath).absoluteFilePath().startsWith(QDir::tempPath(), Qt::CaseInsensitive);
        if (!inTemp && (!shot || !QFile::exists(shot->getScanPath()))) return;
    }
    d_ptr->shots.append(shot);
}

void ScanProject::UpdateScanPath(std::shared_ptr<LaserShot> shot)
{
    if (d_ptr->projectPath.isEmpty() || !shot || d_ptr->supportFolderPath.isEmpty()) return;
    shot->setScanPath(QDir(d_ptr->supportFolderPath).filePath(QFileInfo(shot->getScanPath()).fileName()));
}

QList<LaserShot*> ScanProject::getShots() const
{
    QList<LaserShot*> shots;
    for (const auto& shot : d_ptr->shots) shots.append(shot.get());
    return shots;
}

QStringList ScanProject::getShotIds() const
{
    QStringList ids;
    for (const auto& shot : d_ptr->shots) ids.append(shot ? shot->getId() : QString());
    return ids;
}

QStringList ScanProject::getShotNames() const
{
    QStringList names;
    for (const auto& shot : d_ptr->shots) names.append(shot ? shot->getShotName() : QString());
    return names;
}

uint ScanProject::getShotCount() const { return static_cast<uint>(d_ptr->shots.size()); }

LaserShot* ScanProject::getShotById(const QString& id) const
{
    for (const auto& shot : d_ptr->shots)
        if (shot && shot->getId() == id) return shot.get();
    return nullptr;
}

LaserShot* ScanProject::getShotByName(const QString& name) const
{
    for (const auto& shot : d_ptr->shots)
        if (shot && shot->getShotName() == name) return shot.get();
    return nullptr;
}

QString ScanProject::getProjectPath() const { return d_ptr->projectPath; }

void ScanProject::setProjectPath(const QString& path)
{
    d_ptr->projectPath = path;
    d_ptr->supportFolderPath = getProjectSupportFolderPath();
}

QString ScanProject::getProjectSupportFolderPath() const
{
    if (!d_ptr->supportFolderPath.isEmpty()) return d_ptr->supportFolderPath;
    const QFileInfo info(d_ptr->projectPath);
    return QDir(info.absolutePath()).filePath(QStringLiteral("%1 Support").arg(info.completeBaseName()));
}

void ScanData::SetNimbraId(const QString& id)
{
    if (mShot) mShot->setNimbraId(id);
}

void ScanData::SetPreviewImage(const QImage& image)
{
    if (image.isNull()) return;
    mPreview = RawPhotoData::ScaledPreview(image);
}

QString ScanData::GetPreviewImagePath() const
{
    if (!mPreviewImagePath.isEmpty()) return mPreviewImagePath;
    const QString support = mScene ? mScene->GetProjectSupportFolderPath() : QString();
    mPreviewImagePath =
        QDir(support).filePath(QStringLiteral("%1.thumbnail").arg(QFileInfo(GetName()).completeBaseName()));
    return mPreviewImagePath;
}

ScanSceneData::ScanSceneData() : mMeshData(std::make_shared<MeshData>()) {}

std::shared_ptr<ScanProject> ScanSceneData::CreateScanProject(const QString& path)
{
    mProject = std::make_shared<ScanProject>();
    mProject->setProjectPath(path);
    mName = QFileInfo(path).completeBaseName();
    return mProject;
}

bool ScanSceneData::AddShot(std::shared_ptr<LaserShot> shot, bool checkExists)
{
    if (!mProject) return false;
    mProject->addShot(shot, checkExists);
    return true;
}

QList<std::shared_ptr<IScanData>> ScanSceneData::GetScanData()
{
    QList<std::shared_ptr<IScanData>> scans;
    for (uint i = 0; i < GetScanDataCount(); ++i) scans.append(GetScanData(i));
    return scans;
}

std::shared_ptr<IScanData> ScanSceneData::GetScanData(uint index)
{
    if (!mProject || static_cast<int>(index) < 0 || index >= mProject->getShotCount()) return {};
    const QString name = mProject->getShotNames().at(static_cast<int>(index));
    for (const auto& scan : qAsConst(mScans))
        if (scan->GetName() == name) return scan;
    LaserShot* shot = mProject->getShotByName(name);
    return shot ? CreateAndRegisterScanData(name, shot) : std::shared_ptr<IScanData>();
}

std::shared_ptr<IScanData> ScanSceneData::GetScanData(const QString& path)
{
    if (!mProject) return {};
    const QString baseName = QFileInfo(path).baseName();
    QString name;
    for (const auto& scan : qAsConst(mScans)) {
        if (QFileInfo(scan->GetPath()).baseName() == baseName) {
            name = scan->GetName();
            break;
        }
    }
    if (name.isEmpty()) return {};
    LaserShot* shot = mProject->getShotByName(name);
    return shot ? CreateAndRegisterScanData(name, shot) : std::shared_ptr<IScanData>();
}

std::shared_ptr<IScanData> ScanSceneData::CreateAndRegisterScanData(const QString& name, LaserShot* shot)
{
    if (!shot) return {};
    auto scan = std::make_shared<ScanData>(shot, this);
    mScans.insert(name, scan);
    return scan;
}

QStringList ScanSceneData::GetScanPaths()
{
    QStringList paths;
    for (const auto& scan : qAsConst(mScans)) paths.append(scan->GetPath());
    return paths;
}

void ScanSceneData::AddToUploadExclusionList(const QString& path, const QString& id)
{
    const int index = GetScanPaths().indexOf(path);
    mUploadExclusions.Add(index);
    if (!id.isEmpty() && index >= 0) {
        if (std::shared_ptr<IScanData> scan = GetScanData(static_cast<uint>(index))) scan->SetNimbraId(id);
    }
}

QList<int> ScanSceneData::GetUploadExclusionIndices() { return mUploadExclusions.Indices(); }

void ScanSceneData::GetScanDatas(QList<std::shared_ptr<IScanData>>& scans, QList<int>& indices)
{
    scans = GetScanData();
    indices = mUploadExclusions.Remaining(GetScanPaths().size());
}

QImage ScanSceneData::GetScenePreview() const
{
    if (!mScenePreview.isNull()) return mScenePreview;
    for (const auto& scan : mScans) {
        QImage preview = scan->GetPreviewImage();
        if (!preview.isNull()) {
            mScenePreview = preview;
            return preview;
        }
    }
    return QImage();
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
