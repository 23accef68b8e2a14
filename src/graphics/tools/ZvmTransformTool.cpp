#include "graphics/tools/ZvmTransformTool.h"

#include "graphics/system/Utils/Conversions.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZvmScene.h"
#include "platform/kvx/SharedMatrix.h"
#include "platform/kvx/graphics/ChangePacket.h"

#include <algorithm>
#include <cmath>

namespace Zenthor {
namespace Graphics {

using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;

namespace {

double length(const KVX::vec3<double>& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

KVX::vec3<double> widen(const KVX::vec3<float>& v) { return KVX::vec3<double>(v.x, v.y, v.z); }

void sendMatrix(ZvmScene* scene, KVX::Graphics::ARenderNode* node, const ADevMatrix& matrix, SceneItemType type)
{
    AutoPtr<KVX::Objects::SharedMatrix> shared(new KVX::Objects::SharedMatrix(matrix));
    AutoPtr<KVX::Graphics::IChangePacket> packet(node->NewChangePacket());
    auto* change = KVX::Objects::InterfaceCast<KVX::Graphics::ChangePacket>(packet.get());
    if (!change)
        return;
    change->SetFlags(KVX::Graphics::CF_NewMatrix);
    change->NewMatrix(shared.get());
    scene->changeNode(packet.get(), type);
}

} // namespace

ZvmTransformTool::ZvmTransformTool(IViewport* viewport) : mViewport(dynamic_cast<Viewport*>(viewport)) {}

ZvmTransformTool::~ZvmTransformTool()
{
    mListener = nullptr;
    mTarget = nullptr;
}

void ZvmTransformTool::setTargetObject(KVX::Graphics::ARenderNode* node, SceneItemType type)
{
    mTarget = node;
    mTargetType = type;
}

ZvmScene* ZvmTransformTool::scene() const { return mViewport ? mViewport->getScene() : nullptr; }

KVX::vec3<float> ZvmTransformTool::MapToSphere(int px, int py) const
{
    if (!mViewport || mViewport->width() <= 0 || mViewport->height() <= 0)
        return KVX::vec3<float>(0, 0, 0);
    const double x = (double(px) - mPressX) / double(mViewport->width());
    const double y = (double(py) - mPressY) / double(mViewport->height());
    const double d = std::sqrt(x * x + y * y);
    const double k = std::floor(2.0 * d);
    const double r = d - k / 2.0;
    const double halfPi = std::acos(0.0);
    double phi = 0.0;
    if (y != 0.0)
        phi = x != 0.0 ? std::atan(std::abs(y / x)) : halfPi;
    double a, b, s;
    switch (static_cast<long long>(k) % 4) {
    case 0:
        a = r * std::cos(phi), b = r * std::sin(phi), s = 1.0;
        break;
    case 1:
        a = (0.5 - r) * std::cos(phi), b = (0.5 - r) * std::sin(phi), s = -1.0;
        break;
    case 2:
        a = -r * std::cos(phi), b = -r * std::sin(phi), s = -1.0;
        break;
    default:
        a = -(0.5 - r) * std::cos(phi), b = -(0.5 - r) * std::sin(phi), s = 1.0;
        break;
    }
    const double X = x >= 0.0 ? a : -a;
    const double Y = y >= 0.0 ? b : -b;
    const double Z = s * std::sqrt(std::max(0.0, 0.25 - X * X - Y * Y));
    const double n = std::sqrt(X * X + Y * Y + Z * Z);
    if (!(n > 0.0) || !std::isfinite(n))
        return KVX::vec3<float>(0, 0, 0);
    return KVX::vec3<float>(float(X / n), float(Y / n), float(Z / n));
}

bool ZvmTransformTool::mouseDown(int x, int y)
{
    if (!mTarget)
        return false;
    mPressX = float(x);
    mPressY = float(y);
    mPressPoint = MapToSphere(x, y);
    if (!mTarget->WorldMatrix())
        mTarget->WorldMatrix(KVX::Objects::SharedMatrix::Identity());
    mTransformed = mTarget->WorldMatrix()->Matrix();
    mPressMatrix = mTransformed;
    mLastX = x;
    mLastY = y;
    mOperating = true;
    return true;
}

bool ZvmTransformTool::mouseMove(int x, int y)
{
    if (!mTarget || !mOperating)
        return false;
    mLastX = x;
    mLastY = y;
    if (mOperation != OrbitOperation)
        return true;
    mCurrentPoint = MapToSphere(x, y);
    const KVX::vec3<double> p = widen(mPressPoint), c = widen(mCurrentPoint);
    const double lp = length(p), lc = length(c);
    if (!(lp > 0.0) || !(lc > 0.0))
        return true;
    if (mCurrentPoint.x == mPressPoint.x && mCurrentPoint.y == mPressPoint.y && mCurrentPoint.z == mPressPoint.z) {
        if (mTransformed != mPressMatrix)
            placeTarget(mPressMatrix);
        return true;
    }
    const KVX::vec3<double> axis(p.y * c.z - p.z * c.y, p.z * c.x - p.x * c.z, p.x * c.y - p.y * c.x);
    const double cosine = std::max(-1.0, std::min(1.0, (p.x * c.x + p.y * c.y + p.z * c.z) / (lp * lc)));
    const double theta = std::acos(cosine);
    // Parallel or opposite points give no axis: no turn (opposite ones would be a full turn).
    ADevMatrix rotation;
    if (length(axis) > 1e-12)
        rotation = ADevMatrix::Rotation(KVX::vec3<float>(float(axis.x), float(axis.y), float(axis.z)), float(2.0 * theta));
    // Each move turns the placement of the press, not the latest one, so the result does not
    // depend on how many moves arrived.
    placeTarget(ADevMatrix::Multiply(mPressMatrix, rotation));
    return true;
}

bool ZvmTransformTool::mouseWheel(int, int, int) { return false; }

bool ZvmTransformTool::mouseUp(int x, int y)
{
    if (!mTarget || !mOperating)
        return false;
    mOperating = false;
    mLastX = x;
    mLastY = y;
    if (mListener)
        mListener(getTransformedMatrix());
    return true;
}

Objects::Matrix4<float> ZvmTransformTool::getTransformedMatrix() { return Utils::ADevMatrixToMatrix4f(mTransformed); }

void ZvmTransformTool::ApplyTransform(const ADevMatrix& m)
{
    if (!mTarget || !scene())
        return;
    placeTarget(ADevMatrix::Multiply(mTarget->LocalMatrix(), m));
}

void ZvmTransformTool::placeTarget(const ADevMatrix& matrix)
{
    ZvmScene* target = scene();
    if (!mTarget || !target)
        return;
    mTransformed = matrix;
    sendMatrix(target, mTarget.get(), mTransformed, mTargetType);
    if (mListener)
        mListener(getTransformedMatrix());
}

void ZvmTransformTool::ApplyTransformToObject(ZvmScene* scene, KVX::Graphics::ARenderNode* node,
                                              const Objects::Matrix4<float>& m, bool relative)
{
    ApplyTransformToObject(scene, node, Utils::Matrix4fToADevMatrix(m), relative);
}

void ZvmTransformTool::ApplyTransformToObject(ZvmScene* scene, KVX::Graphics::ARenderNode* node, const ADevMatrix& m,
                                              bool relative)
{
    if (!scene || !node)
        return;
    sendMatrix(scene, node, relative ? ADevMatrix(ADevMatrix::Multiply(node->LocalMatrix(), m)) : m, Models);
}

} // namespace Graphics
} // namespace Zenthor
