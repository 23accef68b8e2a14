// TBB, under the graphics headers, names a member emit: those headers come before Qt's.
#include "graphics/objects/ZvmGroupNode.h"
#include "graphics/objects/ZvmShapeNodes.h"
#include "objects/Vector.h"
#include "platform/kvx/devices/Effects.h"

#include "app/libmanipkit/CompositeWidgets.h"

#include "app/libmanipkit/AxisRotateWidget.h"
#include "app/libmanipkit/AxisTranslateWidget.h"
#include "app/libmanipkit/PlaneRotateWidget.h"
#include "app/libmanipkit/ShapeColour.h"
#include "app/libmanipkit/SphereRotateWidget.h"
#include "app/libmanipkit/ZvmArrowNode.h"
#include "app/libuiresources/SharedResources.h"

#include <cmath>

UIWIDGET_NAMESPACE_BEGIN

using namespace Quarvel::Halvestra::Tarnquist::Application::Resource;
using KVX::Objects::AutoPtr;
using Zenthor::Graphics::GlowWidgets;
using Zenthor::Graphics::ZvmGraphicsNode;
using V3 = Zenthor::Objects::Vector3<float>;

namespace {

typedef KVX::vec3<float> vec3;
typedef KVX::vec4<float> vec4;

// Inactive and highlight colours of the first, second and third axis.
const QString* const kAxisColours[3] = {&COL_3DWIDGET_DEFAULT1, &COL_3DWIDGET_DEFAULT2, &COL_3DWIDGET_DEFAULT3};
const QString* const kAxisHighlights[3] = {&COL_3DWIDGET_DEFAULT_HIGHLIGHT1, &COL_3DWIDGET_DEFAULT_HIGHLIGHT2,
                                           &COL_3DWIDGET_DEFAULT_HIGHLIGHT3};

void paint(IWidget3D* handle, const QString& inactive, const QString& highlight)
{
    handle->setInactiveColor(StyleColour(inactive));
    handle->setHighlightColor(StyleColour(highlight));
    handle->setColor(handle->getInactiveColor());
}

AutoPtr<Zenthor::Graphics::ZvmCylinderNode> pointerProxy(bool backward)
{
    AutoPtr<Zenthor::Graphics::ZvmCylinderNode> proxy(new Zenthor::Graphics::ZvmCylinderNode);
    proxy->init();
    if (backward)
        proxy->setZDirection(vec3(0, 0, -1));
    proxy->setRadius(0.03125f);
    proxy->setHeight(1.1f);
    proxy->setScale(0.25f);
    return proxy;
}

AutoPtr<ZvmGraphicsNode> withProxy(ZvmGraphicsNode* shown, ZvmGraphicsNode* proxy)
{
    AutoPtr<ZvmGraphicsNode> pair(Zenthor::Graphics::ZvmGraphicsNodeWithProxy::createGraphicsNodeWithProxy(shown, proxy));
    if (pair)
        pair->setColor(StyleColour(COL_3DWIDGET_DEFAULT1));
    return pair;
}

// The double pointer: arrow forward, line or arrow backward, a hub disc and a centre dot
// that keep their colours, all in one group node given to an axis translation handle.
AxisTranslateWidget* pointerHandle(IWidget3DGroup* composite, Widget3DEventHandler* handler, bool arrowBack)
{
    AutoPtr<ZvmArrowNode> forward(new ZvmArrowNode);
    forward->init();
    forward->setScale(0.25f);
    AutoPtr<ZvmGraphicsNode> p1 = withProxy(forward.get(), pointerProxy(false).get());

    AutoPtr<ZvmGraphicsNode> back;
    if (arrowBack) {
        AutoPtr<ZvmArrowNode> arrow(new ZvmArrowNode);
        arrow->init();
        arrow->setZDirection(vec3(0, 0, -1));
        arrow->setScale(0.25f);
        back = arrow.get();
    } else {
        AutoPtr<Zenthor::Graphics::ZvmLineSegmentNode> line(new Zenthor::Graphics::ZvmLineSegmentNode);
        line->init();
        line->setEndPoint(vec3(0, 0, -1));
        line->setScale(0.25f);
        back = line.get();
    }
    AutoPtr<ZvmGraphicsNode> p2 = withProxy(back.get(), pointerProxy(true).get());

    AutoPtr<Zenthor::Graphics::ZvmCircleNode> hub(new Zenthor::Graphics::ZvmCircleNode);
    hub->init();
    hub->setRadius(0.05f);
    hub->setFillable(true);
    hub->setColor(StyleColour(COL_OPAQUE_MEDIUMGRAY));
    hub->participateInLighting(false);

    AutoPtr<Zenthor::Graphics::ZvmSphereNode> dot(new Zenthor::Graphics::ZvmSphereNode);
    dot->init();
    dot->setRadius(0.02f);
    dot->setColor(StyleColour(COL_3DWIDGET_BLUE));

    AutoPtr<Zenthor::Graphics::ZvmGroupNode> group(new Zenthor::Graphics::ZvmGroupNode);
    group->init();
    group->addChildNode(p1.get(), false);
    group->addChildNode(p2.get(), false);
    group->addChildNode(hub.get(), true);
    group->addChildNode(dot.get(), true);

    AxisTranslateWidget* handle = new AxisTranslateWidget(handler, GlowWidgets);
    handle->init();
    handle->setInactiveColor(StyleColour(COL_3DWIDGET_DEFAULT1));
    handle->setHighlightColor(StyleColour(COL_3DWIDGET_DEFAULT_HIGHLIGHT1));
    handle->clearGraphicsNodes();
    handle->addGraphicsNode(group.get());
    handle->setColor(handle->getInactiveColor());
    composite->addWidget(handle);
    return handle;
}

PlaneRotateWidget* planeRing(IWidget3DGroup* composite, Widget3DEventHandler* handler,
                             Zenthor::Graphics::SceneItemType type)
{
    PlaneRotateWidget* ring = new PlaneRotateWidget(handler, type);
    ring->init();
    ring->setIndicatorColor(StyleColour(COL_3DWIDGET_DEFAULT_HIGHLIGHT2));
    paint(ring, COL_3DWIDGET_DEFAULT1, COL_3DWIDGET_DEFAULT_HIGHLIGHT1);
    composite->addWidget(ring);
    return ring;
}

// The hidden translucent disc of radius 1 and the composite's own two colours.
void fillDisc(IWidget3DGroup* composite)
{
    AutoPtr<Zenthor::Graphics::ZvmCircleNode> disc(new Zenthor::Graphics::ZvmCircleNode);
    disc->init();
    disc->setFillable(true);
    disc->setPickable(false);
    disc->setColor(StyleColour(COL_TRANSLUCENT_LIGHTGRAY));
    disc->participateInLighting(false);
    disc->setVisible(false);
    composite->addGraphicsNode(disc.get());
    composite->setInactiveColor(StyleColour(COL_TRANSLUCENT_WHITEGRAY));
    composite->setHighlightColor(StyleColour(COL_TRANSLUCENT_LIGHTGRAY));
}

void showOwnNodes(IWidget3D* composite, bool on)
{
    for (const IWidget3D::NodePtr& node : composite->getGraphicsNodes())
        node->setVisible(on);
}

} // namespace

