#pragma once
#include "platform/kxgeom/kxLinear.h"

// Which of b, c, -b, -c best matches a (0 to 3); 0 when no dot product exceeds 1e-6.
// An odd result means that a lies along the second axis c.
int GetFramePermutationType(kxLinear::Vector a, kxLinear::Vector b, kxLinear::Vector c, kxLinear::Normal& out);
