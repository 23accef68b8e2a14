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

template <typename Real>
Wm5::AxisAlignedBox3<Real> Union(const Wm5::AxisAlignedBox3<Real>& box, const Wm5::Vector3<Real>& p)
{
    Wm5::AxisAlignedBox3<Real> out = box;
    for (int i = 0; i < 3; ++i) {
        out.Min[i] = std::min(out.Min[i], p[i]);
        out.Max[i] = std::max(out.Max[i], p[i]);
    }
    return out;
}

template <typename Real>
Wm5::AxisAlignedBox2<Real> Union(const Wm5::AxisAlignedBox2<Real>& box, const Wm5::Vector2<Real>& p)
{
    Wm5::AxisAlignedBox2<Real> out = box;
    for (int i = 0; i < 2; ++i) {
        out.Min[i] = std::min(out.Min[i], p[i]);
        out.Max[i] = std::max(out.Max[i], p[i]);
    }
    return out;
}

template <typename Real>
Wm5::AxisAlignedBox3<Real> Union(const Wm5::AxisAlignedBox3<Real>& a, const Wm5::AxisAlignedBox3<Real>& b)
{
    Wm5::AxisAlignedBox3<Real> out = a;
    for (int i = 0; i < 3; ++i) {
        out.Min[i] = std::min(out.Min[i], b.Min[i]);
        out.Max[i] = std::max(out.Max[i], b.Max[i]);
    }
    return out;
}

// Largest extent; 0 for the empty box (negative extents count as 0).
template <typename Real>
Real MaxDimension(const Wm5::AxisAlignedBox3<Real>& box)
{
    Real best = Real(0);
    for (int i = 0; i < 3; ++i) best = std::max(best, box.Max[i] - box.Min[i]);
    return best;
}

template <typename Real>
Real MinDimension(const Wm5::AxisAlignedBox3<Real>& box)
{
    Real best = std::numeric_limits<Real>::infinity();
    for (int i = 0; i < 3; ++i) best = std::min(best, box.Max[i] - box.Min[i]);
    return best;
}

template <typename Real>
bool Contained(const Wm5::AxisAlignedBox2<Real>& box, const Wm5::Vector2<Real>& p)
{
    return box.Min[0] <= p[0] && p[0] <= box.Max[0] && box.Min[1] <= p[1] && p[1] <= box.Max[1];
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
