#include "io/exchange/TkmlWbxExporter.h"

#include "photoscene/CtkmlDocument.h"
#include "photoscene/CtkmlElements.h"
#include "io/exchange/CtkRotOp.h"
#include "io/exchange/CtkString.h"
#include "io/package/MeshIOService.h"
#include "objects/CameraInfo.h"
#include "platform/wbx/WbxObjects.h"

#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cmath>
#include <map>

namespace Zenthor {
namespace IO {

using namespace wbxsdk_2015_1;

namespace {
constexpr double kPi = 3.14159265359;
using Matrix33 = CtkMatrix33T<double>;

struct Vec3 {
    double x = 0, y = 0, z = 0;
};
double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
}  // namespace

class TkmlWbxExporter::Impl {
public:
    uint32_t referenceShot = 0;
    bool imagePlanes = false;
    std::string imageFolder;
    std::shared_ptr<CtkmlDocument> document;
    Objects::Matrix4<float> model;
    std::vector<const CtkmlShot*> shots;
    std::map<int32_t, int32_t> timeToKey;

    const CtkmlCameraInfo* Info(const CtkmlShot* shot) const {
        return document ? static_cast<const CtkmlDocument&>(*document).GetCameraInfo(shot->GetCameraInfoId()) : nullptr;
    }

    Vec3 Position(const CtkmlShot* shot, uint32_t f) const {
        const CtkmlCameraFrame* frame = f < shot->GetCameraFrameCount() ? shot->GetCameraFrame(f) : nullptr;
        if (!frame || !frame->GetTranslation()) return Vec3();
        const float x = static_cast<float>(frame->GetTranslation()->GetX());
        const float y = static_cast<float>(frame->GetTranslation()->GetY());
        const float z = static_cast<float>(frame->GetTranslation()->GetZ());
        const Objects::Matrix4<float>& m = model;
        Vec3 p;
        p.x = x * m.M11 + y * m.M21 + z * m.M31 + m.M41;
        p.y = x * m.M12 + y * m.M22 + z * m.M32 + m.M42;
        p.z = x * m.M13 + y * m.M23 + z * m.M33 + m.M43;
        return p;
    }

    Vec3 Angles(const CtkmlShot* shot, uint32_t f) const {
        const CtkmlCameraFrame* frame = f < shot->GetCameraFrameCount() ? shot->GetCameraFrame(f) : nullptr;
        Matrix33 r;
        if (frame && frame->GetRotation()) {
            const CtkmlRotation* rot = frame->GetRotation();
            CtkRotOp::EulerXYZToRotation(r, rot->GetX() * kPi / 180, rot->GetY() * kPi / 180, rot->GetZ() * kPi / 180);
        }
        // The model rotation in column-vector form.
        const float* m = model.data();
        Matrix33 b;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) b.m[i][j] = m[j * 4 + i];
        Vec3 a;
        CtkRotOp::RotationToEulerXYZ(b * r, a.x, a.y, a.z);
        return a;
    }

    // Camera-to-model transform (column vectors): rotation from the angles, translation P.
    void Transform(const CtkmlShot* shot, uint32_t f, double t[4][4]) const {
        const Vec3 a = Angles(shot, f), p = Position(shot, f);
        Matrix33 r;
        CtkRotOp::EulerXYZToRotation(r, a.x, a.y, a.z);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) t[i][j] = r.m[i][j];
        t[0][3] = p.x;
        t[1][3] = p.y;
        t[2][3] = p.z;
        t[3][0] = t[3][1] = t[3][2] = 0;
        t[3][3] = 1;
    }

    double Focal(const CtkmlShot* shot, uint32_t f) const {
        const CtkmlCameraInfo* info = Info(shot);
        const double h = info ? info->GetFilmBackWidth() / 2 : 16.0;
        const CtkmlCameraFrame* frame = f < shot->GetCameraFrameCount() ? shot->GetCameraFrame(f) : nullptr;
        const double fov = frame ? frame->GetViewField() : 0.0;
        return h / std::tan(fov * kPi / 180 / 2);
    }

