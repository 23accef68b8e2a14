#include "ilayout.h"

VIEWKIT_NAMESPACE_BEGIN

ILayout::~ILayout() = default;

VIEWKIT_NAMESPACE_END
