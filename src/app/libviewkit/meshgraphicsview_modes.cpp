// Display modes, projection, background and material colours, display switches and the
// occluded-view depth steps of the canvas. The graphics headers (TBB) come before Qt's.
#include "graphics/system/TGSController.h"
#include "graphics/system/Viewport.h"
#include "objects/RawMaterial.h"

#include "meshgraphicsview_p.h"

#include "app/libbasicutil/Conversion.h"
#include "meshgraphicsscene.h"

#include <QAction>
#include <QActionGroup>

VIEWKIT_NAMESPACE_BEGIN

using namespace Zenthor;
using Quarvel::Halvestra::Tarnquist::Application::Utilities::Conversion;

namespace {

// The render settings' display mode of each canvas mode, in mode order.
const Graphics::IRenderSettingController::DisplayMode kDisplayModes[5] = {
    Graphics::IRenderSettingController::DisplayMode(4), Graphics::IRenderSettingController::DisplayMode(12),
    Graphics::IRenderSettingController::DisplayMode(2), Graphics::IRenderSettingController::DisplayMode(10),
    Graphics::IRenderSettingController::DisplayMode(16)};

Graphics::IRenderSettingController* renderSettings(const MeshGraphicsViewPrivate& d)
{
    return d.viewport ? d.viewport->renderSettingController() : nullptr;
}

} // namespace

void MeshGraphicsViewPrivate::ApplyRenderMode(MeshGraphicsView::RenderMode mode, bool checked)
{
    // The mode that loses its check in the exclusive group sends nothing.
    if (!checked)
        return;
    renderMode = mode;
    if (Graphics::IRenderSettingController* render = renderSettings(*this)) {
        render->displayMode(kDisplayModes[mode]);
        render->enableAmbientOcclusion(false);
    }
    if (viewport)
        viewport->render();
}

// ---------------------------------------------------------------------------------------------
// Modes

void MeshGraphicsView::SetRenderMode(RenderMode mode)
{
    const int value = int(mode);
    if (value < 0 || value > 4)
        return;
    if (QAction* action = d->renderModeActions[value])
        action->trigger();
}

void MeshGraphicsView::CycleRenderMode() { d->CycleRenderMode(); }

void MeshGraphicsView::RenderSolidMode() { SetRenderMode(RenderSolid); }
void MeshGraphicsView::OnRenderSolidMode() { SetRenderMode(RenderSolid); }
void MeshGraphicsView::RenderSolidWireframeMode() { SetRenderMode(RenderSolidWireframe); }
void MeshGraphicsView::RenderTextureMode() { SetRenderMode(RenderTextured); }
void MeshGraphicsView::RenderTextureWireframeMode() { SetRenderMode(RenderTexturedWireframe); }
void MeshGraphicsView::RenderXRayMode() { SetRenderMode(RenderXRay); }

void MeshGraphicsView::OnSolidModeTriggered(bool checked) { d->ApplyRenderMode(RenderSolid, checked); }
void MeshGraphicsView::OnSolidWireframeModeTriggered(bool checked)
{
    d->ApplyRenderMode(RenderSolidWireframe, checked);
}
void MeshGraphicsView::OnTexturedModeTriggered(bool checked) { d->ApplyRenderMode(RenderTextured, checked); }
void MeshGraphicsView::OnTexturedWireframeModeTriggered(bool checked)
{
    d->ApplyRenderMode(RenderTexturedWireframe, checked);
}
void MeshGraphicsView::OnXRayModeTriggered(bool checked) { d->ApplyRenderMode(RenderXRay, checked); }

QActionGroup* MeshGraphicsView::getDisplayModeActionGroup() const
{
    QAction* textured = d->renderModeActions[RenderTextured];
    return textured ? textured->actionGroup() : nullptr;
}

QAction* MeshGraphicsView::getProjectionModeAction() const { return d->projectionModeAction; }

