#include "platform/kvx/graphics/Billboard.h"

#include "platform/kvx/devices/DrawContext.h"
#include "platform/kvx/graphics/RenderNode.h"

#include <cmath>

namespace KVX {
namespace Graphics {

const Objects::UString* Billboard::AttachmentKey()
{
    static const Objects::UString* k = Objects::Intern(L"Billboard");
    return k;
}

Objects::ADevMatrix Billboard::ComputeBillboardMatrix(const mat4<float>& view, const mat4<float>& projection,
                                                      float viewportHeight) const
{
    using Objects::ADevMatrix;
    ADevMatrix rotation;
    if (mode == 1 && screenAligned) {
        // The view's rotation inverted (its transpose): node x, y, z become the view's axes.
        const ADevMatrix inv = ADevMatrix::Invert(view);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                rotation.m[4 * r + c] = inv.m[4 * r + c];
        // Remove any scale the view carries.
        for (int r = 0; r < 3; ++r) {
            const float len = std::sqrt(rotation.m[4 * r] * rotation.m[4 * r] + rotation.m[4 * r + 1] * rotation.m[4 * r + 1] +
                                        rotation.m[4 * r + 2] * rotation.m[4 * r + 2]);
            if (len > 0)
                for (int c = 0; c < 3; ++c)
                    rotation.m[4 * r + c] /= len;
        }
    }
    float sx = factorX > 0 ? factorX : 1.0f, sy = factorY > 0 ? factorY : 1.0f;
    if ((factorX < 0 || factorY < 0) && viewportHeight > 0) {
        // World size of one pixel at the anchor's depth.
        const ADevMatrix vp(ADevMatrix::Multiply(view, projection));
        double clipW = secondPosition.x * vp.m[3] + secondPosition.y * vp.m[7] + secondPosition.z * vp.m[11] + vp.m[15];
        const double perPixelNdc = 2.0 / viewportHeight;
        // ndc y of a world offset dy along the view's up is dy * P11 / w.
        const double p11 = projection.m[5];
        if (clipW > 0 && p11 != 0) {
            const double unit = perPixelNdc * clipW / std::fabs(p11);
            if (factorX < 0)
                sx = float(unit * -factorX);
            if (factorY < 0)
                sy = float(unit * -factorY);
        }
    }
    const float sz = std::sqrt(sx * sy);
    // Scaled in the node's axes, which the rotation then turns onto the view's, then placed.
    return ADevMatrix::Multiply(ADevMatrix::Multiply(ADevMatrix::Translation(vec3<float>(-firstPosition.x, -firstPosition.y, -firstPosition.z)),
                                                     ADevMatrix::Multiply(ADevMatrix::Scale(vec3<float>(sx, sy, sz)), rotation)),
                                ADevMatrix::Translation(secondPosition));
}

Objects::ADevMatrix Billboard::ComputeBillboardMatrix(Devices::ADrawContext& context, TraversalState&)
{
    mMatrix = ComputeBillboardMatrix(context.ViewMatrix(), context.ProjectionMatrix(), float(context.ViewportHeight()));
    return mMatrix;
}

} // namespace Graphics
} // namespace KVX
