// Ready-made manipulators built from the single handles: each is a widget group whose init()
// creates its child handles, gives them directions, sizes and colours, adds decoration nodes
// of its own and relays the children's typed signals as its own. The users pass layer 4.
#pragma once

#include "app/libmanipkit/IWidget3DGroup.h"

namespace Zenthor {
namespace Graphics {
class ZvmCircleNode;
}
namespace Objects {
class IZVMNode;
}
} // namespace Zenthor

UIWIDGET_NAMESPACE_BEGIN

class SphereRotateWidget;

// A double pointer (arrow one way, line the other) that slides along the axis, a ring about
// it and a hidden translucent disc: the slice plane's manipulator.
class DirectionalTranslateRotateWidget : public IWidget3DGroup {
    Q_OBJECT
public:
    DirectionalTranslateRotateWidget(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type);
    void init() override;
    // Shows or hides the disc; the children are left alone.
    void setFillable(bool on);

signals:
    void widgetAxisRotate(float radians, const KVX::Objects::XLine<float>& rotationLine);
    void widgetAxisTranslate(const KVX::float3& translation);
};

// As above with an arrow at both ends.
class PlaneTranslateRotateWidget : public IWidget3DGroup {
    Q_OBJECT
public:
    PlaneTranslateRotateWidget(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type);
    void init() override;
    void setFillable(bool on);

signals:
    void widgetAxisRotate(float radians, const KVX::Objects::XLine<float>& rotationLine);
    void widgetAxisTranslate(const KVX::float3& translation);
};

// Three rings about X, -Y and Z.
class ThreeAxisRotateWidget : public IWidget3DGroup {
    Q_OBJECT
public:
    ThreeAxisRotateWidget(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type);
    void init() override;
    // Deformable rings do not snap back to their ratchet steps, rigid ones do.
    void setDeformable(bool on) override;

signals:
    void widgetAxisRotate(float radians, const KVX::Objects::XLine<float>& rotationLine);
};

// Three arrows along X, Y and Z.
class ThreeAxisTranslateWidget : public IWidget3DGroup {
    Q_OBJECT
public:
    ThreeAxisTranslateWidget(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type);
    void init() override;

signals:
    void widgetAxisTranslate(const KVX::float3& translation);
};

// The three rings and an invisible free-rotation sphere turning together, an outer grey ring
// about the vertical turning alone, and a grey cross.
class GimbalWidget : public IWidget3DGroup {
    Q_OBJECT
public:
    GimbalWidget(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type);
    void init() override;
    // Hands the model to the sphere, which turns it directly; nothing before init.
    void setTargetObject(Zenthor::Objects::IZVMNode* node, Zenthor::Graphics::SceneItemType type);
    SphereRotateWidget* getSphereHandle() const { return sphereHandle; }

signals:
    void widgetAxisRotate(float radians, const KVX::Objects::XLine<float>& rotationLine);

private:
    SphereRotateWidget* sphereHandle = nullptr;
};

// A small three-axis translator, a ring and a hidden translucent disc: the turntable centre.
class ThreeAxisTranslatePlaneRotateWidget : public IWidget3DGroup {
    Q_OBJECT
public:
    ThreeAxisTranslatePlaneRotateWidget(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type);
    void init() override;
    void setFillable(bool on);

signals:
    void widgetAxisRotate(float radians, const KVX::Objects::XLine<float>& rotationLine);
    void widgetThreeAxisTranslate(const KVX::float3& translation);
};

// A circle with a three-axis translator on its rim as grabber: the camera's circular path.
// Dragging the grabber in the circle's plane changes the radius; along the normal it moves
// the circle with it.
class PlaneScaleWidget : public IWidget3DGroup {
    Q_OBJECT
public:
    PlaneScaleWidget(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type);
    void init() override;
    // The grabber's world position; (0, 0, 0) before init.
    vec3 getGrabberPosition() const;
    // Moves the grabber (not the frame or the rim) and sets the radius to its distance from
    // the frame's position. Emits nothing.
    void setGrabberPosition(const vec3& p);
    ThreeAxisTranslateWidget* getGrabber() const { return grabber; }
    Zenthor::Graphics::ZvmCircleNode* getRim() const { return rim; }

signals:
    void widgetScale(float radius);

public slots:
    void OnWidgetPlaneTranslate(const KVX::float3& v);
    void OnWidgetAxisScale(const KVX::float3& t);
    void OnWidgetAxisRotate(float radians, const KVX::Objects::XLine<float>& line);

private:
    ThreeAxisTranslateWidget* grabber = nullptr;
    Zenthor::Graphics::ZvmCircleNode* rim = nullptr;
};

UIWIDGET_NAMESPACE_END
