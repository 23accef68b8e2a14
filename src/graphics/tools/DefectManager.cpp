#include "graphics/tools/DefectManager.h"

#include "algorithm/defects/MeshDefects.h"
#include "core/Kernel.h"
#include "graphics/system/OctreeWorld.h"
#include "graphics/system/ZvmTask.h"
#include "graphics/tools/ZvmPolyhedronROI.h"

#include <algorithm>
#include <array>
#include <map>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>

namespace Zenthor {
namespace Graphics {

using KVX::Objects::AutoPtr;
using Objects::Defect;
using Objects::DefectPtrList;

namespace {

// The scene makes its defect manager through this factory.
const bool kDefectFactorySet = [] {
    ZvmScene::SetDefectManagerFactory([](ZvmScene* scene) -> IDefectManager* { return new DefectManager(scene); });
    return true;
}();

bool matches(const Defect& d, unsigned typeMask, unsigned stateMask)
{
    return (unsigned(d.type) & typeMask) && (unsigned(d.state) & stateMask);
}

bool hasNodeInCell(const Defect& d, const Objects::OctreeCellAdress& cell)
{
    for (const auto& node : d.nodes)
        if (node.cell == cell)
            return true;
    return false;
}

} // namespace

class DefectManager::Impl {
public:
    unsigned lastId = 0;
    mutable std::shared_mutex lock;
    std::vector<Defect> list;
    std::atomic<int> state{0};
    ZvmScene* scene = nullptr;

    template <class Pred> DefectPtrList collect(Pred pred) const
    {
        DefectPtrList out;
        std::shared_lock<std::shared_mutex> reader(lock, std::try_to_lock);
        if (!reader.owns_lock())
            return out;
        for (const Defect& d : list)
            if (pred(d))
                out.push_back(&d);
        return out;
    }
    bool removeByState(unsigned mask)
    {
        const std::size_t before = list.size();
        list.erase(std::remove_if(list.begin(), list.end(), [mask](const Defect& d) { return unsigned(d.state) & mask; }),
                   list.end());
        return list.size() != before;
    }
};

DefectManager::DefectManager(ZvmScene* scene) : d(new Impl)
{
    (void)kDefectFactorySet;
    d->scene = scene;
}

DefectManager::~DefectManager() = default;

std::int64_t DefectManager::defectCount(unsigned typeMask, unsigned stateMask) const
{
    std::shared_lock<std::shared_mutex> reader(d->lock);
    if (typeMask == AllKinds && stateMask == AllStates)
        return std::int64_t(d->list.size());
    return std::count_if(d->list.begin(), d->list.end(),
                         [&](const Defect& x) { return matches(x, typeMask, stateMask); });
}

std::int64_t DefectManager::tryGetDefectCount(unsigned typeMask, unsigned stateMask) const
{
    std::shared_lock<std::shared_mutex> reader(d->lock, std::try_to_lock);
    if (!reader.owns_lock())
        return -1;
    if (typeMask == AllKinds && stateMask == AllStates)
        return std::int64_t(d->list.size());
    return std::count_if(d->list.begin(), d->list.end(),
                         [&](const Defect& x) { return matches(x, typeMask, stateMask); });
}

Objects::DefectList DefectManager::defects() const
{
    std::shared_lock<std::shared_mutex> reader(d->lock);
    Objects::DefectList out;
    out.reserve(d->list.size());
    for (const Defect& x : d->list)
        out.push_back(x);
    return out;
}

void DefectManager::defects(const Objects::DefectList& list)
{
    std::unique_lock<std::shared_mutex> writer(d->lock);
    d->list.assign(list.begin(), list.end());
    if (d->list.size() > MaxDefects)
        d->list.resize(MaxDefects);
    for (const Defect& x : d->list)
        d->lastId = std::max(d->lastId, x.id);
}

const Defect* DefectManager::findDefect(unsigned id) const
{
    std::shared_lock<std::shared_mutex> reader(d->lock, std::try_to_lock);
    if (!reader.owns_lock())
        return nullptr;
    for (const Defect& x : d->list)
        if (x.id == id)
            return &x;
    return nullptr;
}

DefectPtrList DefectManager::findDefects(unsigned typeMask) const
{
    return d->collect([typeMask](const Defect& x) { return unsigned(x.type) & typeMask; });
}

DefectManager::DefectIdList DefectManager::findDefectIds(unsigned typeMask) const
{
    DefectPtrList shown = d->collect([typeMask](const Defect& x) {
        return (unsigned(x.type) & typeMask) && !(unsigned(x.state) & 4) && (!x.vertices.empty() || !x.faces.empty());
    });
    std::vector<const Defect*> ordered(shown.begin(), shown.end());
    if (typeMask != AllKinds)
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const Defect* a, const Defect* b) { return unsigned(a->size) < unsigned(b->size); });
    DefectIdList ids;
    for (const Defect* x : ordered)
        ids.push_back(x->id);
    return ids;
}

