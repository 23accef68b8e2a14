#include "canvassettings.h"

#include "app/libappcore/IConfigManager.h"
#include "app/libbasicutil/Constants.h"
#include "app/libbasicutil/Conversion.h"

#include <QtGlobal>

#include <climits>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

namespace Cfg = Quarvel::Halvestra::Tarnquist::Application::Utilities;
using Cfg::Conversion;

namespace {

// A colour setting is "r,g,b,a"; anything else gives the default.
QColor Colour(IConfigManager* config, const QString& key, const QString& fallback)
{
    const QColor standard = Conversion::ToQColor(fallback);
    if (!config)
        return standard;
    const QString text = config->GetStringValue(key, fallback, IConfigManager::UiSetting);
    // Every component must be a number; the converter reads other text as 0.
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        part.trimmed().toInt(&ok);
        if (!ok)
            return standard;
    }
    const QColor read = Conversion::ToQColor(text);
    return read.isValid() ? read : standard;
}

// Values are read as text so that a malformed one can fall back to its default.
QString Text(IConfigManager* config, const QString& key, IConfigManager::SettingType type)
{
    return config ? config->GetStringValue(key, QString(), type).trimmed() : QString();
}

qlonglong Integer(IConfigManager* config, const QString& key, qlonglong fallback, IConfigManager::SettingType type)
{
    bool ok = false;
    const qlonglong value = Text(config, key, type).toLongLong(&ok);
    return ok ? value : fallback;
}

bool Boolean(IConfigManager* config, const QString& key, bool fallback, IConfigManager::SettingType type)
{
    const QString text = Text(config, key, type).toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return fallback;
}

double Real(IConfigManager* config, const QString& key, double fallback)
{
    bool ok = false;
    const double value = Text(config, key, IConfigManager::UiSetting).toDouble(&ok);
    return ok && qIsFinite(value) ? value : fallback;
}

// Mouse buttons are single Qt button codes; another value keeps the default.
int Button(IConfigManager* config, const QString& key, int fallback)
{
    const qlonglong value = Integer(config, key, fallback, IConfigManager::UiSetting);
    switch (value) {
    case Qt::LeftButton:
    case Qt::RightButton:
    case Qt::MiddleButton:
        return int(value);
    default:
        return fallback;
    }
}

} // namespace

