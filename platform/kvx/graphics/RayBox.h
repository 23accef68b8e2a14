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
    diagonal = 0;
    for (int a = 0; a < 3; ++a) {
        diagonal += double(hi[a] - lo[a]) * double(hi[a] - lo[a]);
        if (d[a] == 0) {
            if (o[a] < lo[a] || o[a] > hi[a])
                return false;
            continue;
        }
        double ta = (lo[a] - o[a]) / d[a], tb = (hi[a] - o[a]) / d[a];
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    return t0 <= t1;
}

} // namespace Graphics
} // namespace KVX
