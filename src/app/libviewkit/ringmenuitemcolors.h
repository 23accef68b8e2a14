#pragma once
// The four colours of one visual state of a ring-menu item.

#include "viewkitdefs.h"

#include <QColor>
#include <QMetaType>

VIEWKIT_NAMESPACE_BEGIN

class RingMenuItemColors
{
public:
    RingMenuItemColors();
    RingMenuItemColors(QColor back, QColor text, QColor border, QColor shadow);

    QColor BackColor() const { return mBackColor; }
    QColor TextColor() const { return mTextColor; }
    QColor BorderColor() const { return mBorderColor; }
    QColor ShadowColor() const { return mShadowColor; }
    void SetBackColor(QColor color) { mBackColor = color; }
    void SetTextColor(QColor color) { mTextColor = color; }
    void SetBorderColor(QColor color) { mBorderColor = color; }
    void SetShadowColor(QColor color) { mShadowColor = color; }

    bool operator==(const RingMenuItemColors& other) const;
    bool operator!=(const RingMenuItemColors& other) const { return !(*this == other); }

private:
    QColor mBackColor;
    QColor mTextColor;
    QColor mBorderColor;
    QColor mShadowColor;
};

VIEWKIT_NAMESPACE_END

Q_DECLARE_METATYPE(Quarvel::Halvestra::Tarnquist::Application::ViewKit::RingMenuItemColors*)
