#pragma once

// Turns the calibrated shots of a photo-scene document into cameras placed in a model's
// coordinates: camera records for the graphics system, or camera nodes of a `.wbx` scene.

#include "objects/Matrix.h"
#include "objects/Vector.h"

#include <memory>
#include <string>
#include <vector>

class CtkmlDocument;

namespace wbxsdk_2015_1 {
class WbxManager;
class WbxScene;
}

namespace Zenthor {
namespace Objects {
class CameraInfoList;
}
namespace IO {

// What the exporter computes for one taken shot (from its first frame).
struct TkmlCameraPlacement {
    float cameraToModel[16];  // row vectors: transpose of the camera-to-model transform
    Objects::Vector3<float> position;
    Objects::Vector3<float> zAxis;
    Objects::Vector3<float> yAxis;
    float fieldOfView = 0.0f;  // radians
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    float imageWidth = 640.0f;
    float imageHeight = 480.0f;
    std::wstring imagePath;
};

class TkmlWbxExporter {
public:
    TkmlWbxExporter(std::shared_ptr<CtkmlDocument> document, const Objects::Matrix4<float>& model);
    ~TkmlWbxExporter();
    TkmlWbxExporter(const TkmlWbxExporter&) = delete;
    TkmlWbxExporter& operator=(const TkmlWbxExporter&) = delete;

    // Takes the shots that have a calibrated first frame and an image plane; false without
    // a document.
    bool Initialize();
    // One placement per taken shot, in order.
    std::vector<TkmlCameraPlacement> GetPlacements() const;
    // Appends one camera record per taken shot, in order; false only for a null list.
    bool GetCameras(Objects::CameraInfoList* list) const;
    // One camera node per taken shot under the scene's root.
    void AddCameras(wbxsdk_2015_1::WbxManager* manager, wbxsdk_2015_1::WbxScene* scene);
    bool CreateImagePlanes() const;
    void CreateImagePlanes(bool create);

    class Impl;

private:
    Impl* m_impl;
};

}  // namespace IO
}  // namespace Zenthor
