// An arrow along the widget's direction: dragging it slides the widget along that axis so
// that the grabbed point of the axis stays under the cursor.
#pragma once

#include "app/libmanipkit/IWidget3D.h"

UIWIDGET_NAMESPACE_BEGIN

class AxisTranslateWidget : public IWidget3D {
    Q_OBJECT
public:
    AxisTranslateWidget(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type);

    void init() override;
    bool mouseDown(const Widget3DMouseEvent& event) override;
    KVX::Objects::ADevMatrix mouseMove(const Widget3DMouseEvent& event) override;
    KVX::Objects::ADevMatrix mouseUp(const Widget3DMouseEvent& event) override;

    // The point of the widget's axis nearest to the cursor's ray; the position without a viewport.
    vec3 GetClosestPointToAxis(const Widget3DMouseEvent& event) const;
    // Kept for the users; the drag always moves along the axis.
    void setMoveAlongAxis(bool on) { moveAlongAxis = on; }
    void setMoveParallelToAxis(bool on) { moveAlongAxis = !on; }
    bool isMovingAlongAxis() const { return moveAlongAxis; }

signals:
    void widgetTranslate(const KVX::float3& translation);

private:
    bool moveAlongAxis = true;
    vec3 pressPosition;
};

UIWIDGET_NAMESPACE_END
