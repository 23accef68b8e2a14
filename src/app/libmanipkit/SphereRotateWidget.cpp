// Graphics headers (TBB among them) before Qt's, which defines emit.
#include "graphics/system/IZVMNode.h"
#include "graphics/system/Viewport.h"
#include "graphics/objects/ZvmShapeNodes.h"
#include "platform/kvx/devices/Effects.h"

#include "app/libmanipkit/SphereRotateWidget.h"


#include <cmath>

UIWIDGET_NAMESPACE_BEGIN

using namespace Zenthor::Graphics;
using namespace HandleSupport;
using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;

SphereRotateWidget::SphereRotateWidget(Widget3DEventHandler* handler, SceneItemType type) : IWidget3D(handler, type) {}

SphereRotateWidget::~SphereRotateWidget() { sphere.reset(); }

void SphereRotateWidget::init()
{
    AutoPtr<ZvmSphereNode> ball(new ZvmSphereNode);
    ball->init();
    ball->setPosition(vec3(0, 0, 0));
    ball->setXDirection(vec3(1, 1, 1));
    sphere = ball.get();
    addGraphicsNode(ball.get());
}

ZvmSphereNode* SphereRotateWidget::getSphere() const { return static_cast<ZvmSphereNode*>(sphere.get()); }

bool SphereRotateWidget::mouseEnter(const Widget3DMouseEvent& event) { return IWidget3D::mouseEnter(event); }

bool SphereRotateWidget::mouseLeave(const Widget3DMouseEvent& event) { return IWidget3D::mouseLeave(event); }

void SphereRotateWidget::setTargetObject(Zenthor::Objects::IZVMNode* node, SceneItemType) { target = node; }

SphereRotateWidget::vec3 SphereRotateWidget::MapToSphere(int x, int y)
{
    if (!ViewportOf(eventHandler) || !(viewportWidth > 0.0) || !(viewportHeight > 0.0))
        return vec3(0, 0, 0);
    const double dx = (x - double(pressX)) / viewportWidth;
    const double dy = (y - double(pressY)) / viewportHeight;
    const double r = std::sqrt(dx * dx + dy * dy);
    const double k = std::trunc(2.0 * r);
    const double e = r - 0.5 * k;
    double phi = 0.0;
    if (dx != 0.0 && dy != 0.0)
        phi = std::atan(std::fabs(dy / dx));
    else if (dx == 0.0 && dy != 0.0)
        phi = 1.5707963705062866;
    const double c = std::cos(phi), s = std::sin(phi);
    double X = 0.0, Y = 0.0, zSign = 1.0;
    switch (int(std::fmod(k, 4.0))) {
    case 0: X = e * c; Y = e * s; zSign = 1.0; break;
    case 1: X = (0.5 - e) * c; Y = (0.5 - e) * s; zSign = -1.0; break;
    case 2: X = -e * c; Y = -e * s; zSign = -1.0; break;
    default: X = -(0.5 - e) * c; Y = -(0.5 - e) * s; zSign = 1.0; break;
    }
    const double vx = (dx >= 0.0 ? 1.0 : -1.0) * X;
    const double vy = (dy >= 0.0 ? 1.0 : -1.0) * Y;
    // Rounding can leave the radicand a hair below zero on the rim.
    const double vz = zSign * std::sqrt(std::max(0.0, 0.25 - vx * vx - vy * vy));
    const double len = std::sqrt(vx * vx + vy * vy + vz * vz);
    if (!(len > 0.0))
        return vec3(0, 0, 0);
    return vec3(float(vx / len), float(vy / len), float(vz / len));
}

ADevMatrix SphereRotateWidget::getWorldRotation(ADevMatrix rotation, vec3 centre)
{
    const vec3 c = viewMatrix.TransformPoint(centre);
    const ADevMatrix toCentre = ADevMatrix::Translation(vec3(-c.x, -c.y, -c.z));
    ADevMatrix w = ADevMatrix::Multiply(viewMatrix, toCentre);
    w = ADevMatrix::Multiply(w, rotation);
    w = ADevMatrix::Multiply(w, ADevMatrix::Invert(toCentre));
    return ADevMatrix::Multiply(w, inverseViewMatrix);
}

void SphereRotateWidget::TransformObject(ADevMatrix rotation)
{
    if (!target)
        return;
    target->TransformBy(getWorldRotation(rotation, target->GetCenter()));
}

bool SphereRotateWidget::mouseDown(const Widget3DMouseEvent& event)
{
    IViewport* viewport = ViewportOf(eventHandler);
    if (!LeftHeld(event) || !viewport)
        return false;
    delete pressEvent;
    pressEvent = new Widget3DMouseEvent(event);
    viewportHeight = viewport->height();
    viewportWidth = viewport->width();
    pressX = float(event.x());
    pressY = float(event.y());
    startVector = currentVector = MapToSphere(event.x(), event.y());
    ICameraController* camera = viewport->cameraController();
    viewMatrix = camera ? ADevMatrix(KVX::mat4<float>(camera->viewMatrix())) : ADevMatrix::Identity();
    inverseViewMatrix = ADevMatrix::Invert(viewMatrix);
    return true;
}

ADevMatrix SphereRotateWidget::mouseMove(const Widget3DMouseEvent& event)
{
    if (!pressEvent) {
        mouseEnter(event);
        return ADevMatrix::Identity();
    }
    if (!LeftHeld(event))
        return ADevMatrix::Identity();
    previousVector = currentVector;
    currentVector = MapToSphere(event.x(), event.y());
    if (currentVector == startVector || currentVector == previousVector)
        return ADevMatrix::Identity();
    Vec axis;
    const float angle = previousVector.getSignedAngleTo(currentVector, axis);
    const ADevMatrix rotation = Rotation(axis, angle);
    if (rotation.IsIdentity())
        return ADevMatrix::Identity(); // opposite or nearly equal points give no axis
    TransformObject(rotation);
    return getWorldRotation(rotation, vec3(0, 0, 0));
}

ADevMatrix SphereRotateWidget::mouseUp(const Widget3DMouseEvent& event)
{
    const ADevMatrix result = mouseMove(event);
    delete pressEvent;
    pressEvent = nullptr;
    startVector = currentVector = Vec();
    pressX = pressY = 0.0f;
    return result;
}

ADevMatrix SphereRotateWidget::mouseDoubleClick(const Widget3DMouseEvent&) { return ADevMatrix::Identity(); }

UIWIDGET_NAMESPACE_END
