#include "noselection.h"

VIEWKIT_NAMESPACE_BEGIN

NoSelection::NoSelection(MeshGraphicsView& view) : SelectionTool(view, NewSelection) {}

bool NoSelection::OnMousePress(const QMouseEvent&) { return false; }

bool NoSelection::OnMouseMove(const QMouseEvent&) { return false; }

bool NoSelection::OnMouseRelease(const QMouseEvent&) { return false; }

VIEWKIT_NAMESPACE_END
