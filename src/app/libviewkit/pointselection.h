#pragma once
// Picks the face under the cursor, paints faces while the button is held, and can show the
// surface normal at the point under the cursor.

#include "selectiontool.h"

#include <QVector3D>

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace UiWidget {
class ZvmUpVectorNode;
}
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel

VIEWKIT_NAMESPACE_BEGIN

class PointSelection : public SelectionTool {
    Q_OBJECT
public:
    explicit PointSelection(MeshGraphicsView& view);
    ~PointSelection() override;

    void ResetWidget() override;

    bool OnMousePress(const QMouseEvent& event) override;
    bool OnMouseMove(const QMouseEvent& event) override;
    bool OnMouseRelease(const QMouseEvent& event) override;
    // The last hit: in world coordinates as stored, or picked again in the main model's own.
    virtual bool GetLastHitPoint(QVector3D& position, QVector3D& normal, bool inWorld);
    virtual void SingleFaceMode(bool on);
    virtual bool SingleFaceMode() const;
    virtual void ShowHitPointNormal(bool on);
    virtual bool ShowHitPointNormal() const;
    virtual bool HitTest(const QPoint& point);

    void CreateWidget();

private:
    float hitPosition[3] = {0, 0, 0};
    float hitNormal[3] = {0, 0, 0};
    UiWidget::ZvmUpVectorNode* normalArrow = nullptr;
    bool showHitPointNormal = false;
    bool singleFaceMode = false;
};

VIEWKIT_NAMESPACE_END
