// A widget made of child widgets: it owns them, forwards state changes to them, hands each
// mouse event to the child whose node is under the cursor and moves all children together,
// or in deformable mode only the one being dragged. To the router the group is one widget.
#pragma once

#include "app/libmanipkit/IWidget3D.h"

#include <QSharedPointer>

UIWIDGET_NAMESPACE_BEGIN

class IWidget3DGroup : public IWidget3D {
    Q_OBJECT
public:
    IWidget3DGroup(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type);
    ~IWidget3DGroup() override;

    void init() override {}
    bool mouseEnter(const Widget3DMouseEvent& event) override;
    bool mouseLeave(const Widget3DMouseEvent& event) override;
    bool mouseDown(const Widget3DMouseEvent& event) override;
    KVX::Objects::ADevMatrix mouseMove(const Widget3DMouseEvent& event) override;
    KVX::Objects::ADevMatrix mouseUp(const Widget3DMouseEvent& event) override;
    KVX::Objects::ADevMatrix mouseDoubleClick(const Widget3DMouseEvent& event) override;
    void transformBy(const KVX::Objects::ADevMatrix& m, bool aboutPosition) override;
    void translateBy(const vec3& v) override;
    void rotateBy(float radians, const KVX::Objects::XLine<float>& line) override;
    void scaleBy(float factor, const vec3& centre) override;
    bool containsWidget(IWidget3D* widget) const override;
    void resetColor() override;
    void setDirection(const vec3& d) override;
    void setScale(float s) override;
    void setScreenSize(int screenSize, float referenceSize) override;
    void setScreenSize(const vec3& anchor, int screenSize, float referenceSize) override;
    void show(bool on) override;
    void setInteractive(bool on) override;
    void setVisible(bool on) override;
    void setStatic(bool on) override;
    void setSilenced(bool on) override;
    void setTransparency(float alpha) override;
    void attachToWidgetGroup(IWidget3DGroup* group) override;
    void enumerateAllExcept(std::function<void(IWidget3D*)> fn, IWidget3D* except) override;
    // Decoration: no back-link, so a pick on it finds no widget.
    void addGraphicsNode(ZvmGraphicsNode* node) override;
    using IWidget3D::removeGraphicsNode;
    void setLastMouseEvent(const Widget3DMouseEvent& event) override;
    void resetLastMouseEvent() override;
    void setWidgetEventHandler(Widget3DEventHandler* handler) override;

    virtual void removeGraphicsNode(KVX::Objects::AutoPtr<ZvmGraphicsNode> node);
    virtual void setDeformable(bool on);
    bool isDeformable() const { return deformable; }

    // Takes ownership; the child leaves the router's list.
    void addWidget(IWidget3D* child);
    // Deletes the child when it is one.
    void removeWidget(IWidget3D* child);
    const QVector<QSharedPointer<IWidget3D>>& getChildren() const { return children; }
    // The group back-link of the topmost group node above the node, or of the node itself.
    static IWidget3DGroup* getWidgetGroupFromGraphicsNode(ZvmGraphicsNode* node);

    // Own nodes and those of the direct children into layer 1 of their routers' scenes.
    void addToScene();
    bool isAddedToScene() const;

public slots:
    void OnWidgetTransform(const KVX::Objects::ADevMatrix& m) override;

protected:
    // The handle owning the event's node, or null.
    static IWidget3D* targetOf(const Widget3DMouseEvent& event);

    QVector<QSharedPointer<IWidget3D>> children;
    bool deformable = false;
};

UIWIDGET_NAMESPACE_END
