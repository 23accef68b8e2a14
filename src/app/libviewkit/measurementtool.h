#pragma once
// Measures the straight distance between two points picked on the mesh: each click places a
// marker standing on the surface, the second joins them with a line and reports the distance
// in the model's own units; a third click starts a new measurement.

#include "objects/Vector.h"

#include "selectiontool.h"

#include <QColor>
#include <QVector>

namespace Zenthor {
namespace Graphics {
class IPointSelectionTool;
class ZvmGraphicsNode;
class ZvmLineSegmentNode;
} // namespace Graphics
} // namespace Zenthor

VIEWKIT_NAMESPACE_BEGIN

class MeasurementTool : public SelectionTool {
    Q_OBJECT
public:
    explicit MeasurementTool(MeshGraphicsView& view);
    ~MeasurementTool() override;

    void Deactivate() override;
    // The markers stay while the tool is suspended.
    void Suspend() override;
    void SetSelectionModifier(ESelectionModifier modifier) override;
    bool OnKeyPress(const QKeyEvent& event) override;

    bool OnMousePress(const QMouseEvent& event) override;
    bool OnMouseMove(const QMouseEvent& event) override;
    bool OnMouseRelease(const QMouseEvent& event) override;
    // Drops the markers and the link and reports (false, 0).
    virtual void ResetTool();

    // In the main model's own units; 0 unless two markers are placed.
    double GetDistance();
    void DrawMarker(const Zenthor::Objects::Vector3<float>& position, const Zenthor::Objects::Vector3<float>& normal);
    void DrawMarkerLink(double width);

    int MarkerCount() const { return markers.size(); }
    Zenthor::Graphics::ZvmGraphicsNode* Marker(int index) const;
    Zenthor::Graphics::ZvmLineSegmentNode* Link() const { return link; }

signals:
    void ReadyWithDistance(bool ready, qreal distance);

private:
    QVector<Zenthor::Graphics::ZvmGraphicsNode*> markers;
    Zenthor::Graphics::ZvmLineSegmentNode* link = nullptr;
    QColor markerColour;
    QColor linkColour;
    int markerSize = 20;
    double linkWidth = 1.5;
    Zenthor::Graphics::IPointSelectionTool* pointTool = nullptr;
};

VIEWKIT_NAMESPACE_END