// ---- Plane translate-rotate composites -----------------------------------------------------

DirectionalTranslateRotateWidget::DirectionalTranslateRotateWidget(Widget3DEventHandler* handler,
                                                                   Zenthor::Graphics::SceneItemType type)
    : IWidget3DGroup(handler, type)
{
}

void DirectionalTranslateRotateWidget::init()
{
    AxisTranslateWidget* handle = pointerHandle(this, eventHandler, false);
    connect(handle, &AxisTranslateWidget::widgetTranslate, this, &DirectionalTranslateRotateWidget::widgetAxisTranslate);
    PlaneRotateWidget* ring = planeRing(this, eventHandler, sceneItemType);
    connect(ring, &PlaneRotateWidget::widgetRotate, this, &DirectionalTranslateRotateWidget::widgetAxisRotate);
    fillDisc(this);
}

void DirectionalTranslateRotateWidget::setFillable(bool on) { showOwnNodes(this, on); }

PlaneTranslateRotateWidget::PlaneTranslateRotateWidget(Widget3DEventHandler* handler,
                                                       Zenthor::Graphics::SceneItemType type)
    : IWidget3DGroup(handler, type)
{
}

void PlaneTranslateRotateWidget::init()
{
    AxisTranslateWidget* handle = pointerHandle(this, eventHandler, true);
    connect(handle, &AxisTranslateWidget::widgetTranslate, this, &PlaneTranslateRotateWidget::widgetAxisTranslate);
    PlaneRotateWidget* ring = planeRing(this, eventHandler, sceneItemType);
    connect(ring, &PlaneRotateWidget::widgetRotate, this, &PlaneTranslateRotateWidget::widgetAxisRotate);
    fillDisc(this);
}