    // Near and far of shot i as the callers use them.
    void Clipping(size_t i, double& nearOut, double& farOut) const {
        double nearPlane = 0, farPlane = 1e10;
        if (shots.size() >= 2) {
            double t[4][4];
            Transform(shots[i], 0, t);
            const Vec3 z{t[0][2], t[1][2], t[2][2]};
            const Vec3 c = Position(shots[i], 0);
            auto distance = [&](size_t j) {
                const Vec3 p = Position(shots[j], 0);
                return Dot(Vec3{c.x - p.x, c.y - p.y, c.z - p.z}, z);
            };
            nearPlane = farPlane = distance(i == 0 ? 1 : 0);
            for (size_t j = 0; j < shots.size(); ++j) {
                if (j == i || shots[j]->GetCameraFrameCount() == 0) continue;
                const double d = distance(j);
                nearPlane = std::min(nearPlane, d);
                farPlane = std::max(farPlane, d);
            }
            const double m = (farPlane - nearPlane) / 2;
            nearPlane -= m;
            farPlane += m;
            if (nearPlane < 0) nearPlane = 0;
        }
        if (nearPlane > farPlane) {
            nearOut = 0.01;
            farOut = 1000;
        } else {
            nearOut = nearPlane * 0.95;
            farOut = farPlane * 2.1;
        }
    }

    bool FrameInSyncSeq(const CtkmlShot* a, const CtkmlShot* b, double t, double& out) const {
        if (!a->GetSynchronizationFlag() || !b->GetSynchronizationFlag()) return false;
        const CtkmlTimeRange* ra = a->GetTimeRange();
        const CtkmlTimeRange* rb = b->GetTimeRange();
        if (!ra || !rb || ra->GetFrameRate() == 0.0) return false;
        out = (t - ra->GetTime() - a->GetSynchronizationTick()) * rb->GetFrameRate() / ra->GetFrameRate() +
              b->GetSynchronizationTick() + rb->GetTime();
        return std::isfinite(out);
    }

    static std::string NormalizeName(const std::wstring& name) {
        std::string out;
        for (wchar_t c : name) {
            const bool keep = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_';
            out.push_back(keep ? static_cast<char>(c) : '_');
        }
        if (!out.empty() && out[0] >= '0' && out[0] <= '9') out.insert(out.begin(), '_');
        return out;
    }

    static void Unwrap(double& angle, double toward) {
        if (!std::isfinite(angle) || !std::isfinite(toward)) return;
        for (int step = 0; step < 64 && std::fabs(angle - toward) > 1.570796326795; ++step) {
            angle += angle > toward ? -6.28318530718 : 6.28318530718;
            if (std::fabs(angle - toward) <= kPi) break;
        }
    }

