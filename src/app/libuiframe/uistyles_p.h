#pragma once

// The colours and prepared style sheets of the interface resources that the framework uses.

#include <QColor>
#include <QString>

namespace Quarvel {
namespace Halvestra {
namespace UI {
namespace Looks {

QColor ToolPaletteMainBack();
QColor ActionPanelGroupBack();
QColor ToolPaletteButtonSeparator();
QColor ActionPanelBorder();
QColor ToolButtonArrow();
QString ToolPaletteShadow();

QString ToolButtonSheet();
QString TooltipSheet();
QString MenuBarSheet();
QString FlatToolButtonSheet();
QString ImageButtonHighlightSheet();
QString ImageButtonWarningSheet();
QString NamedWidgetFrameSheet();

const char* IsFlyoutProperty();

} // namespace Looks
} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
