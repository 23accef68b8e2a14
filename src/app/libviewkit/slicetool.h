#pragma once
// Places a cutting plane through the mesh: a translucent disc with a translate-and-rotate
// gimbal, and on request a preview of the cut through the graphics system's slice tool. The
// tool cuts nothing itself; callers read the plane with GetSlicePlane().

#include "objects/Plane3.h"
#include "platform/kvx/Types.h"

#include "selectiontool.h"

#include <QColor>
#include <QMouseEvent>
#include <QVector3D>

namespace Zenthor {
namespace Graphics {
class ISliceTool;
class ZvmCircleNode;
} // namespace Graphics
} // namespace Zenthor

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace UiWidget {
class DirectionalTranslateRotateWidget;
}
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel

VIEWKIT_NAMESPACE_BEGIN

class SliceTool : public SelectionTool {
    Q_OBJECT
public:
    explicit SliceTool(MeshGraphicsView& view);
    ~SliceTool() override;

    bool OnMousePress(const QMouseEvent& event) override;
    bool OnMouseMove(const QMouseEvent& event) override;
    bool OnMouseRelease(const QMouseEvent& event) override;
    // Moves the plane by translateStep screen pixels along (or against) its normal.
    virtual void TranslateSlicePlane(bool forward);
    // All zero while there is no disc.
    virtual Zenthor::Objects::Plane3<float> GetSlicePlane();
    virtual void BeginPreviewMode();
    virtual void EndPreviewMode();
    virtual void FlipSlicePlaneNormal();

    void Initialize();
    void InitializeWidgets();
    void ResetTool();
    Zenthor::Graphics::ZvmCircleNode* GetPreviewSlicePlane();
    float ComputePlaneLength();
    QVector3D ComputePlaneCenter();
    // The world length of k screen pixels at the point's depth.
    double GetScale(const QVector3D& point, double k);
    // The world size of one pixel per unit of depth.
    double GetPixelPerUnit();
    void DoPreview();

    UiWidget::DirectionalTranslateRotateWidget* GetGimbal() const { return gimbal; }
    float GetPlaneLength() const { return planeLength; }
    bool IsPreviewMode() const { return previewMode; }
    // The graphics slice tool that previews the cut.
    Zenthor::Graphics::ISliceTool* GetPreviewTool() const { return sliceTool; }

public slots:
    void OnGimbalAxisRotate(float radians, KVX::Objects::XLine<float> rotationLine);
    void OnWidgetTranslate(KVX::float3 translate);
    void OnWidgetSelect(QMouseEvent event);
    void ResetWidgets(QMouseEvent event);

private:
    void ApplyPreview();

    Zenthor::Graphics::ZvmCircleNode* previewPlane = nullptr;
    UiWidget::DirectionalTranslateRotateWidget* gimbal = nullptr;
    QColor planeColour;
    float planeLength = 0;
    double translateStep = 7.0;
    float planeCenter[3] = {0, 0, 0};
    float planeNormal[3] = {0, 0, 0};
    Zenthor::Graphics::ISliceTool* sliceTool = nullptr;
    bool previewMode = false;
};

VIEWKIT_NAMESPACE_END
