// Group nodes: a render node that shows a world of children.
#pragma once

#include "platform/kvx/graphics/World.h"

namespace KVX {
namespace Graphics {

class BaseGroupNode : public ARenderNode {
    KVX_DECLARE_INTERFACE(BaseGroupNode, ARenderNode)
public:
    // Owns a fresh render list of the given acceleration.
    explicit BaseGroupNode(int accelerationType = 0);
    ~BaseGroupNode() override;

    // The world the group shows.
    AWorld* World() const { return mWorld.get(); }
    // Shows another world (children of the old world are not moved); null gives an empty list.
    void World(AWorld* world);

    // Adding a child twice or removing a non-child changes nothing and returns false.
    // notify is kept for callers that batch box updates; boxes are recomputed on demand.
    virtual bool AddChild(ARenderNode* child, bool notify = true);
    virtual bool RemoveChild(ARenderNode* child, bool notify = true);
    bool HasChild(const ARenderNode* child) const;
    int ChildCount() const;
    std::vector<RenderNodePtr> Children() const;
    void RemoveAllChildren();

    Objects::SBox3 ModelBox() const override;
    IChangePacket* NewChangePacket() override;

private:
    Objects::AutoPtr<AWorld> mWorld;
};

class GroupNode : public BaseGroupNode {
    KVX_DECLARE_INTERFACE(GroupNode, BaseGroupNode)
public:
    using BaseGroupNode::BaseGroupNode;
};

} // namespace Graphics
} // namespace KVX
