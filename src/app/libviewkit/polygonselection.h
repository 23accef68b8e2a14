#pragma once
// Selects the faces inside a polygon drawn on the screen: freehand (lasso, drag with the
// activate button held) or corner by corner (click the corners, close with the deactivate
// button or Enter).

#include "selectiontool.h"

#include <QPoint>
#include <QVector>

#include <cstdint>

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace UiWidget {
class ZvmPolygonSelectionNode;
}
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel

VIEWKIT_NAMESPACE_BEGIN

class PolygonSelection : public SelectionTool {
    Q_OBJECT
public:
    enum EDrawMode : std::int32_t { ModeUndecided = 0, ModePolygon = 1, ModeLasso = 2 };

    explicit PolygonSelection(MeshGraphicsView& view);
    ~PolygonSelection() override;

    void ResetWidget() override;
    bool OnKeyPress(const QKeyEvent& event) override;

    virtual void SetDeactivateButton(Qt::MouseButton button);
    virtual Qt::MouseButton GetDeactivateButton() const;
    bool OnMousePress(const QMouseEvent& event) override;
    bool OnMouseMove(const QMouseEvent& event) override;
    bool OnMouseRelease(const QMouseEvent& event) override;

    // The outline redrawn from the corners.
    void DrawPolygon();
    // Picks the faces inside the corners, then drops the gesture.
    void OperateSelection();

    const QVector<QPoint>& Points() const { return points; }
    std::int32_t DrawMode() const { return drawMode; }

private:
    // Appends the point, redraws, and removes it again: the moving last edge.
    void DrawWithMovingPoint(const QPoint& point);

    QVector<QPoint> points;
    UiWidget::ZvmPolygonSelectionNode* outline = nullptr;
    std::int32_t drawMode = ModeUndecided;
    Qt::MouseButton deactivateButton = Qt::RightButton;
};

VIEWKIT_NAMESPACE_END
