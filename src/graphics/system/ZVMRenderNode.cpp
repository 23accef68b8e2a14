#include "graphics/system/ZVMRenderNode.h"

namespace KVX {
namespace Graphics {

ZVMRenderNode::ZVMRenderNode(int identifier) : mId(identifier)
{
    World(new OctreeWorld(this));
}

namespace {
std::atomic<int> gNextModelId{1};
}

ZVMRenderNode::ZVMRenderNode(const Objects::SBox3& box, const std::wstring& path)
    : mPath(path), mBox(box), mId(gNextModelId++)
{
    World(new OctreeWorld(box, this));
}

ZVMRenderNode::~ZVMRenderNode() = default;

void ZVMRenderNode::GetSubRenderNodes(std::vector<Objects::AutoPtr<ZvmSubRenderNode>>& out) const
{
    if (OctreeWorld* world = GetOctreeWorld())
        world->GetSubRenderNodes(out);
}

OctreeWorld* ZVMRenderNode::GetOctreeWorld() const
{
    return Objects::InterfaceCast<OctreeWorld>(World());
}

Objects::AutoPtr<ZvmSubRenderNode> ZVMRenderNode::GetSubRenderNode(const Zenthor::Objects::OctreeNodeAddress& address) const
{
    OctreeWorld* world = GetOctreeWorld();
    if (!world)
        return nullptr;
    Objects::AutoPtr<ZvmSubRenderNode> node = world->FindSubRenderNode(address);
    return node ? node : GetSubRenderNode(address.id);
}

Objects::AutoPtr<ZvmSubRenderNode> ZVMRenderNode::GetSubRenderNode(const ZVUUID& id) const
{
    OctreeWorld* world = GetOctreeWorld();
    if (!world)
        return nullptr;
    std::vector<Objects::AutoPtr<ZvmSubRenderNode>> cells;
    world->GetSubRenderNodes(cells);
    for (auto& c : cells)
        if (c->Identifier() == id)
            return c;
    return nullptr;
}

void ZVMRenderNode::NotifyAddedToScene(Zenthor::Graphics::ZvmScene* scene, int)
{
    mScene = scene;
}

void ZVMRenderNode::NotifyRemovedFromScene()
{
    mScene = nullptr;
}

IChangePacket* ZVMRenderNode::NewChangePacket()
{
    return new ZvmGroupChangePacket(this);
}

} // namespace Graphics
} // namespace KVX
