#include "graphics/tools/selection/ZvmSelectionManager.h"

#include "graphics/system/RenderSettingController.h"
#include "graphics/system/Utils/MeshUtils.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/ZvmHighlighter.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "graphics/tools/selection/ISelectionTools.h"
#include "graphics/tools/selection/ZvmSelector.h"

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <vector>

namespace Zenthor {
namespace Graphics {

using KVX::Graphics::GeometryNode;
using KVX::Graphics::ZvmSubRenderNode;
using KVX::Objects::AutoPtr;

namespace {

typedef std::vector<AutoPtr<ZvmSubRenderNode>> Cells;

bool cellsOfMainModel(ZvmScene* scene, Cells& out)
{
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = scene ? scene->getMainModelInternal() : nullptr;
    if (!model)
        return false;
    model->GetSubRenderNodes(out);
    return true;
}

template <class Body>
void forEachCell(const Cells& cells, const Body& body)
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, cells.size()), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i)
            if (cells[i])
                body(cells[i].get());
    });
}

bool hidden(const KVX::Graphics::ARenderNode* node)
{
    return node->HasFlag(KVX::Graphics::NF_Hidden);
}

void queue(ZvmScene* scene, ZvmSubRenderNode* cell, std::uint32_t flags, ZvmFaceStateList* states)
{
    AutoPtr<KVX::Graphics::IChangePacket> packet(cell->NewChangePacket());
    if (!packet) {
        delete states;
        return;
    }
    packet->SetFlags(flags);
    if (states) {
        if (auto* sub = KVX::Objects::InterfaceCast<KVX::Graphics::ZvmSubRenderNodeChangePacket>(packet.get()))
            sub->NewFaceStateList(states);
        else
            delete states;
    }
    scene->changeNode(packet.get(), Models);
}

} // namespace

void DeselectResult(KVX::Graphics::ARenderNode* node)
{
    if (!KVX::Objects::InterfaceCast<ZvmSubRenderNode>(node))
        return;
    if (AutoPtr<ZvmSimpleMesh> mesh = Utils::GetSimpleMesh(node, 15))
        mesh->DeSelect(static_cast<const ZvmFaceIndexList*>(nullptr));
}

ZvmSelectionManager::ZvmSelectionManager(IRenderSettingController* render, TGSController*) : mRender(render)
{
    auto* controller = dynamic_cast<RenderSettingController*>(render);
    Viewport* viewport = controller ? controller->viewport() : nullptr;
    attach(viewport ? viewport->getScene() : nullptr);
}

ZvmSelectionManager::ZvmSelectionManager(IScene* scene)
{
    attach(scene);
}

void ZvmSelectionManager::attach(IScene* scene)
{
    mScene = dynamic_cast<ZvmScene*>(scene);
    if (!mScene)
        return;
    mHighlighter.reset(new ZvmHighlighter(mScene));
    mScene->Register(this);
}

ZvmSelectionManager::~ZvmSelectionManager()
{
    if (mScene)
        mScene->Unregister(this);
    mNodes.clear();
    mHighlighter.reset();
}

void ZvmSelectionManager::SetHighlightColor(const Objects::Color4& colour)
{
    if (mHighlighter)
        mHighlighter->SetColor(colour);
}

// The cells are taken under the map lock and drawn after it: the overlays go through the scene,
// and a commit calls this manager back from inside the scene's reactors, with their lock held.
void ZvmSelectionManager::Highlight()
{
    if (!mHighlighter)
        return;
    std::vector<AutoPtr<GeometryNode>> cells;
    {
        tbb::spin_rw_mutex::scoped_lock lock(mMapLock, true);
        for (auto it = mNodes.begin(); it != mNodes.end(); ++it)
            if (!it->second.drawn) {
                it->second.drawn = true;
                cells.emplace_back(it->first);
            }
    }
    tbb::parallel_for(std::size_t(0), cells.size(), [&](std::size_t i) {
        GeometryNode* cell = cells[i].get();
        mHighlighter->Highlight(cell);
        // A cell hidden or reset meanwhile may have lost its overlay before this one was made.
        bool recorded = false;
        {
            tbb::spin_rw_mutex::scoped_lock lock(mMapLock, false);
            NodeMap::const_accessor entry;
            recorded = mNodes.find(entry, cell);
        }
        if (!recorded)
            mHighlighter->DeleteGeomNode(cell);
    });
}

void ZvmSelectionManager::UnHighlight()
{
    if (mHighlighter)
        mHighlighter->UnHighlight();
}

void ZvmSelectionManager::Clear()
{
    // The records go first, so that a highlight still drawing sees its cells gone.
    ResetResults();
    UnHighlight();
}

