// TBB, under the graphics headers, names a member emit: those headers come before Qt's.
#include "graphics/objects/ZvmGroupNode.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZvmScene.h"
#include "objects/Matrix.h"
#include "objects/Ray3.h"
#include "objects/Vector.h"
#include "platform/kvx/Intern.h"

#include "app/libmanipkit/IWidget3D.h"

#include "app/libmanipkit/Widget3DEventHandler.h"

#include <algorithm>
#include <cmath>

UIWIDGET_NAMESPACE_BEGIN

using KVX::Objects::ADevMatrix;
using Zenthor::Graphics::ZvmGraphicsNode;
using V3 = Zenthor::Objects::Vector3<float>;
using M4 = Zenthor::Objects::Matrix4<float>;

namespace {

V3 toV3(const KVX::vec3<float>& v) { return V3(v.x, v.y, v.z); }
KVX::vec3<float> toVec(const V3& v) { return KVX::vec3<float>(v.x, v.y, v.z); }

// T(-p) · m · T(p): m applied about p (row vectors).
ADevMatrix aboutPoint(const ADevMatrix& m, const KVX::vec3<float>& p)
{
    const ADevMatrix there = ADevMatrix::Translation(KVX::vec3<float>(-p.x, -p.y, -p.z));
    const ADevMatrix back = ADevMatrix::Translation(p);
    return ADevMatrix(ADevMatrix::Multiply(ADevMatrix::Multiply(there, m), back));
}

} // namespace

// ---- Widget3DMouseEvent ------------------------------------------------------------------

