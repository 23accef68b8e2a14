// The data model's tolerance: 1e-5 in the element type, compared strictly through the
// common Math helpers (a tolerance of 0 means exact comparison).
#pragma once

#include "common/Math.h"

namespace Zenthor {
namespace Objects {
namespace Tolerance {

template <typename T>
constexpr T epsilon() { return T(1e-5); }

template <typename T>
inline bool equals(T a, T b, T eps) { return Quarvel::Dorimund::Common::Math::equals(a, b, eps); }

template <typename T>
inline bool zero(T a, T eps) { return Quarvel::Dorimund::Common::Math::zero(a, eps); }

} // namespace Tolerance
} // namespace Objects
} // namespace Zenthor