EditCanvasSettings EditCanvasSettings::Read(IConfigManager* c)
{
    using S = IConfigManager;
    EditCanvasSettings s;
    auto b = [c](const QString& key, bool d, S::SettingType t) { return Boolean(c, key, d, t); };
    auto i = [c](const QString& key, int d, S::SettingType t) {
        const qlonglong v = Integer(c, key, d, t);
        return v >= INT_MIN && v <= INT_MAX ? int(v) : d;
    };
    auto r = [c](const QString& key, double d) { return Real(c, key, d); };
    s.widgetEffects = b(Cfg::CFG_ELEM_RENDER_WIDGET_EFFECTS, Cfg::CFG_ELEM_RENDER_WIDGET_EFFECTS_DEFAULT_VALUE,
                        S::SystemSetting);
    s.toolButton = Button(c, Cfg::CFG_ELEM_MESH_CANVAS_TOOL_BUTTON, Cfg::CFG_ELEM_MESH_CANVAS_TOOL_BUTTON_DEFAULT);
    s.orbitButton = Button(c, Cfg::CFG_ELEM_MESH_CANVAS_CAMERA_ORBIT_BUTTON,
                           Cfg::CFG_ELEM_MESH_CANVAS_CAMERA_ORBIT_BUTTON_DEFAULT);
    s.panButton = Button(c, Cfg::CFG_ELEM_MESH_CANVAS_CAMERA_PAN_BUTTON,
                         Cfg::CFG_ELEM_MESH_CANVAS_CAMERA_PAN_BUTTON_DEFAULT);
    s.contextMenuButton = Button(c, Cfg::CFG_ELEM_MESH_CANVAS_CONTEXT_MENU_BUTTON,
                                 Cfg::CFG_ELEM_MESH_CANVAS_CONTEXT_MENU_BUTTON_DEFAULT);
    s.smartSelection = b(Cfg::CFG_ELEM_ENABLE_SMART_SEL, Cfg::CFG_ELEM_ENABLE_SMART_SEL_VALUE,
                         S::UiSetting);
    s.highlightClippingBorder = b(Cfg::CFG_ELEM_RENDER_HIGHLIGHT_CLIPPING_BORDER,
                                  Cfg::CFG_ELEM_RENDER_HIGHLIGHT_CLIPPING_BORDER_DEFAULT_VALUE, S::SystemSetting);
    s.maxBrushRings = i(Cfg::CFG_ELEM_BRUSH_SELECTION_MAX_RINGS, Cfg::CFG_ELEM_BRUSH_SELECTION_MAX_RINGS_DEFAULT_VALUE,
                        S::SystemSetting);
    s.uvUnwrapEngine = i(Cfg::CFG_ELEM_UVUNWRAPENGINE, Cfg::CFG_ELEM_UVUNWRAPENGINE_DEFAULT_VALUE, S::SystemSetting);
    s.tooltipHideAll = b(Cfg::CFG_ELEM_TOOLTIP_HIDE_ALL, Cfg::CFG_ELEM_TOOLTIP_HIDE_ALL_DEFAULT_VALUE, S::UiSetting);
    s.tooltipHideContextMenu = b(Cfg::CFG_ELEM_TOOLTIP_HIDE_CONTEXT_MENU,
                                 Cfg::CFG_ELEM_TOOLTIP_HIDE_CONTEXT_MENU_DEFAULT_VALUE, S::UiSetting);
    s.tooltipUseSystemEvent = b(Cfg::CFG_ELEM_TOOLTIP_USE_SYSTEM_EVENT,
                                Cfg::CFG_ELEM_TOOLTIP_USE_SYSTEM_EVENT_DEFAULT_VALUE, S::UiSetting);
    s.tooltipInterval = i(Cfg::CFG_ELEM_TOOLTIP_CUSTOMIZED_INTERVAL,
                          Cfg::CFG_ELEM_TOOLTIP_CUSTOMIZED_INTERVAL_DEFAULT_VALUE, S::UiSetting);
    s.tooltipShowUpTime = i(Cfg::CFG_ELEM_TOOLTIP_CUSTOMIZED_SHOWUP_TIME,
                            Cfg::CFG_ELEM_TOOLTIP_CUSTOMIZED_SHOWUP_TIME_DEFAULT_VALUE, S::UiSetting);
    s.selectionCursorColor = Colour(c, Cfg::CFG_ELEM_MESH_CANVAS_SELECTION_CURSOR_COLOR,
                                    Cfg::CFG_ELEM_MESH_CANVAS_SELECTION_CURSOR_COLOR_DEFAULT_VALUE);
    s.polygonBorderColor = Colour(c, Cfg::CFG_ELEM_MESH_CANVAS_SELECTION_POLYGON_BORDER_COLOR,
                                  Cfg::CFG_ELEM_MESH_CANVAS_SELECTION_POLYGON_BORDER_COLOR_DEFAULT_VALUE);
    s.polygonBorderWeight = r(Cfg::CFG_ELEM_MESH_CANVAS_SELECTION_POLYGON_BORDER_WEIGHT,
                              Cfg::CFG_ELEM_MESH_CANVAS_SELECTION_POLYGON_BORDER_WEIGHT_DEFAULT_VALUE);
    s.polygonCornerSize = r(Cfg::CFG_ELEM_MESH_CANVAS_SELECTION_POLYGON_CORNER_SIZE,
                            Cfg::CFG_ELEM_MESH_CANVAS_SELECTION_POLYGON_CORNER_SIZE_DEFAULT_VALUE);
    s.polygonFillColor = Colour(c, Cfg::CFG_ELEM_MESH_CANVAS_SELECTION_POLYGON_FILL_COLOR,
                                Cfg::CFG_ELEM_MESH_CANVAS_SELECTION_POLYGON_FILL_COLOR_DEFAULT_VALUE);
    s.calibrationArrowColor = Colour(c, Cfg::CFG_ELEM_MESH_CANVAS_CALIBRATION_ARROW_FILL_COLOR,
                                     Cfg::CFG_ELEM_MESH_CANVAS_CALIBRATION_ARROW_FILL_COLOR_DEFAULT_VALUE);
    s.selectionHighlightColor = Colour(c, Cfg::CFG_ELEM_MESH_CANVAS_SELECTION_HILITE_COLOR,
                                       Cfg::CFG_ELEM_MESH_CANVAS_SELECTION_HILITE_COLOR_DEFAULT_VALUE);
    s.selectionType = i(Cfg::CFG_ELEM_MESH_CANVAS_SELECTION_TYPE, Cfg::CFG_ELEM_MESH_CANVAS_SELECTION_TYPE_DEFAULT_VALUE,
                        S::UiSetting);
    s.contextMenuEnabled = b(Cfg::CFG_ELEM_MESH_CANVAS_CONTEXT_MENU_ENABLED,
                             Cfg::CFG_ELEM_MESH_CANVAS_CONTEXT_MENU_ENABLED_DEFAULT_VALUE, S::UiSetting);
    s.showActionContextMenu = b(Cfg::CFG_ELEM_MESH_CANVAS_SHOW_ACTION_CONTEXT_MENU,
                                Cfg::CFG_ELEM_MESH_CANVAS_SHOW_ACTION_CONTEXT_MENU_DEFAULT_VALUE, S::UiSetting);
    s.displayImagePlane = b(Cfg::CFG_ELEM_MESH_CANVAS_DISPLAY_IMAGE_PLANE,
                            Cfg::CFG_ELEM_MESH_CANVAS_DISPLAY_IMAGE_PLANE_DEFAULT_VALUE, S::UiSetting);
    s.showPivotWidget = b(Cfg::CFG_ELEM_MESH_CANVAS_SHOW_PIVOT_WIDGET,
                          Cfg::CFG_ELEM_MESH_CANVAS_SHOW_PIVOT_WIDGET_DEFAULT_VALUE, S::UiSetting);
    s.pivotCoreColor = Colour(c, Cfg::CFG_ELEM_MESH_CANVAS_PIVOT_WIDGET_CORE_COLOR,
                              Cfg::CFG_ELEM_MESH_CANVAS_PIVOT_WIDGET_CORE_COLOR_DEFAULT_VALUE);
    s.pivotSeamColor = Colour(c, Cfg::CFG_ELEM_MESH_CANVAS_PIVOT_WIDGET_SEAM_COLOR,
                              Cfg::CFG_ELEM_MESH_CANVAS_PIVOT_WIDGET_SEAM_COLOR_DEFAULT_VALUE);
    s.brushMaxPolygonCount = Integer(c, Cfg::CFG_ELEM_MESH_CANVAS_SELECTION_BRUSH_MAX_POLYGON_COUNT,
                                     Cfg::CFG_ELEM_MESH_CANVAS_SELECTION_BRUSH_MAX_POLYGON_COUNT_DEFAULT_VALUE,
                                     S::UiSetting);
    s.solidMaterialColor = Colour(c, Cfg::CFG_ELEM_MESH_SOLID_MATERIAL_COLOR,
                                  Cfg::CFG_ELEM_MESH_SOLID_MATERIAL_COLOR_DEFAULT_VALUE);
    s.enableShaderEffect = b(Cfg::CFG_ELEM_MESH_CANVAS_ENABLE_SHADER_EFFECT,
                             Cfg::CFG_ELEM_MESH_CANVAS_ENABLE_SHADER_EFFECT_DEFAULT_VALUE, S::UiSetting);
    s.enableShaderSelection = b(Cfg::CFG_ELEM_MESH_CANVAS_ENABLE_SHADER_SELECTION,
                                Cfg::CFG_ELEM_MESH_CANVAS_ENABLE_SHADER_SELECTION_DEFAULT_VALUE, S::UiSetting);
    s.xRayColor = Colour(c, Cfg::CFG_ELEM_MESH_CANVAS_XRAY_COLOR, Cfg::CFG_ELEM_MESH_CANVAS_XRAY_COLOR_DEFAULT_VALUE);
    return s;
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
