#pragma once
// The look of the application in one place: the process-wide singleton that owns the main
// fonts and the prepared style sheets, and the conversions between the colour texts of the
// shared resource header and QColor. The sheets are empty until Init has run; Init builds them
// once, at start-up, from the configured main family and size delta. GUI thread only.

#include "Fonts.h"
#include "SharedResources.h"

#include <QColor>
#include <QString>

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace Application {
namespace Resource {

class Styles
{
public:
    // Never null once the library is loaded; never deleted.
    static Styles* Instance();

    // Only the first call has an effect.
    void Init(QString const& family, double delta);

    Fonts* Font() const { return &mFont; }

    QString LabelHoverHighlight() const { return mLabelHoverHighlightSheet; }
    // The label sheet with its font size filled by the adjusted 14, 16, 18 or 20 pixel text,
    // read at the time of the call.
    QString LabelSmall() const;
    QString LabelMedium() const;
    QString LabelLarge() const;
    QString LabelExtraLarge() const;

    // Opaque black for a text it cannot read.
    static QColor ColorFromString(QString text);
    // "rgba(r, g, b, a);" with alpha 0 to 255.
    static QString ColorToString(QColor colour);

    // Prepared sheets. Some keep placeholders for the applying widget to fill:
    // BorderedImageButtonSheet, ImageButtonSheet and CloseButtonSheet keep url(%3) and url(%4)
    // (normal and hover image), SmallImageButtonSheet keeps %2 and %3 (normal and hover image
    // value), LabelSheetTemplate keeps %4 (font size), DialogFrameSheet keeps %1 (object name).
    QString const& BorderedImageButtonSheet() const { return mBorderedImageButtonSheet; }
    QString const& ImageButtonSheet() const { return mImageButtonSheet; }
    QString const& TextButtonSheet() const { return mTextButtonSheet; }
    QString const& CloseButtonSheet() const { return mCloseButtonSheet; }
    QString const& ToolBarButtonSheet() const { return mToolBarButtonSheet; }
    QString const& FlatToolBarButtonSheet() const { return mFlatToolBarButtonSheet; }
    QString const& CanvasToggleSheet() const { return mCanvasToggleSheet; }
    QString const& SelectedCanvasToggleSheet() const { return mSelectedCanvasToggleSheet; }
    QString const& SmallImageButtonSheet() const { return mSmallImageButtonSheet; }
    QString const& DialogButtonSheet() const { return mDialogButtonSheet; }
    QString const& OptionButtonSheet() const { return mOptionButtonSheet; }
    QString const& MenuBarItemSheet() const { return mMenuBarItemSheet; }
    QString const& LabelSheetTemplate() const { return mLabelSheetTemplate; }
    QString const& LabelHoverHighlightSheet() const { return mLabelHoverHighlightSheet; }
    QString const& TitleLabelSheet() const { return mTitleLabelSheet; }
    QString const& DropDownMenuSheet() const { return mDropDownMenuSheet; }
    QString const& MenuBarButtonSheet() const { return mMenuBarButtonSheet; }
    QString const& AccountMenuSheet() const { return mAccountMenuSheet; }
    QString const& LightBackgroundSheet() const { return mLightBackgroundSheet; }
    QString const& DarkBackgroundSheet() const { return mDarkBackgroundSheet; }
    QString const& LargeTooltipSheet() const { return mLargeTooltipSheet; }
    QString const& TooltipSheet() const { return mTooltipSheet; }
    QString const& DialogFrameSheet() const { return mDialogFrameSheet; }

    QColor Color3DWidgetBlue() const { return ColorFromString(COL_3DWIDGET_BLUE); }
    QColor Color3DWidgetBlueTransparent() const { return ColorFromString(COL_BLUE_10); }
    QColor Color3DWidgetGrayTransparent() const { return ColorFromString(COL_3DWIDGET_GRAY_TRANSPARENT); }
    QColor Color3DWidgetHighlightBlue() const { return ColorFromString(COL_HIGHLIGHT_UNDERLINE_BLUE); }
    QColor ColorActionPanelBorder() const { return ColorFromString(COL_ACTIONPANEL_BORDER); }
    QColor ColorActionPanelGroupBack() const { return ColorFromString(COL_ACTIONPANEL_GROUPBACK); }
    QColor ColorToolPaletteMainBack() const { return ColorFromString(COL_TOOLPALETTE_MAINBACK); }
    QColor ColorToolPaletteButtonSeparator() const { return ColorFromString(COL_TOOLPALETTE_BUTTON_SEPARATOR); }
    QColor ColorToolButtonArrow() const { return ColorFromString(COL_DARKGRAY); }

    Styles(Styles const&) = delete;
    Styles& operator=(Styles const&) = delete;

private:
    Styles();
    QString Label(QString const& size) const;

    static Styles* mInstance;

    QString mBorderedImageButtonSheet;
    QString mImageButtonSheet;
    QString mTextButtonSheet;
    QString mCloseButtonSheet;
    QString mToolBarButtonSheet;
    QString mFlatToolBarButtonSheet;
    QString mCanvasToggleSheet;
    QString mSelectedCanvasToggleSheet;
    QString mSmallImageButtonSheet;
    QString mDialogButtonSheet;
    QString mOptionButtonSheet;
    QString mMenuBarItemSheet;
    QString mLabelSheetTemplate;
    QString mLabelHoverHighlightSheet;
    QString mTitleLabelSheet;
    QString mDropDownMenuSheet;
    QString mMenuBarButtonSheet;
    QString mAccountMenuSheet;
    QString mLightBackgroundSheet;
    QString mDarkBackgroundSheet;
    QString mLargeTooltipSheet;
    QString mTooltipSheet;
    QString mDialogFrameSheet;
    // Font() hands out a changeable pointer from a const singleton accessor.
    mutable Fonts mFont;
    bool mInitialised;
};

} // namespace Resource
} // namespace Application
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel
