#include "platform/kvx/graphics/ChangePacket.h"

#include "platform/kvx/graphics/GroupNode.h"

#include <algorithm>
#include <typeinfo>

namespace KVX {
namespace Graphics {

namespace {

// The bits of flags after newer's bits are or'ed in: of each opposing pair only the newer bit stays.
std::uint32_t mergeFlagWord(std::uint32_t pending, std::uint32_t newer)
{
    std::uint32_t r = pending | newer;
    const std::uint32_t pairs[2][2] = {{CF_Hide, CF_Show}, {CF_Lock, CF_Unlock}};
    for (const auto& p : pairs) {
        if (newer & p[0])
            r &= ~p[1];
        else if (newer & p[1])
            r &= ~p[0];
    }
    return r;
}

void eraseNode(std::vector<RenderNodePtr>& list, const ARenderNode* node)
{
    list.erase(std::remove_if(list.begin(), list.end(), [node](const RenderNodePtr& n) { return n.get() == node; }),
               list.end());
}

bool containsNode(const std::vector<RenderNodePtr>& list, const ARenderNode* node)
{
    return std::any_of(list.begin(), list.end(), [node](const RenderNodePtr& n) { return n.get() == node; });
}

} // namespace

ChangePacket::ChangePacket(ARenderNode* node) : mNode(node) {}

std::uint32_t ChangePacket::Flags() const
{
    Objects::Threads::SpinLock lock(mMutex);
    return mFlags;
}

void ChangePacket::SetFlags(std::uint32_t flags)
{
    Objects::Threads::SpinLock lock(mMutex);
    mFlags = flags;
}

void ChangePacket::AddFlags(std::uint32_t flags)
{
    Objects::Threads::SpinLock lock(mMutex);
    mFlags = mergeFlagWord(mFlags, flags);
}

void ChangePacket::setPair(std::uint32_t on, std::uint32_t off)
{
    Objects::Threads::SpinLock lock(mMutex);
    mFlags = (mFlags | on) & ~off;
}

void ChangePacket::NewMatrix(Objects::SharedMatrix* m)
{
    Objects::Threads::SpinLock lock(mMutex);
    mMatrix = m;
    mFlags |= CF_NewMatrix;
}

void ChangePacket::NewPriority(int priority)
{
    Objects::Threads::SpinLock lock(mMutex);
    mPriority = priority;
    mFlags |= CF_NewPriority;
}

void ChangePacket::NewNodeFlags(std::uint32_t mask, std::uint32_t value)
{
    Objects::Threads::SpinLock lock(mMutex);
    mNodeFlagValue = (mNodeFlagValue & ~mask) | (value & mask);
    mNodeFlagMask |= mask;
    mFlags |= CF_NewFlags;
}

bool ChangePacket::CanMerge(const IChangePacket* newer) const
{
    return newer && newer != this && newer->Node() == Node() && typeid(*newer) == typeid(*this);
}

void ChangePacket::MergeChanges(IChangePacket* newerPacket)
{
    if (!CanMerge(newerPacket))
        return;
    ChangePacket& newer = static_cast<ChangePacket&>(*newerPacket);
    Objects::Threads::SpinLock lock(mMutex);
    Objects::Threads::SpinLock lockNewer(newer.mMutex);
    mFlags = mergeFlagWord(mFlags, newer.mFlags);
    mergeFields(newer);
}

void ChangePacket::mergeFields(ChangePacket& newer)
{
    if (newer.mFlags & CF_NewMatrix)
        mMatrix = newer.mMatrix;
    if (newer.mFlags & CF_NewPriority)
        mPriority = newer.mPriority;
    if (newer.mFlags & CF_NewFlags) {
        mNodeFlagValue = (mNodeFlagValue & ~newer.mNodeFlagMask) | (newer.mNodeFlagValue & newer.mNodeFlagMask);
        mNodeFlagMask |= newer.mNodeFlagMask;
    }
}

bool ChangePacket::UpdateNode()
{
    if (!mNode)
        return false;
    Objects::Threads::SpinLock lock(mMutex);
    return applyFields();
}

bool ChangePacket::applyFields()
{
    ARenderNode* node = mNode.get();
    bool changed = false;
    if (mFlags & CF_NewMatrix) {
        node->WorldMatrix(mMatrix.get(), true);
        changed = true;
    }
    if (mFlags & CF_NewPriority) {
        node->SetPriority(mPriority);
        changed = true;
    }
    if (mFlags & CF_NewFlags) {
        node->SetFlags((node->Flags() & ~mNodeFlagMask) | (mNodeFlagValue & mNodeFlagMask));
        changed = true;
    }
    if (mFlags & (CF_Hide | CF_Show)) {
        node->SetFlag(NF_Hidden, (mFlags & CF_Hide) != 0);
        changed = true;
    }
    if (mFlags & (CF_Lock | CF_Unlock)) {
        node->SetFlag(NF_Locked, (mFlags & CF_Lock) != 0);
        changed = true;
    }
    if ((mFlags & CF_RemoveNode) && node->Parent()) {
        node->Parent()->RemoveChild(node, true);
        changed = true;
    }
    return changed;
}

GroupChangePacket::GroupChangePacket(BaseGroupNode* group) : ChangePacket(group) {}

void GroupChangePacket::addLocked(ARenderNode* child)
{
    if (!child)
        return;
    eraseNode(mToRemove, child);
    if (!containsNode(mToAdd, child))
        mToAdd.emplace_back(child);
    mFlags |= CF_ChildrenToAdd;
    if (mToRemove.empty())
        mFlags &= ~CF_ChildrenToRemove;
}

void GroupChangePacket::removeLocked(ARenderNode* child)
{
    if (!child)
        return;
    eraseNode(mToAdd, child);
    if (!containsNode(mToRemove, child))
        mToRemove.emplace_back(child);
    mFlags |= CF_ChildrenToRemove;
    if (mToAdd.empty())
        mFlags &= ~CF_ChildrenToAdd;
}

void GroupChangePacket::ChildToAdd(ARenderNode* child)
{
    Objects::Threads::SpinLock lock(mMutex);
    addLocked(child);
}

void GroupChangePacket::ChildToRemove(ARenderNode* child)
{
    Objects::Threads::SpinLock lock(mMutex);
    removeLocked(child);
}

std::vector<RenderNodePtr> GroupChangePacket::NodesToAdd() const
{
    Objects::Threads::SpinLock lock(mMutex);
    return mToAdd;
}

std::vector<RenderNodePtr> GroupChangePacket::NodesToRemove() const
{
    Objects::Threads::SpinLock lock(mMutex);
    return mToRemove;
}

void GroupChangePacket::mergeFields(ChangePacket& newerBase)
{
    ChangePacket::mergeFields(newerBase);
    GroupChangePacket& newer = static_cast<GroupChangePacket&>(newerBase);
    for (const auto& n : newer.mToAdd)
        addLocked(n.get());
    for (const auto& n : newer.mToRemove)
        removeLocked(n.get());
    // The child bits follow the lists.
    mFlags &= ~(CF_ChildrenToAdd | CF_ChildrenToRemove);
    if (!mToAdd.empty())
        mFlags |= CF_ChildrenToAdd;
    if (!mToRemove.empty())
        mFlags |= CF_ChildrenToRemove;
}

bool GroupChangePacket::applyFields()
{
    BaseGroupNode* group = Objects::InterfaceCast<BaseGroupNode>(mNode.get());
    bool changed = false;
    if (group) {
        if (mFlags & CF_ChildrenToAdd)
            for (const auto& n : mToAdd)
                changed = group->AddChild(n.get(), false) || changed;
        if (mFlags & CF_ChildrenToRemove)
            for (const auto& n : mToRemove)
                changed = group->RemoveChild(n.get(), false) || changed;
    }
    return ChangePacket::applyFields() || changed;
}

} // namespace Graphics
} // namespace KVX
