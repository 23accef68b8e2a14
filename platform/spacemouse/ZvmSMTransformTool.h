#pragma once

#include "platform/dravik/CameraParameters.h"

#include <cstdint>

namespace SPACEMOUSE {

// Turns one six-axis report (camera order a0..a5) into a move of the camera: a translation
// along the camera's own axes, then a turn about the pivot in the view frame.
class ZvmSMTransformTool {
public:
    ZvmSMTransformTool(float translate = 1.0f, float rotate = 1.0f);

    Dravik::Vector3 getTranslateMult() const { return translateMult; }
    Dravik::Vector3 getRotateMult() const { return rotateMult; }
    void setTranslateMult(const Dravik::Vector3& v) { translateMult = v; }
    void setRotateMult(const Dravik::Vector3& v) { rotateMult = v; }
    void setTranslateMult(float v) { translateMult = Dravik::Vector3(v, v, v); }
    void setRotateMult(float v) { rotateMult = Dravik::Vector3(v, v, v); }

    // A result that is not finite leaves the camera as it was.
    void TransformCam(Dravik::CameraParameters& camera, const std::int64_t axes[6]) const;
    void TranslateCam(Dravik::CameraParameters& camera, std::int64_t a, std::int64_t b, std::int64_t c) const;
    void RotateCam(Dravik::CameraParameters& camera, std::int64_t a, std::int64_t b, std::int64_t c) const;

    // Point (x, y, z) turned by theta (right hand) about the line through (a, b, c) with unit
    // direction (u, v, w).
    static Dravik::Vector3 smRotatePointAroundAxis(float x, float y, float z, float a, float b, float c, float u,
                                                  float v, float w, float theta);

private:
    Dravik::Vector3 translateMult;
    Dravik::Vector3 rotateMult;
};

} // namespace SPACEMOUSE