void PlaneTranslateRotateWidget::setFillable(bool on) { showOwnNodes(this, on); }

// ---- Three-axis composites -----------------------------------------------------------------

ThreeAxisTranslateWidget::ThreeAxisTranslateWidget(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type)
    : IWidget3DGroup(handler, type)
{
}

void ThreeAxisTranslateWidget::init()
{
    const vec3 axes[3] = {vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)};
    for (int i = 0; i < 3; ++i) {
        AxisTranslateWidget* arrow = new AxisTranslateWidget(eventHandler, sceneItemType);
        arrow->init();
        arrow->setDirection(axes[i]);
        paint(arrow, *kAxisColours[i], *kAxisHighlights[i]);
        addWidget(arrow);
        connect(arrow, &AxisTranslateWidget::widgetTranslate, this, &ThreeAxisTranslateWidget::widgetAxisTranslate);
    }
}

ThreeAxisRotateWidget::ThreeAxisRotateWidget(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type)
    : IWidget3DGroup(handler, type)
{
}

void ThreeAxisRotateWidget::init()
{
    const vec3 axes[3] = {vec3(1, 0, 0), vec3(0, -1, 0), vec3(0, 0, 1)};
    for (int i = 0; i < 3; ++i) {
        AxisRotateWidget* ring = new AxisRotateWidget(eventHandler, sceneItemType);
        ring->init();
        ring->setDirection(axes[i]);
        ring->setRatchetDirection(axes[(i + 1) % 3]);
        paint(ring, *kAxisColours[i], *kAxisHighlights[i]);
        addWidget(ring);
        connect(ring, &AxisRotateWidget::widgetRotate, this, &ThreeAxisRotateWidget::widgetAxisRotate);
    }
}

void ThreeAxisRotateWidget::setDeformable(bool on)
{
    IWidget3DGroup::setDeformable(on);
    for (const QSharedPointer<IWidget3D>& child : children)
        if (auto* ring = dynamic_cast<AxisRotateWidget*>(child.data()))
            ring->setRatchetSnapback(!on);
}

// ---- Gimbal ----------------------------------------------------------------------------------

GimbalWidget::GimbalWidget(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type)
    : IWidget3DGroup(handler, type)
{
}

void GimbalWidget::init()
{
    IWidget3DGroup* inner = new IWidget3DGroup(eventHandler, sceneItemType);
    inner->init();
    ThreeAxisRotateWidget* rings = new ThreeAxisRotateWidget(eventHandler, sceneItemType);
    rings->init();
    connect(rings, &ThreeAxisRotateWidget::widgetAxisRotate, this, &GimbalWidget::widgetAxisRotate);
    sphereHandle = new SphereRotateWidget(eventHandler, sceneItemType);
    sphereHandle->init();
    // Grabbed but never seen.
    sphereHandle->setInactiveColor(vec4(0, 0, 0, 0));
    sphereHandle->setHighlightColor(vec4(0, 0, 0, 0));
    sphereHandle->setColor(sphereHandle->getInactiveColor());
    sphereHandle->setScale(0.8f);
    inner->addWidget(rings);
    inner->addWidget(sphereHandle);
    addWidget(inner);

    AxisRotateWidget* outer = new AxisRotateWidget(eventHandler, sceneItemType);
    outer->init();
    paint(outer, COL_MEDIUMGRAY, COL_MEDIUMGRAY);
    outer->setDirection(vec3(0, -1, 0));
    outer->setScale(1.2f);
    connect(outer, &AxisRotateWidget::widgetRotate, this, &GimbalWidget::widgetAxisRotate);
    addWidget(outer);

    IWidget3DGroup* cross = new IWidget3DGroup(eventHandler, sceneItemType);
    cross->init();
    const vec3 ends[2][2] = {{vec3(0, 0, -0.25f), vec3(0, 0, 0.25f)}, {vec3(-0.25f, 0, 0), vec3(0.25f, 0, 0)}};
    for (const auto& end : ends) {
        AutoPtr<Zenthor::Graphics::ZvmPolylineNode> line(new Zenthor::Graphics::ZvmPolylineNode);
        line->init();
        line->addPoint(end[0]);
        line->addPoint(end[1]);
        cross->addGraphicsNode(line.get());
    }
    paint(cross, COL_MEDIUMGRAY, COL_MEDIUMGRAY);
    addWidget(cross);

    setDeformable(true);
}

