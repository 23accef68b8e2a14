#include "Styles.h"

#include <QPainter>
#include <QStringList>

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace Application {
namespace Resource {

// 0x08 is the high-quality antialiasing hint, whose name Qt 5.15 deprecates.
static_assert(RING_MENU_RENDER_HINTS == (QPainter::Antialiasing | QPainter::TextAntialiasing
                                         | QPainter::SmoothPixmapTransform | 0x08),
              "ring menus draw with every smoothing hint");

// Created while the library loads, after this unit's own copies of the header constants.
Styles* Styles::mInstance = new Styles;

namespace {

// Templates of the prepared sheets. The placeholders that Init fills are numbered first; the
// ones a sheet keeps open for its widget come after them.

const char* const kBorderedImageButton =
    "QToolButton { background-color: %1; background-image: url(%3); background-position: center center;"
    " background-repeat: no-repeat; border: 2px; }"
    " QToolButton:hover { background-color: %2; background-image: url(%4); }";

const char* const kImageButton =
    "QToolButton { background-color: %1; background-image: url(%3); background-position: center center;"
    " background-repeat: no-repeat; border: none; }"
    " QToolButton:hover { background-color: %2; background-image: url(%4); }";

const char* const kTextButton =
    "QToolButton { font-size: %1; font-family: %2; color: %3; background-color: %4; border: none;"
    " padding: 3px 3px 3px 3px; }"
    " QToolButton:hover { background-color: %5; color: %6; }"
    " QToolButton:pressed { background-color: %5; }";

const char* const kCloseButton =
    "QToolButton { background-color: %1; background-image: url(%3); background-position: center center;"
    " background-repeat: no-repeat; border: none; }"
    " QToolButton:hover { background-color: %2; background-image: url(%4); background-position: center center;"
    " background-repeat: no-repeat; }";

// Hover, pressed, checked and disabled rules shared by both tool bar button sheets.
const char* const kToolBarButtonStates =
    " QToolButton:hover { border-width: 0px; background: %1; }"
    " QToolButton:focus:pressed { border-width: 0px; background-color: %2; padding: 0px; }"
    " QToolButton:checked { border-width: 0px; background-color: %2; padding: 0px; }"
    " QToolButton:disabled { background-color: %3; border-width: 0px; padding: 0px; border-radius: 0px; }";

const char* const kToolBarButton = "QToolButton { border: 0px; background: transparent; }";

const char* const kFlatToolBarButton = "QToolButton { border: 0px; border-radius: 0px; }";

const char* const kCanvasToggle =
    "QToolButton { font-size: %1; font-family: %2; background-color: %3; margin: 0px 5px 0px 3px;"
    " padding: 0px 0px 0px 0px; border: 0px; color: %4; border-bottom: 3px solid %3; }"
    " QToolButton:hover { border-bottom: 3px solid %5; }";

const char* const kSelectedCanvasToggle =
    "QToolButton { font-size: %1; font-family: %2; background-color: %3; margin: 0px 5px 0px 3px;"
    " padding: 0px 0px 0px 0px; border: 0px; color: %4; border-bottom: 3px solid %4; }";

const char* const kSmallImageButton =
    "QPushButton { background-color: transparent; background-image: %2; background-position: center center;"
    " background-repeat: no-repeat; width: 18px; height: 18px; }"
    " QPushButton:hover { background-color: %1; background-image: %3; background-position: center center;"
    " background-repeat: no-repeat; border: 0px; border-radius: 2px; }";

const char* const kDialogButton =
    "QPushButton { background-color: %1; border: 0px; height: 38px; font-size: %2; font-family: %3;"
    " color: %4; }"
    " QPushButton:hover { color: %1; background-color: %5; }"
    " QPushButton:pressed { color: %1; background-color: %6; }";

const char* const kOptionButton =
    "QRadioButton { border: 0px; background-color: %1; font-family: %2; font-size: %3; color: %4;"
    " padding-right: 7px; }"
    " QRadioButton::indicator { width: 0px; height: 0px; }"
    " QRadioButton:checked { color: %5; border: 1px solid %5; }"
    " QRadioButton:hover { color: %5; background-color: %6; }";

const char* const kMenuBarItem =
    "QToolButton { font-size: %1; font-family: %2; color: %3; background-color: transparent; }"
    " QToolButton:hover { border: 0px; }"
    " QToolButton:pressed { padding: 0; border: 0px; }";

const char* const kLabel =
    "QWidget { border: 0px; font-size: %4; font-family: %1; color: %2; background-color: %3; }";

const char* const kLabelHoverHighlight = "QWidget:hover { color: %1; }";

const char* const kTitleLabel =
    "QWidget { font-size: %1; font-family: %2; color: %3; background-color: %4; }";

const char* const kDropDownMenu =
    "QMenu { font-size: %1; font-family: %2; color: %3; background-color: %4; border: 1px solid %5; }"
    " QMenu::item { padding: 5px 40px 5px 10px; border: 2px solid transparent; spacing: 15px; }"
    " QMenu::item:selected { color: %4; background: %6; }"
    " QMenu::separator { height: 1px; background: %6; margin-left: 10px; margin-right: 5px; }"
    " QToolButton { font-size: %1; font-family: %2; color: %3; background-color: %7; }"
    " QToolButton::menu-indicator { image: none; }";

const char* const kMenuBarButton =
    "QToolButton { font-size: %1; font-family: %2; color: %3; border-left: 1px solid %4;"
    " border-top: 1px solid %4; border-right: 1px solid %4; border-bottom: 0px; background-color: %5; }"
    " QToolButton:hover { border: 1px solid %4; background-color: %5; padding: 0; }"
    " QToolButton:pressed { border: 0px solid transparent; padding: 0; }"
    " QToolButton::menu-indicator { image: none; }";

const char* const kAccountMenu =
    "QMenu { font-size: %1; font-family: %2; color: %3; background-color: %4; border: 1px solid rgb(64, 64, 64); }"
    " QMenu::item { padding: 2px 10px 2px 10px; border: 2px solid transparent; height: 30px; spacing: 10px; }"
    " QMenu::item:selected { color: %5; background: %6; }"
    " QToolButton { border: 0px solid %7; font-size: %1; font-family: %2; color: %8; background-color: %9; }"
    " QToolButton:hover { border: 0px; color: %5; background-color: %6; padding: 0; }"
    " QToolButton:pressed { color: %5; background-color: %6; padding: 0; border: 0px; }"
    " QToolButton::menu-indicator { image: none; }";

const char* const kBackground = "QWidget { background-color: %1; }";

const char* const kTooltip = "QWidget { color: %1; font-size: %2; font-family: %3; background-color: %4; }";

const char* const kDialogFrame = "QWidget#%1 { background-color: white; border: 1px solid rgb(180, 180, 180);}";

QString Sheet(const char* text)
{
    return QString::fromLatin1(text);
}

} // namespace

Styles* Styles::Instance()
{
    return mInstance;
}

Styles::Styles() : mInitialised(false) {}

void Styles::Init(QString const& family, double delta)
{
    if (mInitialised)
        return;
    mInitialised = true;

    mFont.SetMainFontFamily(family);
    mFont.SetFontSizeDelta(delta);

    QString const& fam = mFont.MainFontFamilyInStyle();
    const QString px14 = mFont.FontPixelSize14Text(true, QString());
    const QString px16 = mFont.FontPixelSize16Text(true, QString());

    // One multi-argument substitution per sheet: the lowest placeholders take the values in
    // order, and a value is never scanned again for placeholders of its own.
    mBorderedImageButtonSheet = Sheet(kBorderedImageButton).arg(COL_GRAY_TRANSPARENT, COL_WHITE_TRANSPARENT);
    mImageButtonSheet = Sheet(kImageButton).arg(COL_GRAY_TRANSPARENT, COL_HIGHLIGHT_BLUE);
    mTextButtonSheet = Sheet(kTextButton).arg(px16, fam, COL_TEXT_DARK, COL_WHITE_TRANSPARENT, COL_GRAY_TRANSPARENT,
                                              COL_TEXT_LIGHT);
    mCloseButtonSheet = Sheet(kCloseButton).arg(COL_GRAY_TRANSPARENT, COL_WARNING);
    const QString toolBarStates =
        Sheet(kToolBarButtonStates).arg(COL_TOOLBUTTON_HOVER, COL_TOOLBUTTON_SELECTED, COL_TOOLBUTTON_DISABLED);
    mToolBarButtonSheet = Sheet(kToolBarButton) + toolBarStates;
    mFlatToolBarButtonSheet = Sheet(kFlatToolBarButton) + toolBarStates;
    mCanvasToggleSheet = Sheet(kCanvasToggle).arg(px14, fam, COL_WHITE_TRANSPARENT, COL_MEDIUMGRAY,
                                                  COL_TOOLBUTTON_UNDERLINE_GRADIENT);
    mSelectedCanvasToggleSheet = Sheet(kSelectedCanvasToggle).arg(px14, fam, COL_WHITE, COL_HIGHLIGHT_UNDERLINE_BLUE);
    mSmallImageButtonSheet = Sheet(kSmallImageButton).arg(COL_HIGHLIGHT_ON_LIGHTGRAY);
    mDialogButtonSheet = Sheet(kDialogButton).arg(COL_WHITE, px16, fam, COL_TEXT_DARK, COL_MESSAGES_BUTTON_HOVER,
                                                  COL_MESSAGES_BUTTON_PRESSED);
    mOptionButtonSheet = Sheet(kOptionButton).arg(COL_WHITE_TRANSPARENT, fam, px16, COL_TEXT_DARK,
                                                  COL_HIGHLIGHT_BLUE, COL_LIGHTGRAY);
    mMenuBarItemSheet = Sheet(kMenuBarItem).arg(px16, fam, COL_TEXT_LIGHT);
    mLabelSheetTemplate = Sheet(kLabel).arg(fam, COL_TEXT_DARK, COL_WHITE_TRANSPARENT);
    mLabelHoverHighlightSheet = Sheet(kLabelHoverHighlight).arg(COL_HIGHLIGHT_BLUE);
    mTitleLabelSheet = Sheet(kTitleLabel).arg(px16, fam, COL_TITLE, COL_WHITE_TRANSPARENT);
    mDropDownMenuSheet = Sheet(kDropDownMenu).arg(px14, fam, COL_3DWIDGET_BLUE, COL_TEXT_LIGHT,
                                                  COL_ACTIONPANEL_BORDER, COL_MEDIUMGRAY, COL_WHITE_TRANSPARENT);
    mMenuBarButtonSheet = Sheet(kMenuBarButton).arg(px16, fam, COL_TEXT_LIGHT, COL_DARKGRAY, COL_TOOLBUTTON_SELECTED);
    mAccountMenuSheet = Sheet(kAccountMenu).arg(px14, fam, COL_BLACK, COL_ACTIONPANEL_GROUPBACK, COL_TEXT_LIGHT,
                                                COL_HIGHLIGHT_BLUE, COL_MEDIUMGRAY, COL_DARKGRAY,
                                                COL_WHITE_TRANSPARENT);
    mLightBackgroundSheet = Sheet(kBackground).arg(COL_LIGHTGRAY);
    mDarkBackgroundSheet = Sheet(kBackground).arg(COL_DARKGRAY);
    mLargeTooltipSheet = Sheet(kTooltip).arg(COL_TEXT_LIGHT, px16, fam, COL_DARKGRAY);
    mTooltipSheet = Sheet(kTooltip).arg(COL_TEXT_LIGHT, px14, fam, COL_DARKGRAY);
    mDialogFrameSheet = Sheet(kDialogFrame);
}

QString Styles::Label(QString const& size) const
{
    if (mLabelSheetTemplate.isEmpty())
        return QString();
    return mLabelSheetTemplate.arg(size);
}

QString Styles::LabelSmall() const
{
    return Label(mFont.FontPixelSize14Text(true, QString()));
}

QString Styles::LabelMedium() const
{
    return Label(mFont.FontPixelSize16Text(true, QString()));
}

QString Styles::LabelLarge() const
{
    return Label(mFont.FontPixelSize18Text(true, QString()));
}

QString Styles::LabelExtraLarge() const
{
    return Label(mFont.FontPixelSize20Text(true, QString()));
}

QColor Styles::ColorFromString(QString text)
{
    const QColor black(0, 0, 0, 255);
    text = text.trimmed();
    if (!text.startsWith(QLatin1String("rgb")))
        return black;
    const int close = text.lastIndexOf(QLatin1Char(')'));
    const int open = text.indexOf(QLatin1Char('('));
    if (open < 0 || close < 0 || open > close)
        return black;
    const bool withAlpha = text.startsWith(QLatin1String("rgba"));

    QStringList parts = text.mid(open + 1, close - open - 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.size() != (withAlpha ? 4 : 3))
        return black;

    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        rgb[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return black;
    }
    if (!withAlpha)
        return QColor::fromRgb(rgb[0], rgb[1], rgb[2], 255);

    QString alphaText = parts[3];
    const bool percent = alphaText.contains(QLatin1Char('%'));
    alphaText.remove(QLatin1Char('%'));
    bool ok = false;
    const int value = alphaText.trimmed().toInt(&ok);
    if (!ok)
        return black;
    // In 64 bits, so that a huge percentage cannot overflow; out of range stays out of range.
    const long long alpha = percent ? static_cast<long long>(value) * 255 / 100 : value;
    const int clipped = alpha > 255 ? 256 : alpha < 0 ? -1 : static_cast<int>(alpha);
    return QColor::fromRgb(rgb[0], rgb[1], rgb[2], clipped);
}

QString Styles::ColorToString(QColor colour)
{
    return QStringLiteral("rgba(%1, %2, %3, %4);")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

} // namespace Resource
} // namespace Application
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel
