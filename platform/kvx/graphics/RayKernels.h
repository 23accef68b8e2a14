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

} // namespace Graphics
} // namespace KVX
