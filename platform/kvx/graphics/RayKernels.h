// The ray tracing kernels behind picking: one device for the process, and the context every
// ray query passes, whose filter sees each triangle the kernels find along the ray.
#pragma once

#include <embree3/rtcore.h>

namespace KVX {
namespace Graphics {

struct KernelsContext {
    RTCIntersectContext context; // first: the triangles' filter finds this from its context
    void (*filter)(const RTCFilterFunctionNArguments* args) = nullptr;
};

// Null when the kernels cannot run here.
RTCDevice KernelsDevice();

// The kernels' query along o + t d from t = shift on, its direction made unit (length: that of
// d), reaching tfar along it; no hit yet.
template <class V>
inline RTCRayHit KernelsRay(const V& o, const V& d, double shift, double length, float tfar)
{
    RTCRayHit rh;
    rh.ray.org_x = float(o.x + shift * d.x);
    rh.ray.org_y = float(o.y + shift * d.y);
    rh.ray.org_z = float(o.z + shift * d.z);
    rh.ray.dir_x = float(d.x / length);
    rh.ray.dir_y = float(d.y / length);
    rh.ray.dir_z = float(d.z / length);
    rh.ray.tnear = 0.0f;
    rh.ray.tfar = tfar;
    rh.ray.time = 0.0f;
    rh.ray.mask = ~0u;
    rh.ray.id = 0;
    rh.ray.flags = 0;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    return rh;
}

} // namespace Graphics
} // namespace KVX
