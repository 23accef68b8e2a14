// Base of every 3D manipulator: the widget's graphics nodes in the scene of the 3D view, its
// frame (position, unit direction, uniform scale) moved together with the nodes, colours,
// cursors, the router that feeds it mouse events, and the signals it announces through.
// GUI thread only.
#pragma once

#include "app/libmanipkit/ManipKitTypes.h"

#include "graphics/objects/ZvmGraphicsNode.h"
#include "platform/kvx/RefCounted.h"

#include <QCursor>
#include <QMouseEvent>
#include <QObject>

#include <functional>
#include <vector>

namespace KVX {
namespace Objects {
class UString;
}
} // namespace KVX

UIWIDGET_NAMESPACE_BEGIN

class Widget3DEventHandler;
class IWidget3DGroup;

// The mouse event the router hands to widgets: the Qt event with the picked node and hit.
class Widget3DMouseEvent : public QMouseEvent {
public:
    // Copies type, modifiers, positions and buttons; no node, hit (0, 0, 0).
    explicit Widget3DMouseEvent(QMouseEvent* event);
    Widget3DMouseEvent(const Widget3DMouseEvent& other) = default;
    ~Widget3DMouseEvent() override;

    // The picked node (or the group node holding it); not owned, null when nothing was picked.
    Zenthor::Graphics::ZvmGraphicsNode* graphicsNode = nullptr;
    KVX::vec3<float> hitPoint;
};

class IWidget3D : public QObject {
    Q_OBJECT
public:
    typedef Zenthor::Graphics::ZvmGraphicsNode ZvmGraphicsNode;
    typedef KVX::Objects::AutoPtr<ZvmGraphicsNode> NodePtr;
    typedef KVX::vec3<float> vec3;
    typedef KVX::vec4<float> vec4;

    // Registers with the router when one is given.
    IWidget3D(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type);
    ~IWidget3D() override;

    virtual void init() = 0;
    virtual bool mouseEnter(const Widget3DMouseEvent& event);
    virtual bool mouseLeave(const Widget3DMouseEvent& event);
    // True takes the press: the widget becomes the dragged one.
    virtual bool mouseDown(const Widget3DMouseEvent& event) = 0;
    // The transform the router applies; the identity means nothing to do.
    virtual KVX::Objects::ADevMatrix mouseMove(const Widget3DMouseEvent& event);
    virtual KVX::Objects::ADevMatrix mouseUp(const Widget3DMouseEvent& event) = 0;
    virtual KVX::Objects::ADevMatrix mouseDoubleClick(const Widget3DMouseEvent& event);
    virtual void transformBy(const KVX::Objects::ADevMatrix& m, bool aboutPosition);
    virtual void translateBy(const vec3& v);
    virtual void rotateBy(float radians, const KVX::Objects::XLine<float>& line);
    virtual void scaleBy(float factor, const vec3& centre);
    virtual bool containsWidget(IWidget3D* widget) const;
    virtual void setHoverCursor(QCursor cursor);
    virtual QCursor getHoverCursor() const;
    virtual void setActiveCursor(QCursor cursor);
    virtual QCursor getActiveCursor() const;
    virtual void setColor(const vec4& colour);
    // The colour of the last node; (0, 0, 0, 0) without nodes.
    virtual vec4 getColor() const;
    virtual void resetColor();
    virtual void setPosition(const vec3& p);
    virtual vec3 getPosition() const;
    virtual void setDirection(const vec3& d);
    virtual vec3 getDirection() const;
    virtual void setScale(float s);
    virtual float getScale() const;
    virtual void setScreenSize(int screenSize, float referenceSize);
    virtual void setScreenSize(const vec3& anchor, int screenSize, float referenceSize);
    virtual void show(bool on);
    virtual void setInteractive(bool on);
    virtual void setVisible(bool on);
    virtual void setStatic(bool on);
    virtual void setSilenced(bool on);
    virtual void setTransparency(float alpha);
    virtual void updateTransparencyByFactor(float factor);
    virtual void attachToWidgetGroup(IWidget3DGroup* group);
    // fn for this widget unless it is the excepted one; an empty fn throws std::bad_function_call.
    virtual void enumerateAllExcept(std::function<void(IWidget3D*)> fn, IWidget3D* except);
    virtual void addGraphicsNode(ZvmGraphicsNode* node);
    virtual void removeGraphicsNode(ZvmGraphicsNode* node);
    virtual void setLastMouseEvent(const Widget3DMouseEvent& event);
    virtual void resetLastMouseEvent();
    virtual void setWidgetEventHandler(Widget3DEventHandler* handler);

