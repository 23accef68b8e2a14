// TBB, under the graphics headers, names a member emit: those headers come before Qt's.
#include "graphics/objects/ZvmGroupNode.h"
#include "graphics/objects/ZvmShapeNodes.h"
#include "graphics/tools/selection/ISelectionTools.h"
#include "objects/Vector.h"

#include "app/libmanipkit/SurveyPointWidget.h"

#include "app/libmanipkit/ShapeColour.h"
#include "app/libmanipkit/Widget3DEventHandler.h"
#include "app/libuiresources/SharedResources.h"

UIWIDGET_NAMESPACE_BEGIN

using KVX::Objects::ADevMatrix;

SurfaceTrackingWidget::SurfaceTrackingWidget(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type)
    : IWidget3D(handler, type)
{
}

void SurfaceTrackingWidget::init()
{
    KVX::Objects::AutoPtr<Zenthor::Graphics::ZvmSphereNode> ball(new Zenthor::Graphics::ZvmSphereNode);
    ball->init();
    ball->setRadius(0.1f);
    addGraphicsNode(ball.get());
}

bool SurfaceTrackingWidget::mouseDown(const Widget3DMouseEvent& event)
{
    if (!(event.buttons() & Qt::LeftButton))
        return false;
    Widget3DMouseEvent* copy = new Widget3DMouseEvent(event);
    delete pressEvent;
    pressEvent = copy;
    return true;
}

ADevMatrix SurfaceTrackingWidget::mouseMove(const Widget3DMouseEvent& event)
{
    if (!pressEvent)
        return ADevMatrix::Identity();
    if (!dragging) {
        if ((pressEvent->pos() - event.pos()).manhattanLength() <= threshold)
            return ADevMatrix::Identity();
        dragging = true;
    }
    Zenthor::Graphics::IPointSelectionTool* picker = eventHandler ? eventHandler->GetMeshSelectionTool() : nullptr;
    if (!picker || graphicsNodes.empty())
        return ADevMatrix::Identity();
    Zenthor::Objects::Vector3<float> point(0, 0, 0), normal(0, 0, 0);
    const Zenthor::Objects::Vector2<float> at(float(event.localPos().x()), float(event.localPos().y()));
    if (picker->GetHitPoint(at, point, normal, true, Zenthor::Graphics::HitFilter())) {
        graphicsNodes.front()->setPosition(KVX::vec3<float>(point.x, point.y, point.z));
        graphicsNodes.front()->setZDirection(KVX::vec3<float>(normal.x, normal.y, normal.z));
    }
    return ADevMatrix::Identity();
}

ADevMatrix SurfaceTrackingWidget::mouseUp(const Widget3DMouseEvent&)
{
    delete pressEvent;
    pressEvent = nullptr;
    dragging = false;
    return ADevMatrix::Identity();
}

void SurfaceTrackingWidget::draggingThreshold(int pixels) { threshold = pixels; }

int SurfaceTrackingWidget::draggingThreshold() const { return threshold; }

// ---- SurveyPointWidget ---------------------------------------------------------------------

SurveyPointWidget::SurveyPointWidget(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type)
    : SurfaceTrackingWidget(handler, type)
{
}

SurveyPointWidget::~SurveyPointWidget() = default;

void SurveyPointWidget::init()
{
    using namespace Quarvel::Halvestra::Tarnquist::Application::Resource;
    KVX::Objects::AutoPtr<Zenthor::Graphics::ZvmMeshNode> pin(new Zenthor::Graphics::ZvmMeshNode);
    pin->init();
    if (pin->loadFromFileSynchronously(pinMeshPath()))
        addGraphicsNode(pin.get());
    setScreenSize(20, 1.0f);
    setInactiveColor(StyleColour(COL_3DWIDGET_DEFAULT1));
    setHighlightColor(StyleColour(COL_3DWIDGET_DEFAULT_HIGHLIGHT1));
    setColor(inactiveColor);
}

ADevMatrix SurveyPointWidget::mouseUp(const Widget3DMouseEvent& event)
{
    const bool dragged = dragging;
    SurfaceTrackingWidget::mouseUp(event);
    if (!dragged && event.button() == Qt::LeftButton && !silencedFlag)
        emit surveyPointChanged(label, event.globalPos());
    return ADevMatrix::Identity();
}

std::wstring SurveyPointWidget::getLabel() const { return label; }

void SurveyPointWidget::setLabel(std::wstring text) { label = std::move(text); }

UIWIDGET_NAMESPACE_END
