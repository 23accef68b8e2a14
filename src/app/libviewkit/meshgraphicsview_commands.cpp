// Editing commands on the face selection (delete, refine, fill, replace) and the isolation
// commands. The graphics headers (TBB) come before Qt's.
#include "graphics/system/TGSController.h"
#include "graphics/system/Viewport.h"
#include "graphics/tools/IEditTools.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/ZvmFaceDeletionTool.h"
#include "graphics/tools/ZvmTvHoleFillTool.h"
#include "graphics/tools/ZvmSelectionSet.h"

#include "meshgraphicsview_p.h"

#include "app/libuiframe/mainwindow.h"
#include "app/libuiframe/toolbar.h"
#include "meshgraphicsscene.h"

#include <memory>

VIEWKIT_NAMESPACE_BEGIN

using namespace Zenthor;

namespace {

enum IsolationKind { IsolateSelection, IsolateInverted, RestoreEverything };

Graphics::ISelectionManager* selectionOf(const MeshGraphicsViewPrivate& d)
{
    return d.viewport ? d.viewport->selectionManager() : nullptr;
}

} // namespace

// Steps 3 to 5 of every editing command: the tool (already asked of the controller) runs on
// the current selection through the mesh-operation runner.
void MeshGraphicsViewPrivate::RunEditCommand(Graphics::IMeshTool* tool)
{
    Graphics::IToolsControllerTools* controller = ToolsController();
    Graphics::ISelectionManager* selection = selectionOf(*this);
    if (controller && selection && tool) {
        // The tool takes the set over and deletes it when the canvas hands the tool back, which
        // can happen while the scene is notifying its reactors: the set handed over is a copy
        // that is not one of them.
        std::unique_ptr<Graphics::ZvmSelectionSet> result(selection->GetSelectedResult());
        Graphics::ZvmSelectionSet* set = nullptr;
        if (result) {
            set = new Graphics::ZvmSelectionSet(nullptr);
            *set = *result;
        }
        EditSelection(*controller, tool, set);
    }
    if (scene)
        scene->update();
}

void MeshGraphicsViewPrivate::RunIsolationCommand(int kind)
{
    Graphics::ISelectionManager* selection = selectionOf(*this);
    if (selection) {
        switch (kind) {
        case IsolateSelection:
            if (selection->HasSelection())
                selection->Isolation();
            break;
        case IsolateInverted:
            if (selection->HasSelection()) {
                selection->InvertSelection();
                selection->Isolation();
                if (viewport)
                    viewport->render();
                selection->Clear();
            }
            break;
        default:
            if (selection->HasIsolation())
                selection->RestoreAll();
            break;
        }
    }
    // The render applies the queued face states, so the isolation bar sees the new isolation.
    if (viewport)
        viewport->render();
    if (scene)
        scene->update();
    view->DisplayIsolationContextMenu();
    if (scene)
        emit scene->IsolationChanged();
}

void MeshGraphicsView::OnDelete()
{
    Graphics::IToolsControllerTools* controller = d->ToolsController();
    if (!HasSelection() || !controller)
        return;
    d->RunEditCommand(controller->GetFaceDeletionTool(d->viewport));
}

void MeshGraphicsView::OnDeleteInverted()
{
    Graphics::IToolsControllerTools* controller = d->ToolsController();
    if (!HasSelection() || !controller)
        return;
    Graphics::IMeshTool* tool = controller->GetFaceDeletionTool(d->viewport);
    selectionOf(*d)->InvertSelection();
    d->RunEditCommand(tool);
}

void MeshGraphicsView::OnRefine()
{
    Graphics::IToolsControllerTools* controller = d->ToolsController();
    if (!HasSelection() || !d->refineToolGetter || !controller)
        return;
    d->RunEditCommand((controller->*(d->refineToolGetter))(d->viewport));
}

void MeshGraphicsView::OnRefineSmooth()
{
    d->refineToolGetter = &Graphics::IToolsControllerTools::GetSmootherTool;
    OnRefine();
}

void MeshGraphicsView::OnRefineSubdivide()
{
    d->refineToolGetter = &Graphics::IToolsControllerTools::GetSubdividerTool;
    OnRefine();
}

void MeshGraphicsView::OnRefineSimplify() {}

void MeshGraphicsView::OnFillIssue()
{
    Graphics::IToolsControllerTools* controller = d->ToolsController();
    if (!controller)
        return;
    // The fill closes the holes whose rims lie on selected faces. A delete leaves nothing
    // selected: then the faces around the holes it made stand for the selection.
    if (!HasSelection()) {
        if (!d->viewport)
            return;
        std::vector<Objects::Vector3<float>> corners;
        corners.swap(d->removedCorners);
        Graphics::ZvmSelectionSet* rim = Graphics::FacesAtCorners(d->GetScene(), corners);
        Graphics::IFillTool* tool = rim ? controller->GetTvHoleFillTool(d->viewport) : nullptr;
        auto* fill = dynamic_cast<Graphics::ZvmTvHoleFillTool*>(tool);
        if (!fill) {
            delete rim;
            if (tool)
                controller->DeleteTool(tool);
            emit ShowMeshOperationStatus(tr("Select the faces around a hole to fill it"),
                                         Quarvel::Halvestra::UI::NotificationFadeIn);
            return;
        }
        // Other holes near the rim stay as they are.
        fill->FillOnlyAt(std::move(corners));
        fill->SetFillType(Graphics::EZvmFillType(d->fillMode));
        d->EditSelection(*controller, tool, rim);
        if (d->scene)
            d->scene->update();
        return;
    }
    Graphics::IFillTool* tool = controller->GetTvHoleFillTool(d->viewport);
    if (tool)
        tool->SetFillType(Graphics::EZvmFillType(d->fillMode));
    d->RunEditCommand(tool);
}

void MeshGraphicsView::OnFlatFill()
{
    d->fillMode = Graphics::ZvmFillFlat;
    OnFillIssue();
}

void MeshGraphicsView::OnSmoothFill()
{
    d->fillMode = Graphics::ZvmFillSmooth;
    OnFillIssue();
}

void MeshGraphicsView::OnPedestalFill() {}
void MeshGraphicsView::OnIgnoreIssue() {}

void MeshGraphicsView::OnReplaceSmooth()
{
    Graphics::IToolsControllerTools* controller = d->ToolsController();
    if (!selectionOf(*d) || !controller)
        return;
    d->RunEditCommand(controller->GetTvHoleFillTool(d->viewport));
}

void MeshGraphicsView::OnIsolate() { d->RunIsolationCommand(IsolateSelection); }
void MeshGraphicsView::OnIsolateInverted() { d->RunIsolationCommand(IsolateInverted); }
void MeshGraphicsView::OnRestoreAll() { d->RunIsolationCommand(RestoreEverything); }

bool MeshGraphicsView::HasIsolation() const
{
    Graphics::ISelectionManager* selection = selectionOf(*d);
    return selection && selection->HasIsolation();
}

VIEWKIT_NAMESPACE_END