    void setGraphicsNodes(const std::vector<ZvmGraphicsNode*>& nodes);
    void clearGraphicsNodes();
    const std::vector<NodePtr>& getGraphicsNodes() const { return graphicsNodes; }
    static void invalidateGraphicsNode(ZvmGraphicsNode* node);
    // The group node directly holding the node, or the node itself.
    static ZvmGraphicsNode* getRootGraphicsNode(ZvmGraphicsNode* node);
    // The widget back-link of the topmost group node above the node, or of the node itself.
    static IWidget3D* getWidgetFromGraphicsNode(ZvmGraphicsNode* node);
    // Exact comparison: a NaN element makes a matrix non-identity.
    static bool isIdentity(const KVX::Objects::ADevMatrix& m);
    static const KVX::Objects::UString* widgetKey();
    static const KVX::Objects::UString* groupKey();

    void setInactiveColor(const vec4& c) { inactiveColor = c; }
    vec4 getInactiveColor() const { return inactiveColor; }
    void setHighlightColor(const vec4& c) { highlightColor = c; }
    vec4 getHighlightColor() const { return highlightColor; }
    bool isInteractive() const { return interactiveFlag; }
    bool isVisible() const { return visibleFlag; }
    bool isStatic() const { return staticFlag; }
    bool isSilenced() const { return silencedFlag; }
    Zenthor::Graphics::SceneItemType getSceneItemType() const { return sceneItemType; }
    Widget3DEventHandler* getWidgetEventHandler() const { return eventHandler; }
    const Widget3DMouseEvent* getLastMouseEvent() const { return lastMouseEvent; }
    // Own nodes into layer 1 of the router's scene; nothing without a router.
    void addToScene();
    bool isAddedToScene() const;

    void emitWidgetTransform(const KVX::Objects::ADevMatrix& m);
    void emitWidgetSelect(const QMouseEvent& event);
    void emitWidgetDeselect(const QMouseEvent& event);
    void emitWidgetEntered(const QMouseEvent& event);
    void emitWidgetExited(const QMouseEvent& event);

signals:
    void widgetTransform(const KVX::Objects::ADevMatrix& m);
    void widgetSelect(const QMouseEvent& event);
    void widgetDeselect(const QMouseEvent& event);
    void widgetEntered(const QMouseEvent& event);
    void widgetExited(const QMouseEvent& event);

public slots:
    // Follows another widget's transform about this widget's own position.
    virtual void OnWidgetTransform(const KVX::Objects::ADevMatrix& m);

protected:
    // The scene of the router's viewport, or null.
    Zenthor::Graphics::IGraphicsNodeScene* routerScene() const;
    // The turn from the current direction to d about a line through the position; false
    // when there is nothing to turn (d within 0.99999 of the direction, or zero).
    bool directionRotation(const vec3& d, float& angle, KVX::Objects::XLine<float>& line, vec3& unit) const;
    bool listed(ZvmGraphicsNode* node) const;

    std::vector<NodePtr> graphicsNodes;
    Widget3DMouseEvent* lastMouseEvent = nullptr;
    Widget3DMouseEvent* pressEvent = nullptr;
    Widget3DEventHandler* eventHandler = nullptr;
    Zenthor::Graphics::SceneItemType sceneItemType;
    bool staticFlag = false;
    bool interactiveFlag = true;
    bool visibleFlag = true;
    bool silencedFlag = false;
    vec4 inactiveColor{0.5f, 0.5f, 0.5f, 1.0f};
    vec4 highlightColor{1.0f, 1.0f, 1.0f, 1.0f};
    vec3 position{0, 0, 0};
    vec3 direction{0, 0, 1};
    float scale = 1.0f;
    QCursor hoverCursor{Qt::OpenHandCursor};
    QCursor activeCursor{Qt::ClosedHandCursor};
};

UIWIDGET_NAMESPACE_END