namespace {

QMouseEvent copyOf(QMouseEvent* e)
{
    if (!e)
        return QMouseEvent(QEvent::MouseMove, QPointF(), QPointF(), QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    return QMouseEvent(e->type(), e->localPos(), e->windowPos(), e->screenPos(), e->button(), e->buttons(),
                       e->modifiers());
}

} // namespace

Widget3DMouseEvent::Widget3DMouseEvent(QMouseEvent* event) : QMouseEvent(copyOf(event)) {}

Widget3DMouseEvent::~Widget3DMouseEvent() = default;

// ---- IWidget3D -----------------------------------------------------------------------------

const KVX::Objects::UString* IWidget3D::widgetKey()
{
    static const KVX::Objects::UString* key = KVX::Objects::Intern(L"IWidget3D");
    return key;
}

const KVX::Objects::UString* IWidget3D::groupKey()
{
    static const KVX::Objects::UString* key = KVX::Objects::Intern(L"IWidget3DGroup");
    return key;
}

IWidget3D::IWidget3D(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type)
    : QObject(nullptr), eventHandler(handler), sceneItemType(type)
{
    if (eventHandler)
        eventHandler->addWidget3D(this);
}

IWidget3D::~IWidget3D()
{
    for (const NodePtr& node : graphicsNodes)
        node->removeFromScene();
    if (eventHandler)
        eventHandler->removeWidget3D(this);
    delete pressEvent;
    pressEvent = nullptr;
    delete lastMouseEvent;
    lastMouseEvent = nullptr;
    while (!graphicsNodes.empty())
        graphicsNodes.pop_back();
}

bool IWidget3D::isIdentity(const ADevMatrix& m)
{
    for (int i = 0; i < 16; ++i)
        if (!(m.m[i] == ((i % 5 == 0) ? 1.0f : 0.0f)))
            return false;
    return true;
}

Zenthor::Graphics::IGraphicsNodeScene* IWidget3D::routerScene() const
{
    Zenthor::Graphics::IViewport* viewport = eventHandler ? eventHandler->GetViewport() : nullptr;
    return viewport ? viewport->getScene() : nullptr;
}

bool IWidget3D::listed(ZvmGraphicsNode* node) const
{
    return std::any_of(graphicsNodes.begin(), graphicsNodes.end(), [node](const NodePtr& n) { return n.get() == node; });
}

// ---- Graphics nodes ------------------------------------------------------------------------

void IWidget3D::addGraphicsNode(ZvmGraphicsNode* node)
{
    if (!node || listed(node))
        return;
    node->SetVoidAttachment(widgetKey(), this);
    if (Zenthor::Graphics::IGraphicsNodeScene* scene = routerScene())
        node->addToScene(scene, sceneItemType);
    graphicsNodes.emplace_back(node);
}

void IWidget3D::removeGraphicsNode(ZvmGraphicsNode* node)
{
    auto found = std::find_if(graphicsNodes.begin(), graphicsNodes.end(), [node](const NodePtr& n) { return n.get() == node; });
    if (!node || found == graphicsNodes.end())
        return;
    node->RemoveAttachment(widgetKey());
    node->removeFromScene();
    graphicsNodes.erase(found);
}

void IWidget3D::setGraphicsNodes(const std::vector<ZvmGraphicsNode*>& nodes)
{
    clearGraphicsNodes();
    for (ZvmGraphicsNode* node : nodes)
        addGraphicsNode(node);
}

void IWidget3D::clearGraphicsNodes()
{
    for (const NodePtr& node : graphicsNodes) {
        node->RemoveAttachment(widgetKey());
        node->removeFromScene();
    }
    graphicsNodes.clear();
}

void IWidget3D::invalidateGraphicsNode(ZvmGraphicsNode* node)
{
    if (!node)
        return;
    node->RemoveAttachment(widgetKey());
    node->removeFromScene();
}

void IWidget3D::attachToWidgetGroup(IWidget3DGroup* group)
{
    for (const NodePtr& node : graphicsNodes)
        node->SetVoidAttachment(groupKey(), group);
}

ZvmGraphicsNode* IWidget3D::getRootGraphicsNode(ZvmGraphicsNode* node)
{
    if (!node)
        return nullptr;
    ZvmGraphicsNode* parent = Zenthor::Graphics::ZvmGroupNode::getParentNode(node);
    return parent ? parent : node;
}

IWidget3D* IWidget3D::getWidgetFromGraphicsNode(ZvmGraphicsNode* node)
{
    if (!node)
        return nullptr;
    ZvmGraphicsNode* top = Zenthor::Graphics::ZvmGroupNode::getRootParentNode(node);
    return static_cast<IWidget3D*>((top ? top : node)->GetAttachmentVoidData(widgetKey()));
}

// ---- Frame and transforms ------------------------------------------------------------------

void IWidget3D::transformBy(const ADevMatrix& m, bool aboutPosition)
{
    if (isIdentity(m) || staticFlag)
        return;
    const ADevMatrix applied = aboutPosition ? aboutPoint(m, getPosition()) : m;
    position = applied.TransformPoint(position);
    direction = toVec(toV3(applied.TransformVector(direction)).normalize());
    scale *= M4(m).extractScale().z;
    for (const NodePtr& node : graphicsNodes)
        node->transformBy(applied);
}

void IWidget3D::translateBy(const vec3& v)
{
    M4 t;
    t.Translation(toV3(v));
    IWidget3D::transformBy(ADevMatrix(KVX::mat4<float>(t)), false);
}

void IWidget3D::rotateBy(float radians, const KVX::Objects::XLine<float>& line)
{
    M4 r;
    r.Rotation(line, radians);
    IWidget3D::transformBy(ADevMatrix(KVX::mat4<float>(r)), false);
}

void IWidget3D::scaleBy(float factor, const vec3& centre)
{
    M4 s;
    s.Scale(V3(factor, factor, factor), toV3(centre));
    IWidget3D::transformBy(ADevMatrix(KVX::mat4<float>(s)), false);
}

void IWidget3D::setPosition(const vec3& p)
{
    const vec3 from = getPosition();
    translateBy(vec3(p.x - from.x, p.y - from.y, p.z - from.z));
}

IWidget3D::vec3 IWidget3D::getPosition() const { return position; }

bool IWidget3D::directionRotation(const vec3& d, float& angle, KVX::Objects::XLine<float>& line, vec3& unit) const
{
    const V3 wanted = toV3(d);
    // A zero or non-finite direction has no orientation to turn to.
    if (!(wanted.lengthSquared() > 0.0f) || !std::isfinite(wanted.lengthSquared()))
        return false;
    const V3 n = wanted.normalize();
    const V3 current = toV3(direction);
    const double cosine = double(n.x) * current.x + double(n.y) * current.y + double(n.z) * current.z;
    if (cosine >= 0.99999)
        return false;
    V3 axis;
    angle = current.getSignedAngleTo(n, axis);
    if (cosine < -0.99999) {
        angle = 3.1415927f;
        axis = V3::cross(current, V3(0, 0, 1));
        if (axis.lengthSquared() < 1e-5f)
            axis = V3::cross(current, V3(0, 1, 0));
    }
    line = KVX::Objects::XLine<float>(position, toVec(axis.normalize()));
    unit = toVec(n);
    return true;
}

void IWidget3D::setDirection(const vec3& d)
{
    float angle = 0;
    KVX::Objects::XLine<float> line;
    vec3 unit;
    if (!directionRotation(d, angle, line, unit))
        return;
    for (const NodePtr& node : graphicsNodes)
        node->rotateBy(angle, line);
    direction = unit;
}

IWidget3D::vec3 IWidget3D::getDirection() const { return direction; }

void IWidget3D::setScale(float s)
{
    // Scales near 0 (a matrix that could not be decomposed leaves 0) would divide by zero.
    if (std::fabs(scale) < 1e-5f || std::fabs(s) < 1e-5f || !std::isfinite(s))
        return;
    const float factor = s / scale;
    M4 m;
    m.Scale(V3(factor, factor, factor), toV3(getPosition()));
    IWidget3D::transformBy(ADevMatrix(KVX::mat4<float>(m)), false);
    scale = s;
}

float IWidget3D::getScale() const { return scale; }

void IWidget3D::setScreenSize(int screenSize, float referenceSize)
{
    setScreenSize(getPosition(), screenSize, referenceSize);
}

void IWidget3D::setScreenSize(const vec3& anchor, int screenSize, float referenceSize)
{
    if (screenSize <= 0 || !(referenceSize > 0))
        return;
    for (const NodePtr& node : graphicsNodes)
        node->setConstantScreenSize(screenSize, referenceSize, anchor);
}

bool IWidget3D::containsWidget(IWidget3D* widget) const { return widget == this; }

// ---- Appearance ----------------------------------------------------------------------------

void IWidget3D::setColor(const vec4& colour)
{
    for (const NodePtr& node : graphicsNodes)
        node->setColor(colour);
}

IWidget3D::vec4 IWidget3D::getColor() const
{
    return graphicsNodes.empty() ? vec4(0, 0, 0, 0) : graphicsNodes.back()->getColor();
}

void IWidget3D::resetColor()
{
    for (const NodePtr& node : graphicsNodes)
        node->setColor(inactiveColor);
}

void IWidget3D::setTransparency(float alpha)
{
    for (const NodePtr& node : graphicsNodes) {
        vec4 c = node->getColor();
        c.w = alpha;
        node->setColor(c);
    }
}

void IWidget3D::updateTransparencyByFactor(float factor)
{
    for (const NodePtr& node : graphicsNodes) {
        vec4 c = node->getColor();
        c.w = std::min(1.0f, std::max(0.0f, c.w * factor));
        node->setColor(c);
    }
}

void IWidget3D::setHoverCursor(QCursor cursor) { hoverCursor = cursor; }
QCursor IWidget3D::getHoverCursor() const { return hoverCursor; }
void IWidget3D::setActiveCursor(QCursor cursor) { activeCursor = cursor; }
QCursor IWidget3D::getActiveCursor() const { return activeCursor; }

// ---- State ---------------------------------------------------------------------------------

void IWidget3D::show(bool on)
{
    setInteractive(on);
    setVisible(on);
}

void IWidget3D::setInteractive(bool on)
{
    interactiveFlag = on;
    for (const NodePtr& node : graphicsNodes)
        node->setPickable(on);
}

void IWidget3D::setVisible(bool on)
{
    visibleFlag = on;
    for (const NodePtr& node : graphicsNodes)
        node->setVisible(on);
}

void IWidget3D::setStatic(bool on) { staticFlag = on; }
void IWidget3D::setSilenced(bool on) { silencedFlag = on; }

void IWidget3D::addToScene()
{
    Zenthor::Graphics::IGraphicsNodeScene* scene = routerScene();
    if (!scene)
        return;
    for (const NodePtr& node : graphicsNodes)
        node->addToScene(scene, Zenthor::Graphics::Widgets);
}

bool IWidget3D::isAddedToScene() const
{
    return std::any_of(graphicsNodes.begin(), graphicsNodes.end(), [](const NodePtr& n) { return n->isAddedToScene(); });
}

void IWidget3D::setWidgetEventHandler(Widget3DEventHandler* handler)
{
    if (handler == eventHandler)
        return;
    if (eventHandler && handler)
        eventHandler->removeWidget3D(this);
    eventHandler = handler;
    if (!handler)
        return;
    handler->addWidget3D(this);
    Zenthor::Graphics::IGraphicsNodeScene* scene = routerScene();
    for (const NodePtr& node : graphicsNodes) {
        node->removeFromScene();
        node->addToScene(scene, Zenthor::Graphics::Widgets);
    }
}

void IWidget3D::setLastMouseEvent(const Widget3DMouseEvent& event)
{
    Widget3DMouseEvent* copy = new Widget3DMouseEvent(event);
    delete lastMouseEvent;
    lastMouseEvent = copy;
}

void IWidget3D::resetLastMouseEvent()
{
    delete lastMouseEvent;
    lastMouseEvent = nullptr;
}

void IWidget3D::enumerateAllExcept(std::function<void(IWidget3D*)> fn, IWidget3D* except)
{
    if (except == this)
        return;
    fn(this);
}

// ---- Mouse ---------------------------------------------------------------------------------

bool IWidget3D::mouseEnter(const Widget3DMouseEvent&)
{
    setColor(highlightColor);
    return false;
}

bool IWidget3D::mouseLeave(const Widget3DMouseEvent&)
{
    setColor(inactiveColor);
    return false;
}

ADevMatrix IWidget3D::mouseMove(const Widget3DMouseEvent& event)
{
    Zenthor::Graphics::IViewport* viewport = eventHandler ? eventHandler->GetViewport() : nullptr;
    Zenthor::Graphics::IRenderSettingController* render = viewport ? viewport->renderSettingController() : nullptr;
    Zenthor::Graphics::ICameraController* camera = viewport ? viewport->cameraController() : nullptr;
    if (!render || !camera)
        return ADevMatrix::Identity();
    Zenthor::Objects::Ray3<float> ray;
    render->screenToWorld(Zenthor::Objects::Vector2<float>(float(event.localPos().x()), float(event.localPos().y())), ray);
    const V3 origin = ray.origin(), dir = ray.direction();
    const V3 p = toV3(getPosition());
    const V3 n = camera->direction().negate();
    const float facing = V3::dot(n, dir);
    // A ray along the plane never meets it.
    if (facing == 0.0f || !std::isfinite(facing))
        return ADevMatrix::Identity();
    const float t = V3::dot(p - origin, n) / facing;
    const V3 hit = origin + dir * t;
    if (!std::isfinite(hit.x) || !std::isfinite(hit.y) || !std::isfinite(hit.z))
        return ADevMatrix::Identity();
    return ADevMatrix::Translation(toVec(hit - p));
}

ADevMatrix IWidget3D::mouseDoubleClick(const Widget3DMouseEvent&) { return ADevMatrix::Identity(); }

// ---- Signals -------------------------------------------------------------------------------

void IWidget3D::emitWidgetTransform(const ADevMatrix& m)
{
    if (!silencedFlag)
        emit widgetTransform(m);
}

void IWidget3D::emitWidgetSelect(const QMouseEvent& event)
{
    if (!silencedFlag)
        emit widgetSelect(event);
}

void IWidget3D::emitWidgetDeselect(const QMouseEvent& event)
{
    if (!silencedFlag)
        emit widgetDeselect(event);
}

void IWidget3D::emitWidgetEntered(const QMouseEvent& event)
{
    if (!silencedFlag)
        emit widgetEntered(event);
}

void IWidget3D::emitWidgetExited(const QMouseEvent& event)
{
    if (!silencedFlag)
        emit widgetExited(event);
}

void IWidget3D::OnWidgetTransform(const ADevMatrix& m) { transformBy(m, true); }

// ---- Meta types ----------------------------------------------------------------------------

void RegisterWidgetMetaTypes()
{
    qRegisterMetaType<KVX::Objects::ADevMatrix>("KVX::Objects::ADevMatrix");
    qRegisterMetaType<KVX::Objects::XLine<float>>("KVX::Objects::XLine<float>");
    qRegisterMetaType<KVX::float3>("KVX::float3");
    qRegisterMetaType<std::wstring>("std::wstring");
}

namespace {
const bool kRegistered = (RegisterWidgetMetaTypes(), true);
}

UIWIDGET_NAMESPACE_END
