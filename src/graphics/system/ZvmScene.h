// The retained-mode scene: five item layers, the registry of models, change packets
// queued and coalesced per node and layer and applied by syncChanges, reactors told
// before and after each change, and the undo manager that records inverse packets.
#pragma once

#include "graphics/objects/ZvmGraphicsNode.h"
#include "graphics/system/SceneItems.h"
#include "graphics/system/ZvmModelCache.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmNotifier.h"
#include "objects/Box.h"
#include "objects/Defect.h"
#include "objects/Model.h"
#include "platform/kvx/graphics/ObjectManager.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class QReadWriteLock;

namespace Zenthor {
namespace Graphics {

using KVX::Graphics::ARenderNode;
using KVX::Graphics::IChangePacket;
using KVX::Graphics::ZVMRenderNode;
using KVX::Graphics::ZvmSubRenderNode;

constexpr unsigned kSceneLayerCount = 5;

enum ENodeChangeType : unsigned { NodeAdded = 0x4000, NodeRemoved = 0x8000 };

// What the scene needs of the defect manager (built with the tool framework).
class IDefectManager {
public:
    virtual ~IDefectManager() = default;
    virtual Objects::DefectList defects() const = 0;
    virtual void defects(const Objects::DefectList& list) = 0;
    virtual int state() const = 0;
    virtual void state(int value) = 0;
    virtual void updateDefectFaces(const Objects::OctreeNodeAddress& node, const Objects::DefectFaceIndexList& faces) = 0;
    virtual void cleanup(int mask) = 0;
    // Defects of the kinds in the states, or -1 while the list is busy.
    virtual std::int64_t tryGetDefectCount(unsigned typeMask, unsigned stateMask) const = 0;
    // The defects' cells follow the cells the octree world moved to new addresses.
    virtual void updateCellAddresses(const std::map<Objects::OctreeCellAdress, Objects::OctreeCellAdress>& moved) = 0;
};

class ZvmScene;
class IOTask;
typedef std::function<IDefectManager*(ZvmScene*)> DefectManagerFactory;
// Progress of model loads and writes: model identifier (-1 without model), MeshStatus, fraction.
typedef void (*ModelProgressCallback)(int modelId, int status, float progress);
// Border information of changed cells (built with the editing tools).
typedef std::function<void(const std::set<Quarvel::Dorimund::Common::ZVUUID>&, ZVMRenderNode*)> BorderInfoUpdater;

class IUndoManager {
public:
    virtual ~IUndoManager() = default;
    virtual void undo() = 0;
    virtual void undo(unsigned short count) = 0;
    virtual void undoAll() = 0;
    virtual bool isUndoStackEmpty() const = 0;
    virtual unsigned short getUndoStackSize() const = 0;
    virtual unsigned long getUndoStackDataSize() const = 0;
    virtual void clearUndoStack() = 0;
    virtual void maxUndoStackSize(unsigned short n) = 0;
    virtual unsigned short maxUndoStackSize() const = 0;
    virtual void redo() = 0;
    virtual void redoAll() = 0;
    virtual void redo(unsigned short count) = 0;
    virtual bool isRedoStackEmpty() const = 0;
    virtual unsigned short getRedoStackSize() const = 0;
    virtual void clearRedoStack() = 0;
    virtual void startUndoableOperation() = 0;
    virtual void endUndoableOperation(bool discard) = 0;
    virtual bool addToUndoStack(IChangePacket* packet) = 0;
    virtual void addToRedoStack(IChangePacket* packet) = 0;
    virtual void startRedoableOperation() = 0;
    virtual void endRedoableOperation() = 0;
};

class UndoManager : public IUndoManager, public ZvmSceneReactor {
public:
    enum : std::uint32_t { UndoMark = 0x40000000, RedoMark = 0x80000000u };

    class UndoRedoStackPacket {
    public:
        virtual ~UndoRedoStackPacket() = default;
        std::vector<KVX::Objects::AutoPtr<IChangePacket>> packets;
        Objects::DefectList defects;
        int defectState = 0;
    };

    explicit UndoManager(ZvmScene* scene);
    ~UndoManager() override;

    void undo() override;
    void undo(unsigned short count) override;
    void undoAll() override { undo(getUndoStackSize()); }
    bool isUndoStackEmpty() const override { return mUndo.empty(); }
    unsigned short getUndoStackSize() const override { return (unsigned short)mUndo.size(); }
    unsigned long getUndoStackDataSize() const override { return 0; }
    void clearUndoStack() override;
    void maxUndoStackSize(unsigned short n) override;
    unsigned short maxUndoStackSize() const override { return mMax; }
    void redo() override;
    void redoAll() override { redo(getRedoStackSize()); }
    void redo(unsigned short count) override;
    bool isRedoStackEmpty() const override { return mRedo.empty(); }
    unsigned short getRedoStackSize() const override { return (unsigned short)mRedo.size(); }
    void clearRedoStack() override;
    void startUndoableOperation() override;
    void endUndoableOperation(bool discard) override;
    bool addToUndoStack(IChangePacket* packet) override;
    void addToRedoStack(IChangePacket* packet) override;
    void startRedoableOperation() override;
    void endRedoableOperation() override;

