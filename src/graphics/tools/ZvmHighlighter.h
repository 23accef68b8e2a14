// Overlays of selected faces: one geometry node per highlighted cell in the overlay
// layer, drawing only the selected faces of the cell over its vertex buffer.
#pragma once

#include "graphics/objects/ZvmSimpleMesh.h"
#include "objects/Color.h"
#include "platform/kvx/devices/Effects.h"
#include "platform/kvx/graphics/GeometryNode.h"

#include <tbb/concurrent_hash_map.h>

#include <shared_mutex>
#ifdef MW_TEST_AIDS
#include <functional>
#endif

namespace Zenthor {
namespace Graphics {

class IScene;
class ZvmScene;

class ZvmHighlighter {
public:
    explicit ZvmHighlighter(IScene* scene);
    ~ZvmHighlighter();
    ZvmHighlighter(const ZvmHighlighter&) = delete;
    ZvmHighlighter& operator=(const ZvmHighlighter&) = delete;

    // Overlays made from now on take the colour.
    void SetColor(const Objects::Color4& colour);
    // The faces of the cell in the selected face state.
    void Highlight(KVX::Graphics::ARenderNode* node);
    // The listed faces; an empty list is the whole cell.
    void Highlight(KVX::Graphics::ARenderNode* node, const ZvmFaceIndexList* faces);
    void HighlightEntireNode(KVX::Graphics::ARenderNode* node);
    void UnHighlight();
    void UnHighlight(KVX::Graphics::ARenderNode* node, KVX::Graphics::GeometryNode* overlay);
    void DeleteGeomNode(KVX::Graphics::ARenderNode* node);
    void OnSceneNodeChanged(KVX::Graphics::ARenderNode* node) { DeleteGeomNode(node); }
    void ShaderHighlight(bool) {}
    bool ShaderHighlight() const { return false; }
    void RecordHighlightNode(KVX::Graphics::ARenderNode* node, KVX::Devices::SimpleMesh* mesh);
    KVX::Objects::AutoPtr<KVX::Graphics::GeometryNode> AddGeomNode(KVX::Devices::SimpleMesh* mesh);

    // The overlay of a cell, null when the cell is not highlighted.
    KVX::Graphics::GeometryNode* Overlay(KVX::Graphics::ARenderNode* node) const;
    KVX::Devices::EffectInstance* Effect() const { return mEffect.get(); }

#ifdef MW_TEST_AIDS
    // Testing aid: called with the cell on the calling thread just before the scene is asked
    // to add, change or remove the cell's overlay; empty for none.
    static void SetSceneCallHook(std::function<void(KVX::Graphics::ARenderNode*)> hook);
#endif

private:
    typedef tbb::concurrent_hash_map<KVX::Graphics::ARenderNode*, KVX::Objects::AutoPtr<KVX::Graphics::GeometryNode>>
        OverlayMap;
    KVX::Objects::ADevMatrix modelMatrix() const;
    // An overlay of the mesh, not yet in the scene.
    static KVX::Objects::AutoPtr<KVX::Graphics::GeometryNode> newOverlay(KVX::Devices::SimpleMesh* mesh,
                                                                         const KVX::Objects::ADevMatrix& matrix,
                                                                         KVX::Devices::EffectInstance* effect);

    ZvmScene* mScene;
    OverlayMap mOverlays;
    KVX::Objects::AutoPtr<KVX::Devices::EffectInstance> mEffect;
    mutable std::shared_mutex mLock;
};

} // namespace Graphics
} // namespace Zenthor
