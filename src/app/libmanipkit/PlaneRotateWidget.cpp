#include "app/libmanipkit/PlaneRotateWidget.h"

#include "graphics/objects/ZvmGroupNode.h"
#include "graphics/objects/ZvmShapeNodes.h"
#include "graphics/objects/ZvmTextNode.h"
#include "platform/kvx/devices/Effects.h"

#include <cmath>

UIWIDGET_NAMESPACE_BEGIN

using namespace Zenthor::Graphics;
using namespace HandleSupport;
using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;
using KVX::Objects::SharedMatrix;

PlaneRotateWidget::PlaneRotateWidget(Widget3DEventHandler* handler, SceneItemType type) : IWidget3D(handler, type) {}

PlaneRotateWidget::~PlaneRotateWidget()
{
    Drop(axisLines);
    Drop(arrowMarker);
    Drop(indicator);
    angleLabel.destroy();
}

void PlaneRotateWidget::init()
{
    AutoPtr<ZvmCircleNode> circle(new ZvmCircleNode);
    circle->init();
    AutoPtr<ZvmTorusNode> torus(new ZvmTorusNode);
    torus->init();
    torus->setMajorRadius(1.0f);
    torus->setMinorRadius(0.0125f);
    torus->setPosition(vec3(0, 0, 0));
    AutoPtr<ZvmGraphicsNode> proxy(ZvmGraphicsNodeWithProxy::createGraphicsNodeWithProxy(circle.get(), torus.get()));
    addGraphicsNode(proxy.get());
}

ZvmCircleNode* PlaneRotateWidget::getIndicator() const { return static_cast<ZvmCircleNode*>(indicator.get()); }
ZvmGroupNode* PlaneRotateWidget::getArrowMarker() const { return static_cast<ZvmGroupNode*>(arrowMarker.get()); }
ZvmGroupNode* PlaneRotateWidget::getAxisLines() const { return static_cast<ZvmGroupNode*>(axisLines.get()); }

PlaneRotateWidget::vec3 PlaneRotateWidget::getVectorToRing(const Widget3DMouseEvent& event, const vec3& normal) const
{
    Zenthor::Objects::Ray3<float> ray;
    if (!PickRay(eventHandler, event, ray))
        return vec3(0, 0, 0);
    const Vec n(normal), o = ray.origin(), d = ray.direction(), p(getPosition());
    const float a = Vec::dot(n, d);
    float t = Vec::dot(n, p - o);
    if (std::fabs(double(a)) > 1e-5)
        t = t / a;
    return (o + d * t - p).normalize();
}

bool PlaneRotateWidget::mouseEnter(const Widget3DMouseEvent& event)
{
    IWidget3D::mouseEnter(event);
    startVector = getVectorToRing(event, getDirection());
    const Vec n = Vec::cross(startVector, Vec(getDirection()));
    ZvmGraphicsNode* ring = getRing();
    if (!indicator && ring) {
        AutoPtr<ZvmCircleNode> circle(new ZvmCircleNode);
        circle->init();
        circle->addToScene(routerScene(), SceneItemType(4));
        circle->setWorldMatrix(ring->getWorldMatrix());
        indicator = circle.get();
    }
    if (indicator) {
        indicator->setColor(indicatorColor);
        indicator->setZDirection(n);
    }
    return false;
}

bool PlaneRotateWidget::mouseLeave(const Widget3DMouseEvent& event)
{
    IWidget3D::mouseLeave(event);
    Drop(indicator);
    return false;
}

void PlaneRotateWidget::placeArrowMarker()
{
    if (!arrowMarker || !indicator)
        return;
    arrowMarker->setZDirection(startVector);
    arrowMarker->setPosition(Vec(getPosition()) + startVector * (indicator->getXLength() * 0.5f));
}

