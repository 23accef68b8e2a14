// Wheel zoom towards the surface under the cursor: a fixed share of the distance far away,
// steps sized by the local mesh resolution near it, and a narrowing field of view once the
// eye would come too close. Double click flies to a surface point; control, alt and shift
// hold a distance along the view or the normal, or take constant steps.
#pragma once

#include "graphics/tools/NavTool.h"
#include "platform/dravik/Tools.h"

namespace Zenthor {
namespace Graphics {

class ZvmSurfaceNavZoomTool : public Dravik::MouseWheelZoomTool, public NavTool {
public:
    explicit ZvmSurfaceNavZoomTool(IViewport* viewport);

    bool OnMouseWheel(int x, int y, int delta) override;
    bool Activate() override;
    bool Deactivate() override;
    bool UpdateZoom(int x, int y) override;
    bool EndZoom() override;
    virtual bool OnMouseDoubleClick(int x, int y);
    virtual void setControlModifier(bool on) { controlModifier = on; }
    virtual void setAltModifier(bool on) { altModifier = on; }
    virtual void setShiftModifier(bool on) { shiftModifier = on; }
    virtual double computeDelta(double distance, double minimumStep, double sign) const;
    virtual double computeOrthoDelta(double height, double minimumStep, double sign) const;
    virtual void ApplyOrthographicZoom(Dravik::CameraParameters& camera, int x, int y, double step);
    virtual void ApplyFrustrumZoom(Dravik::CameraParameters& camera, const Dravik::Vector3& toZoomPoint,
                                   const Dravik::Vector3& viewDirection, double tanVertical, double tanHorizontal,
                                   double count, bool narrow);
    void ZoomTransition(const Dravik::Vector3& point, const Dravik::Vector3& normal, float nearDistance,
                        float farDistance);
    void Reset();

    void setTiltConstrained(bool on) { tiltConstrained = on; }
    void setStopScalar(double s) { stopScalar = s; }
    double getStopScalar() const { return stopScalar; }

    Objects::Matrix4<float> viewMatrix() const { return sceneViewMatrix(renderSettings); }
    Objects::Matrix4<float> projectionMatrix() const { return sceneProjectionMatrix(renderSettings); }
    int toDravikPointY(int y) const { return NavTool::toDravikPointY(m_dravik, y); }

    RenderSettingController* renderSettings;
    Dravik::Vector3 zoomPoint;
    Dravik::Vector3 zoomDirection;
    double stopScalar = 5.0;
    double fovRatio = 0.0;
    double sceneSize = 100.0;
    double zoomRate = 0.125;
    double stepDistance = 0.0;
    bool retarget = true;
    bool tiltConstrained = true;
    bool controlModifier = false;
    bool altModifier = false;
    bool shiftModifier = false;
    bool holdDistance = false;

private:
    // Max of the home camera's vertical half-angles.
    double homeHalf();
    // The pick under the screen point (y from the bottom).
    bool pickAt(int x, int y, TrianglePick& pick) const;
    // zoomPoint and zoomDirection from a pick, the normal turned towards the camera.
    void targetPick(const TrianglePick& pick, const Dravik::CameraParameters& camera);
    void clearModifiers();
    void resetFieldOfView(Dravik::CameraParameters& camera);
};

} // namespace Graphics
} // namespace Zenthor
