// Camera record handed between the graphics system, the photo-scene camera export and the
// canvas. A plain value: copying it copies every field and duplicates the name.
#pragma once

#include "objects/Matrix.h"
#include "objects/TypedList.h"
#include "objects/Vector.h"
#include "objects/ZvmBasicString.h"

#include <cstdint>

namespace Zenthor {
namespace Objects {

// Matrices start as identity, numbers at 0, flags false, the name empty.
struct CameraInfo {
    Matrix4<float> projectionMatrix;
    float imageWidth = 0.0f;   // picture size in pixels
    float imageHeight = 0.0f;
    // Camera space to model space for row vectors (translation in M41..M43); a view
    // matrix is its inverse.
    Matrix4<float> cameraTransform;
    Vector3<float> position;
    // Viewing direction, not necessarily unit length: the camera looks at
    // position + direction.
    Vector3<float> direction;
    Vector3<float> up;
    float fovy = 0.0f;         // vertical field of view, radians
    float aspectRatio = 0.0f;  // width / height
    float nearClip = 0.0f;
    float farClip = 0.0f;
    float orthoWidth = 0.0f;
    float orthoHeight = 0.0f;
    int32_t displayMode = 0;
    bool perspective = false;
    bool distortion = false;  // the radial distortion below applies
    // Principal point as a fraction of the image size (0.5, 0.5 is the picture centre).
    double principalPointX = 0.0;
    double principalPointY = 0.0;
    double k1 = 0.0;  // radial distortion: s = 1 + k1 r^2 + k2 r^4
    double k2 = 0.0;
    // Camera name; the photo-scene export puts the shot's image path here.
    ZvmBasicString<wchar_t> name;
};

ZVM_DECLARE_LIST(CameraInfoList, CameraInfo);

} // namespace Objects
} // namespace Zenthor
