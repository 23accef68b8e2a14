#pragma once

#include "DravikMath.h"

#include <cstdint>

namespace Dravik {

struct CameraParameters {
    Vector3 eye;
    Vector3 target;
    Vector3 up;
    Vector3 pivot;
    double fovLeft = 0.0;   // frustum half-angles, degrees
    double fovRight = 0.0;
    double fovBottom = 0.0;
    double fovTop = 0.0;
    double orthoWidth = 0.0;
    double orthoHeight = 0.0;
    int projection = 0;     // 0 perspective, 1 orthographic
    std::uint8_t flags = 0;
    double rangeMin = -1.0;
    double rangeMax = 1.0;
    double extra0 = 0.0;
    double extra1 = 0.0;

    bool IsOrthographic() const { return projection == 1; }
    Vector3 ViewDirection() const { return (target - eye).Normalized(); }
    // Every number finite.
    bool IsFinite() const;
};

// Tolerant comparison of two camera records (every field, positions relative to their size).
bool CameraCheckEqual(const CameraParameters& a, const CameraParameters& b);

// Ray through pixel (x, y) of a width x height view, y growing upwards.
bool GetScreenRay(double x, double y, int width, int height, const CameraParameters& camera,
                  Vector3& origin, Vector3& direction);

// Screen position (pixels, y up) of a world point; false behind the eye or on a bad camera.
bool ProjectToViewport(const Vector3& point, int width, int height, const CameraParameters& camera,
                       Vector2& out);

// Camera frame: right, up and forward units; false when eye, target or up are degenerate.
bool CameraFrame(const CameraParameters& camera, Vector3& right, Vector3& up, Vector3& forward);

struct TransitionShotParameters {
    CameraParameters camera;
    double factor = 1.0;
    double duration = 0.0;
};

enum OperationType { OPERATION_PAN = 0, OPERATION_ORBIT = 1, OPERATION_LOOK = 2, OPERATION_ALL = 12 };

using KeyID = int;      // Qt key codes
using CursorID = int;
using StringID = int;
using MenuID = int;
using TextureID = std::int32_t;
constexpr TextureID NO_TEXTURE = 185;

} // namespace Dravik
