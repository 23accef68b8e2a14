#include "platform/kvx/graphics/World.h"

#include "platform/kvx/graphics/GroupNode.h"

#include <algorithm>

namespace KVX {
namespace Graphics {

namespace {

class ListIterator : public Objects::IWorldIterator {
public:
    explicit ListIterator(std::vector<RenderNodePtr> nodes) : mNodes(std::move(nodes)) {}
    ARenderNode* Next() override { return mAt < mNodes.size() ? mNodes[mAt++].get() : nullptr; }

private:
    std::vector<RenderNodePtr> mNodes;
    std::size_t mAt = 0;
};

} // namespace

std::unique_ptr<Objects::IWorldIterator> AWorld::GetIterator() const
{
    return std::unique_ptr<Objects::IWorldIterator>(new ListIterator(Nodes()));
}

void AWorld::Clear()
{
    for (const auto& n : Nodes())
        Remove(n.get());
}

struct ARenderList::Cell : ISpatialCell {
    Objects::SBox3 box = Objects::SBox3::Empty();
    std::vector<ARenderNode*> members;
    Objects::SBox3 CellBox() const override { return box; }
    int MemberCount() const override { return int(members.size()); }
    ARenderNode* Member(int i) const override { return (i >= 0 && i < int(members.size())) ? members[i] : nullptr; }
};

namespace {
std::atomic<std::uint64_t> gMembershipCounter{0};
}

ARenderList::ARenderList(BaseGroupNode* owner, int accelerationType)
    : mOwner(owner), mAcceleration(accelerationType), mMembership(++gMembershipCounter)
{
}

void ARenderList::membershipChanged()
{
    mCellsValid = false;
    mMembership.store(++gMembershipCounter, std::memory_order_release);
}

ARenderList::~ARenderList()
{
    for (Cell* c : mCells)
        delete c;
}

bool ARenderList::Add(ARenderNode* node)
{
    if (!node)
        return false;
    Objects::Threads::SpinLock lock(mLock);
    for (const auto& n : mNodes)
        if (n.get() == node)
            return false;
    mNodes.emplace_back(node);
    membershipChanged();
    return true;
}

bool ARenderList::Remove(ARenderNode* node)
{
    RenderNodePtr keep; // released after the lock
    Objects::Threads::SpinLock lock(mLock);
    for (auto it = mNodes.begin(); it != mNodes.end(); ++it)
        if (it->get() == node) {
            keep = *it;
            mNodes.erase(it);
            membershipChanged();
            return true;
        }
    return false;
}

bool ARenderList::Contains(const ARenderNode* node) const
{
    Objects::Threads::SpinLock lock(mLock);
    for (const auto& n : mNodes)
        if (n.get() == node)
            return true;
    return false;
}

int ARenderList::NodeCount() const
{
    Objects::Threads::SpinLock lock(mLock);
    return int(mNodes.size());
}

std::vector<RenderNodePtr> ARenderList::Nodes() const
{
    std::vector<RenderNodePtr> out;
    {
        Objects::Threads::SpinLock lock(mLock);
        out = mNodes;
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const RenderNodePtr& a, const RenderNodePtr& b) { return a->Priority() < b->Priority(); });
    return out;
}

Objects::SBox3 ARenderList::Box() const
{
    Objects::SBox3 box = Objects::SBox3::Empty();
    for (const auto& n : Nodes())
        box.Rebox(n->WorldBox());
    return box;
}

void ARenderList::SetAccelerationType(int type)
{
    Objects::Threads::SpinLock lock(mLock);
    mAcceleration = type;
    membershipChanged();
}

void ARenderList::Invalidate()
{
    Objects::Threads::SpinLock lock(mLock);
    membershipChanged();
}

void ARenderList::rebuildCells() const
{
    for (Cell* c : mCells)
        delete c;
    mCells.clear();
    struct Item {
        ARenderNode* node;
        Objects::SBox3 box;
    };
    std::vector<Item> items;
    items.reserve(mNodes.size());
    for (const auto& n : mNodes)
        items.push_back({n.get(), n->WorldBox()});
    if (mAcceleration == 0) {
        for (const Item& it : items) {
            Cell* c = new Cell;
            c->box = it.box;
            c->members.push_back(it.node);
            mCells.push_back(c);
        }
        mCellsValid = true;
        return;
    }
    // Split the items recursively along the longest axis of their centres.
    std::vector<std::pair<std::size_t, std::size_t>> ranges{{0, items.size()}};
    while (!ranges.empty()) {
        auto [lo, hi] = ranges.back();
        ranges.pop_back();
        if (hi <= lo)
            continue;
        if (hi - lo <= std::size_t(mCellCapacity)) {
            Cell* c = new Cell;
            for (std::size_t i = lo; i < hi; ++i) {
                c->box.Rebox(items[i].box);
                c->members.push_back(items[i].node);
            }
            mCells.push_back(c);
            continue;
        }
        Objects::SBox3 centres = Objects::SBox3::Empty();
        for (std::size_t i = lo; i < hi; ++i)
            if (!items[i].box.IsEmpty())
                centres.Rebox(items[i].box.Center());
        const vec3<double> e = centres.IsEmpty() ? vec3<double>() : centres.Extent();
        const int axis = (e.x >= e.y && e.x >= e.z) ? 0 : (e.y >= e.z ? 1 : 2);
        auto key = [axis](const Item& it) {
            if (it.box.IsEmpty())
                return 0.0;
            const vec3<double> c = it.box.Center();
            return axis == 0 ? c.x : (axis == 1 ? c.y : c.z);
        };
        const std::size_t mid = lo + (hi - lo) / 2;
        std::nth_element(items.begin() + long(lo), items.begin() + long(mid), items.begin() + long(hi),
                         [&](const Item& a, const Item& b) { return key(a) < key(b); });
        ranges.push_back({lo, mid});
        ranges.push_back({mid, hi});
    }
    mCellsValid = true;
}

void ARenderList::Cells(std::vector<const ISpatialCell*>& out) const
{
    Objects::Threads::SpinLock lock(mLock);
    const std::uint64_t revision = ARenderNode::SceneRevision();
    if (!mCellsValid || mCellsRevision != revision) {
        rebuildCells();
        mCellsRevision = revision;
    }
    out.insert(out.end(), mCells.begin(), mCells.end());
}

} // namespace Graphics
} // namespace KVX
