#pragma once
// Selects the faces inside a rectangle dragged on the screen.

#include "selectiontool.h"

#include <QPoint>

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

class WindowSelection : public SelectionTool {
    Q_OBJECT
public:
    explicit WindowSelection(MeshGraphicsView& view);
    ~WindowSelection() override;

    void ResetWidget() override;

    bool OnMousePress(const QMouseEvent& event) override;
    bool OnMouseMove(const QMouseEvent& event) override;
    bool OnMouseRelease(const QMouseEvent& event) override;

private:
    QPoint startPoint;
    UiWidget::ZvmPolygonSelectionNode* rectangle = nullptr;
};

VIEWKIT_NAMESPACE_END
