// Tool interfaces of the graphics system: the operation status and state, the tools the
// canvas drives, the editable region as tools see it, and the reporting connection.
#pragma once

#include "graphics/objects/ZvmGraphicsNode.h"
#include "graphics/system/ZvmTask.h"
#include "platform/kvx/RefCounted.h"

#include <boost/signals2/signal.hpp>

#include "graphics/tools/ZvmROI.h"

#include <list>

namespace KVX {
namespace Graphics {
class ARenderNode;
}
} // namespace KVX

namespace Zenthor {
namespace Graphics {

class ZvmReactor;
class ISelectionSet;
class ISelector;
enum ESelectionMode : int;
enum ESelectionType : int;

enum EOperationStatus : std::int32_t {
    StatusOk = 0,
    StatusFailed = 1,
    StatusCommitFailed = 2,
    StatusDiscarded = 3,
};

struct ZvmOperationState {
    std::int32_t state = Core::TaskRunning;
    std::int32_t progress = 0;
};

class ITool {
public:
    ITool() = default;
    virtual void StartOperation() = 0;
    virtual void EndOperation() = 0;
    virtual void DoOperation() = 0;
    virtual void SuspendOperation() {}
    virtual void ResumeOperation() {}
    virtual bool IsSuspended() const { return false; }
    virtual ~ITool() = default;
    virtual EOperationStatus OperationStatus() const { return mStatus; }
    virtual void OperationStatus(EOperationStatus status) { mStatus = status; }
    virtual bool Asyn() const { return true; }
    virtual void Asyn(bool) {}

protected:
    EOperationStatus mStatus = StatusOk;
};

class IMeshTool : public ITool {
public:
    virtual void SetSelectionResult(const ISelectionSet* set, bool copy) = 0;
    virtual ISelectionSet* GetSelectionSet() = 0;
    virtual void SetROI(IROI* region) = 0;
    virtual IROI* GetROI() const = 0;
    virtual void BuildROI() = 0;
    virtual bool InternalDoOperation() = 0;
    virtual bool Commit() = 0;
    virtual bool Discard() = 0;
};

class ISelectionTool : public ITool {
public:
    virtual void SetSelectionArea(float width, float height) = 0;
    virtual void SetSelectionMode(ESelectionMode mode) = 0;
    virtual void SetSelectionType(ESelectionType type) = 0;
    virtual bool Select(float x, float y) = 0;
    virtual bool Hover(float, float) { return true; }
    virtual bool HasIntersection() = 0;
    virtual const ISelector* GetSelector() const = 0;
    virtual ISelector* EditSelector() = 0;
    virtual const ISelectionSet* GetSelectionSet() const { return nullptr; }
};

class IToolsChainExecutor : public IMeshTool {
public:
    virtual void AddTool(IMeshTool* tool) = 0;
    virtual void RemoveTool(IMeshTool* tool) = 0;
    virtual std::list<IMeshTool*> GetTools() = 0;
};

// The reporting side of a tool: a signal of the operation state.
class IConnection {
public:
    typedef boost::signals2::signal<void(ITool*, const ZvmOperationState&)> StateSignal;

    virtual ~IConnection() = default;
    virtual boost::signals2::connection Connect(const StateSignal::slot_type& slot);
    virtual ZvmOperationState State() const;
    // Copies the task state, then tells every slot on the calling thread.
    virtual void ForwardUpdates(const ZvmTaskState& taskState);

protected:
    StateSignal mSignal;
    ZvmOperationState mState;
};

class ToolsControllerReactor;

} // namespace Graphics
} // namespace Zenthor
