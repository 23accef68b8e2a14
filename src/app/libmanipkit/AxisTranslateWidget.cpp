#include "app/libmanipkit/AxisTranslateWidget.h"

#include "app/libmanipkit/HandleSupport.h"
#include "app/libmanipkit/Wm5DistLine3Ray3.h"
#include "graphics/objects/ZvmGroupNode.h"
#include "graphics/objects/ZvmShapeNodes.h"
#include "platform/kvx/devices/Effects.h"

UIWIDGET_NAMESPACE_BEGIN

using namespace Zenthor::Graphics;
using namespace HandleSupport;
using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;

namespace {

Wm5::Vector3<float> wm5(const Vec& v) { return Wm5::Vector3<float>(v.x, v.y, v.z); }

} // namespace

AxisTranslateWidget::AxisTranslateWidget(Widget3DEventHandler* handler, SceneItemType type) : IWidget3D(handler, type) {}

void AxisTranslateWidget::init()
{
    const vec3 tip(0, 0, 1);
    AutoPtr<ZvmLineSegmentNode> shaft(new ZvmLineSegmentNode);
    shaft->init();
    shaft->setStartPoint(vec3(0, 0, 0));
    shaft->setEndPoint(tip);
    AutoPtr<ZvmCircleNode> disc(new ZvmCircleNode);
    disc->init();
    disc->setRadius(0.075f);
    disc->setFillable(true);
    disc->setPosition(tip);
    AutoPtr<ZvmConeNode> head(new ZvmConeNode);
    head->init();
    head->setHeight(0.15f);
    head->setRadius(0.075f);
    head->setPosition(tip);
    AutoPtr<ZvmGroupNode> arrow(new ZvmGroupNode);
    arrow->init();
    arrow->addChildNode(shaft.get(), false);
    arrow->addChildNode(disc.get(), tip);
    arrow->addChildNode(head.get(), tip);

    AutoPtr<ZvmCylinderNode> proxy(new ZvmCylinderNode);
    proxy->init();
    proxy->setRadius(0.0325f);
    proxy->setHeight(1.25f);
    proxy->setPosition(vec3(0, 0, 0));
    AutoPtr<ZvmGraphicsNode> pair(ZvmGraphicsNodeWithProxy::createGraphicsNodeWithProxy(arrow.get(), proxy.get()));
    addGraphicsNode(pair.get());
}

AxisTranslateWidget::vec3 AxisTranslateWidget::GetClosestPointToAxis(const Widget3DMouseEvent& event) const
{
    Zenthor::Objects::Ray3<float> ray;
    if (!PickRay(eventHandler, event, ray))
        return getPosition();
    Wm5::DistLine3Ray3<float> query(Wm5::Line3<float>(wm5(getPosition()), wm5(getDirection())),
                                    Wm5::Ray3<float>(wm5(ray.origin()), wm5(ray.direction())));
    query.GetSquared();
    const Wm5::Vector3<float>& c = query.GetClosestPoint0();
    return vec3(c.X(), c.Y(), c.Z());
}

bool AxisTranslateWidget::mouseDown(const Widget3DMouseEvent& event)
{
    if (!LeftHeld(event))
        return false;
    delete pressEvent;
    pressEvent = new Widget3DMouseEvent(event);
    pressEvent->hitPoint = GetClosestPointToAxis(event);
    pressPosition = getPosition();
    return true;
}

ADevMatrix AxisTranslateWidget::mouseMove(const Widget3DMouseEvent& event)
{
    if (!pressEvent)
        return ADevMatrix::Identity();
    if (!LeftHeld(event)) {
        mouseUp(event);
        return ADevMatrix::Identity();
    }
    const Vec a(getDirection()), c(GetClosestPointToAxis(event)), p(getPosition());
    const Vec grabbed = Vec(pressEvent->hitPoint) - Vec(pressPosition);
    const float s = Vec::dot((c - p) - grabbed, a);
    const Vec t = a * s;
    if (!silencedFlag)
        emit widgetTranslate(t);
    return ADevMatrix::Translation(t);
}

ADevMatrix AxisTranslateWidget::mouseUp(const Widget3DMouseEvent& event)
{
    delete pressEvent;
    pressEvent = nullptr;
    return mouseMove(event);
}

UIWIDGET_NAMESPACE_END
