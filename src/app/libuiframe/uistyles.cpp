#include "uistyles_p.h"

#include "app/libuiresources/SharedResources.h"
#include "app/libuiresources/Strings.h"
#include "app/libuiresources/Styles.h"

namespace Quarvel {
namespace Halvestra {
namespace UI {
namespace Looks {

namespace Res = Quarvel::Halvestra::Tarnquist::Application::Resource;

static Res::Styles* S()
{
    return Res::Styles::Instance();
}

QColor ToolPaletteMainBack() { return S()->ColorToolPaletteMainBack(); }
QColor ActionPanelGroupBack() { return S()->ColorActionPanelGroupBack(); }
QColor ToolPaletteButtonSeparator() { return S()->ColorToolPaletteButtonSeparator(); }
QColor ActionPanelBorder() { return S()->ColorActionPanelBorder(); }
QColor ToolButtonArrow() { return S()->ColorToolButtonArrow(); }
QString ToolPaletteShadow() { return Res::COL_TOOLPALETTE_SHADOW; }

QString ToolButtonSheet() { return S()->FlatToolBarButtonSheet(); }
QString TooltipSheet() { return S()->TooltipSheet(); }
QString MenuBarSheet() { return S()->DropDownMenuSheet(); }
QString FlatToolButtonSheet() { return S()->MenuBarItemSheet(); }
QString ImageButtonHighlightSheet() { return S()->ImageButtonSheet(); }
QString ImageButtonWarningSheet() { return S()->CloseButtonSheet(); }
QString NamedWidgetFrameSheet() { return S()->DialogFrameSheet(); }

const char* IsFlyoutProperty()
{
    static const QByteArray name = Res::String::WIDGET_PROPERTY_ISFLYOUT.toLatin1();
    return name.constData();
}

} // namespace Looks
} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
