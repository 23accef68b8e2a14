// Pure geometry helpers of the atlas kit: safe lengths and normalisation, box unions and
// extents, triangle normals and areas, and the texture-stretch measures.
#pragma once

#include "algorithm/uv/rgWm5.h"

#include <algorithm>
#include <cmath>

namespace rg {

template <typename Real>
Real Length(const Wm5::Vector3<Real>& v)
{
    const Real s = v.X() * v.X() + v.Y() * v.Y() + v.Z() * v.Z();
    return (s >= Real(0)) ? std::sqrt(s) : Real(0);
}

template <typename Real>
Real Length(const Wm5::Vector2<Real>& v)
{
    const Real s = v.X() * v.X() + v.Y() * v.Y();
    return (s >= Real(0)) ? std::sqrt(s) : Real(0);
}

// The zero vector for lengths at or below the zero tolerance.
template <typename Real>
Wm5::Vector3<Real> Normalize(const Wm5::Vector3<Real>& v)
{
    const Real length = Length(v);
    if (length > Wm5::Math<Real>::ZERO_TOLERANCE) {
        const Real inv = Real(1) / length;
        return Wm5::Vector3<Real>(v.X() * inv, v.Y() * inv, v.Z() * inv);
    }
    return Wm5::Vector3<Real>();
}

template <typename Real>
Wm5::Vector2<Real> Normalize(const Wm5::Vector2<Real>& v)
{
    const Real length = Length(v);
    if (length > Wm5::Math<Real>::ZERO_TOLERANCE) {
        const Real inv = Real(1) / length;
        return Wm5::Vector2<Real>(v.X() * inv, v.Y() * inv);
    }
    return Wm5::Vector2<Real>();
}

template <typename T>
T Clamp(T v, T lo, T hi)
{
    if (v < lo) return lo;
    if (hi < v) return hi;
    return v;
}

template <typename Real>
Wm5::AxisAlignedBox3<Real> emptyBox3()
{
    const Real m = Wm5::Math<Real>::MAX_REAL;
    return Wm5::AxisAlignedBox3<Real>(m, -m, m, -m, m, -m);
}

inline Wm5::AxisAlignedBox3<float> emptyBoundingBox() { return emptyBox3<float>(); }

inline Wm5::AxisAlignedBox3<float> makeBox(float x, float y, float z) { return Wm5::AxisAlignedBox3<float>(x, x, y, y, z, z); }
inline Wm5::AxisAlignedBox3<float> makeBox(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return Wm5::AxisAlignedBox3<float>(x0, x1, y0, y1, z0, z1);
}

template <typename Real>
void FitAABox(const Wm5::Vector3<Real>& centre, Real r, Wm5::AxisAlignedBox3<Real>& box)
{
    for (int i = 0; i < 3; ++i) {
        box.Min[i] = centre[i] - r;
        box.Max[i] = centre[i] + r;
    }
}

template <typename Real>
Wm5::Vector3<Real> Center(const Wm5::AxisAlignedBox3<Real>& b)
{
    return Wm5::Vector3<Real>((b.Min[0] + b.Max[0]) * Real(0.5), (b.Min[1] + b.Max[1]) * Real(0.5), (b.Min[2] + b.Max[2]) * Real(0.5));
}
template <typename Real>
Wm5::Vector2<Real> Center(const Wm5::AxisAlignedBox2<Real>& b)
{
    return Wm5::Vector2<Real>((b.Min[0] + b.Max[0]) * Real(0.5), (b.Min[1] + b.Max[1]) * Real(0.5));
}
template <typename Real>
Wm5::Vector3<Real> Diagonal(const Wm5::AxisAlignedBox3<Real>& b)
{
    return Wm5::Vector3<Real>(b.Max[0] - b.Min[0], b.Max[1] - b.Min[1], b.Max[2] - b.Min[2]);
}
template <typename Real>
Wm5::Vector2<Real> Diagonal(const Wm5::AxisAlignedBox2<Real>& b)
{
    return Wm5::Vector2<Real>(b.Max[0] - b.Min[0], b.Max[1] - b.Min[1]);
}
template <typename Box>
auto GetDimension(const Box& b, int axis) -> decltype(b.Max[0] - b.Min[0])
{
    return b.Max[axis] - b.Min[axis];
}
inline Wm5::Vector3<float> boxCenter(const Wm5::AxisAlignedBox3<float>& b) { return Center(b); }
inline Wm5::Vector2<float> boxCenter(const Wm5::AxisAlignedBox2<float>& b) { return Center(b); }
inline Wm5::Vector3<float> boxDiagonal(const Wm5::AxisAlignedBox3<float>& b) { return Diagonal(b); }
inline float boxExtent(const Wm5::AxisAlignedBox3<float>& b, int axis) { return GetDimension(b, axis); }
inline float boxExtent(const Wm5::AxisAlignedBox2<float>& b, int axis) { return GetDimension(b, axis); }

// Largest side, never negative (0 for the empty box; a NaN side is passed over).
template <typename Real>
Real MaxDimension(const Wm5::AxisAlignedBox3<Real>& box)
{
    Real d = std::max(box.Max[0] - box.Min[0], Real(0));
    d = std::max(box.Max[1] - box.Min[1], d);
    d = std::max(box.Max[2] - box.Min[2], d);
    return d;
}

// Smallest side; negative infinity for the empty box.
template <typename Real>
Real MinDimension(const Wm5::AxisAlignedBox3<Real>& box)
{
    Real d = std::min(box.Max[0] - box.Min[0], Wm5::Math<Real>::MAX_REAL);
    d = std::min(box.Max[1] - box.Min[1], d);
    d = std::min(box.Max[2] - box.Min[2], d);
    return d;
}

inline float boxArea(const Wm5::AxisAlignedBox2<float>& b) { return (b.Max[0] - b.Min[0]) * (b.Max[1] - b.Min[1]); }
inline float Volume(const Wm5::AxisAlignedBox3<float>& b)
{
    return (b.Max[0] - b.Min[0]) * (b.Max[1] - b.Min[1]) * (b.Max[2] - b.Min[2]);
}
template <typename Real>
Real SurfaceArea(const Wm5::Box3<Real>& b)
{
    const Real* e = b.Extent;
    return Real(8) * e[1] * e[2] + Real(8) * e[0] * e[2] + Real(8) * e[0] * e[1];
}
inline Wm5::Vector3<float> boxAxis(const Wm5::AxisAlignedBox3<float>&, int axis)
{
    Wm5::Vector3<float> v;
    v[axis] = 1.0f;
    return v;
}
inline Wm5::Vector2<float> boxCorner(const Wm5::AxisAlignedBox2<float>& b, int i)
{
    switch (i) {
    case 0: return Wm5::Vector2<float>(b.Min[0], b.Min[1]);
    case 1: return Wm5::Vector2<float>(b.Max[0], b.Min[1]);
    case 2: return Wm5::Vector2<float>(b.Max[0], b.Max[1]);
    default: return Wm5::Vector2<float>(b.Min[0], b.Max[1]);
    }
}
inline Wm5::Vector3<float> boxCorner(const Wm5::AxisAlignedBox3<float>& b, int i)
{
    return Wm5::Vector3<float>((i & 1) ? b.Max[0] : b.Min[0], (i & 2) ? b.Max[1] : b.Min[1], (i & 4) ? b.Max[2] : b.Min[2]);
}
inline bool boxEmpty(const Wm5::AxisAlignedBox3<float>& b)
{
    return !(b.Max[0] > b.Min[0]) || !(b.Max[1] > b.Min[1]) || !(b.Max[2] > b.Min[2]);
}
inline bool boxEqual(const Wm5::AxisAlignedBox2<float>& a, const Wm5::AxisAlignedBox2<float>& b)
{
    const float e = Wm5::Math<float>::EPSILON;
    return std::fabs(a.Min[0] - b.Min[0]) < e && std::fabs(a.Min[1] - b.Min[1]) < e && std::fabs(a.Max[0] - b.Max[0]) < e &&
           std::fabs(a.Max[1] - b.Max[1]) < e;
}
inline Wm5::AxisAlignedBox3<float> boxScale(const Wm5::AxisAlignedBox3<float>& b, float s)
{
    Wm5::AxisAlignedBox3<float> out;
    for (int i = 0; i < 3; ++i) {
        const float c = (b.Min[i] + b.Max[i]) * 0.5f, h = (b.Max[i] - b.Min[i]) * 0.5f * s;
        out.Min[i] = c - h;
        out.Max[i] = c + h;
    }
    return out;
}
inline Wm5::AxisAlignedBox2<float> boxTranslate(const Wm5::AxisAlignedBox2<float>& b, const Wm5::Vector2<float>& v)
{
    return Wm5::AxisAlignedBox2<float>(b.Min[0] + v[0], b.Max[0] + v[0], b.Min[1] + v[1], b.Max[1] + v[1]);
}
template <typename Real>
void Translate(Wm5::AxisAlignedBox2<Real>& b, Real a, Real c, bool relative)
{
    if (relative) {
        b.Min[0] += a;
        b.Max[0] += a;
        b.Min[1] += c;
        b.Max[1] += c;
        return;
    }
    const Real w = b.Max[0] - b.Min[0], h = b.Max[1] - b.Min[1];
    b.Min[0] = a;
    b.Min[1] = c;
    b.Max[0] = a + w;
    b.Max[1] = c + h;
}

// In place: the smallest box holding both; a point sets both bounds of the empty box.
template <typename Real>
void Union(Wm5::AxisAlignedBox3<Real>& box, const Wm5::Vector3<Real>& p)
{
    for (int i = 0; i < 3; ++i) {
        if (p[i] < box.Min[i]) box.Min[i] = p[i];
        if (p[i] > box.Max[i]) box.Max[i] = p[i];
    }
}
template <typename Real>
void Union(Wm5::AxisAlignedBox2<Real>& box, const Wm5::Vector2<Real>& p)
{
    for (int i = 0; i < 2; ++i) {
        if (p[i] < box.Min[i]) box.Min[i] = p[i];
        if (p[i] > box.Max[i]) box.Max[i] = p[i];
    }
}
template <typename Real>
void Union(Wm5::AxisAlignedBox3<Real>& a, const Wm5::AxisAlignedBox3<Real>& b)
{
    for (int i = 0; i < 3; ++i) {
        a.Min[i] = std::min(a.Min[i], b.Min[i]);
        a.Max[i] = std::max(a.Max[i], b.Max[i]);
    }
}
template <typename Real>
void Union(Wm5::AxisAlignedBox2<Real>& a, const Wm5::AxisAlignedBox2<Real>& b)
{
    for (int i = 0; i < 2; ++i) {
        a.Min[i] = std::min(a.Min[i], b.Min[i]);
        a.Max[i] = std::max(a.Max[i], b.Max[i]);
    }
}
template <typename Box, typename Other>
Box boxUnion(Box box, const Other& other)
{
    Union(box, other);
    return box;
}
template <typename Real>
Wm5::AxisAlignedBox2<Real> BoundingBox(const Wm5::Vector2<Real>* points, size_t n)
{
    Wm5::AxisAlignedBox2<Real> box(points[0][0], points[0][0], points[0][1], points[0][1]);
    for (size_t i = 1; i < n; ++i) Union(box, points[i]);
    return box;
}

template <typename Real>
bool Contained(const Wm5::AxisAlignedBox2<Real>& box, const Wm5::Vector2<Real>& p)
{
    return box.Min[0] <= p[0] && p[0] <= box.Max[0] && box.Min[1] <= p[1] && p[1] <= box.Max[1];
}
template <typename Real>
bool Contained(const Wm5::AxisAlignedBox3<Real>& box, const Wm5::Vector3<Real>& p)
{
    for (int i = 0; i < 3; ++i)
        if (!(box.Min[i] <= p[i] && p[i] <= box.Max[i])) return false;
    return true;
}
inline bool Contained(const Wm5::AxisAlignedBox3<float>& box, float x, float y, float z)
{
    return Contained(box, Wm5::Vector3<float>(x, y, z));
}
inline bool Contained(const Wm5::AxisAlignedBox2<float>& box, float x, float y)
{
    return Contained(box, Wm5::Vector2<float>(x, y));
}
template <typename Real>
bool Contained(const Wm5::AxisAlignedBox3<Real>& outer, const Wm5::AxisAlignedBox3<Real>& inner)
{
    for (int i = 0; i < 3; ++i)
        if (!(inner.Min[i] >= outer.Min[i] && outer.Max[i] >= inner.Max[i])) return false;
    return true;
}
template <typename Real>
bool Contained(const Wm5::AxisAlignedBox2<Real>& outer, const Wm5::AxisAlignedBox2<Real>& inner)
{
    for (int i = 0; i < 2; ++i)
        if (!(inner.Min[i] >= outer.Min[i] && outer.Max[i] >= inner.Max[i])) return false;
    return true;
}
template <typename Real>
bool boxContains(const Wm5::AxisAlignedBox3<Real>& box, const Wm5::Vector3<Real>& p) { return Contained(box, p); }
template <typename Real>
bool boxContains(const Wm5::AxisAlignedBox3<Real>& outer, const Wm5::AxisAlignedBox3<Real>& inner)
{
    return Contained(outer, inner);
}
// Strict: a point on the border is outside.
inline bool boxContains(const Wm5::AxisAlignedBox2<float>& box, const Wm5::Vector2<float>& p)
{
    return box.Min[0] < p[0] && p[0] < box.Max[0] && box.Min[1] < p[1] && p[1] < box.Max[1];
}
inline bool boxIntersects(const Wm5::AxisAlignedBox3<float>& a, const Wm5::AxisAlignedBox3<float>& b)
{
    for (int i = 0; i < 3; ++i)
        if (b.Min[i] > a.Max[i] || a.Min[i] > b.Max[i]) return false;
    return true;
}
inline Wm5::Box3<float> boxConvert(const Wm5::AxisAlignedBox3<float>& b)
{
    Wm5::Box3<float> out;
    out.Center = Center(b);
    for (int i = 0; i < 3; ++i) {
        out.Axis[i] = Wm5::Vector3<float>();
        out.Axis[i][i] = 1.0f;
        out.Extent[i] = (b.Max[i] - b.Min[i]) * 0.5f;
    }
    return out;
}

inline Wm5::Vector3<double> VectorCastfd(const Wm5::Vector3<float>& v) { return Wm5::Vector3<double>(v[0], v[1], v[2]); }
inline Wm5::Vector3<float> VectorCastdf(const Wm5::Vector3<double>& v)
{
    return Wm5::Vector3<float>(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
}

template <typename Real>
Wm5::Vector3<Real> NCross(const Wm5::Vector3<Real>& a, const Wm5::Vector3<Real>& b) { return Normalize(a.Cross(b)); }

template <typename Real>
Real VectorAngle(const Wm5::Vector3<Real>& a, const Wm5::Vector3<Real>& b)
{
    const double x = a.Dot(b);
    return static_cast<Real>(x < -1.0 ? std::acos(-1.0) : (x > 1.0 ? std::acos(1.0) : std::acos(x)));
}
template <typename Real>
Real VectorAngle(const Wm5::Vector2<Real>& a, const Wm5::Vector2<Real>& b)
{
    const double x = a.Dot(b);
    return static_cast<Real>(x < -1.0 ? std::acos(-1.0) : (x > 1.0 ? std::acos(1.0) : std::acos(x)));
}
template <typename Real>
Real VectorCot(const Wm5::Vector3<Real>& a, const Wm5::Vector3<Real>& b)
{
    const Real d = a.Dot(b);
    return d / std::sqrt(a.SquaredLength() * b.SquaredLength() - d * d);
}
template <typename Real>
Real ClampedVectorCot(const Wm5::Vector3<Real>& a, const Wm5::Vector3<Real>& b)
{
    const Real c = VectorCot(a, b);
    return (std::fabs(c) < std::numeric_limits<Real>::infinity()) ? c : static_cast<Real>(1e-7);
}
template <typename Real>
Wm5::Vector2<Real> ToUV(const Wm5::Vector3<Real>& v, int i, int j) { return Wm5::Vector2<Real>(v[i], v[j]); }
template <typename Real>
Wm5::Vector3<Real> To3D(const Wm5::Vector2<Real>& uv, int i, int j)
{
    Wm5::Vector3<Real> v;
    v[i] = uv[0];
    v[j] = uv[1];
    return v;
}

template <typename Real>
Real Area(const Wm5::Vector3<Real>& a, const Wm5::Vector3<Real>& b, const Wm5::Vector3<Real>& c)
{
    return Real(0.5) * Length((b - a).Cross(c - a));
}

template <typename Real>
Real Area(const Wm5::Vector2<Real>& a, const Wm5::Vector2<Real>& b, const Wm5::Vector2<Real>& c)
{
    const Wm5::Vector2<Real> u = b - a, v = c - a;
    const Real r = u.Dot(u) * v.Dot(v) - u.Dot(v) * u.Dot(v);
    return Real(0.5) * std::sqrt(std::max(r, Real(0)));
}

// Unit normal of a counter-clockwise triangle; the zero vector for a degenerate one.
template <typename Real>
Wm5::Vector3<Real> Normal(const Wm5::Vector3<Real>& a, const Wm5::Vector3<Real>& b, const Wm5::Vector3<Real>& c,
                          Real* area = nullptr)
{
    Wm5::Vector3<Real> e1 = b - a, e2 = c - a;
    if (area) {
        const Real r = e1.Dot(e1) * e2.Dot(e2) - e1.Dot(e2) * e1.Dot(e2);
        *area = Real(0.5) * std::sqrt(std::max(r, Real(0)));
    }
    e1 = Normalize(e1);
    e2 = Normalize(e2);
    return Normalize(e1.Cross(e2));
}

template <typename Real>
void BarycentricCoords(const Wm5::Vector3<Real>& a, const Wm5::Vector3<Real>& b, const Wm5::Vector3<Real>& c,
                       const Wm5::Vector3<Real>& p, Real& wa, Real& wb, Real& wc)
{
    const Wm5::Vector3<Real> ea = a - c, eb = b - c, ep = p - c;
    const Real daa = ea.Dot(ea), dab = ea.Dot(eb), dbb = eb.Dot(eb), dap = ea.Dot(ep), dbp = eb.Dot(ep);
    const Real k = Real(1) / (daa * dbb - dab * dab);
    wa = (dbb * dap - dab * dbp) * k;
    wb = (daa * dbp - dab * dap) * k;
    wc = Real(1) - wa - wb;
}
template <typename Real>
void BarycentricCoords(const Wm5::Vector2<Real>& a, const Wm5::Vector2<Real>& b, const Wm5::Vector2<Real>& c,
                       const Wm5::Vector2<Real>& p, Real& wa, Real& wb, Real& wc)
{
    BarycentricCoords(Wm5::Vector3<Real>(a[0], a[1], 0), Wm5::Vector3<Real>(b[0], b[1], 0),
                      Wm5::Vector3<Real>(c[0], c[1], 0), Wm5::Vector3<Real>(p[0], p[1], 0), wa, wb, wc);
}
template <typename Real>
Wm5::Vector3<Real> InterpNormal(const Wm5::Vector3<Real>& a, const Wm5::Vector3<Real>& b, const Wm5::Vector3<Real>& c,
                                const Wm5::Vector3<Real>& na, const Wm5::Vector3<Real>& nb, const Wm5::Vector3<Real>& nc,
                                const Wm5::Vector3<Real>& p)
{
    Real wa, wb, wc;
    BarycentricCoords(a, b, c, p, wa, wb, wc);
    return Normalize(na * wa + nb * wb + nc * wc);
}
template <typename V>
bool IsObtuse(const V& a, const V& b, const V& c)
{
    const auto s1 = (a - b).Dot(a - b), s2 = (b - c).Dot(b - c), s3 = (a - c).Dot(a - c);
    return s2 > s1 + s3 || s1 > s3 + s2 || s3 > s1 + s2;
}

// First perpendicular: (-y, x, 0) when |x| leads, else (0, z, -y); safely normalised.
template <typename Real>
Wm5::Vector3<Real> firstPerpendicular(const Wm5::Vector3<Real>& u)
{
    const Real ax = std::fabs(u[0]), ay = std::fabs(u[1]), az = std::fabs(u[2]);
    if (ax >= ay && ax >= az) return Normalize(Wm5::Vector3<Real>(-u[1], u[0], Real(0)));
    return Normalize(Wm5::Vector3<Real>(Real(0), u[2], -u[1]));
}
template <typename Real>
void makePerpVectors(const Wm5::Vector3<Real>& v, Wm5::Vector3<Real>& p1, Wm5::Vector3<Real>& p2)
{
    const Wm5::Vector3<Real> u = Normalize(v);
    p1 = firstPerpendicular(u);
    p2 = Normalize(u.Cross(p1));
}
template <typename Real>
void ComputePerpVectors(const Wm5::Vector3<Real>& v, Wm5::Vector3<Real>& p1, Wm5::Vector3<Real>& p2, bool normalised)
{
    const Wm5::Vector3<Real> u = normalised ? v : Normalize(v);
    p1 = firstPerpendicular(u);
    p2 = u.Cross(p1);
}
template <typename Real>
void ComputePerpVectors(const Wm5::Vector3<Real>& v, const Wm5::Vector3<Real>& w, Wm5::Vector3<Real>& p1,
                        Wm5::Vector3<Real>& p2, bool normalised)
{
    const Wm5::Vector3<Real> u = normalised ? v : Normalize(v);
    const Wm5::Vector3<Real> t = normalised ? w : Normalize(w);
    const Wm5::Vector3<Real> m = t.Cross(u);
    p2 = Normalize(u.Cross(m));
    p1 = u.Cross(p2);
}
template <typename Real>
Wm5::Matrix3<Real> axisRotation(const Wm5::Vector3<Real>& axis, Real angle)
{
    const Real c = static_cast<Real>(std::cos(static_cast<double>(angle)));
    const Real s = static_cast<Real>(std::sin(static_cast<double>(angle)));
    const Real t = Real(1) - c, x = axis[0], y = axis[1], z = axis[2];
    Wm5::Matrix3<Real> m;
    m(0, 0) = x * x * t + c;     m(0, 1) = x * y * t - z * s; m(0, 2) = x * z * t + y * s;
    m(1, 0) = x * y * t + z * s; m(1, 1) = y * y * t + c;     m(1, 2) = y * z * t - x * s;
    m(2, 0) = x * z * t - y * s; m(2, 1) = y * z * t + x * s; m(2, 2) = z * z * t + c;
    return m;
}
template <typename Real>
void ComputeAlignAxisMatrix(const Wm5::Vector3<Real>& from, const Wm5::Vector3<Real>& to, Wm5::Matrix3<Real>& m)
{
    Wm5::Vector3<Real> a = from.Cross(to);
    Real x = from.Dot(to);
    if (a.SquaredLength() > Wm5::Math<Real>::EPSILON) {
        a = Normalize(a);
        x /= Length(to);
        const Real theta = !(x > Real(-1)) ? Wm5::Math<Real>::PI : (x < Real(1) ? static_cast<Real>(std::acos(x)) : Real(0));
        m = axisRotation(a, theta);
    } else if (x < Real(0)) {
        m = axisRotation(firstPerpendicular(Normalize(from)), Wm5::Math<Real>::DEG_TO_RAD * Real(180));
    } else {
        m = Wm5::Matrix3<Real>();
    }
}
template <typename Real>
void ComputeAlignZAxisMatrix(const Wm5::Vector3<Real>& v, Wm5::Matrix3<Real>& m, bool invert)
{
    const Wm5::Vector3<Real> from(Real(0), Real(0), Real(1));
    Wm5::Vector3<Real> a = from.Cross(v);
    Real x = from.Dot(v);
    const Real sign = invert ? Real(-1) : Real(1);
    if (a.SquaredLength() > Wm5::Math<Real>::EPSILON) {
        a = Normalize(a);
        x /= Length(v);
        const Real theta = !(x > Real(-1)) ? Wm5::Math<Real>::PI : (x < Real(1) ? static_cast<Real>(std::acos(x)) : Real(0));
        m = axisRotation(a, sign * theta);
    } else if (x < Real(0)) {
        m = axisRotation(Wm5::Vector3<Real>(Real(1), Real(0), Real(0)), sign * Wm5::Math<Real>::DEG_TO_RAD * Real(180));
    } else {
        m = Wm5::Matrix3<Real>();
    }
}
template <typename Real>
void ToGLMatrix(const Wm5::Matrix3<Real>& m, Real out[16])
{
    const Real values[16] = {m(0, 0), m(1, 0), m(2, 0), Real(0), m(0, 1), m(1, 1), m(2, 1), Real(0),
                             m(0, 2), m(1, 2), m(2, 2), Real(0), Real(0),  Real(0),  Real(0),  Real(1)};
    for (int i = 0; i < 16; ++i) out[i] = values[i];
}

// Box projected onto the plane perpendicular to the direction.
inline Wm5::AxisAlignedBox2<float> getProjectedBox(const Wm5::AxisAlignedBox3<float>& box, const Wm5::Vector3<float>& direction)
{
    const Wm5::Vector3<float> d = Normalize(direction);
    const Wm5::Vector3<float> u = firstPerpendicular(d);
    const Wm5::Vector3<float> w = Normalize(d.Cross(u));
    Wm5::AxisAlignedBox2<float> out(Wm5::Math<float>::MAX_REAL, -Wm5::Math<float>::MAX_REAL, Wm5::Math<float>::MAX_REAL,
                                    -Wm5::Math<float>::MAX_REAL);
    for (int i = 0; i < 8; ++i) {
        const Wm5::Vector3<float> corner = boxCorner(box, i);
        Union(out, Wm5::Vector2<float>(corner.Dot(u), corner.Dot(w)));
    }
    return out;
}
inline float getProjectedArea(const Wm5::AxisAlignedBox3<float>& box, const Wm5::Vector3<float>& direction)
{
    const Wm5::AxisAlignedBox2<float> b = getProjectedBox(box, direction);
    return (b.Max[0] - b.Min[0]) * (b.Max[1] - b.Min[1]);
}

// Stretch of the map from texture triangle p (2D) onto surface triangle q; all four outputs
// take the largest value for a flipped or degenerate texture triangle.
template <typename Real>
void StretchMetric2(const Wm5::Vector3<Real>& q1, const Wm5::Vector3<Real>& q2, const Wm5::Vector3<Real>& q3,
                    const Wm5::Vector2<Real>& p1, const Wm5::Vector2<Real>& p2, const Wm5::Vector2<Real>& p3,
                    Real& sMax, Real& sMin, Real& l2, Real& lInf)
{
    const Real s1 = p1.X(), t1 = p1.Y(), s2 = p2.X(), t2 = p2.Y(), s3 = p3.X(), t3 = p3.Y();
    const Real area = ((s2 - s1) * (t3 - t1) - (t2 - t1) * (s3 - s1)) * Real(0.5);
    if (!(area > Real(0))) {
        sMax = sMin = l2 = lInf = Wm5::Math<Real>::MAX_REAL;
        return;
    }
    const Real k = Real(1) / (Real(2) * area);
    const Wm5::Vector3<Real> ss = (q1 * (t2 - t3) + q2 * (t3 - t1) + q3 * (t1 - t2)) * k;
    const Wm5::Vector3<Real> st = (q1 * (s3 - s2) + q2 * (s1 - s3) + q3 * (s2 - s1)) * k;
    const Real a = ss.Dot(ss), b = ss.Dot(st), c = st.Dot(st);
    const Real r = std::sqrt((a - c) * (a - c) + Real(4) * b * b);
    sMax = std::sqrt((a + c + r) / Real(2));
    sMin = std::sqrt(std::max((a + c - r) / Real(2), Real(0)));
    l2 = std::sqrt((a + c) / Real(2));
    lInf = sMax;
}

// As StretchMetric2 with the texture triangle given in 3D and laid flat in its own plane.
template <typename Real>
void StretchMetric3(const Wm5::Vector3<Real>& q1, const Wm5::Vector3<Real>& q2, const Wm5::Vector3<Real>& q3,
                    const Wm5::Vector3<Real>& p1, const Wm5::Vector3<Real>& p2, const Wm5::Vector3<Real>& p3,
                    Real& sMax, Real& sMin, Real& l2, Real& lInf)
{
    const Wm5::Vector3<Real> u = Normalize(p2 - p1);
    const Wm5::Vector3<Real> w = Normalize(p3 - p1);
    const Wm5::Vector3<Real> n = Normalize(u.Cross(w));
    const Wm5::Vector3<Real> v = Normalize(n.Cross(u));
    const Wm5::Vector2<Real> f1(Real(0), Real(0));
    const Wm5::Vector2<Real> f2(u.Dot(p2 - p1), v.Dot(p2 - p1));
    const Wm5::Vector2<Real> f3(u.Dot(p3 - p1), v.Dot(p3 - p1));
    StretchMetric2(q1, q2, q3, f1, f2, f3, sMax, sMin, l2, lInf);
}

} // namespace rg
