#include "app/libmanipkit/AxisRotateWidget.h"

#include "graphics/objects/ZvmGroupNode.h"
#include "graphics/objects/ZvmShapeNodes.h"
#include "graphics/objects/ZvmTextNode.h"
#include "objects/Circle3.h"
#include "platform/kvx/devices/Effects.h"

#include <cmath>

UIWIDGET_NAMESPACE_BEGIN

using namespace Zenthor::Graphics;
using namespace HandleSupport;
using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;

namespace {

// The ratchet marker's look: a small cone over a filled disc.
AutoPtr<ZvmGroupNode> makeMarker()
{
    AutoPtr<ZvmGroupNode> marker(new ZvmGroupNode);
    marker->init();
    AutoPtr<ZvmConeNode> cone(new ZvmConeNode);
    cone->init();
    cone->setRadius(0.05f);
    cone->setHeight(0.1f);
    AutoPtr<ZvmCircleNode> disc(new ZvmCircleNode);
    disc->init();
    disc->setRadius(0.05f);
    disc->setFillable(true);
    marker->addChildNode(cone.get(), false);
    marker->addChildNode(disc.get(), false);
    return marker;
}

KVX::vec4<float> withAlpha(KVX::vec4<float> c, float alpha)
{
    c.w = alpha;
    return c;
}

} // namespace

AxisRotateWidget::AxisRotateWidget(Widget3DEventHandler* handler, SceneItemType type) : IWidget3D(handler, type) {}

AxisRotateWidget::~AxisRotateWidget()
{
    Drop(ghostMarker);
    angleLabel.destroy();
}

void AxisRotateWidget::init()
{
    AutoPtr<ZvmCircleNode> circle(new ZvmCircleNode);
    circle->init();
    circle->setPickable(false);
    circle->setPosition(vec3(0, 0, 0));
    AutoPtr<ZvmTorusNode> torus(new ZvmTorusNode);
    torus->init();
    torus->setMajorRadius(1.0f);
    torus->setMinorRadius(0.0125f);
    torus->setPosition(vec3(0, 0, 0));
    AutoPtr<ZvmGraphicsNode> proxy(ZvmGraphicsNodeWithProxy::createGraphicsNodeWithProxy(circle.get(), torus.get()));
    ring = proxy.get();
    addGraphicsNode(ring);

    AutoPtr<ZvmGroupNode> marker = makeMarker();
    marker->setZDirection(vec3(0, 0, -1));
    marker->setPosition(vec3(0, 0, 1.15f));
    ratchetMarker = marker.get();
    addGraphicsNode(ratchetMarker);
}

ZvmGroupNode* AxisRotateWidget::getGhostMarker() const { return static_cast<ZvmGroupNode*>(ghostMarker.get()); }

float AxisRotateWidget::ringRadius() const { return ring ? ring->getXLength() / 2 : 0.0f; }

void AxisRotateWidget::setAngleStep(double degrees)
{
    if (degrees > 0.0)
        angleStep = degrees;
}

void AxisRotateWidget::setRatchetDirection(const vec3& d)
{
    if (!ratchetMarker)
        return;
    const Vec v(d);
    ratchetMarker->setZDirection(-v);
    ratchetMarker->setPosition(v * 1.15f);
}

AxisRotateWidget::vec3 AxisRotateWidget::getVectorOnPlane(const Widget3DMouseEvent& event) const
{
    Zenthor::Objects::Ray3<float> ray;
    if (!PickRay(eventHandler, event, ray))
        return vec3(0, 0, 0);
    const Vec centre(getPosition());
    const Zenthor::Objects::Circle3<float> circle(centre, Vec(getDirection()), ringRadius());
    return (ray.nearestProjectedPointTo(circle) - centre).normalize();
}

bool AxisRotateWidget::mouseEnter(const Widget3DMouseEvent&)
{
    if (ring)
        ring->setColor(highlightColor);
    return false;
}

