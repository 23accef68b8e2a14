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

#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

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

#ifdef MW_TEST_AIDS
namespace {
std::mutex gHookLock;
std::atomic<bool> gHooked{false};
std::function<void(ARenderNode*)>& sceneCallHook()
{
    static std::function<void(ARenderNode*)>* hook = new std::function<void(ARenderNode*)>;
    return *hook;
}
} // namespace

void ZvmHighlighter::SetSceneCallHook(std::function<void(ARenderNode*)> hook)
{
    std::lock_guard<std::mutex> lock(gHookLock);
    gHooked = bool(hook);
    sceneCallHook() = std::move(hook);
}
#endif

namespace {
void beforeSceneCall(ARenderNode* node)
{
#ifdef MW_TEST_AIDS
    if (!gHooked.load())
        return;
    std::function<void(ARenderNode*)> hook;
    {
        std::lock_guard<std::mutex> lock(gHookLock);
        hook = sceneCallHook();
    }
    if (hook)
        hook(node);
#else
    (void)node;
#endif
}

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

void ZvmHighlighter::SetColor(const Objects::Color4& colour)
{
    AutoPtr<KVX::Devices::EffectInstance> effect = overlayEffect(colour);
    std::unique_lock<std::shared_mutex> writer(mLock);
    mEffect = effect;
}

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

// The table's lock and entries are held only while the table is read or written, never across
// a call into the scene: a commit reaches DeleteGeomNode from inside the scene's reactors.
void ZvmHighlighter::RecordHighlightNode(ARenderNode* node, SimpleMesh* mesh)
{
    const KVX::Objects::ADevMatrix m = modelMatrix();
    AutoPtr<GeometryNode> overlay;
    bool added = false;
    {
        std::shared_lock<std::shared_mutex> reader(mLock);
        OverlayMap::accessor entry;
        added = mOverlays.insert(entry, node);
        if (added)
            entry->second = newOverlay(mesh, m, mEffect.get());
        overlay = entry->second;
    }
    if (!overlay || !mScene)
        return;
    if (added) {
        beforeSceneCall(node);
        mScene->addSceneItem(overlay.get(), ToolFeedback);
        // A removal that took the entry meanwhile found the overlay not yet in the scene.
        bool kept = false;
        {
            std::shared_lock<std::shared_mutex> reader(mLock);
            OverlayMap::const_accessor entry;
            kept = mOverlays.find(entry, node) && entry->second.get() == overlay.get();
        }
        if (!kept)
            UnHighlight(node, overlay.get());
        return;
    }
    const KVX::Objects::ADevMatrix current = overlay->LocalMatrix();
    bool sameMatrix = true;
    for (int i = 0; i < 16; ++i)
        sameMatrix = sameMatrix && current.m[i] == m.m[i];
    if (overlay->RenderGeometry() == mesh && sameMatrix)
        return;
    AutoPtr<KVX::Graphics::IChangePacket> packet(overlay->NewChangePacket());
    auto* item = dynamic_cast<KVX::Graphics::ItemChangePacket*>(packet.get());
    if (!item)
        return;
    item->NewGeometry(mesh);
    AutoPtr<KVX::Objects::SharedMatrix> shared(new KVX::Objects::SharedMatrix(m));
    item->NewMatrix(shared.get());
    item->SetFlags(KVX::Graphics::CF_NewGeometry | KVX::Graphics::CF_NewMatrix);
    beforeSceneCall(node);
    mScene->changeNode(item, ToolFeedback);
}

AutoPtr<GeometryNode> ZvmHighlighter::newOverlay(SimpleMesh* mesh, const KVX::Objects::ADevMatrix& matrix,
                                                 KVX::Devices::EffectInstance* effect)
{
    AutoPtr<GeometryNode> overlay(new GeometryNode);
    overlay->RenderGeometry(mesh);
    overlay->EffectInst(effect);
    overlay->WorldMatrix(AutoPtr<KVX::Objects::SharedMatrix>(new KVX::Objects::SharedMatrix(matrix)).get(), true);
    return overlay;
}

AutoPtr<GeometryNode> ZvmHighlighter::AddGeomNode(SimpleMesh* mesh)
{
    AutoPtr<KVX::Devices::EffectInstance> effect;
    {
        std::shared_lock<std::shared_mutex> reader(mLock);
        effect = mEffect;
    }
    AutoPtr<GeometryNode> overlay = newOverlay(mesh, modelMatrix(), effect.get());
    if (mScene)
        mScene->addSceneItem(overlay.get(), ToolFeedback);
    return overlay;
}

void ZvmHighlighter::UnHighlight(ARenderNode* node, GeometryNode* overlay)
{
    if (!isGeometryCell(node) || !overlay || !mScene)
        return;
    beforeSceneCall(node);
    mScene->removeSceneItem(overlay, ToolFeedback);
}

void ZvmHighlighter::DeleteGeomNode(ARenderNode* node)
{
    AutoPtr<GeometryNode> overlay;
    {
        std::shared_lock<std::shared_mutex> reader(mLock);
        OverlayMap::accessor entry;
        if (!mOverlays.find(entry, node))
            return;
        overlay = entry->second;
        mOverlays.erase(entry);
    }
    UnHighlight(node, overlay.get());
}

void ZvmHighlighter::UnHighlight()
{
    std::vector<std::pair<ARenderNode*, AutoPtr<GeometryNode>>> taken;
    {
        std::unique_lock<std::shared_mutex> writer(mLock);
        taken.assign(mOverlays.begin(), mOverlays.end());
        mOverlays.clear();
    }
    tbb::parallel_for(std::size_t(0), taken.size(),
                      [&](std::size_t i) { UnHighlight(taken[i].first, taken[i].second.get()); });
}

GeometryNode* ZvmHighlighter::Overlay(ARenderNode* node) const
{
    OverlayMap::const_accessor entry;
    return mOverlays.find(entry, node) ? entry->second.get() : nullptr;
}

} // namespace Graphics
} // namespace Zenthor
