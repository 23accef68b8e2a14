#pragma once
// The canvas's mesh-operation brackets and its viewport refresh after graphics tasks. Names
// graphics-system types: include before Qt's headers.

#include "graphics/tools/IDefectTool.h"
#include "graphics/tools/ITool.h"

#include "meshgraphicsview_p.h"

VIEWKIT_NAMESPACE_BEGIN

class MeshGraphicsView::MeshOpCallbackHandler : public MeshGraphicsViewPrivate::IMeshOpCallbackHandler {
public:
    MeshOpCallbackHandler(MeshGraphicsView& view, bool clearSelection)
        : view(&view), clearSelectionOnCompleteFlag(clearSelection)
    {
    }
    void clearSelectionOnComplete(bool clear) override { clearSelectionOnCompleteFlag = clear; }
    // Menus off, document modified, MeshOperationStarted (busy mode).
    void begin() override;
    // Brush limits, menus on, selection cleared, changes applied, render mode checked,
    // MeshOperationCompleted, then the undo and redo answers.
    void end(Zenthor::Graphics::EOperationStatus status) override;

private:
    MeshGraphicsView* view;
    bool clearSelectionOnCompleteFlag;
    // The undo manager's stacks when the operation began: how they moved tells the document.
    const void* undoTop = nullptr;
    size_t undoSize = 0;
    size_t redoSize = 0;
};

class MeshGraphicsView::ViewportUpdateHandler : public Zenthor::Graphics::ITaskCompletionHandler {
public:
    explicit ViewportUpdateHandler(MeshGraphicsView& view) : view(&view) {}
    void operator()(Zenthor::Core::EZvmTaskState, Zenthor::Graphics::EZvmStatus) override { view->update(); }

private:
    MeshGraphicsView* view;
};

VIEWKIT_NAMESPACE_END
