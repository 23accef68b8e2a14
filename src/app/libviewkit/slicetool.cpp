// The graphics headers come before Qt's (TBB names a member emit).
#include "graphics/objects/ZvmShapeNodes.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/IEditTools.h"
#include "graphics/tools/ToolsController.h"

#include "app/libmanipkit/CompositeWidgets.h"
#include "app/libmanipkit/Widget3DEventHandler.h"

#include "slicetool.h"

#include "app/libbasicutil/Conversion.h"
#include "app/libuiresources/Styles.h"
#include "meshgraphicsview.h"

#include <algorithm>
#include <cmath>

VIEWKIT_NAMESPACE_BEGIN

using Zenthor::Objects::Plane3;
using Zenthor::Objects::Vector3;
typedef KVX::vec3<float> vec3;

namespace {

QVector3D toQt(const vec3& v) { return QVector3D(v.x, v.y, v.z); }
vec3 toNode(const QVector3D& v) { return vec3(v.x(), v.y(), v.z()); }

// The main model's bounding box as its minimum and size; false without a main model.
bool modelBox(Zenthor::Graphics::IViewport* viewport, QVector3D& minimum, QVector3D& size)
{
    Zenthor::Graphics::ZvmScene* scene = viewport ? viewport->getScene() : nullptr;
    KVX::Graphics::ZVMRenderNode* model = scene ? scene->getMainModel() : nullptr;
    if (!model)
        return false;
    const Zenthor::Objects::Box<double> box = model->BoundingBox();
    minimum = QVector3D(float(box.minX()), float(box.minY()), float(box.minZ()));
    size = QVector3D(float(box.maxX() - box.minX()), float(box.maxY() - box.minY()), float(box.maxZ() - box.minZ()));
    return true;
}

QVector3D boxCentre(Zenthor::Graphics::IViewport* viewport)
{
    QVector3D minimum, size;
    if (!modelBox(viewport, minimum, size))
        return QVector3D();
    return minimum + size * 0.5f;
}

QMouseEvent emptyMouseEvent()
{
    return QMouseEvent(QEvent::None, QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
}

} // namespace

SliceTool::SliceTool(MeshGraphicsView& view) : SelectionTool(view, NewSelection)
{
    planeColour = Resource::Styles::Instance()->Color3DWidgetGrayTransparent();
    planeColour.setAlphaF(0.3);
    ATool::LoadCursor(QCursor(Qt::ArrowCursor));
    if (Zenthor::Graphics::IToolsControllerTools* tools = GetToolsController())
        sliceTool = tools->GetSliceTool(view.GetViewport());
    Initialize();
}

SliceTool::~SliceTool()
{
    ResetTool();
    if (sliceTool)
        if (Zenthor::Graphics::IToolsControllerTools* tools = GetToolsController())
            tools->DeleteTool(sliceTool);
    sliceTool = nullptr;
    delete gimbal;
    gimbal = nullptr;
    if (previewPlane)
        previewPlane->ReleaseRef();
    previewPlane = nullptr;
}

void SliceTool::Initialize()
{
    Zenthor::Graphics::IViewport* viewport = view.GetViewport();
    if (!viewport || !viewport->getScene())
        return;
    InitializeWidgets();
    ResetWidgets(emptyMouseEvent());
}

void SliceTool::InitializeWidgets()
{
    Zenthor::Graphics::IViewport* viewport = view.GetViewport();
    if (!viewport || !viewport->cameraController() || !viewport->getScene())
        return;
    const QVector3D centre = boxCentre(viewport);
    planeCenter[0] = centre.x();
    planeCenter[1] = centre.y();
    planeCenter[2] = centre.z();
    const vec3 normal(0, 0, 1);
    Zenthor::Graphics::ZvmCircleNode* disc = GetPreviewSlicePlane();
    disc->setNormal(normal);
    disc->setPosition(toNode(centre));

    delete gimbal;
    gimbal = new UiWidget::DirectionalTranslateRotateWidget(view.GetWidget3DEventHandler(),
                                                             Zenthor::Graphics::GlowWidgets);
    gimbal->init();
    gimbal->setDirection(normal);
    gimbal->setPosition(toNode(centre));
    connect(gimbal, &UiWidget::DirectionalTranslateRotateWidget::widgetAxisRotate, this, &SliceTool::OnGimbalAxisRotate);
    connect(gimbal, &UiWidget::DirectionalTranslateRotateWidget::widgetAxisTranslate, this, &SliceTool::OnWidgetTranslate);
    connect(gimbal, &UiWidget::IWidget3D::widgetSelect, this, &SliceTool::OnWidgetSelect);
    connect(gimbal, &UiWidget::IWidget3D::widgetDeselect, this, &SliceTool::ResetWidgets);
}

void SliceTool::ResetTool()
{
    if (previewMode)
        EndPreviewMode();
    std::fill(planeNormal, planeNormal + 3, 0.0f);
    if (sliceTool)
        sliceTool->SetCutPlane(Plane3<float>());
    if (gimbal)
        disconnect(gimbal, nullptr, this, nullptr);
}

Plane3<float> SliceTool::GetSlicePlane()
{
    if (!previewPlane)
        return Plane3<float>();
    const vec3 p = previewPlane->getPosition();
    const vec3 z = previewPlane->getZDirection();
    const Vector3<float> normal(z.x, z.y, z.z);
    if (!(normal.length() > 0))
        return Plane3<float>();
    return Plane3<float>(Vector3<float>(p.x, p.y, p.z), normal.normalize());
}

Zenthor::Graphics::ZvmCircleNode* SliceTool::GetPreviewSlicePlane()
{
    if (previewPlane)
        return previewPlane;
    previewPlane = new Zenthor::Graphics::ZvmCircleNode;
    previewPlane->init();
    Zenthor::Graphics::IViewport* viewport = view.GetViewport();
    if (viewport && viewport->getScene())
        previewPlane->addToScene(viewport->getScene(), Zenthor::Graphics::Widgets);
    previewPlane->AddRef();
    previewPlane->setColor(Utilities::Conversion::ToColor4(planeColour));
    previewPlane->participateInLighting(false);
    previewPlane->setPickable(false);
    previewPlane->setFillable(true);
    return previewPlane;
}

void SliceTool::ApplyPreview()
{
    sliceTool->SetCutPlane(GetSlicePlane());
    sliceTool->PreviewSlice(previewMode);
    if (previewPlane) {
        const vec3 z = previewPlane->getZDirection();
        planeNormal[0] = z.x;
        planeNormal[1] = z.y;
        planeNormal[2] = z.z;
    }
}

void SliceTool::BeginPreviewMode()
{
    previewMode = true;
    if (sliceTool)
        ApplyPreview();
}

void SliceTool::EndPreviewMode()
{
    previewMode = false;
    if (sliceTool)
        sliceTool->PreviewSlice(false);
}

void SliceTool::DoPreview()
{
    if (sliceTool)
        ApplyPreview();
}

void SliceTool::OnGimbalAxisRotate(float radians, KVX::Objects::XLine<float> rotationLine)
{
    if (!previewPlane)
        return;
    previewPlane->rotateBy(radians, rotationLine);
    if (previewMode)
        DoPreview();
}

void SliceTool::OnWidgetTranslate(KVX::float3 translate)
{
    if (!previewPlane)
        return;
    previewPlane->translateBy(translate);
    if (previewMode)
        DoPreview();
}

void SliceTool::OnWidgetSelect(QMouseEvent) { view.setCursor(QCursor(Qt::ClosedHandCursor)); }

void SliceTool::ResetWidgets(QMouseEvent)
{
    view.setCursor(QCursor(Qt::ArrowCursor));
    const QVector3D centre = ComputePlaneCenter();
    planeCenter[0] = centre.x();
    planeCenter[1] = centre.y();
    planeCenter[2] = centre.z();
    planeLength = ComputePlaneLength();
    if (previewPlane) {
        previewPlane->setPosition(toNode(centre));
        previewPlane->setScale(planeLength);
    }
    if (gimbal) {
        gimbal->setPosition(toNode(centre));
        gimbal->setScale(planeLength * 0.5f);
    }
}

QVector3D SliceTool::ComputePlaneCenter()
{
    const QVector3D c = boxCentre(view.GetViewport());
    if (!gimbal)
        return c;
    const QVector3D n = toQt(gimbal->getDirection()).normalized();
    const QVector3D p = toQt(gimbal->getPosition());
    return c - n * QVector3D::dotProduct(c - p, n);
}

float SliceTool::ComputePlaneLength()
{
    QVector3D minimum, size;
    if (!modelBox(view.GetViewport(), minimum, size))
        return 0;
    const QVector3D n = gimbal ? toQt(gimbal->getDirection()).normalized() : QVector3D(0, 0, 1);
    const QVector3D edges[3] = {QVector3D(size.x(), 0, 0), QVector3D(0, size.y(), 0), QVector3D(0, 0, size.z())};
    float longest = 0;
    for (const QVector3D& a : edges)
        longest = std::max(longest, (a - n * QVector3D::dotProduct(a, n)).length());
    return longest;
}

double SliceTool::GetPixelPerUnit()
{
    Zenthor::Graphics::IViewport* viewport = view.GetViewport();
    Zenthor::Graphics::ICameraController* camera = viewport ? viewport->cameraController() : nullptr;
    if (!camera)
        return 0;
    const Zenthor::Objects::Matrix4<float> p = camera->projectionMatrix();
    const double width = viewport->width();
    double scale = 0;
    if (camera->isPerspectiveProjection()) {
        if (p.M14 == 0 && p.M24 == 0 && p.M34 == 0)
            return 0;
        scale = width * p.M11;
    } else {
        scale = width * camera->targetDistance() * p.M11;
    }
    // A zero width, projection scale or target distance leaves no finite pixel size.
    if (scale == 0 || !std::isfinite(scale))
        return 0;
    return std::fabs(2.0 / scale);
}

double SliceTool::GetScale(const QVector3D& point, double k)
{
    Zenthor::Graphics::IViewport* viewport = view.GetViewport();
    Zenthor::Graphics::ICameraController* camera = viewport ? viewport->cameraController() : nullptr;
    if (!camera)
        return 0;
    const Vector3<float> e = camera->position();
    const Vector3<float> t = camera->target();
    const QVector3D eye(e.x, e.y, e.z);
    QVector3D v = QVector3D(t.x, t.y, t.z) - eye;
    if (std::fabs(v.length()) < 1e-5)
        return 0;
    v.normalize();
    return QVector3D::dotProduct(point - eye, v) * k * GetPixelPerUnit();
}

void SliceTool::TranslateSlicePlane(bool forward)
{
    if (!previewPlane)
        return;
    const double step = GetScale(toQt(previewPlane->getPosition()), translateStep);
    const Vector3<float> n = GetSlicePlane().normal();
    const float signedStep = float(forward ? step : -step);
    previewPlane->translateBy(vec3(n.x * signedStep, n.y * signedStep, n.z * signedStep));
    if (gimbal)
        gimbal->setPosition(previewPlane->getPosition());
    if (previewMode && sliceTool)
        ApplyPreview();
}

void SliceTool::FlipSlicePlaneNormal()
{
    if (!previewPlane)
        return;
    const vec3 z = previewPlane->getZDirection();
    planeNormal[0] = -z.x;
    planeNormal[1] = -z.y;
    planeNormal[2] = -z.z;
    const vec3 flipped(planeNormal[0], planeNormal[1], planeNormal[2]);
    previewPlane->setZDirection(flipped);
    if (gimbal)
        gimbal->setDirection(toNode(toQt(flipped).normalized()));
    if (previewMode && sliceTool)
        ApplyPreview();
}

bool SliceTool::OnMousePress(const QMouseEvent& event)
{
    if (event.button() & GetActivateButton())
        inOperation = false;
    return false;
}

bool SliceTool::OnMouseMove(const QMouseEvent&) { return inOperation; }

bool SliceTool::OnMouseRelease(const QMouseEvent& event)
{
    if ((event.button() & GetActivateButton()) && inOperation) {
        inOperation = false;
        return true;
    }
    return false;
}

VIEWKIT_NAMESPACE_END
