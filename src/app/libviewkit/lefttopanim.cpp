#include "lefttopanim.h"

VIEWKIT_NAMESPACE_BEGIN

LeftTopAnim::LeftTopAnim() = default;
LeftTopAnim::~LeftTopAnim() = default;

VIEWKIT_NAMESPACE_END
