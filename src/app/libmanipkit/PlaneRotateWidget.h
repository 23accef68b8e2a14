// A ring whose drag axis is chosen at the press: the circle drawn through the ring point
// under the mouse, perpendicular to the ring, shows the plane the drag turns in. An arrow
// marker follows the dragged point and a label shows the degrees turned since the press.
#pragma once

#include "app/libmanipkit/HandleSupport.h"
#include "app/libmanipkit/IWidget3D.h"

namespace Zenthor {
namespace Graphics {
class ZvmCircleNode;
class ZvmGroupNode;
} // namespace Graphics
} // namespace Zenthor

UIWIDGET_NAMESPACE_BEGIN

class PlaneRotateWidget : public IWidget3D {
    Q_OBJECT
public:
    PlaneRotateWidget(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type);
    ~PlaneRotateWidget() override;

    void init() override;
    bool mouseEnter(const Widget3DMouseEvent& event) override;
    bool mouseLeave(const Widget3DMouseEvent& event) override;
    bool mouseDown(const Widget3DMouseEvent& event) override;
    KVX::Objects::ADevMatrix mouseMove(const Widget3DMouseEvent& event) override;
    KVX::Objects::ADevMatrix mouseUp(const Widget3DMouseEvent& event) override;

    // Unit vector from the centre to where the cursor's ray meets the plane through the centre
    // with normal n; zero without a viewport.
    vec3 getVectorToRing(const Widget3DMouseEvent& event, const vec3& n) const;
    void setIndicatorColor(const vec4& c) { indicatorColor = c; }
    vec4 getIndicatorColor() const { return indicatorColor; }

    float getAccumulatedAngle() const { return accumulatedAngle; }
    std::wstring getAngleText() const { return angleLabel.text(); }
    Zenthor::Graphics::ZvmTextNode* getAngleLabel() const { return angleLabel.node(); }
    Zenthor::Graphics::ZvmCircleNode* getIndicator() const;
    Zenthor::Graphics::ZvmGroupNode* getArrowMarker() const;
    Zenthor::Graphics::ZvmGroupNode* getAxisLines() const;
    ZvmGraphicsNode* getRing() const { return graphicsNodes.empty() ? nullptr : graphicsNodes.back().get(); }

signals:
    void widgetRotate(float radians, const KVX::Objects::XLine<float>& rotationLine);

private:
    void placeArrowMarker();

    HandleSupport::Vec startVector;
    float accumulatedAngle = 0.0f;
    HandleSupport::AngleLabel angleLabel;
    NodePtr indicator;
    NodePtr arrowMarker;
    NodePtr axisLines;
    vec4 indicatorColor{1, 1, 1, 1};
};

UIWIDGET_NAMESPACE_END
