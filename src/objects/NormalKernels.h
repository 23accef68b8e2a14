// Vertex normal and tangent-frame kernels over the raw arrays of a mesh.
#pragma once

#include "common/ZVVector.h"

#include <cstddef>

namespace Zenthor {
namespace Objects {

template <typename T>
struct _Triangle {
    T i0, i1, i2;
};

typedef Quarvel::Dorimund::Common::ZVVector3T<float> KernelVec3;
typedef Quarvel::Dorimund::Common::ZVVector2T<float> KernelVec2;

// normals: vertexCount zero vectors on entry; receives unit normals.
template <typename T>
void _CalcNormal(size_t vertexCount, const KernelVec3* positions, KernelVec3* normals,
                 size_t triangleCount, const _Triangle<T>* triangles);

// tangents, bitangents: vertexCount zero vectors on entry. Triangles whose texture
// coordinates span no area contribute nothing.
template <typename T>
bool _CalcTangentNormal(size_t vertexCount, const KernelVec3* positions, const KernelVec3* normals,
                        const KernelVec2* texCoords, size_t triangleCount, const _Triangle<T>* triangles,
                        KernelVec3* tangents, KernelVec3* bitangents);

extern template void _CalcNormal<unsigned int>(size_t, const KernelVec3*, KernelVec3*, size_t, const _Triangle<unsigned int>*);
extern template void _CalcNormal<unsigned short>(size_t, const KernelVec3*, KernelVec3*, size_t, const _Triangle<unsigned short>*);
extern template bool _CalcTangentNormal<unsigned int>(size_t, const KernelVec3*, const KernelVec3*, const KernelVec2*, size_t,
                                                      const _Triangle<unsigned int>*, KernelVec3*, KernelVec3*);
extern template bool _CalcTangentNormal<unsigned short>(size_t, const KernelVec3*, const KernelVec3*, const KernelVec2*, size_t,
                                                        const _Triangle<unsigned short>*, KernelVec3*, KernelVec3*);

} // namespace Objects
} // namespace Zenthor