DefectPtrList DefectManager::findDefects(const Objects::OctreeCellAdress& cell) const
{
    return d->collect([&cell](const Defect& x) { return hasNodeInCell(x, cell); });
}

DefectPtrList DefectManager::findDefects(const Objects::OctreeNodeAddress& node) const
{
    return d->collect([&node](const Defect& x) { return std::find(x.nodes.begin(), x.nodes.end(), node) != x.nodes.end(); });
}

DefectPtrList DefectManager::findDefects(const Objects::OctreeNodeAddress& node, int face) const
{
    Objects::OctreeCellFaceIndex wanted;
    wanted.address = node;
    wanted.index = unsigned(face);
    return d->collect([&wanted](const Defect& x) { return std::find(x.faces.begin(), x.faces.end(), wanted) != x.faces.end(); });
}

DefectPtrList DefectManager::findDefects(const std::vector<Objects::OctreeCellAdress>& cells) const
{
    DefectPtrList out;
    std::shared_lock<std::shared_mutex> reader(d->lock, std::try_to_lock);
    if (!reader.owns_lock())
        return out;
    for (const Defect& x : d->list)
        for (const auto& cell : cells)
            if (hasNodeInCell(x, cell))
                out.push_back(&x);
    return out;
}

bool DefectManager::removeDefect(unsigned id)
{
    std::unique_lock<std::shared_mutex> writer(d->lock);
    auto it = std::find_if(d->list.begin(), d->list.end(), [id](const Defect& x) { return x.id == id; });
    if (it == d->list.end())
        return false;
    d->list.erase(it);
    return true;
}

Objects::DefectFaceIndexList DefectManager::findDefectFaces(const Objects::OctreeNodeAddress& node) const
{
    Objects::DefectFaceIndexList out;
    std::shared_lock<std::shared_mutex> reader(d->lock, std::try_to_lock);
    if (!reader.owns_lock())
        return out;
    for (const Defect& x : d->list) {
        if (std::find(x.nodes.begin(), x.nodes.end(), node) == x.nodes.end())
            continue;
        for (const auto& f : x.faces)
            if (f.address == node)
                out.push_back({x.id, f.index});
    }
    return out;
}

void DefectManager::updateDefectFaces(const Objects::OctreeNodeAddress& node, const Objects::DefectFaceIndexList& faces)
{
    std::unique_lock<std::shared_mutex> writer(d->lock);
    for (Defect& x : d->list) {
        const bool hadNode = std::find(x.nodes.begin(), x.nodes.end(), node) != x.nodes.end();
        if (hadNode) {
            Objects::OctreeCellFaceIndexList kept;
            for (const auto& f : x.faces)
                if (!(f.address == node))
                    kept.push_back(f);
            x.faces = kept;
        }
        const auto before = x.faces.size();
        for (const auto& entry : faces) {
            if (entry.defectId != x.id)
                continue;
            Objects::OctreeCellFaceIndex f;
            f.address = node;
            f.index = entry.faceIndex;
            x.faces.push_back(f);
        }
        if (unsigned(x.type) & Objects::EZvmDefectType(32))
            x.size = int(x.faces.size());
        else if (unsigned(x.type) & Objects::EZvmDefectType(2))
            x.size = int(x.vertices.size());
        const bool appended = x.faces.size() > before;
        auto at = std::find(x.nodes.begin(), x.nodes.end(), node);
        if (appended && at == x.nodes.end())
            x.nodes.push_back(node);
        else if (!appended && at != x.nodes.end())
            x.nodes.removeAt(static_cast<unsigned long>(at - x.nodes.begin()));
        x.state = Objects::EZvmDefectState(x.faces.empty() ? 12 : 1);
    }
    if (d->state.load() != 0)
        d->state.store(4);
}

