#include "graphics/tools/ZvmHighlighter.h"

#include "graphics/objects/ZvmEffectsUtil.h"

#include "graphics/system/ZvmScene.h"
#include "graphics/system/Utils/MeshUtils.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "platform/kvx/SharedMatrix.h"
#include "platform/kvx/devices/DrawManager.h"
#include "platform/kvx/devices/VirtualDevice.h"

#include <tbb/parallel_for.h>

#include <cstring>
#include <mutex>

namespace Zenthor {
namespace Graphics {

using KVX::Devices::AIndexBuffer;
using KVX::Devices::SimpleMesh;
using KVX::Graphics::ARenderNode;
using KVX::Graphics::GeometryNode;
using KVX::Objects::AutoPtr;

namespace {
// The stock basic material of the overlay colour, also without a device. The colour is also
// its emissive part: the textured display lights with ambient only and the solid one dimly,
// so a lit-only overlay would show black or a dark shade of its colour over the model.
AutoPtr<KVX::Devices::EffectInstance> overlayEffect(const Objects::Color4& c)
{
    KVX::Devices::BasicMaterialEffectInstance* effect =
        ZvmEffectsUtil::createBasicMaterialEffect(KVX::vec4<float>(c.r, c.g, c.b, c.a), true);
    if (effect)
        effect->EmissiveColor(KVX::Devices::Vec3(c.r, c.g, c.b));
    return AutoPtr<KVX::Devices::EffectInstance>(effect);
}
} // namespace

namespace {
bool isGeometryCell(ARenderNode* node)
{
    return dynamic_cast<KVX::Graphics::ZvmSubRenderNode*>(node) || dynamic_cast<GeometryNode*>(node);
}
} // namespace

ZvmHighlighter::ZvmHighlighter(IScene* scene)
    : mScene(dynamic_cast<ZvmScene*>(scene)),
      mEffect(overlayEffect(Objects::Color4(0.84f, 0.38f, 0.29f, 0.78f)))
{
}

ZvmHighlighter::~ZvmHighlighter() { UnHighlight(); }

void ZvmHighlighter::SetColor(const Objects::Color4& colour) { mEffect = overlayEffect(colour); }

KVX::Objects::ADevMatrix ZvmHighlighter::modelMatrix() const
{
    if (mScene) {
        AutoPtr<KVX::Graphics::ZVMRenderNode> model = mScene->getMainModelInternal();
        if (model && model->WorldMatrix())
            return model->WorldMatrix()->Matrix();
    }
    return KVX::Objects::ADevMatrix();
}

void ZvmHighlighter::Highlight(ARenderNode* node)
{
    auto* sub = dynamic_cast<KVX::Graphics::ZvmSubRenderNode*>(node);
    ZvmSimpleMesh* mesh = sub ? Utils::GetSimpleMesh(node, 15) : nullptr;
    if (!mesh)
        return;
    AutoPtr<AIndexBuffer> selected(mesh->IndexBufferByState(FACE_STATE_SELECTED));
    if (!selected) {
        DeleteGeomNode(node);
        return;
    }
    if (selected.get() == mesh->IndexBuffer()) {
        RecordHighlightNode(node, mesh);
        return;
    }
    AutoPtr<SimpleMesh> overlay(new SimpleMesh);
    overlay->SetVertexBuffer(mesh->VertexBuffer());
    overlay->SetIndexBuffer(selected.get());
    overlay->SetPrimitiveType(KVX::Devices::PT_TriangleList);
    RecordHighlightNode(node, overlay.get());
}

void ZvmHighlighter::Highlight(ARenderNode* node, const ZvmFaceIndexList* faces)
{
    AutoPtr<SimpleMesh> mesh = Utils::GetSimpleMesh(node, faces);
    if (mesh)
        RecordHighlightNode(node, mesh.get());
}

void ZvmHighlighter::HighlightEntireNode(ARenderNode* node)
{
    if (!isGeometryCell(node))
        return;
    if (ZvmSimpleMesh* mesh = Utils::GetSimpleMesh(node, 15))
        RecordHighlightNode(node, mesh);
}

void ZvmHighlighter::RecordHighlightNode(ARenderNode* node, SimpleMesh* mesh)
{
    std::shared_lock<std::shared_mutex> reader(mLock);
    OverlayMap::accessor entry;
    if (mOverlays.insert(entry, node)) {
        entry->second = AddGeomNode(mesh);
        return;
    }
    GeometryNode* overlay = entry->second.get();
    if (!overlay)
        return;
    const KVX::Objects::ADevMatrix m = modelMatrix();
    const KVX::Objects::ADevMatrix current = overlay->LocalMatrix();
    bool sameMatrix = true;
    for (int i = 0; i < 16; ++i)
        sameMatrix = sameMatrix && current.m[i] == m.m[i];
    if (overlay->RenderGeometry() == mesh && sameMatrix)
        return;
    AutoPtr<KVX::Graphics::IChangePacket> packet(overlay->NewChangePacket());
    auto* item = dynamic_cast<KVX::Graphics::ItemChangePacket*>(packet.get());
    if (!item || !mScene)
        return;
    item->NewGeometry(mesh);
    AutoPtr<KVX::Objects::SharedMatrix> shared(new KVX::Objects::SharedMatrix(m));
    item->NewMatrix(shared.get());
    item->SetFlags(KVX::Graphics::CF_NewGeometry | KVX::Graphics::CF_NewMatrix);
    mScene->changeNode(item, ToolFeedback);
}

AutoPtr<GeometryNode> ZvmHighlighter::AddGeomNode(SimpleMesh* mesh)
{
    AutoPtr<GeometryNode> overlay(new GeometryNode);
    overlay->RenderGeometry(mesh);
    overlay->EffectInst(mEffect.get());
    overlay->WorldMatrix(AutoPtr<KVX::Objects::SharedMatrix>(new KVX::Objects::SharedMatrix(modelMatrix())).get(), true);
    if (mScene)
        mScene->addSceneItem(overlay.get(), ToolFeedback);
    return overlay;
}

void ZvmHighlighter::UnHighlight(ARenderNode* node, GeometryNode* overlay)
{
    if (!isGeometryCell(node) || !overlay || !mScene)
        return;
    mScene->removeSceneItem(overlay, ToolFeedback);
}

void ZvmHighlighter::DeleteGeomNode(ARenderNode* node)
{
    std::shared_lock<std::shared_mutex> reader(mLock);
    OverlayMap::accessor entry;
    if (!mOverlays.find(entry, node))
        return;
    UnHighlight(node, entry->second.get());
    mOverlays.erase(entry);
}

void ZvmHighlighter::UnHighlight()
{
    std::unique_lock<std::shared_mutex> writer(mLock);
    tbb::parallel_for(mOverlays.range(), [this](const OverlayMap::range_type& range) {
        for (auto it = range.begin(); it != range.end(); ++it)
            UnHighlight(it->first, it->second.get());
    });
    mOverlays.clear();
}

GeometryNode* ZvmHighlighter::Overlay(ARenderNode* node) const
{
    OverlayMap::const_accessor entry;
    return mOverlays.find(entry, node) ? entry->second.get() : nullptr;
}

} // namespace Graphics
} // namespace Zenthor
