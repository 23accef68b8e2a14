#include "app/libmanipkit/IWidget3DGroup.h"

#include "app/libmanipkit/Widget3DEventHandler.h"

#include "graphics/objects/ZvmGroupNode.h"
#include "objects/Matrix.h"
#include "objects/Vector.h"

#include <algorithm>
#include <cmath>

UIWIDGET_NAMESPACE_BEGIN

using KVX::Objects::ADevMatrix;
using V3 = Zenthor::Objects::Vector3<float>;
using M4 = Zenthor::Objects::Matrix4<float>;

IWidget3DGroup::IWidget3DGroup(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type)
    : IWidget3D(handler, type)
{
}

IWidget3DGroup::~IWidget3DGroup() { children.clear(); }

void IWidget3DGroup::addWidget(IWidget3D* child)
{
    if (!child || child == this)
        return;
    for (const QSharedPointer<IWidget3D>& c : children)
        if (c.data() == child)
            return;
    child->attachToWidgetGroup(this);
    children.append(QSharedPointer<IWidget3D>(child));
    if (eventHandler)
        eventHandler->removeWidget3D(child);
}

void IWidget3DGroup::removeWidget(IWidget3D* child)
{
    for (int i = 0; i < children.size(); ++i)
        if (children[i].data() == child) {
            children.remove(i);
            return;
        }
}

void IWidget3DGroup::setDeformable(bool on) { deformable = on; }

IWidget3DGroup* IWidget3DGroup::getWidgetGroupFromGraphicsNode(ZvmGraphicsNode* node)
{
    if (!node)
        return nullptr;
    ZvmGraphicsNode* top = Zenthor::Graphics::ZvmGroupNode::getRootParentNode(node);
    return static_cast<IWidget3DGroup*>((top ? top : node)->GetAttachmentVoidData(groupKey()));
}

IWidget3D* IWidget3DGroup::targetOf(const Widget3DMouseEvent& event)
{
    return getWidgetFromGraphicsNode(event.graphicsNode);
}

// ---- Mouse ---------------------------------------------------------------------------------

bool IWidget3DGroup::mouseEnter(const Widget3DMouseEvent& event)
{
    IWidget3D* target = targetOf(event);
    return target ? target->mouseEnter(event) : false;
}

bool IWidget3DGroup::mouseLeave(const Widget3DMouseEvent& event)
{
    IWidget3D* target = targetOf(event);
    return target ? target->mouseLeave(event) : false;
}

bool IWidget3DGroup::mouseDown(const Widget3DMouseEvent& event)
{
    IWidget3D* target = targetOf(event);
    if (!target || !target->mouseDown(event))
        return false;
    setLastMouseEvent(event);
    return true;
}

ADevMatrix IWidget3DGroup::mouseMove(const Widget3DMouseEvent& event)
{
    IWidget3D* target = targetOf(event);
    if (!target)
        return ADevMatrix::Identity();
    const ADevMatrix m = target->mouseMove(event);
    if (!isIdentity(m))
        setLastMouseEvent(event);
    return m;
}

ADevMatrix IWidget3DGroup::mouseUp(const Widget3DMouseEvent& event)
{
    IWidget3D* target = targetOf(event);
    if (!target)
        return ADevMatrix::Identity();
    const ADevMatrix m = target->mouseUp(event);
    resetLastMouseEvent();
    return m;
}

ADevMatrix IWidget3DGroup::mouseDoubleClick(const Widget3DMouseEvent& event)
{
    IWidget3D* target = targetOf(event);
    return target ? target->mouseDoubleClick(event) : ADevMatrix::Identity();
}

// ---- Transforms ----------------------------------------------------------------------------

void IWidget3DGroup::transformBy(const ADevMatrix& m, bool aboutPosition)
{
    if (isIdentity(m) || staticFlag)
        return;
    IWidget3D* dragged = lastMouseEvent ? getWidgetFromGraphicsNode(lastMouseEvent->graphicsNode) : nullptr;
    if (dragged)
        for (const QSharedPointer<IWidget3D>& child : children)
            if (child->containsWidget(dragged)) {
                dragged = child.data();
                break;
            }
    if (deformable && containsWidget(dragged) && dragged) {
        dragged->transformBy(m, aboutPosition);
        IWidget3D::transformBy(m, aboutPosition);
        return;
    }
    ADevMatrix applied = m;
    if (aboutPosition) {
        const vec3 p = getPosition();
        applied = ADevMatrix(ADevMatrix::Multiply(
            ADevMatrix::Multiply(ADevMatrix::Translation(vec3(-p.x, -p.y, -p.z)), m), ADevMatrix::Translation(p)));
    }
    for (const QSharedPointer<IWidget3D>& child : children)
        child->transformBy(applied, false);
    IWidget3D::transformBy(m, aboutPosition);
}

void IWidget3DGroup::translateBy(const vec3& v)
{
    for (const QSharedPointer<IWidget3D>& child : children)
        child->translateBy(v);
    IWidget3D::translateBy(v);
}

void IWidget3DGroup::rotateBy(float radians, const KVX::Objects::XLine<float>& line)
{
    for (const QSharedPointer<IWidget3D>& child : children)
        child->rotateBy(radians, line);
    IWidget3D::rotateBy(radians, line);
}

void IWidget3DGroup::scaleBy(float factor, const vec3& centre)
{
    for (const QSharedPointer<IWidget3D>& child : children)
        child->scaleBy(factor, centre);
    IWidget3D::scaleBy(factor, centre);
}

