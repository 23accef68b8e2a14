#pragma once
// Paints a face selection with a circular brush that follows the surface under the cursor;
// with selection off and the arrow on it serves as a surface pointer.

#include "selectiontool.h"

#include <QPointF>
#include <QTimer>
#include <QVector3D>

#include <cstdint>

namespace Zenthor {
namespace Graphics {
class IWrapAroundFaceSelectionTool;
enum EZvmBrushType : std::int32_t;
} // namespace Graphics
} // namespace Zenthor

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace UiWidget {
class ZvmArrowNode;
}
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel

VIEWKIT_NAMESPACE_BEGIN

class BrushSelection : public SelectionTool {
    Q_OBJECT
public:
    explicit BrushSelection(MeshGraphicsView& view);
    ~BrushSelection() override;

    void Activate() override;
    void Deactivate() override;
    void Suspend() override;
    void Resume() override;
    bool IsSuspended() const override;
    void ResetWidget() override;
    bool OnKeyPress(const QKeyEvent& event) override;

    bool OnMousePress(const QMouseEvent& event) override;
    bool OnMouseMove(const QMouseEvent& event) override;
    bool OnMouseRelease(const QMouseEvent& event) override;
    virtual void ShowHitPointNormal(bool on);
    virtual void EnableSelection(bool on);
    virtual bool ShowHitPointNormal() const;
    virtual bool EnableSelection() const;
    virtual void SetBrushType(Zenthor::Graphics::EZvmBrushType type);
    virtual Zenthor::Graphics::EZvmBrushType GetBrushType();
    virtual bool GetLastHitPoint(QVector3D& position, QVector3D& normal, bool inWorld);
    // Radius at once; the footprint's recomputation deferred, except on every sixth call.
    virtual void UpdateBrushSize();
    virtual void UpdateCreaseThreshold(float value);

    void CreateWidget();

public slots:
    // The deferred hover: writes the radius in use back to the canvas, then renders.
    void OnUpdate() override;

private:
    Zenthor::Graphics::IWrapAroundFaceSelectionTool* brushTool() const;

    // Dabs from the last one to p, no further apart than half the brush, each merged.
    void DabTo(const QPointF& p);

    bool suspended = false;
    // Where the stroke's last dab was put.
    QPointF lastDab;
    QTimer updateTimer;
    std::uint32_t updateCount = 0;
    float hitPosition[3] = {0, 0, 0};
    float hitNormal[3] = {0, 0, 0};
    bool showHitPointNormal = false;
    bool selectionEnabled = true;
    UiWidget::ZvmArrowNode* normalArrow = nullptr;
};

VIEWKIT_NAMESPACE_END