bool ZvmSelectionManager::ProcessResult(const ISelectionTool& tool, bool remove)
{
    if (auto* set = dynamic_cast<const ZvmSelectionSet*>(tool.GetSelectionSet()))
        return ProcessResult(*set, remove);
    auto* selector = dynamic_cast<const ZvmSelector*>(tool.GetSelector());
    const KVX::Devices::IIntersectionList* list = selector ? selector->GeIntersectionList() : nullptr;
    if (!list || list->Count() < 1)
        return false;
    tbb::spin_rw_mutex::scoped_lock lock(mResultLock, true);
    // The hits grouped by cell, so that each cell's entry and mesh are taken once.
    typedef std::unordered_map<GeometryNode*, std::vector<int>> Groups;
    // The list's lock is taken once; the tool's list holds the hits while they are read.
    std::vector<KVX::Devices::IIntersection*> hits;
    list->Items(hits);
    tbb::enumerable_thread_specific<Groups> local;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, hits.size()), [&](const tbb::blocked_range<std::size_t>& r) {
        Groups& groups = local.local();
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            KVX::Devices::IIntersection* hit = hits[i];
            // The list's node is the cell; intersections carry no separate render item here.
            if (hit)
                groups[KVX::Objects::InterfaceCast<GeometryNode>(hit->Node())].push_back(hit->Face());
        }
    });
    Groups all;
    for (Groups& groups : local)
        for (auto& group : groups) {
            std::vector<int>& faces = all[group.first];
            faces.insert(faces.end(), group.second.begin(), group.second.end());
        }
    std::vector<Groups::value_type*> cells;
    cells.reserve(all.size());
    for (auto& group : all)
        cells.push_back(&group);
    tbb::parallel_for(std::size_t(0), cells.size(), [&](std::size_t i) {
        const std::vector<int>& faces = cells[i]->second;
        processFaces(cells[i]->first, faces.begin(), faces.end(), remove);
    });
    return true;
}

bool ZvmSelectionManager::HasSelection()
{
    tbb::spin_rw_mutex::scoped_lock lock(mResultLock, false);
    Cells cells;
    if (!cellsOfMainModel(mScene, cells))
        return false;
    std::atomic<bool> any{false};
    forEachCell(cells, [&](ZvmSubRenderNode* cell) {
        if (any.load())
            return;
        AutoPtr<ZvmSimpleMesh> mesh = Utils::GetSimpleMesh(cell, 15);
        ZvmFaceIndexList faces; // true with an empty list: every face
        if (mesh && mesh->FacetListByState(faces, FACE_STATE_SELECTED, true))
            any = true;
    });
    return any.load();
}

ZvmSelectionSet* ZvmSelectionManager::GetSelectedResult()
{
    tbb::spin_rw_mutex::scoped_lock lock(mResultLock, false);
    Cells cells;
    if (!cellsOfMainModel(mScene, cells))
        return nullptr;
    auto* set = new ZvmSelectionSet(mScene);
    forEachCell(cells, [&](ZvmSubRenderNode* cell) {
        AutoPtr<ZvmSimpleMesh> mesh = Utils::GetSimpleMesh(cell, 15);
        if (!mesh)
            return;
        auto* faces = new ZvmFaceIndexList;
        // An empty list back stands for every face, as in the set.
        if (!mesh->FacetListByState(*faces, FACE_STATE_SELECTED, true)) {
            delete faces;
            return;
        }
        if (faces->size() == mesh->FaceCount())
            faces->clear();
        set->InsertNodeFaces(cell, faces, true);
    });
    return set;
}

void ZvmSelectionManager::InvertSelection()
{
    UnHighlight();
    tbb::spin_rw_mutex::scoped_lock lock(mMapLock, true);
    mNodes.clear();
    lock.downgrade_to_reader();
    Cells cells;
    if (!cellsOfMainModel(mScene, cells))
        return;
    // Isolated, as in ResetResults.
    tbb::this_task_arena::isolate([&] {
        forEachCell(cells, [&](ZvmSubRenderNode* cell) {
            if (hidden(cell))
                return;
            AutoPtr<ZvmSimpleMesh> mesh = Utils::GetSimpleMesh(cell, 15);
            if (!mesh)
                return;
            {
                NodeMap::accessor entry;
                mNodes.insert(entry, cell);
                entry->second.drawn = false;
                entry->second.hold = cell;
            }
            mesh->InvertSelection();
        });
    });
}

void ZvmSelectionManager::Isolation()
{
    Cells cells;
    if (!cellsOfMainModel(mScene, cells))
        return;
    mScene->startOperation(true);
    forEachCell(cells, [&](ZvmSubRenderNode* cell) {
        if (hidden(cell))
            return;
        AutoPtr<ZvmSimpleMesh> mesh = Utils::GetSimpleMeshOfSupportedTypes(cell);
        if (!mesh)
            return;
        auto* states = new ZvmFaceStateList;
        if (mesh->IsolateSelection(*states) == 0) {
            queue(mScene, cell, KVX::Graphics::CF_Lock, nullptr);
            queue(mScene, cell, KVX::Graphics::CF_Hide, nullptr);
        }
        queue(mScene, cell, KVX::Graphics::ZvmSubRenderNodeChangePacket::CF_FaceStates, states);
    });
    mScene->endOperation(false);
}

