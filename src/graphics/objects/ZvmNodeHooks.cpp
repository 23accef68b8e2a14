#include "graphics/objects/ZvmNodeHooks.h"

#include "platform/kvx/devices/DrawManager.h"

#include "graphics/objects/ZvmGraphicsNode.h"
#include "platform/kvx/devices/DrawContext.h"

#include <cmath>

namespace Zenthor {
namespace Graphics {

using KVX::Objects::ADevMatrix;
using Vec4 = KVX::vec4<float>;
using Vec3 = KVX::vec3<float>;

namespace {

Vec4 times(const Vec4& p, const KVX::mat4<float>& m)
{
    return Vec4(p.x * m[0] + p.y * m[4] + p.z * m[8] + p.w * m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + p.w * m[13],
                p.x * m[2] + p.y * m[6] + p.z * m[10] + p.w * m[14], p.x * m[3] + p.y * m[7] + p.z * m[11] + p.w * m[15]);
}

// Model-space length that 100 pixels span at the anchor, 0 when it cannot be found.
double hundredPixelSpan(const KVX::Devices::ADrawContext& context, const Vec3& anchor)
{
    const int width = context.ViewportWidth();
    if (width <= 0)
        return 0.0;
    const KVX::mat4<float>& proj = context.ProjectionMatrix();
    const ADevMatrix A = ADevMatrix::Multiply(context.ViewMatrix(), proj);
    Vec4 p = times(Vec4(anchor.x, anchor.y, anchor.z, 1.0f), A);
    if (p.w != 0.0f) {
        p.x /= p.w;
        p.y /= p.w;
        p.z /= p.w;
    }
    // 100 pixels to the right, at the anchor's depth, in normalised device coordinates.
    const Vec3 q(p.x + 200.0f / float(width), p.y, p.z);
    bool ok = false;
    const ADevMatrix inverse = ADevMatrix::Invert(A, &ok);
    if (!ok)
        return 0.0;
    Vec4 r;
    if (proj[15] != 0.0f) {
        r = times(Vec4(q.x, q.y, q.z, 1.0f), inverse);
    } else {
        const float denominator = q.z - proj[10];
        if (denominator == 0.0f)
            return 0.0;
        const float w = proj[14] / denominator;
        r = times(Vec4(q.x * w, q.y * w, q.z * w, w), inverse);
    }
    if (r.w != 0.0f && r.w != 1.0f) {
        r.x /= r.w;
        r.y /= r.w;
        r.z /= r.w;
    }
    const double dx = r.x - anchor.x, dy = r.y - anchor.y, dz = r.z - anchor.z;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    return std::isfinite(d) ? d : 0.0;
}

} // namespace

std::uint8_t ZvmGraphicsNodeRealizeWorldBox(KVX::Devices::ADrawContext& context, KVX::Graphics::TraversalState& state,
                                            KVX::Graphics::ARenderNode* node)
{
    ZvmGraphicsNode* graphics = ZvmGraphicsNode::getGraphicsNodeFromKVXNode(node);
    int pixels = 0;
    float size = 0.0f;
    Vec3* pivot = nullptr;
    if (!graphics || !graphics->getConstantScreenSizeProps(pixels, size, pivot) || pixels < 1 || !(size > 0.0f))
        return KVX::Graphics::ARenderNode::RealizeWorldBoxImp(context, state, node);
    const Vec3 anchor = pivot ? *pivot : graphics->getPosition();
    if (!context.ProjectionSet()) {
        // Drawn with the identity from then on.
        KVX::Devices::Sys::Error("get projection matrix without set");
        context.SetProjectionMatrix(KVX::Objects::SharedMatrix::Identity()->Matrix());
    }
    const double span = hundredPixelSpan(context, anchor);
    const float s = float(double(pixels) * (span / 100.0) / double(size));
    ADevMatrix m;
    if (s != 0.0f && std::isfinite(s)) {
        m = ADevMatrix::Multiply(ADevMatrix::Translation(Vec3(-anchor.x, -anchor.y, -anchor.z)),
                                 ADevMatrix::Scale(Vec3(s, s, s)));
        m = ADevMatrix::Multiply(m, ADevMatrix::Translation(anchor));
    }
    KVX::Objects::SharedMatrix* current = state.WorldMatrix();
    if (!current || current->Matrix() != m)
        state.SetWorldMatrix(KVX::Objects::AutoPtr<KVX::Objects::SharedMatrix>(new KVX::Objects::SharedMatrix(m)));
    return KVX::Graphics::ARenderNode::RealizeWorldBoxImp(context, state, node);
}

int ZvmPrimitiveNodePreRealization(KVX::Devices::ADrawContext&, KVX::Graphics::TraversalState&,
                                   KVX::Objects::IWorldIterator**, KVX::Graphics::APrimitiveNode* node,
                                   KVX::Objects::APrimitiveContext*)
{
    if (!node)
        return 0;
    KVX::Graphics::StyleGraph* graph = node->Graph();
    if (!graph)
        return 0;
    static const KVX::Objects::UString* parentKey = KVX::Objects::Intern(L"ZvmGroupNode");
    int depth = 0;
    for (ZvmGraphicsNode* g = ZvmGraphicsNode::getGraphicsNodeFromKVXNode(node); g && depth < 1024; ++depth) {
        if (g->hasBillboard() || g->isConstantScreenSize()) {
            node->AttributeLODs().InvalidateAllStylizedData(graph);
            break;
        }
        g = static_cast<ZvmGraphicsNode*>(g->GetAttachmentVoidData(parentKey));
    }
    return 0;
}

void initializer()
{
    KVX::Graphics::ARenderNode::mRealizeBoxCB = &ZvmGraphicsNodeRealizeWorldBox;
    KVX::Graphics::APrimitiveNode::mPreRealizationCB = &ZvmPrimitiveNodePreRealization;
}

void finalizer()
{
    KVX::Graphics::ARenderNode::mRealizeBoxCB = &KVX::Graphics::ARenderNode::RealizeWorldBoxImp;
    KVX::Graphics::APrimitiveNode::mPreRealizationCB = nullptr;
}

namespace {
struct ModuleHooks {
    ModuleHooks() { initializer(); }
    ~ModuleHooks() { finalizer(); }
} gModuleHooks;
} // namespace

} // namespace Graphics
} // namespace Zenthor