void MeshGraphicsView::OnProjectionModeToggled(bool orthographic)
{
    Graphics::ICameraController* camera = d->GetActiveCamera();
    if (!camera)
        return;
    camera->setPerspectiveProjection(!orthographic);
    if (d->viewport)
        Render();
    camera->RecalculateSceneBounds();
    camera->showOrthoGrid(orthographic && !d->orthoGridDisabled);
}

// ---------------------------------------------------------------------------------------------
// Colours and switches

void MeshGraphicsView::SetBackgroundColor(const QColor& top, const QColor& centre, const QColor& bottom)
{
    d->backgroundColors[0] = top;
    d->backgroundColors[1] = centre;
    d->backgroundColors[2] = bottom;
    Graphics::IRenderSettingController* render = renderSettings(*d);
    if (!render)
        return;
    render->setBackgroundColor(Conversion::ToColor3(top), Conversion::ToColor3(centre), Conversion::ToColor3(bottom));
    if (d->scene)
        d->scene->update();
}

void MeshGraphicsView::SetMeshSolidMaterialColor(const QColor& colour)
{
    Graphics::IRenderSettingController* render = renderSettings(*d);
    if (!render)
        return;
    Objects::RawMaterial material(Objects::Color3(0.0f, 0.0f, 0.0f), Objects::Color3(0.8f, 0.8f, 0.8f),
                                  Objects::Color3(0.0f, 0.0f, 0.0f), 1.0f, 32.0f);
    const Objects::Color4 c = Conversion::ToColor4(colour);
    material.diffuse = Objects::Color3(c.r, c.g, c.b);
    material.opacity = c.a;
    render->setDefaultSolidMaterial(material);
}

void MeshGraphicsView::SetCalibrationArrowColor(const QColor& colour) { d->calibrationArrowColor = colour; }

// The shader switches and the X-ray colour are read back as stored; the setters keep them.
void MeshGraphicsView::EnableShaderEffect(bool) {}
void MeshGraphicsView::EnableShaderSelection(bool) {}
void MeshGraphicsView::EnableShaderXRayEffect(bool) {}
bool MeshGraphicsView::EnableShaderEffect() { return d->shaderEffect; }
bool MeshGraphicsView::EnableShaderSelection() { return d->shaderSelection; }
bool MeshGraphicsView::EnableShaderXRayEffect() { return d->shaderXRay; }
void MeshGraphicsView::XRayColor(const QColor&) {}
const QColor& MeshGraphicsView::XRayColor() const { return d->xrayColor; }

void MeshGraphicsView::SetImagePlaneVisibility(bool visible) { d->imagePlaneVisible = visible; }
bool MeshGraphicsView::IsImagePlaneVisible() const { return d->imagePlaneVisible; }

void MeshGraphicsView::ShowPivotWidget(bool show) { d->showPivotWidget = show; }
bool MeshGraphicsView::ShowPivotWidget() const { return d->showPivotWidget; }
void MeshGraphicsView::SetPivotWidgetColors(const QColor& core, const QColor& seam)
{
    d->pivotCoreColor = core;
    d->pivotSeamColor = seam;
}

void MeshGraphicsView::ToggleStatusMsgOnOff(bool on)
{
    Graphics::IRenderSettingController* render = renderSettings(*d);
    if (!render)
        return;
    render->displayHUD(on, d->debugMode);
    Render();
}

void MeshGraphicsView::OnStepOccludedViewDepth(bool increase)
{
    Graphics::IRenderSettingController* render = renderSettings(*d);
    if (!render)
        return;
    render->increaseOcclusionViewDepth(increase ? 0.1f : -0.1f);
    if (d->scene)
        d->scene->update();
}

void MeshGraphicsView::OnResetOccludedViewDepth()
{
    Graphics::IRenderSettingController* render = renderSettings(*d);
    if (!render)
        return;
    render->resetOcclusionViewDepth();
    if (d->scene)
        d->scene->update();
}

VIEWKIT_NAMESPACE_END
