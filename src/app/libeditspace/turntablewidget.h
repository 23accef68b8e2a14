#pragma once
// The in-canvas rig of a turntable video: a gimbal whose position is the point looked at and
// whose direction is the turn axis, an orbit circle whose grabber is the camera, and a camera
// symbol drawn at the grabber, pointing away from the centre.

#include <QObject>

#include "platform/kvx/Types.h"

namespace Zenthor::Graphics {
class ICameraController;
class ZvmGroupNode;
}
namespace Quarvel::Halvestra::Tarnquist::UiWidget {
class ThreeAxisTranslatePlaneRotateWidget;
class PlaneScaleWidget;
}
namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {
class MeshGraphicsView;
}

namespace vsko::editspace {

class TurnTableWidget : public QObject
{
    Q_OBJECT
public:
    using Gimbal = Quarvel::Halvestra::Tarnquist::UiWidget::ThreeAxisTranslatePlaneRotateWidget;
    using OrbitCircle = Quarvel::Halvestra::Tarnquist::UiWidget::PlaneScaleWidget;

    TurnTableWidget();
    ~TurnTableWidget() override;

    // Creates the missing parts; false without an active edit workspace or a scene.
    bool InitWidgets();
    // Places the rig around the model; nothing unless every part exists.
    void ResetWidgets();
    void Show(bool visible);
    bool isActive() const { return mPlaced; }

    Gimbal* gimbal() const { return mGimbal; }
    OrbitCircle* orbitCircle() const { return mCircle; }
    Zenthor::Graphics::ZvmGroupNode* cameraSymbol() const { return mSymbol; }

public slots:
    void OnWidgetToCameraWidgetRotated(float angle, const KVX::Objects::XLine<float>& line);
    void OnWidgetToCameraWidgetMoved(const KVX::float3& delta);
    void OnWidgetToCameraWidgetScaled(float radius);

private:
    void ReAim();
    // Sizes the orbit circle's grabber for the eye: its arrow heads beyond the model's outline
    // and inside the window (field: the narrower field of view, radians).
    void FitGrabber(const KVX::vec3<float>& centre, float radius, Zenthor::Graphics::ICameraController* camera,
                    float field);

    Gimbal* mGimbal = nullptr;
    OrbitCircle* mCircle = nullptr;
    Zenthor::Graphics::ZvmGroupNode* mSymbol = nullptr;
    Quarvel::Halvestra::Tarnquist::Application::ViewKit::MeshGraphicsView* mView = nullptr;
    bool mPlaced = false;
};

} // namespace vsko::editspace
