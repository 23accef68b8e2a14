// The part of a ray inside an axis-aligned box.
#pragma once

#include <algorithm>

namespace KVX {
namespace Graphics {

// Narrows [t0, t1] to where o + t d lies inside [lo, hi], slab by slab; false when the ray
// misses the box, including along an axis it does not move in. diagonal: the box's squared
// diagonal.
template <class Bound>
inline bool ClipRayToBox(const double o[3], const double d[3], const Bound lo[3], const Bound hi[3], double& t0,
                         double& t1, double& diagonal)
{
    // Kept in registers, each slab's ends ordered without a branch.
    double near = t0, far = t1, squared = 0;
    bool meets = true;
    for (int a = 0; a < 3; ++a) {
        squared += double(hi[a] - lo[a]) * double(hi[a] - lo[a]);
        if (d[a] == 0) {
            if (o[a] < lo[a] || o[a] > hi[a]) {
                meets = false;
                break;
            }
            continue;
        }
        const double ta = (lo[a] - o[a]) / d[a], tb = (hi[a] - o[a]) / d[a];
        const bool flip = ta > tb;
        near = std::max(near, flip ? tb : ta);
        far = std::min(far, flip ? ta : tb);
    }
    t0 = near;
    t1 = far;
    diagonal = squared;
    return meets && near <= far;
}

} // namespace Graphics
} // namespace KVX