namespace {

void checkCancel()
{
    if (ZvmTask::CancelRequestedHere())
        throw std::runtime_error("Thread cancelled");
}

struct RefreshContext {
    bool fullRefresh = false;
    bool faceNeighboursOnly = true;
    std::map<Objects::OctreeCellAdress, bool> hiddenCells;
    std::vector<Objects::OctreeCellAdress> modifiedCells;
    std::vector<Objects::OctreeCellAdress> roiCells;
    std::vector<AutoPtr<KVX::Graphics::ZvmSubRenderNode>> borderNodes;
};

bool contains(const std::vector<Objects::OctreeCellAdress>& cells, const Objects::OctreeCellAdress& cell)
{
    return std::find(cells.begin(), cells.end(), cell) != cells.end();
}

// The visible cells a refresh rebuilds, and the cells around them for the seam marks.
void addToROI(ZvmScene* scene, KVX::Graphics::ZVMRenderNode* model, ZvmPolyhedronROI& roi, RefreshContext& context)
{
    std::vector<AutoPtr<KVX::Graphics::ZvmSubRenderNode>> nodes;
    model->GetSubRenderNodes(nodes);
    for (const auto& node : nodes) {
        auto entry = context.hiddenCells.emplace(node->CellAddress(), node->IsHidden());
        if (!entry.second)
            entry.first->second = entry.first->second && node->IsHidden();
    }
    for (const auto& node : nodes) {
        checkCancel();
        if (context.hiddenCells[node->CellAddress()])
            continue;
        if (context.fullRefresh || node->IsHidden()) {
            roi.AddNode(IZvmROI::NodePtr(node.get()), false, false);
            continue;
        }
        if (!(node->StateFlags() & KVX::Graphics::SRN_MeshModified))
            continue;
        context.modifiedCells.push_back(node->CellAddress());
        std::vector<Objects::OctreeCellAdress> cells = scene->findNeighborCells(node->CellAddress());
        if (context.faceNeighboursOnly && cells.size() > 6)
            cells.resize(6);
        // The scene answers a cell itself for a neighbour outside the octree; the own cell
        // comes last, after the neighbours that exist.
        cells.erase(std::remove(cells.begin(), cells.end(), node->CellAddress()), cells.end());
        cells.push_back(node->CellAddress());
        std::vector<AutoPtr<KVX::Graphics::ZvmSubRenderNode>> found;
        scene->findNodes(cells, found, KVX::Graphics::NF_Hidden, true);
        if (found.empty())
            continue;
        for (const auto& f : found) {
            context.roiCells.push_back(f->CellAddress());
            roi.AddNode(IZvmROI::NodePtr(f.get()), false, false);
            checkCancel();
        }
        if (cells.size() > 1 && !(cells.front() == node->CellAddress()))
            for (const auto& cell : cells) {
                std::vector<Objects::OctreeCellAdress> around = scene->findNeighborCells(cell);
                scene->findNodes(around, context.borderNodes, 0, false);
            }
    }
}

void findModifiedNodes(ZvmScene* scene, RefreshContext& context, bool clear)
{
    checkCancel();
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = scene ? scene->getMainModelInternal() : nullptr;
    if (!model)
        return;
    std::vector<AutoPtr<KVX::Graphics::ZvmSubRenderNode>> nodes;
    model->GetSubRenderNodes(nodes);
    for (const auto& node : nodes) {
        if (node->StateFlags() & KVX::Graphics::SRN_MeshModified)
            context.modifiedCells.push_back(node->CellAddress());
        if (clear)
            node->SetStateFlag(KVX::Graphics::SRN_MeshModified, false);
    }
}

// Old defects that still hold join the new list; false when one touching a modified cell
// reached beyond the rebuilt region.
bool merge(const RefreshContext& context, const std::vector<Defect>& old, std::vector<Defect>& fresh)
{
    bool result = true;
    for (const Defect& x : old) {
        checkCancel();
        bool inside = true, modified = false;
        for (const auto& node : x.nodes) {
            inside = inside && contains(context.roiCells, node.cell);
            modified = modified || contains(context.modifiedCells, node.cell);
        }
        if (modified) {
            result = result && inside;
            continue;
        }
        if (inside)
            continue;
        if (std::none_of(fresh.begin(), fresh.end(), [&](const Defect& y) { return y == x; }))
            fresh.push_back(x);
    }
    return result;
}

// A face wound against its neighbours stays out of the analysed surface and leaves a gap of
// three edges there, which detection reports as a hole; that hole names the face itself, so
// that selecting the hole selects the face and its repair turns the face over.
void attachReversedFaces(const std::vector<ZvmPolyhedronROI::ReversedFace>& reversed, Objects::DefectList& defects)
{
    if (reversed.empty())
        return;
    auto sorted = [](const Objects::PointfList& points) {
        std::vector<std::array<float, 3>> out;
        for (const auto& p : points)
            out.push_back({p.x, p.y, p.z});
        std::sort(out.begin(), out.end());
        return out;
    };
    std::map<std::vector<std::array<float, 3>>, const ZvmPolyhedronROI::ReversedFace*> byCorners;
    for (const auto& face : reversed)
        byCorners.emplace(sorted(face.corners), &face);
    for (Defect& defect : defects) {
        if (!(unsigned(defect.type) & Objects::ZvmDefectHole) || defect.points.size() != 3)
            continue;
        auto found = byCorners.find(sorted(defect.points));
        if (found == byCorners.end())
            continue;
        const Objects::OctreeCellFaceIndex& face = found->second->face;
        if (std::find(defect.faces.begin(), defect.faces.end(), face) == defect.faces.end())
            defect.faces.push_back(face);
        if (std::find(defect.nodes.begin(), defect.nodes.end(), face.address) == defect.nodes.end())
            defect.nodes.push_back(face.address);
    }
}

} // namespace