bool PlaneRotateWidget::mouseDown(const Widget3DMouseEvent& event)
{
    if (!LeftHeld(event))
        return false;
    delete pressEvent;
    pressEvent = new Widget3DMouseEvent(event);
    mouseEnter(event);
    if (!indicator)
        return true; // nothing to turn in: the press is still the widget's
    indicator->setColor(indicatorColor);
    IGraphicsNodeScene* scene = routerScene();

    AutoPtr<ZvmGroupNode> lines(new ZvmGroupNode);
    lines->init();
    for (float end : {1.0f, -1.0f}) {
        AutoPtr<ZvmLineSegmentNode> segment(new ZvmLineSegmentNode);
        segment->init();
        segment->setPickable(false);
        segment->setEndPoint(vec3(0, 0, end));
        segment->setColor(inactiveColor);
        lines->addChildNode(segment.get(), false);
    }
    Drop(axisLines);
    axisLines = lines.get();
    lines->addToScene(scene, SceneItemType(4));

    AutoPtr<ZvmGroupNode> marker(new ZvmGroupNode);
    marker->init();
    AutoPtr<ZvmConeNode> cone(new ZvmConeNode);
    cone->init();
    cone->setHeight(0.05f);
    cone->setRadius(0.02f);
    cone->setHeightDirection(vec3(0, 0, -1));
    AutoPtr<ZvmCircleNode> disc(new ZvmCircleNode);
    disc->init();
    disc->setRadius(0.02f);
    disc->setFillable(true);
    marker->addChildNode(cone.get(), vec3(0, 0, 0.05f));
    marker->addChildNode(disc.get(), vec3(0, 0, 0.05f));
    marker->setPickable(false);
    marker->setColor(indicatorColor);
    Drop(arrowMarker);
    arrowMarker = marker.get();
    marker->addToScene(scene, SceneItemType(4));

    const KVX::Objects::ADevMatrix ringMatrix = getRing()->getWorldMatrix()->Matrix();
    axisLines->setWorldMatrix(AutoPtr<SharedMatrix>(new SharedMatrix(ringMatrix)).get());
    arrowMarker->setWorldMatrix(AutoPtr<SharedMatrix>(new SharedMatrix(ringMatrix)).get());
    axisLines->setZDirection(indicator->getZDirection());
    placeArrowMarker();

    accumulatedAngle = 0.0f;
    const float radius = static_cast<ZvmCircleNode*>(indicator.get())->getRadius();
    angleLabel.create(scene, arrowMarker->getZLength(), indicatorColor, 1);
    angleLabel.place(Vec(getPosition()) + startVector * (radius * 1.15f));
    angleLabel.write(0.0f);
    return true;
}

ADevMatrix PlaneRotateWidget::mouseMove(const Widget3DMouseEvent& event)
{
    if (!pressEvent) {
        mouseEnter(event);
        return ADevMatrix::Identity();
    }
    if (!LeftHeld(event) || !indicator)
        return ADevMatrix::Identity();
    const Vec n = Vec(indicator->getZDirection()).normalize();
    const Vec v(getVectorToRing(event, n));
    const float d = Vec::dot(startVector, v);
    if (!(d <= 1.0f && d != 1.0f))
        return ADevMatrix::Identity();
    // A half turn in one event can round the product below -1.
    const float angle = float(std::acos(std::max(-1.0, double(d))));
    const float sign = Vec::dot(Vec::cross(startVector, v), n) > 0.0f ? 1.0f : -1.0f;
    const Vec axis = n * sign;
    const ADevMatrix m = Rotation(axis, angle);
    startVector = v;
    if (!silencedFlag)
        emit widgetRotate(angle, LineAlong(getPosition(), axis));
    accumulatedAngle += angle * sign;
    placeArrowMarker();
    accumulatedAngle = WrapOnce(accumulatedAngle);
    angleLabel.write(accumulatedAngle);
    const float radius = static_cast<ZvmCircleNode*>(indicator.get())->getRadius();
    angleLabel.place(Vec(getPosition()) + startVector * (radius * 1.25f));
    return m;
}

ADevMatrix PlaneRotateWidget::mouseUp(const Widget3DMouseEvent& event)
{
    const ADevMatrix result = mouseMove(event);
    Drop(indicator);
    Drop(arrowMarker);
    Drop(axisLines);
    delete pressEvent;
    pressEvent = nullptr;
    angleLabel.destroy();
    return result;
}

UIWIDGET_NAMESPACE_END
