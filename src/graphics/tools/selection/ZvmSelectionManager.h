// The face selection of one viewport. The selected state lives in the face marks of the
// cells' display meshes; the manager records which cells it changed and whether their
// overlay is drawn, and isolates or restores through change packets.
#pragma once

#include "graphics/system/Viewport.h"
#include "graphics/system/ZvmScene.h"

#include <tbb/concurrent_hash_map.h>
#include <tbb/spin_rw_mutex.h>

#include <memory>

namespace KVX {
namespace Graphics {
class GeometryNode;
}
} // namespace KVX

namespace Zenthor {
namespace Graphics {

class ZvmHighlighter;
class ZvmSelectionSet;

class ZvmSelectionManager : public ISelectionManager, public ZvmSceneReactor {
public:
    // The manager of the render-setting controller's viewport.
    ZvmSelectionManager(IRenderSettingController* render, TGSController* controller);
    // The manager of a scene (no highlighter nor reactor without a ZvmScene).
    explicit ZvmSelectionManager(IScene* scene);
    ~ZvmSelectionManager() override;
    ZvmSelectionManager(const ZvmSelectionManager&) = delete;
    ZvmSelectionManager& operator=(const ZvmSelectionManager&) = delete;

    void SetHighlightColor(const Objects::Color4& colour) override;
    void Highlight() override;
    void UnHighlight() override;
    void Clear() override;
    bool ProcessResult(const ISelectionTool& tool, bool remove) override;
    bool HasSelection() override;
    ZvmSelectionSet* GetSelectedResult() override;
    void InvertSelection() override;
    void Isolation() override;
    void RestoreAll() override;
    bool HasIsolation() override;

    virtual bool ProcessResult(const ZvmSelectionSet& set, bool remove);
    virtual void ResetResults();
    void NodeStateTobeChanged(IChangePacket* packet, SceneItemType type) override;
    // Face -1 stands for every face of the cell.
    virtual bool ProcessResult(KVX::Graphics::GeometryNode* cell, int face, bool remove);

    ZvmHighlighter* Highlighter() const { return mHighlighter.get(); }
    // Cells recorded since the last reset, and whether one's overlay is drawn.
    std::size_t RecordedCells() const { return mNodes.size(); }
    bool IsRecorded(KVX::Graphics::GeometryNode* cell, bool* drawn = nullptr) const;

private:
    struct Entry {
        bool drawn = false;
        KVX::Objects::AutoPtr<KVX::Graphics::ARenderNode> hold; // the cell outlives its entry
    };
    typedef tbb::concurrent_hash_map<KVX::Graphics::GeometryNode*, Entry> NodeMap;

    void attach(IScene* scene);
    // Records the cell once and changes the faces of its display mesh in [begin, end).
    template <class It>
    bool processFaces(KVX::Graphics::GeometryNode* cell, It begin, It end, bool remove);

    std::unique_ptr<ZvmHighlighter> mHighlighter;
    NodeMap mNodes;
    ZvmScene* mScene = nullptr;
    IRenderSettingController* mRender = nullptr;
    mutable tbb::spin_rw_mutex mResultLock;
    mutable tbb::spin_rw_mutex mMapLock;
};

// Clears every selected mark of a cell with a display mesh; other nodes are left alone.
void DeselectResult(KVX::Graphics::ARenderNode* node);

} // namespace Graphics
} // namespace Zenthor