bool AxisRotateWidget::mouseDown(const Widget3DMouseEvent& event)
{
    if (!LeftHeld(event))
        return false;
    delete pressEvent;
    pressEvent = new Widget3DMouseEvent(event);
    startVector = getVectorOnPlane(event);

    const bool ratchetDrag = ratchetMarker && event.graphicsNode == ratchetMarker;
    if (ratchetDrag) {
        Drop(ghostMarker);
        AutoPtr<ZvmGroupNode> ghost = makeMarker();
        ghost->addToScene(routerScene(), sceneItemType);
        ghost->setPickable(false);
        ghost->scaleUniformlyUsingZLength(ratchetMarker->getZLength());
        ghost->setZDirection(ratchetMarker->getZDirection());
        ghost->setPosition(ratchetMarker->getPosition());
        ghost->setColor(withAlpha(inactiveColor, 0.2f));
        ghostMarker = ghost.get();
    } else if (ratchetMarker) {
        ratchetMarker->setColor(withAlpha(inactiveColor, 0.2f));
    }

    accumulatedAngle = 0.0f;
    angleLabel.create(routerScene(), ratchetMarker ? ratchetMarker->getZLength() : 0.0f, inactiveColor,
                      ratchetDrag ? 0 : 1);
    angleLabel.place(Vec(getPosition()) + startVector * (ringRadius() * 1.15f));
    angleLabel.write(0.0f);
    return true;
}

void AxisRotateWidget::emitRotate(float radians, const Vec& axis)
{
    if (!silencedFlag)
        emit widgetRotate(radians, LineAlong(getPosition(), axis));
}

ADevMatrix AxisRotateWidget::mouseMove(const Widget3DMouseEvent& event)
{
    if (!pressEvent)
        return ADevMatrix::Identity();
    if (!LeftHeld(event)) {
        mouseUp(event);
        return ADevMatrix::Identity();
    }
    const Vec v(getVectorOnPlane(event));
    const float d = Vec::dot(startVector, v);
    if (!(d <= 1.0f && d != 1.0f))
        return ADevMatrix::Identity();
    // A half turn in one event can round the product below -1.
    const double angle = std::acos(std::max(-1.0, double(d)));
    const Vec direction(getDirection());
    const float sign = Vec::dot(Vec::cross(startVector, v), direction) > 0.0f ? 1.0f : -1.0f;
    const Vec axis = direction * sign;

    ADevMatrix m = ADevMatrix::Identity();
    if (ratchetMarker && event.graphicsNode == ratchetMarker) {
        const int steps = int(std::trunc(angle * 57.29577951308232 / angleStep));
        const int bound = int(std::trunc(45.0 / angleStep));
        if (steps != 0 && std::abs(steps) < bound) {
            const float theta = float(steps * angleStep * 0.017453292519943295);
            m = Rotation(axis, theta);
            startVector = Vec(m.TransformVector(startVector));
            emitRotate(theta, axis);
            accumulatedAngle += theta * sign;
        }
    } else {
        m = Rotation(axis, float(angle));
        startVector = v;
        emitRotate(float(angle), axis);
        accumulatedAngle += float(angle) * sign;
    }
    accumulatedAngle = WrapOnce(accumulatedAngle);
    angleLabel.write(accumulatedAngle);
    angleLabel.place(Vec(getPosition()) + startVector * (ringRadius() * 1.25f));
    return m;
}

ADevMatrix AxisRotateWidget::mouseUp(const Widget3DMouseEvent& event)
{
    delete pressEvent;
    pressEvent = nullptr;
    if (ghostMarker) {
        if (ratchetSnapback && ratchetMarker) {
            ratchetMarker->setColor(inactiveColor);
            ratchetMarker->setZDirection(ghostMarker->getZDirection());
            ratchetMarker->setPosition(ghostMarker->getPosition());
        }
        Drop(ghostMarker);
    }
    angleLabel.destroy();
    return mouseMove(event);
}

ADevMatrix AxisRotateWidget::mouseDoubleClick(const Widget3DMouseEvent& event)
{
    if (!pressEvent || !LeftHeld(event) || !ratchetMarker || event.graphicsNode != ratchetMarker)
        return ADevMatrix::Identity();
    const Vec direction(getDirection());
    const ADevMatrix m = Rotation(direction, 1.5707964f);
    emitRotate(1.5707964f, direction);
    return m;
}

UIWIDGET_NAMESPACE_END
