#include "graphics/system/VisualizationCamera.h"

#include "graphics/system/TGSController.h"
#include "platform/kvx/devices/DrawManager.h"

#include <cmath>

namespace Zenthor {
namespace Graphics {

using namespace KVX::Devices;
using KVX::Objects::AutoPtr;

VisualizationCamera::VisualizationCamera(const Objects::CameraInfo& info) : mInfo(info)
{
    constructFrustum();
}

VisualizationCamera::~VisualizationCamera()
{
    mPlane.reset();
    mFrustum.reset();
}

float VisualizationCamera::halfWidth() const
{
    const float w = (mInfo.imageWidth / mInfo.imageHeight) * 0.5f;
    // A photo without height gives no finite rectangle.
    return std::isfinite(w) && std::fabs(w) >= 1e-5f ? w : 0.0f;
}

AutoPtr<KVX::Objects::SharedMatrix> VisualizationCamera::cameraMatrix() const
{
    return AutoPtr<KVX::Objects::SharedMatrix>(new KVX::Objects::SharedMatrix(KVX::mat4<float>(mInfo.cameraTransform)));
}

void VisualizationCamera::UpdateVisualizationMatrix()
{
    if (mFrustum)
        mFrustum->WorldMatrix(cameraMatrix(), true);
}

AutoPtr<KVX::Graphics::GeometryNode> VisualizationCamera::placedNode(const VertexBufferBuilder& vb, const uint16_t* index,
                                                                      uint32_t count, int primitive) const
{
    IndexBufferBuilder ib(count, false);
    ib.SetIndices(index, count);
    AutoPtr<AVertexBuffer> vertices(vb.Build());
    AutoPtr<AIndexBuffer> indices(ib.Build());
    AutoPtr<SimpleMesh> mesh(SimpleMesh::Create(vertices, indices, primitive));
    if (!mesh)
        return nullptr;
    AutoPtr<KVX::Graphics::GeometryNode> node(new KVX::Graphics::GeometryNode);
    node->RenderGeometry(mesh);
    node->WorldMatrix(cameraMatrix(), true);
    return node;
}

void VisualizationCamera::constructFrustum()
{
    const float w = halfWidth();
    if (w == 0.0f)
        return;
    const float positions[15] = {-w, -0.5f, -1.5f, -w, 0.5f, -1.5f, w, 0.5f, -1.5f, w, -0.5f, -1.5f, 0, 0, 0};
    VertexBufferBuilder vb(VF_Position);
    vb.SetPositions(positions, 5);
    const uint16_t lines[16] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 0, 4, 1, 4, 2, 4, 3};
    AutoPtr<KVX::Graphics::GeometryNode> node = placedNode(vb, lines, 16, PT_LineList);
    if (!node)
        return;
    if (AVirtualDevice* device = Sys::mDrawManager.VirtualDevice())
        if (AEffect* effect = device->Effects().Acquire("Stock_Line")) {
            AutoPtr<EffectInstance> instance(effect->NewInstance());
            if (auto* line = KVX::Objects::InterfaceCast<LineEffectInstance>(instance.get())) {
                const Objects::Color4 c = GetTGSCtrl(nullptr)->configController()->CameraWidgetColor();
                line->Color(Vec4(c.r, c.g, c.b, c.a));
                node->EffectInst(line);
            }
        }
    mFrustum = node;
    AddChild(node, false);
}

void VisualizationCamera::constructProjectionPlane()
{
    const float w = halfWidth();
    if (w == 0.0f)
        return;
    const float positions[12] = {-w, -0.5f, -1, -w, 0.5f, -1, w, 0.5f, -1, w, -0.5f, -1};
    const float normals[12] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    VertexBufferBuilder vb(VF_Position | VF_Normal | VF_TexCoord0);
    vb.SetPositions(positions, 4);
    vb.SetNormals(normals, 4);
    vb.SetTexCoords(uv, 4);
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    AutoPtr<KVX::Graphics::GeometryNode> node = placedNode(vb, triangles, 6, PT_TriangleList);
    if (!node)
        return;
    if (AVirtualDevice* device = Sys::mDrawManager.VirtualDevice())
        if (AEffect* effect = device->Effects().Acquire("Stock_SolidT")) {
            AutoPtr<EffectInstance> instance(effect->NewInstance());
            node->EffectInst(instance);
        }
    mPlane = node;
    AddChild(node, false);
}

} // namespace Graphics
} // namespace Zenthor
