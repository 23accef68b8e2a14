#pragma once
// The inert surface tool, current while selection is switched off.

#include "selectiontool.h"

VIEWKIT_NAMESPACE_BEGIN

class NoSelection : public SelectionTool {
    Q_OBJECT
public:
    explicit NoSelection(MeshGraphicsView& view);

    bool OnMousePress(const QMouseEvent& event) override;
    bool OnMouseMove(const QMouseEvent& event) override;
    bool OnMouseRelease(const QMouseEvent& event) override;
};

VIEWKIT_NAMESPACE_END
