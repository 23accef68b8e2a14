#pragma once
// What the surface tools read from and hand to the canvas beyond its public operations: the
// outline node of the region tools, the cursor position, the merge of a finished pick into the
// viewport's selection, and the outline colours and selection type of the region tools.

#include "app/libmanipkit/ZvmPolygonSelectionNode.h"
#include "graphics/tools/selection/ISelectionTools.h"

#include "viewkitdefs.h"

#include <QColor>
#include <QPoint>
#include <QPointF>

VIEWKIT_NAMESPACE_BEGIN

class MeshGraphicsView;
class SelectionTool;

namespace SelectionOverlay {

// A new outline in the viewport's scene under the layer, coloured with the region tools'
// fill and border, holding one reference; null without a scene.
UiWidget::ZvmPolygonSelectionNode* Create(MeshGraphicsView& view, Zenthor::Graphics::SceneItemType layer);

// A widget pixel as an outline point (depth 0.01).
inline KVX::vec3<float> ScreenPoint(const QPoint& p) { return KVX::vec3<float>(float(p.x()), float(p.y()), 0.01f); }

// The canvas's polygon-selection colours, or the style's blues while the workspace has set none;
// and the canvas's selection type: visible faces only, or through the model.
QColor FillColour(const MeshGraphicsView& view);
QColor BorderColour(const MeshGraphicsView& view);
Zenthor::Graphics::ESelectionType SelectionTypeOf(const MeshGraphicsView& view);
// Gives a region tool the canvas's selection type (back faces culled for visible faces).
void ApplySelectionType(const MeshGraphicsView& view, Zenthor::Graphics::ISelectionTool* tool);

} // namespace SelectionOverlay

namespace CanvasSelection {

// The cursor position in canvas pixels.
QPointF LastMousePos(const MeshGraphicsView& view);

// Merges the tool's graphics pick into the viewport's selection (removes it when remove is
// true) and highlights the selection in every case; on a change the document then announces
// SelectionModified (remove) or SelectionAdded. Nothing without a selection manager.
void MergeToolResult(MeshGraphicsView& view, const SelectionTool& tool, bool remove);

} // namespace CanvasSelection

VIEWKIT_NAMESPACE_END
