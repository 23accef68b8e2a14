// A rotation (and optionally a fixed pixel size) that keeps a node facing the viewer.
#pragma once

#include "platform/kvx/RefCounted.h"
#include "platform/kvx/Types.h"

namespace KVX {
namespace Devices {
class ADrawContext;
}
namespace Graphics {

class TraversalState;

class Billboard : public Objects::ARefCounted {
    KVX_DECLARE_INTERFACE(Billboard, Objects::ARefCounted)
public:
    // The fields in order. mode 1 faces the screen (any other value leaves the rotation);
    // firstPosition is the node-space point that stays at the anchor; the factors scale
    // x and y: positive factors in node units, negative ones make one node unit |factor|
    // pixels on screen; screenAligned (the flag byte) turns the node with the view;
    // secondPosition is the world anchor; the further flag keeps the node's own matrix.
    std::uint32_t mode = 0;
    vec3<float> firstPosition;
    float factorX = 1.0f, factorY = 1.0f;
    std::uint8_t screenAligned = 0;
    vec3<float> secondPosition;
    std::uint8_t keepNodeMatrix = 0;

    // The matrix that places the node for a view: node point p goes to
    // (p - first) * rotation * scale + second. viewportHeight in pixels (only for pixel scaling).
    Objects::ADevMatrix ComputeBillboardMatrix(const mat4<float>& view, const mat4<float>& projection,
                                               float viewportHeight) const;
    Objects::ADevMatrix ComputeBillboardMatrix(Devices::ADrawContext& context, TraversalState& state);
    const Objects::ADevMatrix& Matrix() const { return mMatrix; }

    static const Objects::UString* AttachmentKey(); // "Billboard"

private:
    Objects::ADevMatrix mMatrix;
};

} // namespace Graphics
} // namespace KVX
