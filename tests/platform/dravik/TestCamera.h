#pragma once

#include "platform/dravik/CameraOperations.h"

#include <gtest/gtest.h>

#include <vector>

namespace DravikTest {

using namespace Dravik;

// Camera operations over a plain record, counting what the library asks of it.
class Ops : public CameraOperations {
public:
    Ops(int w = 400, int h = 300)
    {
        GetApplicationParameters().viewportWidth = w;
        GetApplicationParameters().viewportHeight = h;
    }
    bool ApplyCameraParameters(CameraParameters& c) override
    {
        camera = c;
        ++applied;
        return true;
    }
    bool QueryCameraParameters(CameraParameters& c) override
    {
        c = camera;
        return true;
    }
    const CameraParameters& GetCameraParameters() override { return camera; }
    void RequestApplicationUpdate() override { ++updates; }
    void OnEndShot(Shot*) override
    {
        ++endedShots;
        replacedShots += IsReplacingShot() ? 1 : 0;
    }

    CameraParameters camera;
    int applied = 0;
    int updates = 0;
    int endedShots = 0;
    int replacedShots = 0;
};

// Perspective camera at (0, -10, 0) looking at the origin, z up, pivot at the target.
inline CameraParameters perspective(double halfH = 30.0, double halfV = 22.5)
{
    CameraParameters c;
    c.eye = {0, -10, 0};
    c.target = {0, 0, 0};
    c.up = {0, 0, 1};
    c.pivot = {0, 0, 0};
    c.fovLeft = c.fovRight = halfH;
    c.fovBottom = c.fovTop = halfV;
    return c;
}

inline CameraParameters orthographic(double w = 8.0, double h = 6.0)
{
    CameraParameters c = perspective();
    c.projection = 1;
    c.orthoWidth = w;
    c.orthoHeight = h;
    return c;
}

inline void expectNear(const Vector3& a, const Vector3& b, double tol = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

} // namespace DravikTest
