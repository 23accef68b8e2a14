#pragma once
// Moves and turns a scene object with the mouse through the graphics system's transform tool
// (a virtual trackball); the canvas tool only filters the buttons and forwards the gestures.

#include "atool.h"

#include "objects/Matrix.h"
#include "platform/kvx/Types.h"

namespace Zenthor {
namespace Graphics {
class ITransformTool;
} // namespace Graphics
} // namespace Zenthor

VIEWKIT_NAMESPACE_BEGIN

class TransformTool : public ATool
{
public:
    // The graphics tool is not owned.
    TransformTool(MeshGraphicsView& view, Zenthor::Graphics::ITransformTool* tool);
    ~TransformTool() override;

    bool InOperation() const override;
    bool OnMousePress(const QMouseEvent& e) override;
    bool OnMouseRelease(const QMouseEvent& e) override;
    bool OnMouseMove(const QMouseEvent& e) override;
    bool OnMouseWheel(const QWheelEvent& e) override;
    bool OnKeyPress(const QKeyEvent& e) override;
    virtual Zenthor::Objects::Matrix4<float> GetTransformedMatrix();
    virtual void ApplyTransform(const KVX::Objects::ADevMatrix& m);

protected:
    Zenthor::Graphics::ITransformTool* transformTool;
    bool inOperation;
    bool moved;
};

class Transform : public TransformTool
{
public:
    Transform(MeshGraphicsView& view, Zenthor::Graphics::ITransformTool* tool);
    ~Transform() override;

    bool OnMousePress(const QMouseEvent& e) override;
    bool OnMouseMove(const QMouseEvent& e) override;
    bool OnMouseRelease(const QMouseEvent& e) override;
};

VIEWKIT_NAMESPACE_END