bool DefectManager::refreshDefects(bool full, const DetectionSettings& settings)
{
    if (d->state.load() != 0)
        d->state.store(4);
    std::unique_lock<std::shared_mutex> writer(d->lock, std::defer_lock);
    if (full)
        writer.lock(); // readers wait, or get the busy answer, while the list is rebuilt
    auto hold = [&] {
        if (!writer.owns_lock())
            writer.lock();
    };
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = d->scene ? d->scene->getMainModelInternal() : nullptr;
    checkCancel();
    if (!model) {
        hold();
        d->list.clear();
        d->state.store(1);
        return true;
    }
    if (!full) {
        writer.lock();
        d->removeByState(8);
        writer.unlock();
    }
    checkCancel();
    Core::Kernel::Instance()->ProfilerWaypoint(L"BUILDING ROI");
    AutoPtr<ZvmPolyhedronROI> roi(new ZvmPolyhedronROI(d->scene));
    RefreshContext context;
    context.fullRefresh = full;
    addToROI(d->scene, model.get(), *roi, context);
    Core::Kernel::Instance()->ProfilerWaypoint(L"BUILD ROI COMPLETE");
    if (roi->RefNodes().empty()) {
        d->state.store(1);
        return true;
    }
    checkCancel();
    roi->DetectBorders(context.borderNodes);
    checkCancel();
    roi->RemoveUnconnectedVertices();
    Objects::DefectList detected;
    Algorithm::DetectionSettings algorithm;
    algorithm.spikeAngle = settings.spikeAngle;
    algorithm.tunnelAngle = settings.tunnelAngle;
    algorithm.islandSizeFactor = settings.islandSizeFactor;
    algorithm.excludedTypes = std::uint8_t(settings.excludedTypes);
    Algorithm::MeshDefects::IdentifyDefects(*static_cast<ReMesh::Polyhedron*>(roi->GetMesh()), detected, algorithm);
    attachReversedFaces(roi->ReversedFaces(), detected);
    checkCancel();
    hold();
    std::vector<Defect> fresh(detected.begin(), detected.end());
    for (Defect& x : fresh)
        x.id = ++d->lastId;
    const bool result = full ? true : merge(context, d->list, fresh);
    checkCancel();
    if (d->lastId > MaxDefects) {
        unsigned id = 0;
        for (Defect& x : fresh)
            x.id = ++id;
        d->lastId = id;
    }
    if (fresh.size() > MaxDefects)
        fresh.resize(MaxDefects);
    d->list = std::move(fresh);
    context.modifiedCells.clear();
    findModifiedNodes(d->scene, context, true);
    if (result)
        d->state.store(1);
    return result;
}

