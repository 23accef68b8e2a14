#include "platform/kvx/devices/DrawContext.h"

#include "platform/kvx/devices/VirtualDevice.h"

#include <algorithm>
#include <cmath>

namespace KVX {
namespace Devices {

ADrawContext::ADrawContext(AVirtualDevice* device) : mDevice(device) {}
ADrawContext::~ADrawContext() = default;

void ADrawContext::SetViewMatrix(const Mat4& m)
{
    mView = m;
    mInverseValid = false;
}

void ADrawContext::SetProjectionMatrix(const Mat4& m)
{
    mProjection = m;
    mProjectionSet = true;
}

const Mat4& ADrawContext::InverseViewMatrix() const
{
    if (!mInverseValid) {
        if (!Math::Invert(mView, mInverseView))
            mInverseView = Mat4();
        mInverseValid = true;
    }
    return mInverseView;
}

Vec3 ADrawContext::EyePosition() const
{
    const Mat4& inv = InverseViewMatrix();
    return Vec3(inv.m[12], inv.m[13], inv.m[14]);
}

void ADrawContext::SetViewportSize(int width, int height)
{
    mWidth = width > 0 ? width : 0;
    mHeight = height > 0 ? height : 0;
}

namespace {
int scaled(int size, float ratio) { return size > 0 ? std::max(1, int(std::lround(double(size) * double(ratio)))) : 0; }
} // namespace

void ADrawContext::SetPixelRatio(float ratio) { mPixelRatio = std::isfinite(ratio) && ratio > 0.0f ? ratio : 1.0f; }

int ADrawContext::ViewportWidth() const
{
    if (mWidth > 0)
        return mWidth;
    ARenderTarget* t = mDevice ? mDevice->RenderTarget(0) : nullptr;
    return t ? scaled(t->Width(), 1.0f / mPixelRatio) : 0;
}

int ADrawContext::ViewportHeight() const
{
    if (mHeight > 0)
        return mHeight;
    ARenderTarget* t = mDevice ? mDevice->RenderTarget(0) : nullptr;
    return t ? scaled(t->Height(), 1.0f / mPixelRatio) : 0;
}

int ADrawContext::ViewportPixelWidth() const
{
    if (mWidth > 0)
        return scaled(mWidth, mPixelRatio);
    ARenderTarget* t = mDevice ? mDevice->RenderTarget(0) : nullptr;
    return t ? t->Width() : 0;
}

int ADrawContext::ViewportPixelHeight() const
{
    if (mHeight > 0)
        return scaled(mHeight, mPixelRatio);
    ARenderTarget* t = mDevice ? mDevice->RenderTarget(0) : nullptr;
    return t ? t->Height() : 0;
}

bool ADrawContext::WorldPointToScreenPoint(const Vec3& world, Vec3& screen) const
{
    const int w = ViewportWidth(), h = ViewportHeight();
    if (!Math::IsFinite(world) || w <= 0 || h <= 0)
        return false;
    const Mat4 vp = Math::Multiply(mView, mProjection);
    const Vec4 c = Math::Transform(Vec4(world.x, world.y, world.z, 1.0f), vp);
    if (!(c.w > 0.0f) || !std::isfinite(c.w))
        return false;
    const float x = c.x / c.w, y = c.y / c.w, z = c.z / c.w;
    screen = Vec3((x + 1.0f) * 0.5f * float(w), (1.0f - y) * 0.5f * float(h), (z + 1.0f) * 0.5f);
    return Math::IsFinite(screen);
}

void ADrawContext::Invalidate() { mInverseValid = false; }

bool ADrawContext::SetClipPlane(int index, const Vec4& plane, bool enabled)
{
    if (index < 0 || index >= MaxClipPlanes)
        return false;
    if (!std::isfinite(plane.x) || !std::isfinite(plane.y) || !std::isfinite(plane.z) || !std::isfinite(plane.w))
        return false;
    mPlanes[index].plane = plane;
    mPlanes[index].enabled = enabled;
    return true;
}

const ClipPlane& ADrawContext::GetClipPlane(int index) const
{
    static const ClipPlane none;
    return index >= 0 && index < MaxClipPlanes ? mPlanes[index] : none;
}

int ADrawContext::EnabledClipPlaneCount() const
{
    int n = 0;
    for (const auto& p : mPlanes)
        n += p.enabled ? 1 : 0;
    return n;
}

void ADrawContext::ClearClipPlanes()
{
    for (auto& p : mPlanes)
        p = ClipPlane();
}

void ADrawContext::SetAlphaTest(bool on, int function, float reference)
{
    mAlphaTest = on;
    mAlphaFunction = function >= 1 && function <= 8 ? function : 8;
    mAlphaReference = reference;
}

std::vector<LightInstance*> ADrawContext::DrawLights(size_t limit) const
{
    std::vector<LightInstance*> out;
    if (!mScheme)
        return out;
    if (const LightSet* set = mScheme->DrawingSet()) {
        for (ELightType t : {LT_Directional, LT_Point, LT_Spot})
            for (const auto& l : set->lights)
                if (l->activated && l->Type() == t && !l->IsDegenerate())
                    out.push_back(l.get());
    } else {
        out = mScheme->ActiveLights();
    }
    if (out.size() > limit)
        out.resize(limit);
    return out;
}

} // namespace Devices
} // namespace KVX
