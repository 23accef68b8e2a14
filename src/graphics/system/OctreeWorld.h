// The octree of a model's cells: cells placed at their package addresses (or by their
// boxes), an octree that grows upward when a cell lies outside it, and listeners told
// how addresses moved.
#pragma once

#include "common/ZVUUID.h"
#include "objects/Box.h"
#include "objects/OctreeAddress.h"
#include "platform/kvx/graphics/World.h"

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <vector>

namespace KVX {
namespace Graphics {

class ZvmSubRenderNode;

class OctreeCell : public ISpatialCell {
public:
    static float FitTolerance; // 1.2

    OctreeCell(OctreeCell* parent, const Objects::SBox3& box, unsigned char childCode);
    ~OctreeCell() override;
    OctreeCell(const OctreeCell&) = delete;
    OctreeCell& operator=(const OctreeCell&) = delete;

    Objects::SBox3 CellBox() const override { return mBox; }
    int MemberCount() const override { return int(mMembers.size()); }
    ARenderNode* Member(int i) const override;

    const Zenthor::Objects::OctreeCellAdress& Address() const { return mAddress; }
    OctreeCell* Parent() const { return mParent; }
    bool IsLeaf() const { return !mChildren; }
    int ChildCount() const { return 8; }
    OctreeCell* Child(int index) const;

    // Places by bounds: a leaf keeps the node, else the first child it fits (box grown by
    // FitTolerance), else this cell. A sub render node learns its cell's address.
    bool AddMember(ARenderNode* node);
    // Places a sub render node at the address, creating the cells on the way; false for an
    // address that does not lie at or below this cell.
    bool AddMember(ARenderNode* node, const Zenthor::Objects::OctreeCellAdress& address);
    bool CreateChildCells();
    bool FindChild(const Zenthor::Objects::OctreeCellAdress& address, OctreeCell*& out);
    Objects::AutoPtr<ZvmSubRenderNode> FindMember(const Quarvel::Dorimund::Common::ZVUUID& id) const;
    OctreeCell* FindCellContainingNode(const ARenderNode* node);
    bool RemoveFromTree(ARenderNode* node);
    bool RemoveMember(ARenderNode* node);
    bool RemoveMember(int index);
    void RemoveAllMembers();
    // Puts cell at the child index (0..7), deleting what was there, and renumbers it.
    bool ReplaceChild(OctreeCell* cell, int index);
    void DeleteChild();
    void ConsolidateOctree();

    Objects::SBox3 WorldBox() const;
    Zenthor::Objects::Box<double> CellBoundingBox() const;
    int EffectiveMemberCount() const { return MemberCount(); }
    // Members of this cell and of the cells below it; kept from one call to the next until
    // a member or a cell below changes.
    int TotalMemberCount() const;
    int TotalInteriorCellCount() const;
    int TotalLeafCellCount() const;
    float GeometricProbability() const;
    float TotalProbabilityCost() const;
    void GetSubRenderNodes(std::vector<Objects::AutoPtr<ZvmSubRenderNode>>& out) const;
    void DumpCellBox(std::list<Objects::SBox3>& out) const;
    // The same cells (boxes and addresses) without members.
    OctreeCell* cloneStructure(OctreeCell* parent = nullptr) const;

    void CollectAddresses(std::vector<OctreeCell*>& out);
    void CollectNodes(std::vector<RenderNodePtr>& out) const;
    void CollectCells(std::vector<const ISpatialCell*>& out) const;

private:
    friend class OctreeWorld;
    void renumber(const Zenthor::Objects::OctreeCellAdress& address);
    // Forgets the member totals of this cell and of the cells above it.
    void totalsChanged();
    static Objects::SBox3 childBox(const Objects::SBox3& box, int code);
    bool fits(const Objects::SBox3& nodeBox) const;

    Objects::SBox3 mBox;
    std::vector<RenderNodePtr> mMembers;
    OctreeCell* mParent;
    std::unique_ptr<std::unique_ptr<OctreeCell>[]> mChildren;
    Zenthor::Objects::OctreeCellAdress mAddress;
    mutable std::atomic<int> mTotal{-1}; // TotalMemberCount's answer, -1 while unknown
};

class OctreeWorld : public AWorld {
    KVX_DECLARE_INTERFACE(OctreeWorld, AWorld)
public:
    typedef std::map<Zenthor::Objects::OctreeCellAdress, Zenthor::Objects::OctreeCellAdress> AddressMap;
    typedef std::function<void(const AddressMap&)> AddressListener;

    explicit OctreeWorld(BaseGroupNode* owner = nullptr);
    // A root of the box (the empty box gives a root whose coordinates are all -10).
    OctreeWorld(const Objects::SBox3& box, BaseGroupNode* owner = nullptr);
    ~OctreeWorld() override;

    // A world with the root's box and nothing in it.
    OctreeWorld* Clone() const;

    bool AddNode(ARenderNode* node);
    bool RemoveNode(ARenderNode* node);
    int Count() const;
    // Grows the root until it holds the box; true when it grew.
    bool ExpandOctree(const Objects::SBox3& box);
    Zenthor::Objects::Box<double> SpatialTreeBounds() const;
    OctreeCell* FindCell(const Zenthor::Objects::OctreeCellAdress& address) const;
    Objects::AutoPtr<ZvmSubRenderNode> FindSubRenderNode(const Zenthor::Objects::OctreeNodeAddress& address) const;
    void GetSubRenderNodes(std::vector<Objects::AutoPtr<ZvmSubRenderNode>>& out) const;
    void DumpOctree(std::list<Objects::SBox3>& out) const;
    bool ConsolidateOctree();
    OctreeWorld* cloneStructure() const;
    OctreeCell* Root() const { return mRoot.get(); }
    const std::vector<RenderNodePtr>& UnplacedNodes() const { return mUnplaced; }

    // Listeners are told after every growth, in registration order.
    int addAddressChangeListener(AddressListener listener);
    void removeAddressChangeListener(int id);
    void Clear();

    // AWorld
    bool Add(ARenderNode* node) override { return AddNode(node); }
    bool Remove(ARenderNode* node) override { return RemoveNode(node); }
    bool Contains(const ARenderNode* node) const override;
    int NodeCount() const override { return Count(); }
    std::vector<RenderNodePtr> Nodes() const override;
    Objects::SBox3 Box() const override;
    void Cells(std::vector<const ISpatialCell*>& out) const override;
    BaseGroupNode* Owner() const override { return mOwner; }
    void SetOwner(BaseGroupNode* owner) { mOwner = owner; }

    static constexpr std::uint32_t mUnplacedFlags = 0x18600;
    static constexpr int mMaxGrowth = 255;

private:
    BaseGroupNode* mOwner;
    std::vector<RenderNodePtr> mUnplaced;
    std::unique_ptr<OctreeCell> mRoot;
    std::vector<std::pair<int, AddressListener>> mListeners;
    int mNextListener = 1;
};

} // namespace Graphics
} // namespace KVX
