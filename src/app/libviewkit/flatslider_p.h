#pragma once

#include "flatslider.h"

class QLabel;
class QSlider;

VIEWKIT_NAMESPACE_BEGIN

class FlatSliderPrivate
{
public:
    virtual ~FlatSliderPrivate() = default;
    virtual void InitParams() { width = 200; }

    int width = 200;
    QSlider* slider = nullptr;
    QLabel* strip = nullptr;
    QLabel* leftIcon = nullptr;
    QLabel* rightIcon = nullptr;
};

VIEWKIT_NAMESPACE_END
