#pragma once

namespace Wm4 {

template <typename Real>
class Math {
public:
    static constexpr Real PI = Real(3.14159265358979323846);
    static constexpr Real TWO_PI = Real(2) * PI;
    static constexpr Real HALF_PI = Real(0.5) * PI;
    static constexpr Real ZERO_TOLERANCE = Real(1e-06);
};

typedef Math<float> Mathf;
typedef Math<double> Mathd;

} // namespace Wm4
