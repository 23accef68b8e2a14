#include "ringmenuitemcolors.h"

VIEWKIT_NAMESPACE_BEGIN

RingMenuItemColors::RingMenuItemColors()
    : mBackColor(Qt::white), mTextColor(Qt::black), mBorderColor(Qt::darkGray), mShadowColor(Qt::gray)
{
}

RingMenuItemColors::RingMenuItemColors(QColor back, QColor text, QColor border, QColor shadow)
    : mBackColor(back), mTextColor(text), mBorderColor(border), mShadowColor(shadow)
{
}

bool RingMenuItemColors::operator==(const RingMenuItemColors& other) const
{
    return mBackColor == other.mBackColor && mTextColor == other.mTextColor && mBorderColor == other.mBorderColor &&
           mShadowColor == other.mShadowColor;
}

VIEWKIT_NAMESPACE_END
