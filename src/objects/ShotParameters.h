// A photo camera shot: view matrix, distance to the look-at point, vertical field of view
// (radians) and transition time.
#pragma once

#include "objects/Matrix.h"

namespace Zenthor {
namespace Objects {

class ShotParameters {
public:
    Matrix4<float> matrix;
    float targetDistance = 0.0f;
    float fieldOfView = 0.0f;
    float duration = 0.0f;

    ShotParameters() = default;
    ShotParameters(const ShotParameters& other) = default;
    virtual ~ShotParameters() {}
    virtual ShotParameters& operator=(const ShotParameters& other)
    {
        matrix = other.matrix;
        targetDistance = other.targetDistance;
        fieldOfView = other.fieldOfView;
        duration = other.duration;
        return *this;
    }
    virtual bool operator==(const ShotParameters& other) const
    {
        return matrix == other.matrix && targetDistance == other.targetDistance &&
               fieldOfView == other.fieldOfView && duration == other.duration;
    }
    virtual bool operator!=(const ShotParameters& other) const { return !(*this == other); }
};

} // namespace Objects
} // namespace Zenthor
