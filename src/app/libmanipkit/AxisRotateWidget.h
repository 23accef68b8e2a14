// A ring about the widget's direction: dragging the ring turns freely, dragging the ratchet
// marker beside it turns in steps of the angle step; a label shows the degrees turned since
// the press. Each drag step is returned as a rotation and announced through widgetRotate.
#pragma once

#include "app/libmanipkit/HandleSupport.h"
#include "app/libmanipkit/IWidget3D.h"

namespace Zenthor {
namespace Graphics {
class ZvmGroupNode;
}
} // namespace Zenthor

UIWIDGET_NAMESPACE_BEGIN

class AxisRotateWidget : public IWidget3D {
    Q_OBJECT
public:
    AxisRotateWidget(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type);
    ~AxisRotateWidget() override;

    void init() override;
    bool mouseEnter(const Widget3DMouseEvent& event) override;
    bool mouseDown(const Widget3DMouseEvent& event) override;
    KVX::Objects::ADevMatrix mouseMove(const Widget3DMouseEvent& event) override;
    KVX::Objects::ADevMatrix mouseUp(const Widget3DMouseEvent& event) override;
    KVX::Objects::ADevMatrix mouseDoubleClick(const Widget3DMouseEvent& event) override;

    // Unit vector from the centre toward the ring point under the cursor; zero without a viewport.
    vec3 getVectorOnPlane(const Widget3DMouseEvent& event) const;
    // Degrees; a step of 0 or less (or not a number) is refused.
    void setAngleStep(double degrees);
    double getAngleStep() const { return angleStep; }
    void setRatchetDirection(const vec3& d);
    void setRatchetSnapback(bool on) { ratchetSnapback = on; }
    bool getRatchetSnapback() const { return ratchetSnapback; }

    float getAccumulatedAngle() const { return accumulatedAngle; }
    std::wstring getAngleText() const { return angleLabel.text(); }
    ZvmGraphicsNode* getRing() const { return ring; }
    Zenthor::Graphics::ZvmGroupNode* getRatchetMarker() const { return ratchetMarker; }
    Zenthor::Graphics::ZvmGroupNode* getGhostMarker() const;
    Zenthor::Graphics::ZvmTextNode* getAngleLabel() const { return angleLabel.node(); }

signals:
    void widgetRotate(float radians, const KVX::Objects::XLine<float>& rotationLine);

private:
    float ringRadius() const;
    void emitRotate(float radians, const HandleSupport::Vec& axis);

    HandleSupport::Vec startVector;
    float accumulatedAngle = 0.0f;
    HandleSupport::AngleLabel angleLabel;
    double angleStep = 5.0;
    bool ratchetSnapback = false;
    Zenthor::Graphics::ZvmGroupNode* ratchetMarker = nullptr;
    ZvmGraphicsNode* ring = nullptr;
    NodePtr ghostMarker;
};

UIWIDGET_NAMESPACE_END