    void AddCamera(size_t i, WbxManager* manager, WbxScene* scene) {
        const CtkmlShot* shot = shots[i];
        const CtkmlCameraInfo* info = Info(shot);
        const std::string name = NormalizeName(shot->GetName());
        const uint32_t n = shot->GetCameraFrameCount();
        const size_t keys = std::max<size_t>(n, timeToKey.size());
        const CtkmlCameraFrame* frame0 = n ? shot->GetCameraFrame(0) : nullptr;
        const double pixelRatio = frame0 ? frame0->GetPixelRatio() : 1.0;
        const double squeeze = info ? info->GetAnamorphicSqueeze() : 1.0;
        const double width = info ? info->GetScanWidth() : 640.0, height = info ? info->GetScanHeight() : 480.0;
        const double apertureWidth = (info ? info->GetFilmBackWidth() : 32.0) / 25.4;
        const double apertureHeight = (info ? info->GetFilmBackHeight() : 24.0) / 25.4;
        double nearPlane, farPlane;
        Clipping(i, nearPlane, farPlane);

        std::vector<Vec3> positions(keys), angles(keys);
        std::vector<double> focals;
        long previous = -1;
        for (uint32_t f = 0; f < n; ++f) {
            const CtkmlCameraFrame* frame = shot->GetCameraFrame(f);
            const double t = frame ? static_cast<double>(frame->GetTime()) : -1.0;
            long key;
            double converted = 0;
            if (i == referenceShot || !FrameInSyncSeq(shot, shots[referenceShot], t, converted)) {
                key = f;
                timeToKey[static_cast<int32_t>(t)] = static_cast<int32_t>(f);
            } else {
                if (std::fabs(converted) > 2e9) continue;
                auto found = timeToKey.find(static_cast<int32_t>(converted));
                if (found == timeToKey.end()) continue;
                key = found->second;
            }
            focals.push_back(Focal(shot, f) * squeeze);
            if (key >= 0 && static_cast<size_t>(key) < keys) {
                positions[key] = Position(shot, f);
                angles[key] = Angles(shot, f);
                if (previous >= 0) {
                    Unwrap(angles[key].x, angles[previous].x);
                    Unwrap(angles[key].y, angles[previous].y);
                    Unwrap(angles[key].z, angles[previous].z);
                }
            }
            previous = key;
        }
        const double scale = scene->GetGlobalSettings().GetSystemUnit().GetScaleFactor();
        const double u = scale != 0.0 ? 1.0 / scale : 1.0;
        const std::wstring imagePath = shot->GetImagePlane() ? shot->GetImagePlane()->GetImagePath() : std::wstring();
        const CtkString cameraName(imagePath.size() > 4 ? imagePath.substr(0, imagePath.size() - 4) : std::wstring());

        WbxCamera* camera = WbxCamera::Create(manager, cameraName.c_str());
        camera->SetApertureMode(WbxCamera::eHorizontal);
        camera->SetApertureWidth(apertureWidth);
        camera->SetApertureHeight(apertureHeight);
        camera->SetAspect(WbxCamera::eFixedResolution, width, height);
        camera->SetPixelRatio(pixelRatio);
        camera->SetSqueezeRatio(squeeze);
        camera->SetNearPlane(nearPlane * u);
        camera->SetFarPlane(farPlane * u);
        if (imagePlanes && !imagePath.empty()) {
            const std::string full = imageFolder + "/" + CtkString(imagePath).c_str();
            const QFileInfo image(QString::fromStdString(full));
            if (image.exists()) {
                WbxFileTexture* texture = WbxFileTexture::Create(manager, image.fileName().toStdString().c_str());
                texture->SetFileName(full.c_str());
                texture->SetTextureUse(WbxTexture::eStandard);
                texture->SetMappingType(WbxTexture::eUV);
                texture->SetSwapUV(false);
                texture->SetTranslation(0, 0);
                texture->SetScale(1, 1);
                texture->SetRotation(0, 0, 0);
                camera->SetForegroundTexture(texture);
                camera->frontPlaneDistance = farPlane * 0.9;
                camera->frontPlaneDistanceMode = WbxCamera::eRelativeToCamera;
                camera->frontPlateCentered = true;
                camera->frontPlateFitImage = true;
                camera->frontPlateKeepRatio = true;
                camera->showFrontPlate = true;
                camera->frontPlateVisible = true;
                camera->frontPlateWidth = apertureWidth;
                camera->frontPlateHeight = apertureHeight;
            }
        }
        camera->SetApertureMode(WbxCamera::eFocalLength);
        camera->SetFocalLength(!focals.empty() ? focals.front() : Focal(shot, 0) * squeeze);

        WbxNode* node = WbxNode::Create(manager, name.c_str());
        node->SetNodeAttribute(camera);
        node->SetPostRotation(WbxNode::eSourcePivot, WbxVector4(0, -90, 0));
        node->RotationActive = true;
        const Vec3 p = keys ? positions[0] : Vec3(), a = keys ? angles[0] : Vec3();
        node->LclTranslation = WbxVector4(p.x, p.y, p.z);
        node->LclRotation = WbxVector4(a.x * 180 / 3.14159, a.y * 180 / 3.14159, a.z * 180 / 3.14159);
        node->LclScaling = WbxVector4(1, 1, 1);
        scene->GetRootNode()->AddChild(node);
    }
};

TkmlWbxExporter::TkmlWbxExporter(std::shared_ptr<CtkmlDocument> document, const Objects::Matrix4<float>& model)
    : m_impl(new Impl) {
    m_impl->document = std::move(document);
    m_impl->model = model;
}

