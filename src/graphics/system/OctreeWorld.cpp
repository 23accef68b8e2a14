#include "graphics/system/OctreeWorld.h"

#include "graphics/system/ZvmSubRenderNode.h"

#include <algorithm>
#include <cmath>

namespace KVX {
namespace Graphics {

using Objects::AutoPtr;
using Objects::SBox3;
using Zenthor::Objects::OctreeCellAdress;

float OctreeCell::FitTolerance = 1.2f;

namespace {

// Which half (0 low, 1 high) of x, y and z each child code 1..8 takes.
const int kHalves[8][3] = {{0, 1, 0}, {0, 1, 1}, {1, 1, 0}, {1, 1, 1}, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}};
// Child index that takes the former root, by growth direction 4 z + 2 y + x.
const int mappingTable[8] = {3, 1, 7, 5, 2, 0, 6, 4};

bool isFinite(const SBox3& b)
{
    return std::isfinite(b.minX) && std::isfinite(b.minY) && std::isfinite(b.minZ) && std::isfinite(b.maxX) &&
           std::isfinite(b.maxY) && std::isfinite(b.maxZ) && !b.IsEmpty();
}

bool boxContains(const SBox3& outer, const SBox3& inner)
{
    return outer.Contains(inner.minX, inner.minY, inner.minZ) && outer.Contains(inner.maxX, inner.maxY, inner.maxZ);
}

SBox3 nodeBox(const ARenderNode* node) { return node->LocalBox(); }

} // namespace

// ---- OctreeCell ---------------------------------------------------------------------

OctreeCell::OctreeCell(OctreeCell* parent, const SBox3& box, unsigned char childCode) : mBox(box), mParent(parent)
{
    if (parent) {
        mAddress = parent->mAddress;
        mAddress.push_back(childCode);
    }
}

OctreeCell::~OctreeCell() = default;

ARenderNode* OctreeCell::Member(int i) const
{
    return i >= 0 && i < int(mMembers.size()) ? mMembers[i].get() : nullptr;
}

OctreeCell* OctreeCell::Child(int index) const
{
    return mChildren && index >= 0 && index < 8 ? mChildren[index].get() : nullptr;
}

SBox3 OctreeCell::childBox(const SBox3& box, int code)
{
    const double h[3] = {(box.maxX - box.minX) / 2, (box.maxY - box.minY) / 2, (box.maxZ - box.minZ) / 2};
    const double lo[3] = {box.minX, box.minY, box.minZ};
    const double hi[3] = {box.maxX, box.maxY, box.maxZ};
    double a[3], b[3];
    for (int k = 0; k < 3; ++k) {
        if (kHalves[code - 1][k]) {
            a[k] = lo[k] + h[k];
            b[k] = hi[k];
        } else {
            a[k] = lo[k];
            b[k] = hi[k] - h[k];
        }
    }
    return SBox3(a[0], a[1], a[2], b[0], b[1], b[2]);
}

bool OctreeCell::CreateChildCells()
{
    if (mChildren)
        return false;
    mChildren.reset(new std::unique_ptr<OctreeCell>[8]);
    for (int code = 1; code <= 8; ++code)
        mChildren[code - 1].reset(new OctreeCell(this, childBox(mBox, code), (unsigned char)code));
    totalsChanged();
    return true;
}

bool OctreeCell::fits(const SBox3& nodeBox) const
{
    SBox3 grown = mBox;
    grown.Scale(FitTolerance);
    return boxContains(grown, nodeBox);
}

bool OctreeCell::AddMember(ARenderNode* node)
{
    if (!node)
        return false;
    OctreeCell* cell = this;
    const SBox3 box = nodeBox(node);
    const bool placeable = isFinite(box);
    while (cell->mChildren && placeable) {
        OctreeCell* next = nullptr;
        for (int i = 0; i < 8 && !next; ++i)
            if (cell->mChildren[i]->fits(box))
                next = cell->mChildren[i].get();
        if (!next)
            break;
        cell = next;
    }
    cell->mMembers.emplace_back(node);
    cell->totalsChanged();
    if (ZvmSubRenderNode* sub = Objects::InterfaceCast<ZvmSubRenderNode>(node)) {
        sub->SetStateFlag(SRN_HasAddress, true);
        sub->CellAddress(cell->mAddress);
    }
    return true;
}

bool OctreeCell::AddMember(ARenderNode* node, const OctreeCellAdress& address)
{
    if (!node || !Objects::InterfaceCast<ZvmSubRenderNode>(node))
        return false;
    if (address.size() < mAddress.size())
        return false;
    OctreeCell* cell = this;
    unsigned char code = 0;
    while (!address.isEqual(cell->mAddress)) {
        if (!address.getNextChildcode(cell->mAddress, code) || code < 1 || code > 8)
            return false;
        cell->CreateChildCells();
        cell = cell->mChildren[code - 1].get();
    }
    cell->mMembers.emplace_back(node);
    cell->totalsChanged();
    return true;
}

bool OctreeCell::FindChild(const OctreeCellAdress& address, OctreeCell*& out)
{
    OctreeCell* cell = this;
    unsigned char code = 0;
    while (!address.isEqual(cell->mAddress)) {
        if (!cell->mChildren || !address.getNextChildcode(cell->mAddress, code) || code < 1 || code > 8)
            return false;
        cell = cell->mChildren[code - 1].get();
    }
    out = cell;
    return true;
}

AutoPtr<ZvmSubRenderNode> OctreeCell::FindMember(const Quarvel::Dorimund::Common::ZVUUID& id) const
{
    for (const auto& m : mMembers)
        if (ZvmSubRenderNode* sub = Objects::InterfaceCast<ZvmSubRenderNode>(m.get()))
            if (sub->Identifier() == id)
                return AutoPtr<ZvmSubRenderNode>(sub);
    return nullptr;
}

OctreeCell* OctreeCell::FindCellContainingNode(const ARenderNode* node)
{
    if (!node)
        return nullptr;
    auto holds = [node](const OctreeCell* c) {
        return std::any_of(c->mMembers.begin(), c->mMembers.end(), [node](const RenderNodePtr& m) { return m.get() == node; });
    };
    if (const ZvmSubRenderNode* sub = Objects::InterfaceCast<ZvmSubRenderNode>(const_cast<ARenderNode*>(node))) {
        OctreeCell* at = nullptr;
        if (FindChild(sub->CellAddress(), at) && holds(at))
            return at;
    }
    if (holds(this))
        return this;
    if (mChildren)
        for (int i = 0; i < 8; ++i)
            if (OctreeCell* c = mChildren[i]->FindCellContainingNode(node))
                return c;
    return nullptr;
}

bool OctreeCell::RemoveFromTree(ARenderNode* node)
{
    OctreeCell* cell = FindCellContainingNode(node);
    return cell && cell->RemoveMember(node);
}

bool OctreeCell::RemoveMember(ARenderNode* node)
{
    auto it = std::find_if(mMembers.begin(), mMembers.end(), [node](const RenderNodePtr& m) { return m.get() == node; });
    if (it == mMembers.end())
        return false;
    mMembers.erase(it);
    totalsChanged();
    return true;
}

bool OctreeCell::RemoveMember(int index)
{
    if (index < 0 || index >= int(mMembers.size()))
        return false;
    mMembers.erase(mMembers.begin() + index);
    totalsChanged();
    return true;
}

void OctreeCell::RemoveAllMembers()
{
    mMembers.clear();
    totalsChanged();
}

void OctreeCell::totalsChanged()
{
    for (const OctreeCell* c = this; c; c = c->mParent)
        c->mTotal.store(-1, std::memory_order_release);
}

void OctreeCell::renumber(const OctreeCellAdress& address)
{
    mAddress = address;
    for (const auto& m : mMembers)
        if (ZvmSubRenderNode* sub = Objects::InterfaceCast<ZvmSubRenderNode>(m.get()))
            sub->CellAddress(mAddress);
    if (mChildren)
        for (int i = 0; i < 8; ++i) {
            OctreeCellAdress child = mAddress;
            child.push_back((unsigned char)(i + 1));
            mChildren[i]->renumber(child);
        }
}

bool OctreeCell::ReplaceChild(OctreeCell* cell, int index)
{
    if (!cell || index < 0 || index > 7)
        return false;
    CreateChildCells();
    mChildren[index].reset(cell);
    cell->mParent = this;
    totalsChanged();
    OctreeCellAdress address = mAddress;
    address.push_back((unsigned char)(index + 1));
    cell->renumber(address);
    return true;
}

void OctreeCell::DeleteChild()
{
    mChildren.reset();
    totalsChanged();
}

void OctreeCell::ConsolidateOctree()
{
    if (!mChildren)
        return;
    if (TotalMemberCount() == MemberCount()) {
        DeleteChild();
        return;
    }
    for (int i = 0; i < 8; ++i)
        mChildren[i]->ConsolidateOctree();
}

SBox3 OctreeCell::WorldBox() const
{
    SBox3 box = SBox3::Empty();
    for (const auto& m : mMembers)
        box.Rebox(nodeBox(m.get()));
    if (mChildren)
        for (int i = 0; i < 8; ++i)
            box.Rebox(mChildren[i]->WorldBox());
    return box;
}

Zenthor::Objects::Box<double> OctreeCell::CellBoundingBox() const
{
    return Zenthor::Objects::Box<double>(Zenthor::Objects::Vector3<double>(mBox.minX, mBox.minY, mBox.minZ),
                                         Zenthor::Objects::Vector3<double>(mBox.maxX, mBox.maxY, mBox.maxZ));
}

int OctreeCell::TotalMemberCount() const
{
    const int known = mTotal.load(std::memory_order_acquire);
    if (known >= 0)
        return known;
    int n = MemberCount();
    if (mChildren)
        for (int i = 0; i < 8; ++i)
            n += mChildren[i]->TotalMemberCount();
    mTotal.store(n, std::memory_order_release);
    return n;
}

int OctreeCell::TotalInteriorCellCount() const
{
    if (!mChildren)
        return 0;
    int n = 1;
    for (int i = 0; i < 8; ++i)
        n += mChildren[i]->TotalInteriorCellCount();
    return n;
}

int OctreeCell::TotalLeafCellCount() const
{
    if (!mChildren)
        return mMembers.empty() ? 0 : 1;
    int n = 0;
    for (int i = 0; i < 8; ++i)
        n += mChildren[i]->TotalLeafCellCount();
    return n;
}

float OctreeCell::GeometricProbability() const
{
    const SBox3 b = WorldBox();
    if (b.IsEmpty())
        return 0.0f;
    return float((b.maxX - b.minX) + (b.maxY - b.minY) + (b.maxZ - b.minZ));
}

float OctreeCell::TotalProbabilityCost() const
{
    const float p = GeometricProbability();
    if (!mChildren)
        return float(MemberCount()) * p;
    float cost = float(MemberCount() + 2) * p;
    for (int i = 0; i < 8; ++i)
        cost += mChildren[i]->TotalProbabilityCost();
    return cost;
}

void OctreeCell::GetSubRenderNodes(std::vector<AutoPtr<ZvmSubRenderNode>>& out) const
{
    for (const auto& m : mMembers)
        if (ZvmSubRenderNode* sub = Objects::InterfaceCast<ZvmSubRenderNode>(m.get()))
            out.emplace_back(sub);
    if (mChildren)
        for (int i = 0; i < 8; ++i)
            mChildren[i]->GetSubRenderNodes(out);
}

void OctreeCell::DumpCellBox(std::list<SBox3>& out) const
{
    out.push_back(mBox);
    if (mChildren)
        for (int i = 0; i < 8; ++i)
            mChildren[i]->DumpCellBox(out);
}

OctreeCell* OctreeCell::cloneStructure(OctreeCell* parent) const
{
    OctreeCell* copy = new OctreeCell(nullptr, mBox, 0);
    copy->mParent = parent ? parent : mParent;
    copy->mAddress = mAddress;
    if (mChildren) {
        copy->mChildren.reset(new std::unique_ptr<OctreeCell>[8]);
        for (int i = 0; i < 8; ++i)
            copy->mChildren[i].reset(mChildren[i]->cloneStructure(copy));
    }
    return copy;
}

void OctreeCell::CollectAddresses(std::vector<OctreeCell*>& out)
{
    out.push_back(this);
    if (mChildren)
        for (int i = 0; i < 8; ++i)
            mChildren[i]->CollectAddresses(out);
}

void OctreeCell::CollectNodes(std::vector<RenderNodePtr>& out) const
{
    out.insert(out.end(), mMembers.begin(), mMembers.end());
    if (mChildren)
        for (int i = 0; i < 8; ++i)
            mChildren[i]->CollectNodes(out);
}

void OctreeCell::CollectCells(std::vector<const ISpatialCell*>& out) const
{
    if (!mMembers.empty())
        out.push_back(this);
    if (mChildren)
        for (int i = 0; i < 8; ++i)
            mChildren[i]->CollectCells(out);
}

// ---- OctreeWorld --------------------------------------------------------------------

OctreeWorld::OctreeWorld(BaseGroupNode* owner) : mOwner(owner) {}

OctreeWorld::OctreeWorld(const SBox3& box, BaseGroupNode* owner) : mOwner(owner)
{
    const SBox3 root = isFinite(box) ? box : SBox3(-10, -10, -10, -10, -10, -10);
    mRoot.reset(new OctreeCell(nullptr, root, 0));
}

OctreeWorld::~OctreeWorld() = default;

OctreeWorld* OctreeWorld::Clone() const
{
    return mRoot ? new OctreeWorld(mRoot->CellBox()) : new OctreeWorld;
}

bool OctreeWorld::AddNode(ARenderNode* node)
{
    if (!node)
        return false;
    if (node->Flags() & mUnplacedFlags) {
        mUnplaced.emplace_back(node);
        return true;
    }
    const SBox3 box = nodeBox(node);
    if (!mRoot)
        mRoot.reset(new OctreeCell(nullptr, isFinite(box) ? box : SBox3(-10, -10, -10, -10, -10, -10), 0));
    ZvmSubRenderNode* sub = Objects::InterfaceCast<ZvmSubRenderNode>(node);
    if (sub && (sub->StateFlags() & SRN_HasAddress) && mRoot->AddMember(node, sub->CellAddress()))
        return true;
    // A box that is empty or not finite cannot steer growth: such a node stays near the root.
    if (isFinite(box))
        ExpandOctree(box);
    return mRoot->AddMember(node);
}

bool OctreeWorld::RemoveNode(ARenderNode* node)
{
    auto it = std::find_if(mUnplaced.begin(), mUnplaced.end(), [node](const RenderNodePtr& n) { return n.get() == node; });
    if (it != mUnplaced.end()) {
        mUnplaced.erase(it);
        return true;
    }
    return mRoot && mRoot->RemoveFromTree(node);
}

int OctreeWorld::Count() const
{
    return int(mUnplaced.size()) + (mRoot ? mRoot->TotalMemberCount() : 0);
}

bool OctreeWorld::ExpandOctree(const SBox3& box)
{
    if (!mRoot || !isFinite(box))
        return false;
    int levels = 0;
    OctreeCell* formerRoot = nullptr;
    while (levels < mMaxGrowth) {
        if (mRoot->fits(box))
            break;
        const SBox3 r = mRoot->CellBox();
        const double L[3] = {r.maxX - r.minX, r.maxY - r.minY, r.maxZ - r.minZ};
        if (L[0] <= 0 && L[1] <= 0 && L[2] <= 0)
            break; // a point root cannot grow by doubling
        const auto c = box.Center();
        const auto rc = r.Center();
        const float d[3] = {float(c.x - rc.x), float(c.y - rc.y), float(c.z - rc.z)};
        const int i = 4 * (d[2] >= 0) + 2 * (d[1] >= 0) + (d[0] >= 0);
        const double corner[3] = {d[0] >= 0 ? r.maxX : r.minX, d[1] >= 0 ? r.maxY : r.minY, d[2] >= 0 ? r.maxZ : r.minZ};
        std::unique_ptr<OctreeCell> root(new OctreeCell(
            nullptr, SBox3(corner[0] - L[0], corner[1] - L[1], corner[2] - L[2], corner[0] + L[0], corner[1] + L[1],
                           corner[2] + L[2]),
            0));
        root->CreateChildCells();
        OctreeCell* old = mRoot.release();
        if (!formerRoot)
            formerRoot = old;
        root->ReplaceChild(old, mappingTable[i]);
        mRoot = std::move(root);
        ++levels;
    }
    if (levels == 0)
        return false;
    if (!mListeners.empty() && formerRoot) {
        AddressMap moved;
        std::vector<OctreeCell*> cells;
        formerRoot->CollectAddresses(cells);
        for (OctreeCell* cell : cells) {
            OctreeCellAdress former = cell->Address();
            former.removeFromFront(size_t(levels));
            moved[former] = cell->Address();
        }
        for (const auto& l : mListeners)
            l.second(moved);
    }
    return true;
}

Zenthor::Objects::Box<double> OctreeWorld::SpatialTreeBounds() const
{
    return mRoot ? mRoot->CellBoundingBox() : Zenthor::Objects::Box<double>();
}

OctreeCell* OctreeWorld::FindCell(const OctreeCellAdress& address) const
{
    if (!mRoot)
        return nullptr;
    if (mRoot->IsLeaf())
        return mRoot.get();
    OctreeCell* cell = nullptr;
    return mRoot->FindChild(address, cell) ? cell : nullptr;
}

AutoPtr<ZvmSubRenderNode> OctreeWorld::FindSubRenderNode(const Zenthor::Objects::OctreeNodeAddress& address) const
{
    OctreeCell* cell = FindCell(address.cell);
    return cell ? cell->FindMember(address.id) : AutoPtr<ZvmSubRenderNode>();
}

void OctreeWorld::GetSubRenderNodes(std::vector<AutoPtr<ZvmSubRenderNode>>& out) const
{
    if (mRoot)
        mRoot->GetSubRenderNodes(out);
}

void OctreeWorld::DumpOctree(std::list<SBox3>& out) const
{
    if (mRoot)
        mRoot->DumpCellBox(out);
}

bool OctreeWorld::ConsolidateOctree()
{
    if (mRoot)
        mRoot->ConsolidateOctree();
    return true;
}

OctreeWorld* OctreeWorld::cloneStructure() const
{
    OctreeWorld* copy = new OctreeWorld;
    if (mRoot)
        copy->mRoot.reset(mRoot->cloneStructure());
    return copy;
}

int OctreeWorld::addAddressChangeListener(AddressListener listener)
{
    if (!listener)
        return 0;
    mListeners.emplace_back(mNextListener, std::move(listener));
    return mNextListener++;
}

void OctreeWorld::removeAddressChangeListener(int id)
{
    auto it = std::find_if(mListeners.begin(), mListeners.end(), [id](const auto& l) { return l.first == id; });
    if (it != mListeners.end())
        mListeners.erase(it);
}

void OctreeWorld::Clear()
{
    mRoot.reset();
    mUnplaced.clear();
}

bool OctreeWorld::Contains(const ARenderNode* node) const
{
    if (std::any_of(mUnplaced.begin(), mUnplaced.end(), [node](const RenderNodePtr& n) { return n.get() == node; }))
        return true;
    return mRoot && mRoot->FindCellContainingNode(node) != nullptr;
}

std::vector<RenderNodePtr> OctreeWorld::Nodes() const
{
    std::vector<RenderNodePtr> out;
    if (mRoot)
        mRoot->CollectNodes(out);
    out.insert(out.end(), mUnplaced.begin(), mUnplaced.end());
    return out;
}

SBox3 OctreeWorld::Box() const
{
    SBox3 box = mRoot ? mRoot->WorldBox() : SBox3::Empty();
    for (const auto& n : mUnplaced)
        box.Rebox(nodeBox(n.get()));
    return box;
}

void OctreeWorld::Cells(std::vector<const ISpatialCell*>& out) const
{
    if (mRoot)
        mRoot->CollectCells(out);
}

} // namespace Graphics
} // namespace KVX
