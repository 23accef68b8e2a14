#include <tbb/parallel_for_each.h>

#include "graphics/system/ZvmScene.h"

#include "graphics/io/IOTask.h"
#include "graphics/system/TGSController.h"

#include "io/package/MeshIOService.h"

#include <QReadWriteLock>

#include <algorithm>

namespace Zenthor {
namespace Graphics {

using KVX::Graphics::BaseGroupNode;
using KVX::Graphics::ChangePacket;
using KVX::Graphics::OctreeCell;
using KVX::Graphics::RenderNodePtr;
using KVX::Graphics::StandardObjectManager;
using KVX::Graphics::ZvmGroupChangePacket;
using KVX::Graphics::ZvmSubRenderNodeChangePacket;
using KVX::Objects::AutoPtr;
using KVX::Objects::InterfaceCast;
using Quarvel::Dorimund::Common::ZVUUID;
namespace Threads = KVX::Objects::Threads;

namespace {

constexpr std::uint32_t kNewMesh = 0x1;
constexpr std::uint32_t kHide = 0x10, kShow = 0x20, kUnlock = 0x40, kLock = 0x80;
constexpr std::uint32_t kFaceStates = 0x200000, kMaterial = 0x400000;
constexpr std::uint32_t kCellsToAdd = 0x10000000, kCellsToRemove = 0x20000000;
constexpr std::uint32_t kUndoMark = 0x40000000, kRedoMark = 0x80000000u;

std::atomic<int> gLiveScenes{0};

DefectManagerFactory& defectFactory()
{
    static DefectManagerFactory* f = new DefectManagerFactory;
    return *f;
}
BorderInfoUpdater& borderUpdater()
{
    static BorderInfoUpdater* f = new BorderInfoUpdater;
    return *f;
}

bool validLayer(SceneItemType layer) { return unsigned(layer) < kSceneLayerCount; }

} // namespace

// ---- UndoManager --------------------------------------------------------------------

UndoManager::UndoManager(ZvmScene* scene) : mScene(scene)
{
    if (mScene)
        mScene->Register(this);
}

UndoManager::~UndoManager()
{
    clearRedoStack();
    if (mScene)
        mScene->Unregister(this);
}

std::unique_ptr<UndoManager::UndoRedoStackPacket> UndoManager::newStep() const
{
    std::unique_ptr<UndoRedoStackPacket> step(new UndoRedoStackPacket);
    if (IDefectManager* defects = mScene ? mScene->defectManager() : nullptr) {
        step->defects = defects->defects();
        step->defectState = defects->state();
    }
    return step;
}

void UndoManager::clearUndoStack()
{
    while (!mUndo.empty())
        mUndo.pop_back();
}

void UndoManager::clearRedoStack()
{
    while (!mRedo.empty())
        mRedo.pop_back();
}

void UndoManager::maxUndoStackSize(unsigned short n)
{
    mMax = n;
    while (mUndo.size() > n)
        mUndo.erase(mUndo.begin());
}

void UndoManager::startUndoableOperation()
{
    if (mUndoOpen)
        return;
    mUndoOpen = true;
    if (!mUndo.empty() && mUndo.size() >= mMax)
        mUndo.erase(mUndo.begin());
    mUndo.push_back(newStep());
}

void UndoManager::endUndoableOperation(bool discard)
{
    if (!mUndoOpen)
        return;
    mUndoOpen = false;
    if (discard && !mUndo.empty())
        mUndo.pop_back();
}

void UndoManager::startRedoableOperation()
{
    mRedoOpen = true;
    mRedo.push_back(newStep());
}

void UndoManager::endRedoableOperation()
{
    mRedoOpen = false;
}

bool UndoManager::addToUndoStack(IChangePacket* packet)
{
    if (!mUndoOpen || !packet || mMax == 0 || mUndo.empty() || !(packet->Flags() & kUndoMark))
        return false;
    mUndo.back()->packets.emplace_back(packet);
    return true;
}

void UndoManager::addToRedoStack(IChangePacket* packet)
{
    if (!mRedoOpen || !packet || mRedo.empty() || !(packet->Flags() & kRedoMark))
        return;
    mRedo.back()->packets.emplace_back(packet);
}

void UndoManager::NodeStateTobeChanged(IChangePacket* packet, SceneItemType layer)
{
    if (layer != Models || (!mUndoOpen && !mRedoOpen) || !packet)
        return;
    const std::uint32_t flags = packet->Flags();
    ZvmSubRenderNode* node = InterfaceCast<ZvmSubRenderNode>(packet->Node());
    AutoPtr<IChangePacket> inverse;
    if (flags & (kCellsToAdd | kCellsToRemove)) {
        ZvmGroupChangePacket* group = InterfaceCast<ZvmGroupChangePacket>(packet);
        BaseGroupNode* target = InterfaceCast<BaseGroupNode>(packet->Node());
        if (!group || !target)
            return;
        AutoPtr<ZvmGroupChangePacket> g(new ZvmGroupChangePacket(target));
        if (flags & kCellsToRemove)
            for (const auto& n : group->NodesToRemove())
                g->ChildToAdd(n.get());
        if (flags & kCellsToAdd)
            for (const auto& n : group->NodesToAdd())
                g->ChildToRemove(n.get());
        inverse = g.get();
    } else {
        if (!node)
            return;
        AutoPtr<ZvmSubRenderNodeChangePacket> p(new ZvmSubRenderNodeChangePacket(node));
        std::uint32_t set = 0;
        if (flags & kNewMesh) {
            p->RestoreMeshes(node->LodMeshes(), node->RenderGeometry());
            set |= kNewMesh;
        }
        if (flags & kHide)
            set |= kShow;
        else if (flags & kShow)
            set |= kHide;
        if (flags & kUnlock)
            set |= kLock;
        else if (flags & kLock)
            set |= kUnlock;
        if (flags & kFaceStates) {
            p->NewFaceStateList(node->IsolationStates());
            set |= kFaceStates;
        }
        if (flags & kMaterial) {
            p->NewMaterialInstance(node->MaterialInst());
            set |= kMaterial;
        }
        if (!set)
            return;
        p->SetFlags(p->Flags() | set);
        inverse = p.get();
    }
    if (flags & kUndoMark) {
        inverse->SetFlags(inverse->Flags() | kRedoMark);
        addToRedoStack(inverse);
    } else {
        inverse->SetFlags(inverse->Flags() | kUndoMark);
        addToUndoStack(inverse);
        if (flags <= 0x3fffffffu)
            clearRedoStack();
    }
    if (node)
        node->SetStateFlag(KVX::Graphics::SRN_MeshModified, true);
}

void UndoManager::replay(std::unique_ptr<UndoRedoStackPacket>& step)
{
    const UndoRedoStackPacket copy = *step;
    for (auto it = copy.packets.rbegin(); it != copy.packets.rend(); ++it)
        mScene->changeNode(it->get(), Models);
    if (IDefectManager* defects = mScene->defectManager()) {
        defects->defects(copy.defects);
        defects->state(copy.defectState);
    }
}

void UndoManager::undo()
{
    if (mUndo.empty() || !mScene)
        return;
    startRedoableOperation();
    std::unique_ptr<UndoRedoStackPacket> step = std::move(mUndo.back());
    mUndo.pop_back();
    replay(step);
    endRedoableOperation();
}

void UndoManager::redo()
{
    if (mRedo.empty() || !mScene)
        return;
    std::unique_ptr<UndoRedoStackPacket> step = std::move(mRedo.back());
    mRedo.pop_back();
    startUndoableOperation();
    replay(step);
    endUndoableOperation(false);
}

void UndoManager::undo(unsigned short count)
{
    for (unsigned short i = 0; i < count && !mUndo.empty(); ++i)
        undo();
}

void UndoManager::redo(unsigned short count)
{
    for (unsigned short i = 0; i < count && !mRedo.empty(); ++i)
        redo();
}

// ---- ZvmScene -----------------------------------------------------------------------

void ZvmScene::SetDefectManagerFactory(DefectManagerFactory factory) { defectFactory() = std::move(factory); }
void ZvmScene::SetBorderInfoUpdater(BorderInfoUpdater updater) { borderUpdater() = std::move(updater); }
int ZvmScene::CurObjectCount() { return gLiveScenes.load(); }

ZvmScene::ZvmScene() : mBoxLock(new QReadWriteLock)
{
    ++gLiveScenes;
    for (unsigned layer = 0; layer < kSceneLayerCount; ++layer) {
        AutoPtr<KVX::Graphics::ARenderList> list(new KVX::Graphics::ARenderList(nullptr, 1));
        mManagers[SceneItemType(layer)].reset(new StandardObjectManager(list));
    }
    mUndo.reset(new UndoManager(this));
    if (defectFactory())
        mDefects.reset(defectFactory()(this));
}

ZvmScene::~ZvmScene()
{
    // Models that outlive the scene must not reach it (or its defect manager) any more.
    for (const auto& layer : mManagers)
        for (const auto& n : layer.second->World()->Nodes())
            if (auto* model = KVX::Objects::InterfaceCast<ZVMRenderNode>(n.get()))
                if (model->Scene() == this)
                    model->NotifyRemovedFromScene();
    mUndo.reset();
    mDefects.reset();
    IO::GetMeshIOService()->CloseCurrentlyLoadedMesh();
    {
        Threads::SpinLock lock(mModelsLock);
        mModels.clear();
        mCaches.clear();
    }
    mManagers.clear();
    mPending.clear();
    --gLiveScenes;
}

StandardObjectManager* ZvmScene::objectManager(SceneItemType layer) const
{
    auto it = mManagers.find(layer);
    return it == mManagers.end() ? nullptr : it->second.get();
}

int ZvmScene::getChangePacketCount(SceneItemType layer) const
{
    StandardObjectManager* m = validLayer(layer) ? objectManager(layer) : nullptr;
    return m ? m->PendingCount() : 0;
}

void ZvmScene::changeNode(IChangePacket* packet, SceneItemType layer)
{
    if (!validLayer(layer) || !packet)
        return;
    AutoPtr<IChangePacket> keepPacket(packet);
    const std::uint32_t flags = packet->Flags();
    AutoPtr<ARenderNode> node(packet->Node());
    if (node) {
        {
            Threads::SpinLock lock(mChangeLock);
            auto it = std::find_if(mPending.begin(), mPending.end(), [&](const NodeChangeState& s) {
                return s.node.get() == node.get() && s.layer == layer;
            });
            if (it == mPending.end()) {
                mPending.emplace_back();
                it = mPending.end() - 1;
                it->node = node;
                it->layer = layer;
            }
            it->flags |= flags;
            if (ZvmGroupChangePacket* group = InterfaceCast<ZvmGroupChangePacket>(packet)) {
                for (const auto& s : group->StatesToAdd())
                    it->statesToAdd.push_back(s);
                for (const auto& n : group->NodesToAdd())
                    it->added.insert(n);
                for (const auto& n : group->NodesToRemove())
                    it->removed.insert(n);
            }
        }
        Emit([&](ZvmSceneReactor* r) { r->NodeStateTobeChanged(packet, layer); });
    }
    objectManager(layer)->AddChange(packet);
}

void ZvmScene::syncChanges()
{
    if (!mSyncLock.TryLock())
        return;
    if (!mChangeLock.TryLock()) {
        mSyncLock.Unlock();
        return;
    }
    std::vector<NodeChangeState> changes;
    changes.swap(mPending);
    mChangeLock.Unlock();
    struct Release {
        Threads::SpinMutex& m;
        ~Release() { m.Unlock(); }
    } release{mSyncLock};

    int applied = 0;
    for (unsigned layer = 0; layer < kSceneLayerCount; ++layer)
        applied += objectManager(SceneItemType(layer))->Update();
    if (applied > 0 || !changes.empty())
        mSyncRevision.fetch_add(1, std::memory_order_acq_rel);
    updateBorderInfo(changes);
    for (const NodeChangeState& c : changes) {
        updateDefects(c);
        Emit([&](ZvmSceneReactor* r) { r->NodeStateChanged(c.node.get(), c.flags, c.layer); });
        for (const auto& n : c.added)
            Emit([&](ZvmSceneReactor* r) { r->NodeStateChanged(n.get(), NodeAdded, c.layer); });
        for (const auto& n : c.removed)
            Emit([&](ZvmSceneReactor* r) { r->NodeStateChanged(n.get(), NodeRemoved, c.layer); });
    }
    Emit([](ZvmSceneReactor* r) { r->DataChangesSynced(); });
}

void ZvmScene::updateBorderInfo(const std::vector<NodeChangeState>& changes)
{
    const BorderInfoUpdater updater = borderUpdater();
    if (!GetTGSCtrl(nullptr)->configController()->MonitorBorderInfoChanges() || !updater)
        return;
    AutoPtr<ZVMRenderNode> main = getMainModelInternal();
    if (!main)
        return;
    std::set<ZVUUID> cells;
    for (const NodeChangeState& c : changes) {
        if (c.layer != Models)
            continue;
        if (ZvmSubRenderNode* sub = InterfaceCast<ZvmSubRenderNode>(c.node.get()))
            if (c.flags & kNewMesh)
                cells.insert(sub->Identifier());
        for (const auto* set : {&c.added, &c.removed})
            for (const auto& n : *set)
                if (ZvmSubRenderNode* sub = InterfaceCast<ZvmSubRenderNode>(n.get()))
                    cells.insert(sub->Identifier());
    }
    if (cells.empty())
        return;
    std::map<ZVMRenderNode*, std::set<ZVUUID>> byModel{{main.get(), cells}};
    tbb::parallel_for_each(byModel.begin(), byModel.end(), [&](std::pair<ZVMRenderNode* const, std::set<ZVUUID>>& e) {
        if (e.first->GetStatus() != 1)
            updater(e.second, e.first);
    });
}

void ZvmScene::updateDefects(const NodeChangeState& c)
{
    IDefectManager* defects = mDefects.get();
    if (!defects || !(c.flags & (kNewMesh | kCellsToAdd | kCellsToRemove)) || c.flags > 0x3fffffffu)
        return;
    bool ran = false;
    if ((c.flags & kCellsToRemove) && !c.removed.empty()) {
        for (const auto& n : c.removed)
            if (ZvmSubRenderNode* sub = InterfaceCast<ZvmSubRenderNode>(n.get()))
                defects->updateDefectFaces(Objects::OctreeNodeAddress(sub->CellAddress(), sub->Identifier()),
                                           Objects::DefectFaceIndexList());
        ran = true;
    }
    if ((c.flags & kCellsToAdd) && !c.statesToAdd.empty()) {
        for (const auto& state : c.statesToAdd) {
            Objects::OctreeNodeAddress address = state.address;
            for (const auto& n : c.added)
                if (ZvmSubRenderNode* sub = InterfaceCast<ZvmSubRenderNode>(n.get()))
                    if (sub->Identifier() == address.id)
                        address.cell = sub->CellAddress();
            defects->updateDefectFaces(address, state.defectFaces);
        }
        ran = true;
    }
    if (ran)
        defects->cleanup(8);
}

void ZvmScene::addGraphicsNode(ZvmGraphicsNode* node, SceneItemType layer)
{
    if (!node || !validLayer(layer) || !node->renderNode())
        return;
    objectManager(layer)->AddNode(node->renderNode());
    node->notifyAddedToScene(this, layer);
}

void ZvmScene::removeGraphicsNode(ZvmGraphicsNode* node)
{
    if (!node || !validLayer(node->getSceneType()))
        return;
    if (node->renderNode())
        objectManager(node->getSceneType())->RemoveNode(node->renderNode());
    node->notifyRemovedFromScene();
}

void ZvmScene::updateGraphicsNode(ZvmGraphicsNode* node)
{
    if (!node || !validLayer(node->getSceneType()))
        return;
    AutoPtr<IChangePacket> packet = node->getAndDiscardPendingChanges();
    if (packet)
        objectManager(node->getSceneType())->AddChange(packet);
}

void ZvmScene::queueFlags(ARenderNode* node, SceneItemType layer, std::uint32_t flags)
{
    AutoPtr<ChangePacket> packet(new ChangePacket(node));
    packet->SetFlags(flags);
    changeNode(packet, layer);
}

void ZvmScene::hideNode(ARenderNode* node, SceneItemType layer)
{
    if (node && !node->IsHidden())
        queueFlags(node, layer, kHide | kLock);
}

void ZvmScene::showNode(ARenderNode* node, SceneItemType layer)
{
    if (node && node->IsHidden())
        queueFlags(node, layer, kShow | kUnlock);
}

void ZvmScene::lockNode(ARenderNode* node, SceneItemType layer)
{
    ZvmSubRenderNode* sub = InterfaceCast<ZvmSubRenderNode>(node);
    if (!sub || sub->Frozon())
        return;
    sub->Frozon(true);
    queueFlags(node, layer, kLock);
}

void ZvmScene::unlockNode(ARenderNode* node, SceneItemType layer)
{
    ZvmSubRenderNode* sub = InterfaceCast<ZvmSubRenderNode>(node);
    if (!sub || !sub->Frozon())
        return;
    sub->Frozon(false);
    queueFlags(node, layer, kUnlock);
}

bool ZvmScene::addSceneItem(ARenderNode* node, SceneItemType layer)
{
    if (!validLayer(layer) || !node)
        return false;
    if (ZVMRenderNode* model = InterfaceCast<ZVMRenderNode>(node)) {
        {
            Threads::SpinLock lock(mModelsLock);
            for (const auto& m : mModels)
                if (m->GetZVMIdentifier() == model->GetZVMIdentifier())
                    return false;
            if (layer == Models) {
                mModels.emplace_back(model);
                mCaches[model] = std::make_shared<Objects::ZvmModelCache>();
            }
        }
        model->NotifyAddedToScene(this, int(layer));
    }
    objectManager(layer)->AddNode(node);
    return true;
}

bool ZvmScene::addSceneItem(ISceneItem* item, SceneItemType layer)
{
    return addSceneItem(dynamic_cast<ARenderNode*>(item), layer);
}

void ZvmScene::removeSceneItem(ISceneItem* item, SceneItemType layer)
{
    removeSceneItem(dynamic_cast<ARenderNode*>(item), layer);
}

void ZvmScene::updateSceneItem(ISceneItem* item, SceneItemType layer)
{
    ZvmSceneItem* sceneItem = dynamic_cast<ZvmSceneItem*>(item);
    if (!sceneItem)
        return;
    AutoPtr<IChangePacket> changes;
    if (IChangePacket* p = sceneItem->GetChanges()) {
        changes.reset(p);
        p->ReleaseRef(); // GetChanges handed its reference over
    }
    if (changes)
        changeNode(changes, layer);
    if (SimpleGroup* group = dynamic_cast<SimpleGroup*>(item))
        for (ISceneItem* child : group->Children())
            updateSceneItem(child, layer);
}

void ZvmScene::removeSceneItem(ARenderNode* node, SceneItemType layer)
{
    if (!validLayer(layer) || !node)
        return;
    AutoPtr<ARenderNode> keep(node);
    objectManager(layer)->RemoveNode(node);
    if (ZVMRenderNode* model = InterfaceCast<ZVMRenderNode>(node)) {
        model->NotifyRemovedFromScene();
        Threads::SpinLock lock(mModelsLock);
        mModels.erase(std::remove_if(mModels.begin(), mModels.end(),
                                     [model](const AutoPtr<ZVMRenderNode>& m) { return m.get() == model; }),
                      mModels.end());
        mCaches.erase(model);
    }
}

void ZvmScene::clearScene(SceneItemType layer)
{
    if (!validLayer(layer))
        return;
    StandardObjectManager* m = objectManager(layer);
    for (const auto& n : m->World()->Nodes())
        m->RemoveNode(n.get());
    if (layer == Models) {
        std::vector<AutoPtr<ZVMRenderNode>> models;
        {
            Threads::SpinLock lock(mModelsLock);
            models.swap(mModels);
            mCaches.clear();
        }
        for (auto& model : models)
            model->NotifyRemovedFromScene();
    }
}

void ZvmScene::loadModel(ModelProgressCallback callback, const wchar_t* path)
{
    if (!path || !*path)
        return;
    auto* task = new LoadingModelTask(path, this, callback);
    addTask(task);
    task->run();
}

void ZvmScene::writeMainModel(ModelProgressCallback callback, const wchar_t* path, std::shared_ptr<std::wstring> thumbnail)
{
    if (!path || !*path)
        return;
    auto* task = new WriteModelTask(path, this, callback, std::move(thumbnail));
    addTask(task);
    task->run();
}

void ZvmScene::writeMainModel(ModelProgressCallback callback, std::shared_ptr<std::wstring> thumbnail)
{
    auto* task = new WriteModelTask(IO::GetMeshIOService()->GetCurrentlyLoadedMeshPath(), this, callback,
                                    std::move(thumbnail));
    addTask(task);
    task->run();
}

void ZvmScene::writeMainModelSynchronously(const wchar_t* path, std::shared_ptr<std::wstring> thumbnail)
{
    if (!path || !*path)
        return;
    auto* task = new SynchronousWriteModelTask(path, this, std::move(thumbnail));
    addTask(task);
    task->run();
    // A write the service declined never finished: left listed, it would block every
    // later unloadAllModels.
    if (hasTask(task))
        removeTask(task);
}

void ZvmScene::addTask(IOTask* task)
{
    if (!task)
        return;
    Threads::SpinLock lock(mTaskLock);
    mTasks.push_back(task);
}

void ZvmScene::removeTask(IOTask* task)
{
    {
        Threads::SpinLock lock(mTaskLock);
        auto it = std::find(mTasks.begin(), mTasks.end(), task);
        if (it == mTasks.end())
            return;
        mTasks.erase(it);
    }
    delete task;
}

bool ZvmScene::hasTask(const IOTask* task) const
{
    Threads::SpinLock lock(mTaskLock);
    return std::find(mTasks.begin(), mTasks.end(), task) != mTasks.end();
}

size_t ZvmScene::taskCount() const
{
    Threads::SpinLock lock(mTaskLock);
    return mTasks.size();
}

void ZvmScene::unloadAllModels()
{
    bool writing = false;
    {
        Threads::SpinLock lock(mTaskLock);
        for (IOTask* t : mTasks) {
            if (t->IsWriteTask())
                writing = true;
            else
                t->CancelTask();
        }
    }
    if (writing)
        return;
    IO::GetMeshIOService()->CloseCurrentlyLoadedMesh();
    for (unsigned layer = 0; layer < kSceneLayerCount; ++layer) {
        StandardObjectManager* m = objectManager(SceneItemType(layer));
        for (const auto& n : m->World()->Nodes())
            m->RemoveNode(n.get());
    }
    {
        Threads::SpinLock lock(mModelsLock);
        mModels.clear();
        mCaches.clear();
    }
    mUndo->clearUndoStack();
    mUndo->clearRedoStack();
    if (mDefects)
        mDefects->state(0);
}

AutoPtr<ZVMRenderNode> ZvmScene::getMainModelInternal()
{
    Threads::SpinLock lock(mModelsLock);
    ZVMRenderNode* best = nullptr;
    for (const auto& m : mModels)
        if (!best || m->GetZVMIdentifier() < best->GetZVMIdentifier())
            best = m.get();
    return AutoPtr<ZVMRenderNode>(best);
}

std::shared_ptr<Objects::ZvmModelCache> ZvmScene::GetZvmModelCache(int id)
{
    Threads::SpinLock lock(mModelsLock);
    for (const auto& m : mModels)
        if (m->GetZVMIdentifier() == id) {
            auto it = mCaches.find(m.get());
            return it == mCaches.end() ? nullptr : it->second;
        }
    return nullptr;
}

std::shared_ptr<Objects::ZvmModelCache> ZvmScene::GetZvmModelCache(ZVMRenderNode* node)
{
    return node ? GetZvmModelCache(node->GetZVMIdentifier()) : nullptr;
}

ZVMRenderNode* ZvmScene::getMainModel()
{
    return getMainModelInternal().get();
}

ZVMRenderNode* ZvmScene::getModelById(int id)
{
    Threads::SpinLock lock(mModelsLock);
    for (const auto& m : mModels)
        if (m->GetZVMIdentifier() == id)
            return m.get();
    return nullptr;
}

void ZvmScene::RemoveModelById(int id)
{
    AutoPtr<ZVMRenderNode> model(getModelById(id));
    if (model)
        removeSceneItem(model.get(), Models);
}

void ZvmScene::getAllModels(std::vector<AutoPtr<ZVMRenderNode>>& out)
{
    Threads::SpinLock lock(mModelsLock);
    out.insert(out.end(), mModels.begin(), mModels.end());
}

void ZvmScene::startOperation(bool undoable)
{
    if (mInOperation)
        return;
    if (undoable)
        mUndo->startUndoableOperation();
    mBoundsUpdateDisabled = true;
    mInOperation = true;
}

void ZvmScene::endOperation(bool discard)
{
    if (!mInOperation)
        return;
    mBoundsUpdateDisabled = false;
    mUndo->endUndoableOperation(discard);
    mInOperation = false;
}

Objects::Box<double> ZvmScene::boundingBoxOfEverythingInView()
{
    if (!mBoundsUpdateDisabled.load())
        resetBoundingBox();
    QReadLocker lock(mBoxLock.get());
    return mBox;
}

void ZvmScene::boundingBoxOfEverythingInView(const Objects::Box<double>& box)
{
    QWriteLocker lock(mBoxLock.get());
    mBox = box;
}

KVX::Objects::SBox3 ZvmScene::getSceneBbox(SceneItemType layer) const
{
    StandardObjectManager* m = validLayer(layer) ? objectManager(layer) : nullptr;
    return m ? m->World()->Box() : KVX::Objects::SBox3::Empty();
}

void ZvmScene::resetBoundingBox()
{
    Objects::Box<double> box;
    for (unsigned layer = 0; layer < kSceneLayerCount; ++layer) {
        const KVX::Objects::SBox3 b = getSceneBbox(SceneItemType(layer));
        if (!b.IsEmpty())
            box.includeBox(Objects::Box<double>(b));
    }
    QWriteLocker lock(mBoxLock.get());
    mBox = box;
}

OctreeCell* ZvmScene::FindCell(const Objects::OctreeCellAdress& address)
{
    AutoPtr<ZVMRenderNode> main = getMainModelInternal();
    KVX::Graphics::OctreeWorld* world = main ? main->GetOctreeWorld() : nullptr;
    return world ? world->FindCell(address) : nullptr;
}

AutoPtr<ZvmSubRenderNode> ZvmScene::findNode(const Objects::OctreeNodeAddress& address)
{
    AutoPtr<ZVMRenderNode> main = getMainModelInternal();
    return main ? main->GetSubRenderNode(address) : AutoPtr<ZvmSubRenderNode>();
}

AutoPtr<ZvmSubRenderNode> ZvmScene::findNode(const ZVUUID& id)
{
    AutoPtr<ZVMRenderNode> main = getMainModelInternal();
    return main ? main->GetSubRenderNode(id) : AutoPtr<ZvmSubRenderNode>();
}

bool ZvmScene::findNodes(std::vector<Objects::OctreeCellAdress>& addresses,
                         std::vector<AutoPtr<ZvmSubRenderNode>>& nodes, std::uint32_t excluded, bool updateAddresses)
{
    const size_t before = nodes.size();
    std::vector<Objects::OctreeCellAdress> kept;
    for (Objects::OctreeCellAdress& address : addresses) {
        OctreeCell* cell = FindCell(address);
        while (!cell && address.size() > 0) {
            address.pop_back();
            cell = FindCell(address);
        }
        if (!cell)
            continue;
        OctreeCell* chosen = cell;
        for (OctreeCell* p = cell->Parent(); p; p = p->Parent())
            if (p->MemberCount() != 0)
                chosen = p;
        const size_t had = nodes.size();
        std::vector<AutoPtr<ZvmSubRenderNode>> found;
        chosen->GetSubRenderNodes(found);
        for (auto& n : found) {
            if (n->Flags() & excluded)
                continue;
            if (std::none_of(nodes.begin(), nodes.end(), [&](const AutoPtr<ZvmSubRenderNode>& m) { return m.get() == n.get(); }))
                nodes.push_back(n);
        }
        if (updateAddresses && nodes.size() > had)
            kept.push_back(address);
        if (!chosen->Parent())
            break;
    }
    if (updateAddresses)
        addresses = kept;
    return nodes.size() > before;
}

std::vector<Objects::OctreeCellAdress> ZvmScene::findNeighborCells(const Objects::OctreeCellAdress& c) const
{
    using Dir = Objects::OctreeCellAdress::ECellFaceDir;
    std::vector<Objects::OctreeCellAdress> out;
    long long d[6];
    for (int k = 0; k < 6; ++k) {
        out.push_back(c.neighbor(Dir(k)));
        d[k] = out.back() - c;
    }
    const int pairs[4][2] = {{1, 2}, {1, 3}, {0, 2}, {0, 3}};
    for (const auto& p : pairs)
        if (d[p[0]] != 0 && d[p[1]] != 0)
            out.push_back(c + (d[p[0]] + d[p[1]]));
    return out;
}

} // namespace Graphics
} // namespace Zenthor