void GimbalWidget::setTargetObject(Zenthor::Objects::IZVMNode* node, Zenthor::Graphics::SceneItemType type)
{
    if (sphereHandle)
        sphereHandle->setTargetObject(node, type);
}

// ---- Turntable composites ------------------------------------------------------------------

ThreeAxisTranslatePlaneRotateWidget::ThreeAxisTranslatePlaneRotateWidget(Widget3DEventHandler* handler,
                                                                         Zenthor::Graphics::SceneItemType type)
    : IWidget3DGroup(handler, type)
{
}

void ThreeAxisTranslatePlaneRotateWidget::init()
{
    ThreeAxisTranslateWidget* translator = new ThreeAxisTranslateWidget(eventHandler, GlowWidgets);
    translator->init();
    translator->setScale(0.25f);
    connect(translator, &ThreeAxisTranslateWidget::widgetAxisTranslate, this,
            &ThreeAxisTranslatePlaneRotateWidget::widgetThreeAxisTranslate);
    addWidget(translator);
    PlaneRotateWidget* ring = planeRing(this, eventHandler, sceneItemType);
    connect(ring, &PlaneRotateWidget::widgetRotate, this, &ThreeAxisTranslatePlaneRotateWidget::widgetAxisRotate);
    fillDisc(this);
}

void ThreeAxisTranslatePlaneRotateWidget::setFillable(bool on) { showOwnNodes(this, on); }

PlaneScaleWidget::PlaneScaleWidget(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type)
    : IWidget3DGroup(handler, type)
{
}

void PlaneScaleWidget::init()
{
    grabber = new ThreeAxisTranslateWidget(eventHandler, GlowWidgets);
    grabber->init();
    grabber->setPosition(vec3(1, 0, 0));
    grabber->setScale(0.15f);
    connect(grabber, &ThreeAxisTranslateWidget::widgetAxisTranslate, this, &PlaneScaleWidget::OnWidgetAxisScale);
    addWidget(grabber);

    AutoPtr<Zenthor::Graphics::ZvmCircleNode> circle(new Zenthor::Graphics::ZvmCircleNode);
    circle->init();
    circle->participateInLighting(false);
    circle->setColor(StyleColour(COL_3DWIDGET_GRAY_TRANSPARENT));
    addGraphicsNode(circle.get());
    rim = circle.get();
    setInactiveColor(StyleColour(COL_3DWIDGET_GRAY_TRANSPARENT));
    setHighlightColor(StyleColour(COL_3DWIDGET_GRAY));
}

PlaneScaleWidget::vec3 PlaneScaleWidget::getGrabberPosition() const
{
    return grabber ? grabber->getPosition() : vec3(0, 0, 0);
}

void PlaneScaleWidget::setGrabberPosition(const vec3& p)
{
    if (!grabber || !rim)
        return;
    grabber->setPosition(p);
    rim->setRadius(V3(grabber->getPosition()).distanceTo(V3(getPosition())));
}

void PlaneScaleWidget::OnWidgetPlaneTranslate(const KVX::float3& v) { translateBy(v); }

void PlaneScaleWidget::OnWidgetAxisRotate(float radians, const KVX::Objects::XLine<float>& line)
{
    rotateBy(radians, line);
}

void PlaneScaleWidget::OnWidgetAxisScale(const KVX::float3& t)
{
    if (!grabber || !rim)
        return;
    // The router moves the whole composite by t after this slot: taking t's part within the
    // plane back from the frame and the rim leaves them moved along the normal only.
    const V3 drag(t);
    const V3 n = V3(rim->getZDirection()).normalize();
    const V3 along = n * V3::dot(drag, n);
    const V3 centre(getPosition());
    IWidget3D::translateBy(KVX::vec3<float>(along - drag));
    // The grabber ends at g + t and the frame at c + tn.
    const float radius = (V3(grabber->getPosition()) + drag).distanceTo(centre + along);
    rim->setRadius(radius);
    if (!silencedFlag)
        emit widgetScale(radius);
}

UIWIDGET_NAMESPACE_END
