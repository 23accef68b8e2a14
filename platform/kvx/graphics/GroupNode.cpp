#include "platform/kvx/graphics/GroupNode.h"

#include "platform/kvx/graphics/ChangePacket.h"

namespace KVX {
namespace Graphics {

BaseGroupNode::BaseGroupNode(int accelerationType) : mWorld(new ARenderList(this, accelerationType)) {}

BaseGroupNode::~BaseGroupNode()
{
    releaseChildren();
}

void BaseGroupNode::releaseChildren()
{
    // Nodes that stay in a world shown elsewhere must not point back at this group.
    if (mWorld)
        for (const auto& c : mWorld->Nodes())
            if (c->mParent == this)
                c->mParent = nullptr;
}

// A group's children are part of the scene: worlds and picks that keep what they found in a
// group's nodes learn of a change through the scene revision.
void BaseGroupNode::World(AWorld* world)
{
    releaseChildren();
    mWorld = world ? world : static_cast<AWorld*>(new ARenderList(this, 0));
    GeometryChanged();
}

bool BaseGroupNode::AddChild(ARenderNode* child, bool)
{
    if (!child || child == this || !mWorld)
        return false;
    // A group may not become its own descendant.
    for (const BaseGroupNode* p = this; p; p = p->Parent())
        if (p == child)
            return false;
    if (!mWorld->Add(child))
        return false;
    if (BaseGroupNode* before = child->mParent.load(); before && before != this)
        before->RemoveChild(child, false);
    child->mParent = this;
    GeometryChanged();
    return true;
}

bool BaseGroupNode::RemoveChild(ARenderNode* child, bool)
{
    if (!child || !mWorld)
        return false;
    RenderNodePtr keep(child);
    if (!mWorld->Remove(child))
        return false;
    if (child->mParent == this)
        child->mParent = nullptr;
    GeometryChanged();
    return true;
}

bool BaseGroupNode::HasChild(const ARenderNode* child) const
{
    return mWorld && mWorld->Contains(child);
}

int BaseGroupNode::ChildCount() const
{
    return mWorld ? mWorld->NodeCount() : 0;
}

std::vector<RenderNodePtr> BaseGroupNode::Children() const
{
    return mWorld ? mWorld->Nodes() : std::vector<RenderNodePtr>();
}

void BaseGroupNode::RemoveAllChildren()
{
    for (const auto& c : Children())
        RemoveChild(c.get(), false);
}

Objects::SBox3 BaseGroupNode::ModelBox() const
{
    Objects::SBox3 box = Objects::SBox3::Empty();
    for (const auto& c : Children())
        if (!c->IsHidden())
            box.Rebox(c->LocalBox());
    return box;
}

IChangePacket* BaseGroupNode::NewChangePacket()
{
    return new GroupChangePacket(this);
}

} // namespace Graphics
} // namespace KVX
