#pragma once
// The shared resource header: font and colour constants that every interface unit uses in its
// own style sheets and colours. They have internal linkage on purpose: each unit that includes
// this header builds its own equal copy during its static initialisation, so no unit depends on
// the initialisation order of another.

#include <QLatin1String>
#include <QString>

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace Application {
namespace Resource {

static const QString FONT_SIZE_UNIT_POINT = QStringLiteral("pt");
static const QString FONT_SIZE_UNIT_PIXEL = QStringLiteral("px");
static const QString FONT_SIZE_POINT_FORMAT = QStringLiteral("%1pt");
static const QString FONT_SIZE_PIXEL_FORMAT = QStringLiteral("%1px");
static const QString DEFAULT_FONT_FAMILY = QStringLiteral("Arial");

// Antialiasing | TextAntialiasing | SmoothPixmapTransform | HighQualityAntialiasing.
static const int RING_MENU_RENDER_HINTS = 15;

// Base colours: bare component lists, to be wrapped by rgb() or rgba().
static const QString COL_BLUE = QStringLiteral("102,174,195");
static const QString COL_RED = QStringLiteral("255,138,138");
static const QString COL_DULLBLUE = QStringLiteral("141,189,205");
static const QString COL_DULLGREEN = QStringLiteral("177,205,173");
static const QString COL_DULLORANGE = QStringLiteral("255,187,122");

static const QString COL_3DWIDGET_BLUE = QStringLiteral("rgba(102, 174, 195, 60%)");

// Graded colours: a base colour at an alpha percentage, e.g. rgba(102,174,195,10%).
#define MW_GRADED_COLOUR(base, level) \
    static const QString base##_##level = QLatin1String("rgba(") + base + QLatin1String("," #level "%)");
#define MW_GRADED_COLOURS(base) \
    MW_GRADED_COLOUR(base, 10) \
    MW_GRADED_COLOUR(base, 30) \
    MW_GRADED_COLOUR(base, 60) \
    MW_GRADED_COLOUR(base, 90) \
    MW_GRADED_COLOUR(base, 100)
MW_GRADED_COLOURS(COL_BLUE)
MW_GRADED_COLOURS(COL_RED)
MW_GRADED_COLOURS(COL_DULLBLUE)
MW_GRADED_COLOURS(COL_DULLGREEN)
MW_GRADED_COLOURS(COL_DULLORANGE)
#undef MW_GRADED_COLOURS
#undef MW_GRADED_COLOUR

static const QString COL_TRANSLUCENT_MEDIUMGRAY = QStringLiteral("rgba(174, 174, 174, 50%)");
static const QString COL_TRANSLUCENT_GRAY = QStringLiteral("rgba(204, 204, 204, 50%)");
static const QString COL_TRANSLUCENT_LIGHTGRAY = QStringLiteral("rgba(220, 220, 220, 50%)");
static const QString COL_TRANSLUCENT_WHITEGRAY = QStringLiteral("rgba(230, 230, 230, 50%)");
static const QString COL_OPAQUE_MEDIUMGRAY = QStringLiteral("rgba(174, 174, 174, 100%)");
static const QString COL_OPAQUE_GRAY = QStringLiteral("rgba(204, 204, 204, 100%)");
static const QString COL_OPAQUE_LIGHTGRAY = QStringLiteral("rgba(220, 220, 220, 100%)");
static const QString COL_OPAQUE_WHITEGRAY = QStringLiteral("rgba(230, 230, 230, 100%)");
static const QString COL_3DWIDGET_DEFAULT1 = QStringLiteral("rgba(112, 173, 193, 100%)");
static const QString COL_3DWIDGET_DEFAULT2 = QStringLiteral("rgba(255, 170, 89, 100%)");
static const QString COL_3DWIDGET_DEFAULT3 = QStringLiteral("rgba(158, 192, 152, 100%)");
static const QString COL_3DWIDGET_DEFAULT4 = QStringLiteral("rgba(255, 138, 138, 100%)");
static const QString COL_3DWIDGET_GRAY_TRANSPARENT = QStringLiteral("rgba(220, 220, 220, 60%)");
static const QString COL_3DWIDGET_DEFAULT_HIGHLIGHT1 = QStringLiteral("rgba(141, 189, 205, 100%)");
static const QString COL_3DWIDGET_DEFAULT_HIGHLIGHT2 = QStringLiteral("rgba(255, 187, 122, 100%)");
static const QString COL_3DWIDGET_DEFAULT_HIGHLIGHT3 = QStringLiteral("rgba(177, 205, 173, 100%)");
static const QString COL_3DWIDGET_DEFAULT_HIGHLIGHT4 = QStringLiteral("rgba(255, 161, 161, 100%)");
static const QString COL_3DWIDGET_GRAY = QStringLiteral("rgba(180, 180, 180, 100%)");
static const QString COL_TEXT_DARK = QStringLiteral("rgb(94, 94, 94)");
static const QString COL_TEXT_LIGHT = QStringLiteral("rgb(255, 255, 255)");
static const QString COL_DARKGRAY = QStringLiteral("rgba(126, 126, 126, 100%)");
static const QString COL_MEDIUMGRAY = QStringLiteral("rgba(180, 180, 180, 100%)");
static const QString COL_LIGHTGRAY = QStringLiteral("rgba(220, 220, 220, 100%)");
static const QString COL_MESSAGES_BUTTON_HOVER = QStringLiteral("rgb(102, 174, 195)");
static const QString COL_MESSAGES_BUTTON_PRESSED = QStringLiteral("rgb(81, 138, 155)");
static const QString COL_HIGHLIGHT_UNDERLINE_BLUE = QStringLiteral("rgb(81, 138, 155)");
static const QString COL_HIGHLIGHT_BLUE = QStringLiteral("rgba(102, 174, 195, 100%)");
static const QString COL_HIGHLIGHT_ON_DARKGRAY = QStringLiteral("rgba(88, 88, 88,100%)");
static const QString COL_HIGHLIGHT_ON_LIGHTGRAY = QStringLiteral("rgba(100, 100, 100,100%)");
static const QString COL_WARNING = QStringLiteral("rgba(224, 67, 67, 100%)");
static const QString COL_GRAY_TRANSPARENT = QStringLiteral("rgba(250, 250, 250, 5%)");
static const QString COL_WHITE_TRANSPARENT = QStringLiteral("rgba(255, 255, 255, 5%)");
static const QString COL_WHITE = QStringLiteral("rgba(255, 255, 255, 100%)");
static const QString COL_BLACK = QStringLiteral("rgba(0, 0, 0, 100%)");
static const QString COL_LESSWHITE = QStringLiteral("rgba(255, 255, 255, 100%)");
static const QString COL_DEEPGRAY = QStringLiteral("rgba(51, 51, 51, 100%)");
static const QString COL_MESHCANVAS_BACK_LIGHT = COL_LESSWHITE;
static const QString COL_MESHCANVAS_BACK_DARK = COL_DEEPGRAY;
static const QString COL_ACTIONPANEL_GROUPBACK = QStringLiteral("rgb(240, 240, 240)");
static const QString COL_ACTIONPANEL_BORDER = QStringLiteral("rgb(160, 160, 160)");
// Alpha 1 of 255: all but transparent.
static const QString COL_TOOLPALETTE_MAINBACK = QStringLiteral("rgba(102, 102, 102, 1)");
static const QString COL_TOOLPALETTE_GROUPBACK = QStringLiteral("rgb(102, 102, 102)");
static const QString COL_TOOLPALETTE_BUTTON_SEPARATOR = QStringLiteral("rgb(200, 200, 200)");
// Three components only: read as a named colour by its user, not by ColorFromString.
static const QString COL_TOOLPALETTE_SHADOW = QStringLiteral("rgba(32, 32, 32);");
static const QString COL_TOOLBUTTON_HOVER = QStringLiteral("rgba(220, 220, 226, 100%)");
static const QString COL_TOOLBUTTON_SELECTED = QStringLiteral("rgba(185,206,228,100%)");
static const QString COL_DASHBOARD_BLUE = QStringLiteral("rgb(60, 145, 201)");
static const QString COL_TOOLBUTTON_SELECTED_GRADIENT = QStringLiteral(
    "qradialgradient(cx:0.5, cy:0.5, radius: 0.8,        fx:0.5, fy:0.5, stop:0 rgba(220, 220, 220, 255), "
    "stop:0.3 rgba(220, 220, 220, 255), stop:1 rgba(220, 220, 220, 255))");
static const QString COL_TOOLBUTTON_UNDERLINE_GRADIENT = QStringLiteral(
    "qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0,        stop:0 transparent, stop:0.05 transparent, "
    "stop:0.0501 rgb(180, 180, 180), stop:0.94 rgb(180, 180, 180), stop:0.9401 transparent, stop:1.0 transparent)");
static const QString COL_TOOLBUTTON_UNDERLINE_HILIGHT_GRADIENT = QStringLiteral(
    "qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0,        stop:0 transparent, stop:0.05 transparent, "
    "stop:0.0501 rgb(0, 162, 232), stop:0.94 rgb(0, 162, 232), stop:0.9401 transparent, stop:1.0 transparent)");
static const QString COL_TOOLBUTTON_GRADIENT = QStringLiteral(
    "qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0,stop:0 rgb(64, 64, 64), stop:0.1 rgb(85, 85, 85), "
    "stop:0.4 rgb(102, 102, 102), stop:0.6 rgb(102, 102, 102), stop:0.9 rgb(85, 85, 85), stop:1.0 rgb(64, 64, 64))");
static const QString COL_TOOLBUTTON_DISABLED = QStringLiteral("rgba(220, 220, 220, 80%)");
static const QString COL_TITLE = QStringLiteral("rgb(0, 0, 0);");

} // namespace Resource
} // namespace Application
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel
