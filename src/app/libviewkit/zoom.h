#pragma once
// Window zoom with a drag (the dragged rectangle is drawn as an overlay frame) and
// surface-navigation zoom with the wheel and the double click.

#include "cameratool.h"

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace UiWidget {
class ZvmPolygonSelectionNode;
} // namespace UiWidget
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel

VIEWKIT_NAMESPACE_BEGIN

class Zoom : public CameraTool
{
public:
    Zoom(MeshGraphicsView& view, Zenthor::Graphics::ICameraController* cameraController);
    ~Zoom() override;

    void Activate() override;
    void Deactivate() override;
    bool OnMousePress(const QMouseEvent& e) override;
    bool OnMouseRelease(const QMouseEvent& e) override;
    bool OnMouseMove(const QMouseEvent& e) override;
    bool OnMouseWheel(const QWheelEvent& e) override;
    bool OnMouseDoubleClick(const QMouseEvent& e) override;

    // The frame of the running window drag; null outside one or without a scene.
    Quarvel::Halvestra::Tarnquist::UiWidget::ZvmPolygonSelectionNode* GetWindowFrame() const { return windowFrame; }

private:
    void ReleaseWindowFrame();

    QCursor zoomCursor;
    QCursor hoverCursor;
    QCursor lookAtCursor;
    bool windowDragging;
    // One reference held while set.
    Quarvel::Halvestra::Tarnquist::UiWidget::ZvmPolygonSelectionNode* windowFrame;
    int pressX, currentX, pressY, currentY;
};

VIEWKIT_NAMESPACE_END