    void NodeStateTobeChanged(IChangePacket* packet, SceneItemType layer) override;

    const std::vector<std::unique_ptr<UndoRedoStackPacket>>& UndoSteps() const { return mUndo; }
    const std::vector<std::unique_ptr<UndoRedoStackPacket>>& RedoSteps() const { return mRedo; }

private:
    std::unique_ptr<UndoRedoStackPacket> newStep() const;
    void replay(std::unique_ptr<UndoRedoStackPacket>& step);

    ZvmScene* mScene;
    std::vector<std::unique_ptr<UndoRedoStackPacket>> mUndo;
    std::vector<std::unique_ptr<UndoRedoStackPacket>> mRedo;
    unsigned short mMax = 20;
    bool mUndoOpen = false;
    bool mRedoOpen = false;
};

class IScene : public ZvmNotifier, public IGraphicsNodeScene, public KVX::Objects::ARefCounted {
    KVX_DECLARE_INTERFACE(IScene, KVX::Objects::ARefCounted)
public:
    virtual IDefectManager* defectManager() const = 0;
    virtual IUndoManager* undoManager() const = 0;
    virtual void unloadAllModels() = 0;
    virtual void clearScene(SceneItemType layer) = 0;
    virtual ZVMRenderNode* getMainModel() = 0;
    virtual ZVMRenderNode* getModelById(int id) = 0;
    virtual void RemoveModelById(int id) = 0;
    virtual Objects::Box<double> boundingBoxOfEverythingInView() = 0;
    virtual bool hasPendingUpdates(SceneItemType layer) const = 0;
    virtual void syncChanges() = 0;
    virtual bool addSceneItem(ARenderNode* node, SceneItemType layer) = 0;
    virtual void removeSceneItem(ARenderNode* node, SceneItemType layer) = 0;
};

class ZvmScene : public ZvmNotifierImp<IScene, ZvmSceneReactor> {
    KVX_DECLARE_NAMED_INTERFACE(ZvmScene, IScene, L"Scene")
public:
    struct NodeLess {
        bool operator()(const KVX::Graphics::RenderNodePtr& a, const KVX::Graphics::RenderNodePtr& b) const
        {
            return a.get() < b.get();
        }
    };
    struct NodeChangeState {
        KVX::Objects::AutoPtr<ARenderNode> node;
        SceneItemType layer = Models;
        std::uint32_t flags = 0;
        Objects::NodeStateList statesToAdd;
        Objects::NodeStateList unusedStates;
        std::set<KVX::Graphics::RenderNodePtr, NodeLess> removed;
        std::set<KVX::Graphics::RenderNodePtr, NodeLess> added;
    };

    ZvmScene();
    ~ZvmScene() override;

    // Seams filled by the tool framework and the editing tools; unset, the scene has no
    // defect manager and border information is not updated.
    static void SetDefectManagerFactory(DefectManagerFactory factory);
    static void SetBorderInfoUpdater(BorderInfoUpdater updater);

    IDefectManager* defectManager() const override { return mDefects.get(); }
    IUndoManager* undoManager() const override { return mUndo.get(); }
    void unloadAllModels() override;
    void clearScene(SceneItemType layer) override;
    ZVMRenderNode* getMainModel() override;
    ZVMRenderNode* getModelById(int id) override;
    void RemoveModelById(int id) override;
    Objects::Box<double> boundingBoxOfEverythingInView() override;
    bool hasPendingUpdates(SceneItemType layer) const override { return getChangePacketCount(layer) > 0; }
    void syncChanges() override;
    // Raised by every sync that applied a change.
    std::uint64_t syncRevision() const { return mSyncRevision.load(std::memory_order_acquire); }
    bool addSceneItem(ARenderNode* node, SceneItemType layer) override;
    void removeSceneItem(ARenderNode* node, SceneItemType layer) override;

