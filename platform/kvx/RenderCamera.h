// A camera as view and projection matrices (row vectors, view space looking along +z).
#pragma once

#include "platform/kvx/SharedMatrix.h"
#include "platform/kvx/Vec2.h"

namespace KVX {
namespace Devices {

class IRenderCamera : public Objects::ARefCounted {
    KVX_DECLARE_INTERFACE(IRenderCamera, Objects::ARefCounted)
public:
    // Never null.
    virtual Objects::SharedMatrix* ViewMatrix() const = 0;
    virtual Objects::SharedMatrix* ProjectionMatrix() const = 0;
    virtual float NearClip() const = 0;
    virtual float FarClip() const = 0;
    // Set when the projection maps depth to -1..1 (the OpenGL convention).
    virtual bool GLDepth() const = 0;
};

class ARenderCamera : public IRenderCamera {
    KVX_DECLARE_INTERFACE(ARenderCamera, IRenderCamera)
public:
    ARenderCamera();
    // Null matrices count as identity.
    ARenderCamera(Objects::SharedMatrix* view, Objects::SharedMatrix* projection, bool glDepth = true);

    Objects::SharedMatrix* ViewMatrix() const override { return mView.get(); }
    Objects::SharedMatrix* ProjectionMatrix() const override { return mProjection.get(); }
    void SetViewMatrix(Objects::SharedMatrix* m);
    void SetProjectionMatrix(Objects::SharedMatrix* m);
    float NearClip() const override { return mNear; }
    float FarClip() const override { return mFar; }
    void SetClipRange(float zNear, float zFar) { mNear = zNear; mFar = zFar; }
    bool GLDepth() const override { return mGLDepth; }
    void SetGLDepth(bool on) { mGLDepth = on; }

    // Builds both matrices: a look-at view and a perspective (fovY > 0) or orthographic
    // (orthoHeight > 0, fovY ignored) projection.
    void LookAt(const vec3<float>& eye, const vec3<float>& target, const vec3<float>& up);
    void Perspective(float fovY, float aspect, float zNear, float zFar);
    void Orthographic(float width, float height, float zNear, float zFar);

    // View then projection.
    Objects::ADevMatrix ViewProjection() const;
    // Eye position in world space (the view matrix inverted).
    vec3<float> EyePosition() const;
    bool IsPerspective() const { return mProjection->Matrix().m[11] != 0.0f; }

    // The frame of the view matrix (rows of its upper 3 x 3 in the layer's convention).
    vec3<float> Right() const;
    vec3<float> Up() const;
    vec3<float> ViewDirection() const;
    // Distance from the eye to the point looked at, and that point.
    float TargetDistance() const { return mTargetDistance; }
    void SetTargetDistance(float d) { mTargetDistance = d; }
    vec3<float> TargetPoint() const;
    // Full vertical field of view of a perspective projection in radians (0 otherwise).
    float FieldOfView() const;
    // Width and height of the view window at the target distance (of the window when orthographic).
    vec2<float> Extents() const;
    // The inverse of the view matrix as last written; a new view clears it (then the view's inverse).
    Objects::SharedMatrix* InverseViewMatrix() const;
    void SetInverseViewMatrix(Objects::SharedMatrix* m) { mInverseView = m; }
    // World box of the view frustum carried by a world transform (row vectors).
    Objects::SBox3 FrustumBox(const mat4<float>& world) const;

private:
    Objects::AutoPtr<Objects::SharedMatrix> mView;
    Objects::AutoPtr<Objects::SharedMatrix> mProjection;
    mutable Objects::AutoPtr<Objects::SharedMatrix> mInverseView;
    float mNear = 0.1f, mFar = 1000.0f;
    float mTargetDistance = 0.0f;
    bool mGLDepth = true;
};

} // namespace Devices
} // namespace KVX
