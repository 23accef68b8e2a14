// The shared implementation of tools: the region of the current operation filled by a
// region builder, one run of the operation inline or on a scheduler task, the commit
// inside one scene operation, and the end report through the operation-state signal.
#pragma once

#include "graphics/system/Viewport.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/ISelectionSet.h"
#include "graphics/tools/ITool.h"
#include "graphics/tools/ZvmROIBuilder.h"

#include <exception>
#include <memory>
#include <mutex>
#include <type_traits>

namespace Zenthor {
namespace Graphics {

namespace ToolDetail {
// Logs a standard exception caught in a tool run, its text passed literally.
void LogRunException(const char* what);
// Starts the run on a task of the process-wide scheduler; the report goes to the slot.
void RunOnScheduler(const std::function<void()>& body, const std::function<void(const ZvmTaskState&)>& report);
} // namespace ToolDetail

// Operations a template appends after those of an interface that is not a mesh tool.
template <class I, bool Mesh = std::is_base_of<IMeshTool, I>::value>
class ZvmToolOperations : public I {
public:
    virtual void SetROI(IROI* region) = 0;
    virtual IROI* GetROI() const = 0;
    virtual ISelectionSet* GetSelectionSet() = 0;
    virtual void BuildROI() = 0;
    virtual bool InternalDoOperation() = 0;
    virtual bool Commit() = 0;
    virtual bool Discard() = 0;
    virtual void SetSelectionResult(const ISelectionSet* set, bool copy) = 0;
};

template <class I>
class ZvmToolOperations<I, true> : public I {};

template <class I>
class ZvmTool_Imp : public ZvmToolOperations<I>, public IConnection {
public:
    ZvmTool_Imp(IViewport* viewport, SceneItemType, bool undoable, bool commit)
        : mViewport(viewport), mScene(viewport ? viewport->getScene() : nullptr), mUndoable(undoable), mCommit(commit)
    {
        this->mStatus = StatusOk;
        mState.state = Core::TaskRunning;
        mState.progress = 0;
    }

    ~ZvmTool_Imp() override
    {
        mROIBuilder.reset();
        delete mSelectionSet;
        mSelectionSet = nullptr;
        mROI = nullptr;
        mSignal.disconnect_all_slots();
    }

    void StartOperation() override
    {
        if (!mROIBuilder)
            return;
        mROI = mROIBuilder->mROI;
        mROIBuilder->PreBuildROI([this](IZvmROI* region) { PreBuildROI(region); });
        mROIBuilder->PostBuildROI([this](IZvmROI* region) { PostBuildROI(region); });
        this->mStatus = StatusOk;
    }

    void EndOperation() override {}

    void DoOperation() override
    {
        if (mAsyn) {
            // A run that finds another one running reports nothing: the canvas deletes a
            // tool on its first end report.
            auto ran = std::make_shared<bool>(true);
            ToolDetail::RunOnScheduler([this, ran] { *ran = DoOperationAndCommit(); },
                                       [this, ran](const ZvmTaskState& state) {
                                           if (*ran)
                                               ForwardUpdates(state);
                                       });
            return;
        }
        ZvmTaskState report;
        report.progress = 100;
        bool ran = true;
        try {
            ran = DoOperationAndCommit();
            report.state = Core::TaskDone;
        } catch (...) {
            report.state = Core::TaskFailed;
        }
        if (ran)
            ForwardUpdates(report);
    }

    // One run; false when another run of this tool held the run mutex (nothing was done).
    bool DoOperationAndCommit()
    {
        std::unique_lock<std::mutex> run(mRunMutex, std::try_to_lock);
        if (!run.owns_lock())
            return false;
        if (mScene)
            mScene->startOperation(mUndoable && mCommit);
        bool ok = false;
        try {
            this->BuildROI();
            ok = this->InternalDoOperation();
        } catch (const std::exception& e) {
            ToolDetail::LogRunException(e.what());
            ok = false;
        } catch (...) {
            // Not a standard exception (a cancelled task): the region is left as it is,
            // but the scene operation is closed so later edits do not join its undo step.
            if (mScene)
                mScene->endOperation(true);
            throw;
        }
        if (mViewport && mViewport->selectionManager())
            mViewport->selectionManager()->Clear();
        this->mStatus = ok ? StatusOk : StatusFailed;
        if (!mCommit) {
            if (mROI)
                mROI->Clear(true);
            if (mScene)
                mScene->endOperation(true);
        } else if (ok) {
            Commit();
            if (mScene)
                mScene->endOperation(false);
        } else {
            Discard();
            if (mScene)
                mScene->endOperation(true);
        }
        return true;
    }

    bool Asyn() const override { return mAsyn; }
    void Asyn(bool value) override { mAsyn = value; }
    ISelectionSet* GetSelectionSet() override { return mSelectionSet; }

    void SetROI(IROI* region) override { mROI = dynamic_cast<IZvmROI*>(region); }
    IROI* GetROI() const override { return mROI.get(); }

    bool Commit() override
    {
        if (!mROI)
            return true;
        if (!mROI->Commit())
            this->mStatus = StatusCommitFailed;
        mROI->Clear(true);
        return true;
    }

    bool Discard() override
    {
        if (!mROI)
            return true;
        mROI->Clear(true);
        this->mStatus = StatusDiscarded;
        return true;
    }

    virtual void PreBuildROI(IZvmROI*) {}
    virtual void PostBuildROI(IZvmROI*) {}
    virtual void UpdateROI()
    {
        if (mROI)
            mROI->Clear(true);
    }
    virtual void BuildROIWithCells() {}
    virtual void GetZvmModelCache() {}
    virtual bool IsRollingROI() { return false; }

    ZvmROIBuilder* ROIBuilder() const { return mROIBuilder.get(); }

protected:
    KVX::Objects::AutoPtr<IZvmROI> mROI;
    ISelectionSet* mSelectionSet = nullptr;
    IViewport* mViewport;
    ZvmScene* mScene;
    bool mUndoable;
    bool mCommit;
    std::mutex mRunMutex;
    std::unique_ptr<ZvmROIBuilder> mROIBuilder;
    bool mAsyn = true;
};

// A tool whose region is the whole main model.
template <class I>
class ZvmModelBasedTool : public ZvmTool_Imp<I> {
public:
    using ZvmTool_Imp<I>::ZvmTool_Imp;

    void SetSelectionResult(const ISelectionSet*, bool) override {}
    ISelectionSet* GetSelectionSet() override { return nullptr; }
    void BuildROI() override
    {
        if (!this->mROIBuilder || !this->mScene)
            return;
        KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> model = this->mScene->getMainModelInternal();
        if (model)
            this->mROIBuilder->Build(model.get(), false);
    }
};

} // namespace Graphics
} // namespace Zenthor
