#pragma once
// A pinhole view for the engines' tests: from an eye towards a target, centred, square pixels.

#include "engines/DenseStereo.h"
#include "engines/Vec3.h"

namespace StereoCamera {

inline LocalEngines::Vec3 Unit(const LocalEngines::Vec3& a)
{
    const double n = LocalEngines::Norm(a);
    return {a[0] / n, a[1] / n, a[2] / n};
}

// The view from the eye towards the target, `up` upwards in its picture; no pixels yet.
inline LocalEngines::StereoView Towards(const LocalEngines::Vec3& eye, const LocalEngines::Vec3& target, int width, int height,
                                        double focal, const LocalEngines::Vec3& up)
{
    using namespace LocalEngines;
    StereoView view;
    view.width = width;
    view.height = height;
    view.fx = view.fy = focal;
    view.cx = width / 2.0;
    view.cy = height / 2.0;
    const Vec3 forward = Unit(Sub(target, eye));
    const Vec3 right = Unit(Cross(forward, up));
    const Vec3 down = Cross(forward, right);
    for (int k = 0; k < 3; ++k) {
        view.R[k] = right[k];
        view.R[3 + k] = down[k];
        view.R[6 + k] = forward[k];
    }
    for (int r = 0; r < 3; ++r)
        view.t[r] = -(view.R[r * 3] * eye[0] + view.R[r * 3 + 1] * eye[1] + view.R[r * 3 + 2] * eye[2]);
    return view;
}

} // namespace StereoCamera