void IWidget3DGroup::setDirection(const vec3& d)
{
    float angle = 0;
    KVX::Objects::XLine<float> line;
    vec3 unit;
    if (!directionRotation(d, angle, line, unit))
        return;
    rotateBy(angle, line);
    direction = unit;
}

void IWidget3DGroup::setScale(float s)
{
    if (std::fabs(scale) < 1e-5f || std::fabs(s) < 1e-5f || !std::isfinite(s))
        return;
    scaleBy(s / scale, getPosition());
}

void IWidget3DGroup::setScreenSize(int screenSize, float referenceSize)
{
    setScreenSize(getPosition(), screenSize, referenceSize);
}

void IWidget3DGroup::setScreenSize(const vec3& anchor, int screenSize, float referenceSize)
{
    IWidget3D::setScreenSize(anchor, screenSize, referenceSize);
    for (const QSharedPointer<IWidget3D>& child : children)
        child->setScreenSize(anchor, screenSize, referenceSize);
}

bool IWidget3DGroup::containsWidget(IWidget3D* widget) const
{
    if (widget == this)
        return true;
    if (!widget)
        return false;
    return std::any_of(children.begin(), children.end(),
                       [widget](const QSharedPointer<IWidget3D>& c) { return c->containsWidget(widget); });
}

void IWidget3DGroup::OnWidgetTransform(const ADevMatrix& m) { transformBy(m, true); }

// ---- State forwarding ----------------------------------------------------------------------

void IWidget3DGroup::show(bool on)
{
    for (const QSharedPointer<IWidget3D>& child : children)
        child->show(on);
    interactiveFlag = on;
    for (const NodePtr& node : graphicsNodes)
        node->setPickable(on);
    visibleFlag = on;
    for (const NodePtr& node : graphicsNodes)
        node->setVisible(on);
}

void IWidget3DGroup::setInteractive(bool on)
{
    IWidget3D::setInteractive(on);
    for (const QSharedPointer<IWidget3D>& child : children)
        child->setInteractive(on);
}

void IWidget3DGroup::setVisible(bool on)
{
    IWidget3D::setVisible(on);
    for (const QSharedPointer<IWidget3D>& child : children)
        child->setVisible(on);
}

void IWidget3DGroup::setStatic(bool on)
{
    staticFlag = on;
    for (const QSharedPointer<IWidget3D>& child : children)
        child->setStatic(on);
}

void IWidget3DGroup::setSilenced(bool on)
{
    silencedFlag = on;
    for (const QSharedPointer<IWidget3D>& child : children)
        child->setSilenced(on);
}

void IWidget3DGroup::setTransparency(float alpha)
{
    IWidget3D::setTransparency(alpha);
    for (const QSharedPointer<IWidget3D>& child : children)
        child->setTransparency(alpha);
}

void IWidget3DGroup::resetColor()
{
    IWidget3D::resetColor();
    for (const QSharedPointer<IWidget3D>& child : children)
        child->resetColor();
}

void IWidget3DGroup::attachToWidgetGroup(IWidget3DGroup* group)
{
    for (const QSharedPointer<IWidget3D>& child : children)
        child->attachToWidgetGroup(group);
}

void IWidget3DGroup::enumerateAllExcept(std::function<void(IWidget3D*)> fn, IWidget3D* except)
{
    if (except == this)
        return;
    fn(this);
    for (const QSharedPointer<IWidget3D>& child : children)
        child->enumerateAllExcept(fn, except);
}

void IWidget3DGroup::addGraphicsNode(ZvmGraphicsNode* node)
{
    if (!node || listed(node))
        return;
    if (Zenthor::Graphics::IGraphicsNodeScene* scene = routerScene())
        node->addToScene(scene, sceneItemType);
    graphicsNodes.emplace_back(node);
}

void IWidget3DGroup::removeGraphicsNode(KVX::Objects::AutoPtr<ZvmGraphicsNode> node)
{
    auto found = std::find_if(graphicsNodes.begin(), graphicsNodes.end(),
                              [&node](const NodePtr& n) { return n.get() == node.get(); });
    if (!node || found == graphicsNodes.end())
        return;
    node->removeFromScene();
    graphicsNodes.erase(found);
}

void IWidget3DGroup::setLastMouseEvent(const Widget3DMouseEvent& event)
{
    IWidget3D::setLastMouseEvent(event);
    for (const QSharedPointer<IWidget3D>& child : children)
        child->setLastMouseEvent(event);
}

void IWidget3DGroup::resetLastMouseEvent()
{
    IWidget3D::resetLastMouseEvent();
    for (const QSharedPointer<IWidget3D>& child : children)
        child->resetLastMouseEvent();
}

void IWidget3DGroup::setWidgetEventHandler(Widget3DEventHandler* handler)
{
    IWidget3D::setWidgetEventHandler(handler);
    for (const QSharedPointer<IWidget3D>& child : children)
        child->setWidgetEventHandler(handler);
}

void IWidget3DGroup::addToScene()
{
    IWidget3D::addToScene();
    for (const QSharedPointer<IWidget3D>& child : children)
        child->IWidget3D::addToScene();
}

bool IWidget3DGroup::isAddedToScene() const
{
    if (IWidget3D::isAddedToScene())
        return true;
    return std::any_of(children.begin(), children.end(),
                       [](const QSharedPointer<IWidget3D>& c) { return c->IWidget3D::isAddedToScene(); });
}

UIWIDGET_NAMESPACE_END
