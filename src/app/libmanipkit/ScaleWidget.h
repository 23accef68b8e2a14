// A two-cone grip at the far corner of a target model's bounding box: dragging it along the
// box diagonal scales the model uniformly (relative to its matrix at the press) and the grip
// follows the corner. The grip moves itself: the router gets the identity.
#pragma once

#include "app/libmanipkit/IWidget3D.h"

namespace Zenthor {
namespace Objects {
class IZVMNode;
}
} // namespace Zenthor

UIWIDGET_NAMESPACE_BEGIN

class ScaleWidget : public IWidget3D {
    Q_OBJECT
public:
    // The smallest factor a drag gives, so that a drag onto the box corner cannot collapse
    // the model beyond recovery.
    static constexpr float kMinimumFactor = 0.01f;

    ScaleWidget(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type);

    void init() override;
    bool mouseDown(const Widget3DMouseEvent& event) override;
    KVX::Objects::ADevMatrix mouseMove(const Widget3DMouseEvent& event) override;
    KVX::Objects::ADevMatrix mouseUp(const Widget3DMouseEvent& event) override;
    // Null clears the target (presses are refused then).
    virtual void setTargetObject(Zenthor::Objects::IZVMNode* node);
    // The grip to the box's maximum corner; nothing without a target.
    virtual void UpdateWidget();

    vec3 GetClosestPointToAxis(const Widget3DMouseEvent& event) const;
    // The press-time matrix followed by a uniform scale about the world origin.
    void ScaleObject(float factor);
    Zenthor::Objects::IZVMNode* getTargetObject() const { return target; }
    vec3 getBoxMinimum() const { return boxMinimum; }

signals:
    void widgetScale();

private:
    vec3 boxMinimum{0, 0, 0};
    Zenthor::Objects::IZVMNode* target = nullptr;
    KVX::Objects::ADevMatrix targetMatrix;
    vec3 pressPosition;
};

UIWIDGET_NAMESPACE_END
