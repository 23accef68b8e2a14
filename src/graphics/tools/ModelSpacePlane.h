// A world-space plane brought into a model's own coordinates through its inverse world matrix.
#pragma once

#include "graphics/system/ZVMRenderNode.h"
#include "objects/Matrix.h"
#include "objects/Plane3.h"

namespace Zenthor {
namespace Graphics {

inline Objects::Plane3<float> ModelSpacePlane(KVX::Graphics::ZVMRenderNode* model, const Objects::Vector3<float>& point,
                                              const Objects::Vector3<float>& normal)
{
    Objects::Matrix4<float> inverse;
    inverse.SetIdentity();
    if (model && model->WorldMatrix()) {
        inverse = Objects::Matrix4<float>(model->WorldMatrix()->Matrix());
        if (!inverse.Invert())
            inverse.SetIdentity();
    }
    const Objects::Vector3<float> p = inverse.TransformPoint(point);
    const Objects::Vector3<float> n = inverse.TransformVector(normal).normalize();
    return Objects::Plane3<float>(p, n);
}

} // namespace Graphics
} // namespace Zenthor