void ZvmSelectionManager::RestoreAll()
{
    Cells cells;
    if (!cellsOfMainModel(mScene, cells))
        return;
    mScene->startOperation(true);
    forEachCell(cells, [&](ZvmSubRenderNode* cell) {
        if (hidden(cell))
            mScene->showNode(cell, Models);
        if (AutoPtr<ZvmSimpleMesh> mesh = Utils::GetSimpleMeshOfSupportedTypes(cell)) {
            auto* states = new ZvmFaceStateList;
            mesh->RestoreIsolation(*states);
            queue(mScene, cell, KVX::Graphics::ZvmSubRenderNodeChangePacket::CF_FaceStates, states);
        }
    });
    mScene->endOperation(false);
}

bool ZvmSelectionManager::HasIsolation()
{
    Cells cells;
    if (!cellsOfMainModel(mScene, cells))
        return false;
    for (const auto& cell : cells)
        if (cell && cell->HasIsolationFacets())
            return true;
    return false;
}

bool ZvmSelectionManager::ProcessResult(const ZvmSelectionSet& set, bool remove)
{
    tbb::spin_rw_mutex::scoped_lock lock(mResultLock, true);
    const ZvmSelectionSet::ResultList result = set.Result();
    tbb::parallel_for(std::size_t(0), result.size(), [&](std::size_t i) {
        const ZvmSelectionSet::FaceList& faces = result[i].second;
        if (!faces.empty())
            processFaces(KVX::Objects::InterfaceCast<GeometryNode>(result[i].first.get()), faces.begin(), faces.end(),
                         remove);
    });
    return true;
}

void ZvmSelectionManager::ResetResults()
{
    tbb::spin_rw_mutex::scoped_lock lock(mMapLock, true);
    // Isolated: a thread waiting here with the lock held never takes on another thread's task,
    // which could want the lock or reach the scene.
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(mNodes.range(), [&](const NodeMap::range_type& r) {
            for (auto it = r.begin(); it != r.end(); ++it)
                DeselectResult(it->first);
        });
    });
    mNodes.clear();
}

void ZvmSelectionManager::NodeStateTobeChanged(IChangePacket* packet, SceneItemType type)
{
    if (type != Models || !packet)
        return;
    if (Utils::IsMeshChangePacket(packet)) {
        Clear();
        return;
    }
    auto* cell = KVX::Objects::InterfaceCast<GeometryNode>(packet->Node());
    if (!(packet->Flags() & KVX::Graphics::CF_Hide) || !cell)
        return;
    {
        tbb::spin_rw_mutex::scoped_lock lock(mMapLock, false);
        mNodes.erase(cell);
    }
    DeselectResult(cell);
    if (mHighlighter)
        mHighlighter->OnSceneNodeChanged(cell);
}

bool ZvmSelectionManager::ProcessResult(GeometryNode* cell, int face, bool remove)
{
    return processFaces(cell, &face, &face + 1, remove);
}

template <class It>
bool ZvmSelectionManager::processFaces(GeometryNode* cell, It begin, It end, bool remove)
{
    if (!cell || !KVX::Objects::InterfaceCast<ZvmSubRenderNode>(cell))
        return false;
    AutoPtr<ZvmSimpleMesh> mesh = Utils::GetSimpleMesh(cell, 15);
    if (!mesh)
        return false;
    // The map lock stays shared while the entry is held, so a reset cannot empty the map
    // under a held entry.
    tbb::spin_rw_mutex::scoped_lock lock(mMapLock, false);
    NodeMap::accessor entry;
    mNodes.insert(entry, cell);
    entry->second.drawn = false;
    entry->second.hold = cell;
    // Face -1 stands for the whole cell; the other faces then change nothing more.
    if (std::find(begin, end, -1) != end) {
        if (remove)
            mesh->DeSelect(static_cast<const ZvmFaceIndexList*>(nullptr));
        else
            mesh->Select(static_cast<const ZvmFaceIndexList*>(nullptr));
        return true;
    }
    for (It it = begin; it != end; ++it)
        if (remove)
            mesh->DeSelect(*it);
        else
            mesh->Select(*it);
    return true;
}

bool ZvmSelectionManager::IsRecorded(GeometryNode* cell, bool* drawn) const
{
    NodeMap::const_accessor entry;
    if (!mNodes.find(entry, cell))
        return false;
    if (drawn)
        *drawn = entry->second.drawn;
    return true;
}

} // namespace Graphics
} // namespace Zenthor