    // Model tasks: an empty path does nothing. The path-less write saves the package that
    // the mesh file service has open.
    void loadModel(ModelProgressCallback callback, const wchar_t* path);
    void writeMainModel(ModelProgressCallback callback, const wchar_t* path, std::shared_ptr<std::wstring> thumbnail);
    void writeMainModel(ModelProgressCallback callback, std::shared_ptr<std::wstring> thumbnail);
    void writeMainModelSynchronously(const wchar_t* path, std::shared_ptr<std::wstring> thumbnail);
    void addTask(IOTask* task);
    // Deletes the task.
    void removeTask(IOTask* task);
    bool hasTask(const IOTask* task) const;
    size_t taskCount() const;

    void changeNode(IChangePacket* packet, SceneItemType layer);
    // Items: their render node joins or leaves the layer; an update queues the item's
    // collected changes (and, for a group, its children's).
    bool addSceneItem(ISceneItem* item, SceneItemType layer);
    void removeSceneItem(ISceneItem* item, SceneItemType layer);
    void updateSceneItem(ISceneItem* item, SceneItemType layer);
    // Overlay nodes: their packets go straight to the layer, past reactors and undo.
    void addGraphicsNode(ZvmGraphicsNode* node, SceneItemType layer) override;
    void removeGraphicsNode(ZvmGraphicsNode* node) override;
    void updateGraphicsNode(ZvmGraphicsNode* node) override;
    KVX::Graphics::StandardObjectManager* objectManager(SceneItemType layer) const;
    int getChangePacketCount(SceneItemType layer) const;

    void startOperation(bool undoable);
    void endOperation(bool discard);
    void DisableBoundsUpdate(bool disabled) { mBoundsUpdateDisabled = disabled; }
    void boundingBoxOfEverythingInView(const Objects::Box<double>& box);
    void resetBoundingBox();
    KVX::Objects::SBox3 getSceneBbox(SceneItemType layer) const;

    void hideNode(ARenderNode* node, SceneItemType layer);
    void showNode(ARenderNode* node, SceneItemType layer);
    void lockNode(ARenderNode* node, SceneItemType layer);
    void unlockNode(ARenderNode* node, SceneItemType layer);

    // The cache of the model of that identifier (or node); empty when none is registered.
    std::shared_ptr<Objects::ZvmModelCache> GetZvmModelCache(int id);
    std::shared_ptr<Objects::ZvmModelCache> GetZvmModelCache(ZVMRenderNode* node);
    KVX::Objects::AutoPtr<ZVMRenderNode> getMainModelInternal();
    void getAllModels(std::vector<KVX::Objects::AutoPtr<ZVMRenderNode>>& out);

    KVX::Graphics::OctreeCell* FindCell(const Objects::OctreeCellAdress& address);
    KVX::Objects::AutoPtr<ZvmSubRenderNode> findNode(const Objects::OctreeNodeAddress& address);
    KVX::Objects::AutoPtr<ZvmSubRenderNode> findNode(const Quarvel::Dorimund::Common::ZVUUID& id);
    bool findNodes(std::vector<Objects::OctreeCellAdress>& addresses,
                   std::vector<KVX::Objects::AutoPtr<ZvmSubRenderNode>>& nodes, std::uint32_t excluded,
                   bool updateAddresses);
    std::vector<Objects::OctreeCellAdress> findNeighborCells(const Objects::OctreeCellAdress& cell) const;

    static int CurObjectCount();

protected:
    KVX::Objects::Threads::SpinMutex& changeLock() { return mChangeLock; }

private:
    void updateBorderInfo(const std::vector<NodeChangeState>& changes);
    void updateDefects(const NodeChangeState& change);
    void queueFlags(ARenderNode* node, SceneItemType layer, std::uint32_t flags);

    Objects::Box<double> mBox;
    std::unique_ptr<QReadWriteLock> mBoxLock;
    std::atomic<bool> mBoundsUpdateDisabled{false};
    mutable KVX::Objects::Threads::SpinMutex mModelsLock;
    mutable KVX::Objects::Threads::SpinMutex mChangeLock;
    // Held for a whole sync, so that two threads never apply packets at once.
    KVX::Objects::Threads::SpinMutex mSyncLock;
    mutable KVX::Objects::Threads::SpinMutex mTaskLock;
    std::vector<IOTask*> mTasks;
    std::vector<KVX::Objects::AutoPtr<ZVMRenderNode>> mModels; // registration order
    std::map<ZVMRenderNode*, std::shared_ptr<Objects::ZvmModelCache>> mCaches; // guarded like mModels
    std::vector<NodeChangeState> mPending;
    std::atomic<std::uint64_t> mSyncRevision{0};
    std::map<SceneItemType, std::unique_ptr<KVX::Graphics::StandardObjectManager>> mManagers;
    std::unique_ptr<UndoManager> mUndo;
    std::unique_ptr<IDefectManager> mDefects;
    bool mInOperation = false;
};

} // namespace Graphics
} // namespace Zenthor
