#include "common/Math.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include <boost/random/random_device.hpp>

namespace Quarvel {
namespace Dorimund {
namespace Common {

namespace {

double unitDraw()
{
    boost::random::random_device device;
    unsigned int r = device();
    return static_cast<double>(r) * (1.0 / 4294967296.0);
}

} // namespace

double Math::min3(ZVVector3T<double> const& v) { return min3(v.x, v.y, v.z); }
float Math::min3(ZVVector3T<float> const& v) { return min3(v.x, v.y, v.z); }
double Math::max3(ZVVector3T<double> const& v) { return max3(v.x, v.y, v.z); }
float Math::max3(ZVVector3T<float> const& v) { return max3(v.x, v.y, v.z); }

double Math::random(double lo, double hi)
{
    return lo + (hi - lo) * unitDraw();
}

float Math::random(float lo, float hi)
{
    return static_cast<float>(random(static_cast<double>(lo), static_cast<double>(hi)));
}

int Math::random(int lo, int hi)
{
    return round(unitDraw() * (static_cast<double>(hi) - lo) + lo);
}

double Math::round(double x, int digits)
{
    double s = std::pow(10.0, digits);
    return x >= 0 ? std::floor(x * s + 0.5) / s : std::ceil(x * s - 0.5) / s;
}

float Math::round(float x, int digits)
{
    return static_cast<float>(round(static_cast<double>(x), digits));
}

ZVVector2T<double> Math::cartesianToAzEl(ZVVector3T<double> const& v)
{
    ZVVector3T<double> n = v.getNormalized();
    return ZVVector2T<double>(std::atan2(n.y, n.x), std::asin(n.z));
}

ZVVector2T<double> Math::cartesianToAzElDepricated(ZVVector3T<double> const& v)
{
    double second = std::acos(v.z);
    if (std::fabs(v.z - 1.0) < 1e-6 || std::fabs(v.z + 1.0) < 1e-6)
        return ZVVector2T<double>(0.0, second);
    double s = std::sqrt(1.0 - v.z * v.z);
    double xs = v.x / s, ys = v.y / s;
    auto snap = [](double c) {
        if (c > 1.0 && c - 1.0 < 1e-6)
            return 1.0;
        if (c < -1.0 && -1.0 - c < 1e-6)
            return -1.0;
        return c;
    };
    return ZVVector2T<double>(std::atan2(snap(ys), snap(xs)), second);
}

ZVVector3T<double> Math::azElToCartesian(ZVVector2T<double> const& a)
{
    return ZVVector3T<double>(std::cos(a.x) * std::cos(a.y), std::sin(a.x) * std::cos(a.y), std::sin(a.y));
}

int Math::bitCount(int n)
{
    if (n <= 0)
        return 0;
    int count = 0;
    for (unsigned int u = static_cast<unsigned int>(n); u; u &= u - 1)
        ++count;
    return count;
}

double Math::angleBetween(ZVVector3T<double> const& u, ZVVector3T<double> const& v)
{
    double c = u.dot(v) / (v.length() * u.length());
    if (std::fabs(c) > 0.999999)
        c = std::copysign(0.999999, c);
    return std::acos(c);
}

float Math::angleBetween(ZVVector3T<float> const& u, ZVVector3T<float> const& v)
{
    float dot = static_cast<float>(u.dot(v));
    float lengths = static_cast<float>(v.length() * u.length());
    float c = dot / lengths;
    if (std::fabs(c) > 0.999999f)
        c = std::copysign(0.999999f, c);
    return std::acos(c);
}

ZVVector3T<double> Math::rotatePoint(ZVVector3T<double> const& p, ZVVector3T<double> const& axis,
                                     ZVVector3T<double> const& origin, double angle)
{
    ZVVector3T<double> n = axis.getNormalized();
    double u = n.x, v = n.y, w = n.z;
    double a = origin.x, b = origin.y, c = origin.z;
    double x = p.x, y = p.y, z = p.z;
    double ct = std::cos(angle), st = std::sin(angle);
    double k = u * x + v * y + w * z;
    return ZVVector3T<double>(
        (a * (1 - u * u) - u * (b * v + c * w - k)) * (1 - ct) + x * ct + (-c * v + b * w - w * y + v * z) * st,
        (b * (1 - v * v) - v * (a * u + c * w - k)) * (1 - ct) + y * ct + (c * u - a * w + w * x - u * z) * st,
        (c * (1 - w * w) - w * (a * u + b * v - k)) * (1 - ct) + z * ct + (-b * u + a * v - v * x + u * y) * st);
}

namespace {

template <typename T>
void circleAxes(ZVVector3T<T> const& normal, T radius, ZVVector3T<T>& U, ZVVector3T<T>& V)
{
    if (normal.x * normal.x < T(0.33))
        U = ZVVector3T<T>(0, normal.z, -normal.y);
    else
        U = ZVVector3T<T>(-normal.z, 0, normal.x);
    U = U.getNormalized() * radius;
    V = normal.cross(U).getNormalized() * radius;
}

} // namespace

void Math::generateCircle(ZVVector3T<float> const& normal, float radius, ZVVector3T<float>* out, int count)
{
    if (!out || count <= 0)
        return;
    ZVVector3T<float> U, V;
    circleAxes(normal, radius, U, V);
    double const twoPi = static_cast<double>(6.2831854820251465f);
    for (int i = 0; i < count; ++i) {
        double theta = twoPi * i / count;
        out[i] = U * static_cast<float>(std::cos(theta)) + V * static_cast<float>(std::sin(theta));
    }
}

void Math::generateCircle(ZVVector3T<double> const& normal, double radius, ZVVector3T<double>* out, int count)
{
    if (!out || count <= 0)
        return;
    ZVVector3T<double> U, V;
    circleAxes(normal, radius, U, V);
    double const twoPi = 6.283185307179586;
    for (int i = 0; i < count; ++i) {
        double theta = twoPi * i / count;
        out[i] = U * std::cos(theta) + V * std::sin(theta);
    }
}

void Math::generateArc(ZVVector2T<float> const& centre, float radius, float startAngle, float endAngle,
                       ZVVector2T<float>* out, int count)
{
    if (!out)
        return;
    ZVVector2T<float> S(radius * std::cos(startAngle), radius * std::sin(startAngle));
    ZVVector2T<float> E(radius * std::cos(endAngle), radius * std::sin(endAngle));
    out[0] = centre + S;

    double c = S.dot(E) / (E.length() * S.length());
    if (std::fabs(c) > 0.999999)
        c = std::copysign(0.999999, c);
    float theta = static_cast<float>(std::acos(c));
    ZVVector2T<float> sn = S.getNormalized();
    ZVVector2T<float> turned(-sn.y, sn.x);
    if (E.dot(turned) < 0)
        theta = -theta;

    if (count < 1)
        return;
    float step = theta / static_cast<float>(count);
    for (int k = 1; k <= count; ++k) {
        float phi = static_cast<float>(k) * step;
        float cp = std::cos(phi), sp = std::sin(phi);
        out[k] = centre + ZVVector2T<float>(S.x * cp - S.y * sp, S.x * sp + S.y * cp);
    }
}

namespace {

ZVVector3T<float> g_Normals[Math::NormalUtils::kTableSize];
std::once_flag g_NormalsOnce;

void fillNormals()
{
    float const pi = 3.1415927f;
    int const side = Math::NormalUtils::kCellsPerSide;
    for (int face = 0; face < 6; ++face) {
        float sign = (face % 2 == 0) ? 1.0f : -1.0f;
        int axis = face / 2;
        for (int v = 0; v < side; ++v) {
            for (int u = 0; u < side; ++u) {
                float cu = std::tan((static_cast<float>(u) - 25.5f) * pi / 104.0f);
                float cv = std::tan((static_cast<float>(v) - 25.5f) * pi / 104.0f);
                ZVVector3T<float> n;
                if (axis == 0)
                    n = ZVVector3T<float>(sign, cu, cv);
                else if (axis == 1)
                    n = ZVVector3T<float>(cu, sign, cv);
                else
                    n = ZVVector3T<float>(cu, cv, sign);
                g_Normals[face * side * side + v * side + u] = n.getNormalized();
            }
        }
    }
    g_Normals[Math::NormalUtils::kNoNormal] = ZVVector3T<float>();
}

int cellCoordinate(float c, float dominant)
{
    float k = std::atan(c / std::fabs(dominant)) * 103.6f / 3.1415927f + 25.5f;
    return Math::clamp(Math::round(k), 0, Math::NormalUtils::kCellsPerSide - 1);
}

} // namespace

void Math::NormalUtils::initialize()
{
    std::call_once(g_NormalsOnce, fillNormals);
}

int Math::NormalUtils::indexForNormal(ZVVector3T<float> const& n)
{
    initialize();
    if (!(n.length() > 0)) // zero, or not a number
        return kNoNormal;
    float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    int axis;
    if (ax > ay)
        axis = az > ax ? 2 : 0;
    else
        axis = az > ay ? 2 : 1;
    float m, cu, cv;
    if (axis == 0) {
        m = n.x; cu = n.y; cv = n.z;
    } else if (axis == 1) {
        m = n.y; cu = n.x; cv = n.z;
    } else {
        m = n.z; cu = n.x; cv = n.y;
    }
    int face = 2 * axis + (m < 0 ? 1 : 0);
    int ku = cellCoordinate(cu, m);
    int kv = cellCoordinate(cv, m);
    return face * kCellsPerSide * kCellsPerSide + kv * kCellsPerSide + ku;
}

ZVVector3T<float> Math::NormalUtils::normalForIndex(int index)
{
    initialize();
    if (index < 0 || index >= kNoNormal)
        return ZVVector3T<float>();
    return g_Normals[index];
}

ZVVector3T<float> const* Math::NormalUtils::getNormals()
{
    initialize();
    return g_Normals;
}

} // namespace Common
} // namespace Dorimund
} // namespace Quarvel
