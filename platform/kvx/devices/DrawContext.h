// The context of draws: matrices, viewport, clip planes, current geometry and effect,
// lights and the switches effects read.
#pragma once

#include "platform/kvx/devices/Buffers.h"
#include "platform/kvx/devices/Effects.h"
#include "platform/kvx/devices/Lights.h"

namespace KVX {
namespace Devices {

class AVirtualDevice;

struct ClipPlane {
    Vec4 plane; // points p with (p, 1)·plane >= 0 are kept
    bool enabled = false;
};

class ADrawContext : public ARefCounted {
    KVX_DECLARE_INTERFACE(ADrawContext, ARefCounted)
public:
    static const int MaxClipPlanes = 8;

    explicit ADrawContext(AVirtualDevice* device);
    ADrawContext(const ADrawContext& other) = default;
    ~ADrawContext() override;
    // A copy with every setting of this context (derived contexts copy their own too).
    virtual ADrawContext* Clone() const { return new ADrawContext(*this); }
    AVirtualDevice* Device() const { return mDevice; }

    // Matrices for row vectors (p·M); Multiply(a, b) applies a first.
    const Mat4& ViewMatrix() const { return mView; }
    const Mat4& ProjectionMatrix() const { return mProjection; }
    const Mat4& WorldMatrix() const { return mWorld; }
    void SetViewMatrix(const Mat4& m);
    void SetProjectionMatrix(const Mat4& m);
    // Whether a projection matrix was set on this context.
    bool ProjectionSet() const { return mProjectionSet; }
    void SetWorldMatrix(const Mat4& m) { mWorld = m; }
    // Inverse of the view matrix (identity when it is singular).
    const Mat4& InverseViewMatrix() const;
    Vec3 EyePosition() const;

    // Viewport size in the view's own pixels (a window system's logical pixels); 0 means the
    // device's current target. The pixel ratio is how many target pixels one of them spans.
    void SetViewportSize(int width, int height);
    int ViewportWidth() const;
    int ViewportHeight() const;
    void SetPixelRatio(float ratio);
    float PixelRatio() const { return mPixelRatio; }
    // The viewport in the target's pixels, as GL draws it.
    int ViewportPixelWidth() const;
    int ViewportPixelHeight() const;

    // Screen point of a world point: x to the right, y downwards in pixels, z the depth in
    // [0, 1]. False for non-finite input, a point at or behind the eye plane, or no viewport.
    bool WorldPointToScreenPoint(const Vec3& world, Vec3& screen) const;
    // Drops cached values (the inverse view matrix).
    void Invalidate();

    // Geometry and effect drawn by the draw manager's StdDraw.
    SimpleMesh* Geometry() const { return mGeometry.get(); }
    void SetGeometry(SimpleMesh* mesh) { mGeometry = mesh; }
    EffectInstance* Effect() const { return mEffect.get(); }
    void SetEffect(EffectInstance* effect) { mEffect = effect; }
    // An effect that replaces every drawable's own in a pass, or null.
    EffectInstance* OverrideEffect() const { return mOverride.get(); }
    void SetOverrideEffect(EffectInstance* effect) { mOverride = effect; }

    // Clip planes in world space.
    bool SetClipPlane(int index, const Vec4& plane, bool enabled);
    const ClipPlane& GetClipPlane(int index) const;
    int EnabledClipPlaneCount() const;
    void ClearClipPlanes();

    Vec4 ExtraColor() const { return mExtraColor; }
    void SetExtraColor(const Vec4& c) { mExtraColor = c; }
    float CurrentAlpha() const { return mExtraColor.w; }

    // Alpha test: function codes 1 never … 8 always.
    bool AlphaTest() const { return mAlphaTest; }
    int AlphaTestFunction() const { return mAlphaFunction; }
    float AlphaTestReference() const { return mAlphaReference; }
    void SetAlphaTest(bool on, int function = 8, float reference = 1.0f);

    float DepthPriority() const { return mDepthPriority; }
    void SetDepthPriority(float p) { mDepthPriority = p; }
    bool LocalViewer() const { return mLocalViewer; }
    void SetLocalViewer(bool v) { mLocalViewer = v; }
    bool FlipBackfacingNormals() const { return mFlip; }
    void SetFlipBackfacingNormals(bool v) { mFlip = v; }

    GraphicScheme* Scheme() const { return mScheme.get(); }
    void SetScheme(GraphicScheme* s) { mScheme = s; }
    // Lights of the draw: the scheme's light set being drawn, else its active lights.
    std::vector<LightInstance*> DrawLights(size_t limit) const;

    int TextureLOD() const { return mTextureLOD; }
    void SetTextureLOD(int lod) { mTextureLOD = lod; }
    // Whether the draw may leave out cells of a closed surface that face wholly away from the
    // eye (an opaque, filled pass without clip planes; off by default).
    bool CullsHiddenCells() const { return mCullHidden; }
    void SetCullsHiddenCells(bool on) { mCullHidden = on; }

private:
    AVirtualDevice* mDevice;
    Mat4 mView, mProjection, mWorld;
    bool mProjectionSet = false;
    mutable Mat4 mInverseView;
    mutable bool mInverseValid = false;
    int mWidth = 0, mHeight = 0;
    float mPixelRatio = 1.0f;
    AutoPtr<SimpleMesh> mGeometry;
    AutoPtr<EffectInstance> mEffect;
    AutoPtr<EffectInstance> mOverride;
    ClipPlane mPlanes[MaxClipPlanes];
    Vec4 mExtraColor{1, 1, 1, 1};
    bool mAlphaTest = false;
    int mAlphaFunction = 8;
    float mAlphaReference = 1.0f;
    float mDepthPriority = 0.0f;
    bool mLocalViewer = true;
    bool mFlip = false;
    AutoPtr<GraphicScheme> mScheme;
    int mTextureLOD = 15;
    bool mCullHidden = false;
};

} // namespace Devices
} // namespace KVX
