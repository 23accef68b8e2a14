#pragma once

#include <cmath>

namespace Quarvel {
namespace Dorimund {
namespace Common {

template <typename T> class ZVVector2T;
template <typename T> class ZVVector3T;

// Static numeric helpers. Tolerant comparisons are strict (|a - b| < eps);
// a tolerance of 0 compares exactly. 1e-5 is the customary tolerance.
class Math
{
public:
    static double clamp(double x, double lo, double hi) { return x < lo ? lo : (hi < x ? hi : x); }
    static float clamp(float x, float lo, float hi) { return x < lo ? lo : (hi < x ? hi : x); }
    static int clamp(int x, int lo, int hi) { return x < lo ? lo : (hi < x ? hi : x); }

    static double lerp(double a, double b, double t) { return t <= 0 ? a : (t >= 1 ? b : a + (b - a) * t); }
    static float lerp(float a, float b, float t) { return t <= 0 ? a : (t >= 1 ? b : a + (b - a) * t); }

    static double min3(double a, double b, double c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); }
    static float min3(float a, float b, float c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); }
    static double max3(double a, double b, double c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); }
    static float max3(float a, float b, float c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); }
    static double min3(ZVVector3T<double> const& v);
    static float min3(ZVVector3T<float> const& v);
    static double max3(ZVVector3T<double> const& v);
    static float max3(ZVVector3T<float> const& v);

    static double median3(double a, double b, double c)
    {
        if (a > b)
            return a > c ? (b > c ? b : c) : a;
        return b > c ? (a > c ? a : c) : b;
    }
    static float median3(float a, float b, float c)
    {
        if (a > b)
            return a > c ? (b > c ? b : c) : a;
        return b > c ? (a > c ? a : c) : b;
    }

    // Uniform in [lo, hi) from the operating system's entropy device.
    static double random(double lo, double hi);
    static float random(float lo, float hi);
    static int random(int lo, int hi);

    // Halves away from zero.
    static int round(double x) { return static_cast<int>(x > 0 ? x + 0.5 : x - 0.5); }
    static int round(float x) { return static_cast<int>(x > 0 ? x + 0.5f : x - 0.5f); }
    static double round(double x, int digits);
    static float round(float x, int digits);

    static void sincos(double x, double& s, double& c) { s = std::sin(x); c = std::cos(x); }
    static void sincos(float x, float& s, float& c) { s = std::sin(x); c = std::cos(x); }

    static bool equals(double a, double b, double eps = 1e-5) { return eps == 0 ? a == b : std::fabs(a - b) < eps; }
    static bool equals(float a, float b, float eps = 1e-5f) { return eps == 0 ? a == b : std::fabs(a - b) < eps; }
    static bool greaterThan(double a, double b, double eps = 1e-5) { return eps == 0 ? a > b : a >= b + eps; }
    static bool greaterThan(float a, float b, float eps = 1e-5f) { return eps == 0 ? a > b : a >= b + eps; }
    static bool lessThan(double a, double b, double eps = 1e-5) { return eps == 0 ? a < b : a <= b - eps; }
    static bool lessThan(float a, float b, float eps = 1e-5f) { return eps == 0 ? a < b : a <= b - eps; }
    static bool zero(double x, double eps = 1e-5) { return eps == 0 ? x == 0 : std::fabs(x) < eps; }
    static bool zero(float x, float eps = 1e-5f) { return eps == 0 ? x == 0 : std::fabs(x) < eps; }

    static double toDegrees(double x) { return x * 57.29577951308232; }
    static float toDegrees(float x) { return x * 57.29578f; }
    static double toRadians(double x) { return x * 0.017453292519943295; }
    static float toRadians(float x) { return x * 0.017453292f; }

    // (azimuth, elevation) in radians; the zero vector gives (0, 0).
    static ZVVector2T<double> cartesianToAzEl(ZVVector3T<double> const& v);
    // Older form for unit vectors: (azimuth, acos z).
    static ZVVector2T<double> cartesianToAzElDepricated(ZVVector3T<double> const& v);
    static ZVVector3T<double> azElToCartesian(ZVVector2T<double> const& a);

    static bool isPowerOfTwo(int n) { return n != 0 && (n & (n - 1)) == 0; }
    static int bitCount(int n);

    // Angle in 0..pi; the cosine is clamped to +-0.999999.
    static double angleBetween(ZVVector3T<double> const& u, ZVVector3T<double> const& v);
    static float angleBetween(ZVVector3T<float> const& u, ZVVector3T<float> const& v);

    // Right-handed rotation of p about the line through origin along axis.
    static ZVVector3T<double> rotatePoint(ZVVector3T<double> const& p, ZVVector3T<double> const& axis,
                                          ZVVector3T<double> const& origin, double angle);

    // count points of a circle around the origin, perpendicular to normal.
    static void generateCircle(ZVVector3T<float> const& normal, float radius, ZVVector3T<float>* out, int count);
    static void generateCircle(ZVVector3T<double> const& normal, double radius, ZVVector3T<double>* out, int count);
    // count + 1 points of the shorter arc from startAngle to endAngle.
    static void generateArc(ZVVector2T<float> const& centre, float radius, float startAngle, float endAngle,
                            ZVVector2T<float>* out, int count);

    // Unit normals quantised to 6 x 52 x 52 cube-map cells; index 16224 is "no normal".
    class NormalUtils
    {
    public:
        static constexpr int kCellsPerSide = 52;
        static constexpr int kNoNormal = 16224;
        static constexpr int kTableSize = 16225;

        static void initialize();
        static int indexForNormal(ZVVector3T<float> const& n);
        static ZVVector3T<float> normalForIndex(int index);
        static ZVVector3T<float> const* getNormals();
    };
};

} // namespace Common
} // namespace Dorimund
} // namespace Quarvel

#include "common/ZVVector.h"
