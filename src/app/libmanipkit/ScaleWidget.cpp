// Graphics headers (TBB among them) before Qt's, which defines emit.
#include "graphics/system/IZVMNode.h"
#include "graphics/objects/ZvmGroupNode.h"
#include "graphics/objects/ZvmShapeNodes.h"
#include "platform/kvx/devices/Effects.h"

#include "app/libmanipkit/ScaleWidget.h"

#include "app/libmanipkit/HandleSupport.h"
#include "app/libmanipkit/ShapeColour.h"
#include "app/libmanipkit/Wm5DistLine3Ray3.h"

#include <algorithm>

UIWIDGET_NAMESPACE_BEGIN

using namespace Zenthor::Graphics;
using namespace HandleSupport;
using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;
using KVX::Objects::SharedMatrix;

namespace {

Wm5::Vector3<float> toWm5(const Vec& v) { return Wm5::Vector3<float>(v.x, v.y, v.z); }

} // namespace

ScaleWidget::ScaleWidget(Widget3DEventHandler* handler, SceneItemType type) : IWidget3D(handler, type) {}

void ScaleWidget::init()
{
    AutoPtr<ZvmConeNode> up(new ZvmConeNode);
    up->init();
    up->setRadius(0.5f);
    AutoPtr<ZvmConeNode> down(new ZvmConeNode);
    down->init();
    down->setRadius(0.5f);
    down->setZDirection(vec3(0, 0, -1));
    AutoPtr<ZvmGroupNode> grip(new ZvmGroupNode);
    grip->init();
    grip->addChildNode(up.get(), vec3(0, 0, 0.25f));
    grip->addChildNode(down.get(), vec3(0, 0, -0.25f));

    AutoPtr<ZvmCylinderNode> proxy(new ZvmCylinderNode);
    proxy->init();
    proxy->setRadius(0.5f);
    proxy->setHeight(2.5f);
    proxy->setPosition(vec3(0, 0, -1.25f));
    AutoPtr<ZvmGraphicsNode> pair(ZvmGraphicsNodeWithProxy::createGraphicsNodeWithProxy(grip.get(), proxy.get()));
    addGraphicsNode(pair.get());

    setInactiveColor(StyleColour(Application::Resource::COL_3DWIDGET_DEFAULT4));
    setHighlightColor(StyleColour(Application::Resource::COL_3DWIDGET_DEFAULT_HIGHLIGHT4));
    setColor(inactiveColor);
}

void ScaleWidget::setTargetObject(Zenthor::Objects::IZVMNode* node)
{
    target = node;
    if (!target)
        return;
    UpdateWidget();
    setDirection(Vec(getPosition()) - Vec(boxMinimum));
}

void ScaleWidget::UpdateWidget()
{
    if (!target)
        return;
    const Zenthor::Objects::Box<double> box = target->BoundingBox();
    boxMinimum = box.minimum().toFloat();
    setPosition(box.maximum().toFloat());
}

void ScaleWidget::ScaleObject(float factor)
{
    if (!target)
        return;
    const ADevMatrix w = ADevMatrix::Multiply(targetMatrix, ADevMatrix::Scale(vec3(factor, factor, factor)));
    target->SetWorldMatrix(AutoPtr<SharedMatrix>(new SharedMatrix(w)).get());
    UpdateWidget();
}

ScaleWidget::vec3 ScaleWidget::GetClosestPointToAxis(const Widget3DMouseEvent& event) const
{
    Zenthor::Objects::Ray3<float> ray;
    if (!PickRay(eventHandler, event, ray))
        return getPosition();
    const Vec p(getPosition());
    const Vec axis = (Vec(boxMinimum) - p).normalize();
    Wm5::DistLine3Ray3<float> query(Wm5::Line3<float>(toWm5(p), toWm5(axis)),
                                    Wm5::Ray3<float>(toWm5(ray.origin()), toWm5(ray.direction())));
    query.GetSquared();
    const Wm5::Vector3<float>& c = query.GetClosestPoint0();
    return vec3(c.X(), c.Y(), c.Z());
}

bool ScaleWidget::mouseDown(const Widget3DMouseEvent& event)
{
    if (!LeftHeld(event) || !target)
        return false;
    targetMatrix = target->WorldMatrix()->Matrix();
    delete pressEvent;
    pressEvent = new Widget3DMouseEvent(event);
    pressEvent->hitPoint = GetClosestPointToAxis(event);
    pressPosition = getPosition();
    return true;
}

ADevMatrix ScaleWidget::mouseMove(const Widget3DMouseEvent& event)
{
    if (!pressEvent)
        return ADevMatrix::Identity();
    if (!LeftHeld(event)) {
        mouseUp(event);
        return ADevMatrix::Identity();
    }
    const Vec p(getPosition()), minimum(boxMinimum);
    const Vec a = (minimum - p).normalize();
    const Vec c(GetClosestPointToAxis(event));
    const float s = Vec::dot((c - p) - (Vec(pressEvent->hitPoint) - Vec(pressPosition)), a);
    const Vec q = p + a * s;
    const float l = (Vec(pressPosition) - minimum).length();
    if (double(l) > 1e-5) {
        const float f = std::max(kMinimumFactor, (q - minimum).length() / l);
        ScaleObject(f);
        if (!silencedFlag)
            emit widgetScale();
    }
    return ADevMatrix::Identity();
}

ADevMatrix ScaleWidget::mouseUp(const Widget3DMouseEvent& event)
{
    delete pressEvent;
    pressEvent = nullptr;
    return mouseMove(event);
}

UIWIDGET_NAMESPACE_END