TkmlWbxExporter::~TkmlWbxExporter() { delete m_impl; }

bool TkmlWbxExporter::Initialize() {
    if (!m_impl->document) return false;
    const CtkmlProject* project = static_cast<const CtkmlDocument&>(*m_impl->document).GetProject();
    if (project) {
        for (uint32_t s = 0; s < project->GetShotCount(); ++s) {
            const CtkmlShot* shot = project->GetShot(s);
            if (!shot || shot->GetCameraFrameCount() == 0 || !shot->GetImagePlane()) continue;
            const CtkmlCameraFrame* frame = shot->GetCameraFrame(0);
            if (!frame || !frame->GetCalibrationFlag()) continue;
            m_impl->shots.push_back(shot);
        }
    }
    const QFileInfo mesh(QString::fromStdWString(GetMeshIOService()->GetCurrentlyLoadedMeshPath()));
    m_impl->imageFolder = mesh.path().toStdString();
    return true;
}

std::vector<TkmlCameraPlacement> TkmlWbxExporter::GetPlacements() const {
    std::vector<TkmlCameraPlacement> out;
    for (size_t i = 0; i < m_impl->shots.size(); ++i) {
        const CtkmlShot* shot = m_impl->shots[i];
        TkmlCameraPlacement p;
        const CtkmlCameraInfo* info = m_impl->Info(shot);
        if (info) {
            p.imageWidth = static_cast<float>(info->GetScanWidth());
            p.imageHeight = static_cast<float>(info->GetScanHeight());
        }
        double t[4][4];
        m_impl->Transform(shot, 0, t);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) p.cameraToModel[r * 4 + c] = static_cast<float>(t[c][r]);
        const Vec3 position = m_impl->Position(shot, 0);
        p.position = Objects::Vector3<float>(static_cast<float>(position.x), static_cast<float>(position.y), static_cast<float>(position.z));
        p.zAxis = Objects::Vector3<float>(static_cast<float>(t[0][2]), static_cast<float>(t[1][2]), static_cast<float>(t[2][2]));
        p.yAxis = Objects::Vector3<float>(static_cast<float>(t[0][1]), static_cast<float>(t[1][1]), static_cast<float>(t[2][1]));
        p.fieldOfView = static_cast<float>(shot->GetCameraFrame(0)->GetViewField() * kPi / 180);
        double nearPlane, farPlane;
        m_impl->Clipping(i, nearPlane, farPlane);
        p.nearPlane = static_cast<float>(nearPlane);
        p.farPlane = static_cast<float>(farPlane);
        if (shot->GetImagePlane()) p.imagePath = shot->GetImagePlane()->GetImagePath();
        out.push_back(p);
    }
    return out;
}

bool TkmlWbxExporter::GetCameras(Objects::CameraInfoList* list) const {
    if (!list) return false;
    for (const TkmlCameraPlacement& p : GetPlacements()) {
        Objects::CameraInfo camera;
        camera.imageWidth = p.imageWidth;
        camera.imageHeight = p.imageHeight;
        std::copy(p.cameraToModel, p.cameraToModel + 16, camera.cameraTransform.data());
        camera.position = p.position;
        camera.direction = p.zAxis;
        camera.up = p.yAxis;
        camera.fovy = p.fieldOfView;
        camera.nearClip = p.nearPlane;
        camera.farClip = p.farPlane;
        camera.name = Objects::ZvmBasicString<wchar_t>(p.imagePath.c_str());
        list->push_back(camera);
    }
    return true;
}

void TkmlWbxExporter::AddCameras(WbxManager* manager, WbxScene* scene) {
    if (!manager || !scene || !scene->GetRootNode()) return;
    for (size_t i = 0; i < m_impl->shots.size(); ++i) m_impl->AddCamera(i, manager, scene);
}

bool TkmlWbxExporter::CreateImagePlanes() const { return m_impl->imagePlanes; }
void TkmlWbxExporter::CreateImagePlanes(bool create) { m_impl->imagePlanes = create; }

}  // namespace IO
}  // namespace Zenthor
