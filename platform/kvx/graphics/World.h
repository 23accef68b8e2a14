// Worlds hold the nodes a traversal visits; render lists keep insertion order and,
// when asked to, group their nodes into spatial cells for culling.
#pragma once

#include "platform/kvx/graphics/RenderNode.h"
#include "platform/kvx/Threads.h"

#include <functional>
#include <memory>
#include <vector>

namespace KVX {
namespace Objects {
// Walks nodes of a world; agents may be handed one to skip or redirect a traversal.
class IWorldIterator {
public:
    virtual ~IWorldIterator() = default;
    // The next node, or null at the end.
    virtual Graphics::ARenderNode* Next() = 0;
};

class EmptyIterator : public IWorldIterator {
public:
    Graphics::ARenderNode* Next() override { return nullptr; }
};
} // namespace Objects

namespace Graphics {

// A set of nodes with one box; the unit of culling.
class ISpatialCell {
public:
    virtual ~ISpatialCell() = default;
    virtual Objects::SBox3 CellBox() const = 0;
    virtual int MemberCount() const = 0;
    virtual ARenderNode* Member(int i) const = 0;
};

class AWorld : public Objects::ARefCounted {
    KVX_DECLARE_INTERFACE(AWorld, Objects::ARefCounted)
public:
    // False for null or a node already in the world.
    virtual bool Add(ARenderNode* node) = 0;
    // False when the node is not in the world.
    virtual bool Remove(ARenderNode* node) = 0;
    virtual bool Contains(const ARenderNode* node) const = 0;
    virtual int NodeCount() const = 0;
    // The nodes in drawing order (priority, then insertion).
    virtual std::vector<RenderNodePtr> Nodes() const = 0;
    // Box of the world boxes of the nodes.
    virtual Objects::SBox3 Box() const = 0;
    // The cells that cover the nodes (one per node when the world keeps no cells).
    virtual void Cells(std::vector<const ISpatialCell*>& out) const = 0;
    // Owner group node, or null.
    virtual BaseGroupNode* Owner() const = 0;

    int Count() const { return NodeCount(); }
    virtual Objects::SBox3 WorldBox() const { return Box(); }
    // A walk over the nodes in drawing order (the caller owns it).
    virtual std::unique_ptr<Objects::IWorldIterator> GetIterator() const;
    // Told around changes of a member's matrix or geometry; worlds that keep their own
    // boxes update them.
    virtual void NodeAboutToChange(ARenderNode* node) { (void)node; }
    virtual void NodeChanged(ARenderNode* node) { (void)node; }
    // Removes every node.
    virtual void Clear();
    virtual bool IsConsolidated() const { return true; }
    virtual bool SupportsNotification() const { return false; }
    // Changes (to a value no world had before) whenever nodes are added or removed or the
    // cells are marked stale; while it and the scene revision stay, Cells() gives the same
    // cells with the same members. 0: the world does not tell.
    virtual std::uint64_t MembershipRevision() const { return 0; }
};

// Nodes in insertion order; with acceleration they are grouped into cells of at most
// mCellCapacity nodes, split along the longest axis, rebuilt after any change.
class ARenderList : public AWorld {
    KVX_DECLARE_INTERFACE(ARenderList, AWorld)
public:
    static constexpr int mCellCapacity = 16;

    ARenderList(BaseGroupNode* owner = nullptr, int accelerationType = 0);
    ~ARenderList() override;

    bool Add(ARenderNode* node) override;
    bool Remove(ARenderNode* node) override;
    bool Contains(const ARenderNode* node) const override;
    int NodeCount() const override;
    std::vector<RenderNodePtr> Nodes() const override;
    Objects::SBox3 Box() const override;
    void Cells(std::vector<const ISpatialCell*>& out) const override;
    BaseGroupNode* Owner() const override { return mOwner; }

    int AccelerationType() const { return mAcceleration; }
    void SetAccelerationType(int type);
    // Marks the cells stale (after nodes moved).
    void Invalidate();
    std::uint64_t MembershipRevision() const override { return mMembership.load(std::memory_order_acquire); }

private:
    struct Cell;
    void rebuildCells() const;

    BaseGroupNode* mOwner;
    int mAcceleration;
    mutable Objects::Threads::SpinMutex mLock;
    std::vector<RenderNodePtr> mNodes;
    mutable std::vector<Cell*> mCells;
    mutable bool mCellsValid = false;
    mutable std::uint64_t mCellsRevision = 0;
    std::atomic<std::uint64_t> mMembership;
    void membershipChanged();
};

} // namespace Graphics

namespace Objects {
using IWorld = Graphics::AWorld;
}
} // namespace KVX
