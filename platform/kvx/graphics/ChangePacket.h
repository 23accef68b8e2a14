// Change packets: every change to a node in a scene is queued as a packet and applied
// on the rendering thread. A newer packet for a node with a pending one is merged
// into it: newer fields win, flags are or'ed, and of a hide/show or lock/unlock pair
// only the newer bit stays.
#pragma once

#include "platform/kvx/graphics/RenderNode.h"
#include "platform/kvx/Threads.h"

#include <vector>

namespace KVX {
namespace Graphics {

// Bits of a packet's change-flag word.
enum EChangeFlags : std::uint32_t {
    CF_NewGeometry = 0x1,
    CF_NewMatrix = 0x2,
    CF_NewEffect = 0x4,
    CF_NewPriority = 0x8,
    CF_Hide = 0x10,
    CF_Show = 0x20,
    CF_Unlock = 0x40,
    CF_Lock = 0x80,
    CF_NewFlags = 0x100,      // replace the flag bits of the packet's flag mask
    CF_RemoveNode = 0x8000,   // take the node out of its group
    CF_ChildrenToAdd = 0x10000000,
    CF_ChildrenToRemove = 0x20000000,
};

class IChangePacket : public Objects::ARefCounted {
    KVX_DECLARE_INTERFACE(IChangePacket, Objects::ARefCounted)
public:
    virtual ARenderNode* Node() const = 0;
    virtual std::uint32_t Flags() const = 0;
    virtual void SetFlags(std::uint32_t flags) = 0;
    // Applies the changes to the node; true when something changed.
    virtual bool UpdateNode() = 0;
    // Whether MergeChanges can take every field of newer (same node, a packet it understands).
    virtual bool CanMerge(const IChangePacket* newer) const = 0;
    // Folds newer (queued later for the same node) into this packet.
    virtual void MergeChanges(IChangePacket* newer) = 0;
    virtual Objects::Threads::SpinMutex& Mutex() const = 0;
};

// The target node, the flag word and the node-level fields.
class ChangePacket : public IChangePacket {
    KVX_DECLARE_INTERFACE(ChangePacket, IChangePacket)
public:
    explicit ChangePacket(ARenderNode* node);

    ARenderNode* Node() const override { return mNode.get(); }
    std::uint32_t Flags() const override;
    void SetFlags(std::uint32_t flags) override;
    void AddFlags(std::uint32_t flags);
    bool UpdateNode() override;
    bool CanMerge(const IChangePacket* newer) const override;
    void MergeChanges(IChangePacket* newer) override;
    Objects::Threads::SpinMutex& Mutex() const override { return mMutex; }

    void Hide() { setPair(CF_Hide, CF_Show); }
    void Show() { setPair(CF_Show, CF_Hide); }
    void Lock() { setPair(CF_Lock, CF_Unlock); }
    void Unlock() { setPair(CF_Unlock, CF_Lock); }
    void RemoveNode() { AddFlags(CF_RemoveNode); }
    // Sets CF_NewMatrix; null restores "no own matrix".
    void NewMatrix(Objects::SharedMatrix* m);
    Objects::SharedMatrix* NewMatrix() const { return mMatrix.get(); }
    void NewPriority(int priority);
    int NewPriority() const { return mPriority; }
    // The node's flag bits under mask become value (CF_NewFlags).
    void NewNodeFlags(std::uint32_t mask, std::uint32_t value);

protected:
    void setPair(std::uint32_t on, std::uint32_t off);
    // Merge of this level's fields, with the packet mutex of both held.
    virtual void mergeFields(ChangePacket& newer);
    // Application of this level's fields; true when something changed.
    virtual bool applyFields();

    mutable Objects::Threads::SpinMutex mMutex;
    RenderNodePtr mNode;
    std::uint32_t mFlags = 0;
    Objects::AutoPtr<Objects::SharedMatrix> mMatrix;
    int mPriority = 0;
    std::uint32_t mNodeFlagMask = 0;
    std::uint32_t mNodeFlagValue = 0;
};

// Children to add and to remove for a group node.
class GroupChangePacket : public ChangePacket {
    KVX_DECLARE_INTERFACE(GroupChangePacket, ChangePacket)
public:
    explicit GroupChangePacket(BaseGroupNode* group);

    // A child both added and removed by merged packets ends as the newer call says.
    void ChildToAdd(ARenderNode* child);
    void ChildToRemove(ARenderNode* child);
    std::vector<RenderNodePtr> NodesToAdd() const;
    std::vector<RenderNodePtr> NodesToRemove() const;

protected:
    void mergeFields(ChangePacket& newer) override;
    bool applyFields() override;

private:
    void addLocked(ARenderNode* child);
    void removeLocked(ARenderNode* child);
    std::vector<RenderNodePtr> mToAdd;
    std::vector<RenderNodePtr> mToRemove;
};

} // namespace Graphics
} // namespace KVX
