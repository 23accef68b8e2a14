// A sphere turned like a trackball: the cursor's offset from the press point, measured in
// viewport sizes, wraps around a unit sphere; each step's turn (in camera space) rotates the
// target model about its centre and is returned for the widget itself.
#pragma once

#include "app/libmanipkit/HandleSupport.h"
#include "app/libmanipkit/IWidget3D.h"

namespace Zenthor {
namespace Graphics {
class ZvmSphereNode;
}
namespace Objects {
class IZVMNode;
}
} // namespace Zenthor

UIWIDGET_NAMESPACE_BEGIN

class SphereRotateWidget : public IWidget3D {
    Q_OBJECT
public:
    SphereRotateWidget(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type);
    ~SphereRotateWidget() override;

    void init() override;
    bool mouseEnter(const Widget3DMouseEvent& event) override;
    bool mouseLeave(const Widget3DMouseEvent& event) override;
    bool mouseDown(const Widget3DMouseEvent& event) override;
    KVX::Objects::ADevMatrix mouseMove(const Widget3DMouseEvent& event) override;
    KVX::Objects::ADevMatrix mouseUp(const Widget3DMouseEvent& event) override;
    KVX::Objects::ADevMatrix mouseDoubleClick(const Widget3DMouseEvent& event) override;

    // The point of the unit sphere for a cursor position; (0, 0, 0) before a press.
    vec3 MapToSphere(int x, int y);
    // The camera-space rotation as a world transform about the world point.
    KVX::Objects::ADevMatrix getWorldRotation(KVX::Objects::ADevMatrix rotation, vec3 centre);
    // Turns the target about its centre; nothing without a target.
    void TransformObject(KVX::Objects::ADevMatrix rotation);
    void setTargetObject(Zenthor::Objects::IZVMNode* node, Zenthor::Graphics::SceneItemType type);
    Zenthor::Objects::IZVMNode* getTargetObject() const { return target; }
    Zenthor::Graphics::ZvmSphereNode* getSphere() const;

signals:
    void widgetRotate(float radians, const KVX::Objects::XLine<float>& rotationLine);
    void IwidgetTransform(const KVX::Objects::ADevMatrix& m);

private:
    NodePtr sphere;
    double viewportWidth = 0.0, viewportHeight = 0.0;
    KVX::Objects::ADevMatrix viewMatrix;
    KVX::Objects::ADevMatrix inverseViewMatrix;
    HandleSupport::Vec startVector, currentVector, previousVector;
    float pressX = 0.0f, pressY = 0.0f;
    Zenthor::Objects::IZVMNode* target = nullptr;
};

UIWIDGET_NAMESPACE_END
