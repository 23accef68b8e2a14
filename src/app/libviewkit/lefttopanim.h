#pragma once
// The transition the toolkit provides: the base run and the whole-item mask.

#include "atransitanim.h"

VIEWKIT_NAMESPACE_BEGIN

class LeftTopAnim : public ATransitAnim
{
    Q_OBJECT
public:
    LeftTopAnim();
    ~LeftTopAnim() override;
};

VIEWKIT_NAMESPACE_END
