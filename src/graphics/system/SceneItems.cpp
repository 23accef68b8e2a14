#include "graphics/system/SceneItems.h"


#include <algorithm>

namespace Zenthor {
namespace Graphics {

SimpleGroup::SimpleGroup()
{
    World(KVX::Objects::AutoPtr<KVX::Graphics::ARenderList>(new KVX::Graphics::ARenderList(this, 0)));
}

SimpleGroup::~SimpleGroup()
{
    mChildren.clear();
}

bool SimpleGroup::record(ISceneItem* item, bool add)
{
    KVX::Graphics::ARenderNode* node = dynamic_cast<KVX::Graphics::ARenderNode*>(item);
    if (!node)
        return false;
    auto* packet = KVX::Objects::InterfaceCast<KVX::Graphics::GroupChangePacket>(pending());
    if (!packet)
        return false;
    SetDirtyFlag();
    if (add) {
        packet->ChildToAdd(node);
        mChildren.push_back(item);
    } else {
        packet->ChildToRemove(node);
        mChildren.remove(item);
    }
    return true;
}

bool SimpleGroup::Add(ISceneItem* item)
{
    return record(item, true);
}

bool SimpleGroup::Remove(ISceneItem* item)
{
    return record(item, false);
}

void SimpleGroup::Clear()
{
    const std::list<ISceneItem*> copy = mChildren;
    mChildren.clear();
    for (ISceneItem* item : copy)
        Remove(item);
}

void SimpleGroup::WorldMatrix(const Objects::Matrix4<float>& m)
{
    GroupNode::WorldMatrix(KVX::Objects::AutoPtr<KVX::Objects::SharedMatrix>(
        new KVX::Objects::SharedMatrix(KVX::mat4<float>(m))));
}

Objects::Box<double> SimpleGroup::WorldBoundingBox() const
{
    return Objects::Box<double>(WorldBox());
}

KVX::Graphics::IChangePacket* SimpleGroup::GetChanges()
{
    ClearDirtyFlag();
    return mPending.detach();
}

bool SimpleGroup::ContainsSceneitem(ISceneItem* item) const
{
    if (!item)
        return false;
    for (ISceneItem* child : mChildren) {
        if (child == item)
            return true;
        if (const SimpleGroup* group = dynamic_cast<const SimpleGroup*>(child))
            if (group->ContainsSceneitem(item))
                return true;
    }
    return false;
}

bool SimpleGroup::TestHit(IPointSelectionTool* tool, Objects::Vector2<float> point)
{
    if (!tool)
        return false;
    ISceneItem* hit = HitWidgetAt(tool, point);
    return hit && ContainsSceneitem(hit);
}

} // namespace Graphics
} // namespace Zenthor