int DefectManager::state() const { return d->state.load(); }
void DefectManager::state(int value) { d->state.store(value); }

bool DefectManager::cleanupDefects()
{
    std::unique_lock<std::shared_mutex> writer(d->lock);
    std::vector<Objects::OctreeCellAdress> modified;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = d->scene ? d->scene->getMainModelInternal() : nullptr;
    if (model) {
        std::vector<AutoPtr<KVX::Graphics::ZvmSubRenderNode>> nodes;
        model->GetSubRenderNodes(nodes);
        for (const auto& n : nodes)
            if (n->StateFlags() & KVX::Graphics::SRN_MeshModified)
                modified.push_back(n->CellAddress());
    }
    bool changed = false;
    for (Defect& x : d->list) {
        for (const auto& node : x.nodes)
            if (std::find(modified.begin(), modified.end(), node.cell) != modified.end()) {
                x.state = Objects::EZvmDefectState(4);
                changed = true;
                break;
            }
        bool live = false;
        for (const auto& node : x.nodes) {
            auto* cell = d->scene ? dynamic_cast<KVX::Graphics::OctreeCell*>(d->scene->FindCell(node.cell)) : nullptr;
            if (cell && cell->EffectiveMemberCount() != 0) {
                live = true;
                break;
            }
        }
        if (!live) {
            x.state = Objects::EZvmDefectState(12);
            changed = true;
        }
    }
    return changed;
}

void DefectManager::cleanup(int mask) { cleanupMask(unsigned(mask)); }

bool DefectManager::cleanupMask(unsigned mask)
{
    std::unique_lock<std::shared_mutex> writer(d->lock);
    return d->removeByState(mask);
}

void DefectManager::updateCellAddresses(const std::map<Objects::OctreeCellAdress, Objects::OctreeCellAdress>& addresses)
{
    {
        std::unique_lock<std::shared_mutex> writer(d->lock);
        auto moved = [&](Objects::OctreeCellAdress& cell) {
            auto it = addresses.find(cell);
            if (it != addresses.end())
                cell = it->second;
        };
        for (Defect& x : d->list) {
            bool complete = true;
            for (const auto& node : x.nodes)
                complete = complete && addresses.count(node.cell);
            if (!complete) {
                x.state = Objects::EZvmDefectState(8);
                continue;
            }
            for (auto& node : x.nodes)
                moved(node.cell);
            for (auto& v : x.vertices)
                moved(v.address.cell);
            for (auto& f : x.faces)
                moved(f.address.cell);
            moved(x.vertex.address.cell);
        }
    }
    cleanupMask(8);
}

void DefectManager::numberNewDefects(std::vector<Defect>& fresh)
{
    std::unique_lock<std::shared_mutex> writer(d->lock);
    for (Defect& x : fresh)
        x.id = ++d->lastId;
    if (fresh.size() > MaxDefects)
        fresh.resize(MaxDefects);
    if (d->lastId > MaxDefects) {
        unsigned id = 0;
        for (Defect& x : fresh)
            x.id = ++id;
        d->lastId = id;
    }
}

unsigned DefectManager::lastId() const
{
    std::shared_lock<std::shared_mutex> reader(d->lock);
    return d->lastId;
}

} // namespace Graphics
} // namespace Zenthor
