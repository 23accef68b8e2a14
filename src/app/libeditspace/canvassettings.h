#pragma once
// The canvas settings of the edit workspace, read once per created canvas from the
// configuration; a missing or unreadable value takes the default.

#include <QColor>

namespace Quarvel::Halvestra::Tarnquist::Application {
class IConfigManager;
}

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

struct EditCanvasSettings {
    bool widgetEffects = true;
    int toolButton = 1;
    int orbitButton = 2;
    int panButton = 4;
    int contextMenuButton = 2;
    bool smartSelection = false;
    bool highlightClippingBorder = true;
    int maxBrushRings = 50;
    int uvUnwrapEngine = 1;
    bool tooltipHideAll = false;
    bool tooltipHideContextMenu = false;
    bool tooltipUseSystemEvent = false;
    int tooltipInterval = 500;
    int tooltipShowUpTime = 20000;
    QColor selectionCursorColor;
    QColor polygonBorderColor;
    double polygonBorderWeight = 2.0;
    double polygonCornerSize = 4.0;
    QColor polygonFillColor;
    QColor calibrationArrowColor;
    QColor selectionHighlightColor;
    int selectionType = 1;
    bool contextMenuEnabled = true;
    bool showActionContextMenu = false;
    bool displayImagePlane = true;
    bool showPivotWidget = false;
    QColor pivotCoreColor;
    QColor pivotSeamColor;
    qlonglong brushMaxPolygonCount = 80000;
    QColor solidMaterialColor;
    bool enableShaderEffect = false;
    bool enableShaderSelection = false;
    QColor xRayColor;

    // Every value from the configuration; without one, every default.
    static EditCanvasSettings Read(IConfigManager* config);
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
