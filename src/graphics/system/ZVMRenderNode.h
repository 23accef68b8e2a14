// The render node of one loaded model: a group whose children, the cells, live in an
// octree world; its identifier orders models in a scene.
#pragma once

#include "graphics/system/OctreeWorld.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "platform/kvx/graphics/GroupNode.h"

namespace Zenthor {
namespace Graphics {
class ZvmScene;
}
} // namespace Zenthor

namespace KVX {
namespace Graphics {

class ZVMRenderNode : public BaseGroupNode, public Objects::NetObjectCountImpl<ZVMRenderNode> {
    KVX_DECLARE_INTERFACE(ZVMRenderNode, BaseGroupNode)
public:
    explicit ZVMRenderNode(int identifier = 0);
    ~ZVMRenderNode() override;
    static int CurObjectCount() { return NetObjectCount(); }

    int GetZVMIdentifier() const { return mId; }
    void SetZVMIdentifier(int id) { mId = id; }
    // 1 while it loads, 2 while it is written, 0 otherwise.
    unsigned GetStatus() const { return mStatus.load(); }
    void SetStatus(unsigned status) { mStatus = status; }

    OctreeWorld* GetOctreeWorld() const;
    Objects::AutoPtr<ZvmSubRenderNode> GetSubRenderNode(const Zenthor::Objects::OctreeNodeAddress& address) const;
    Objects::AutoPtr<ZvmSubRenderNode> GetSubRenderNode(const ZVUUID& id) const;

    void NotifyAddedToScene(Zenthor::Graphics::ZvmScene* scene, int layer);
    void NotifyRemovedFromScene();
    Zenthor::Graphics::ZvmScene* Scene() const { return mScene; }

    IChangePacket* NewChangePacket() override;

private:
    int mId;
    std::atomic<unsigned> mStatus{0};
    Zenthor::Graphics::ZvmScene* mScene = nullptr;
};

} // namespace Graphics
} // namespace KVX
