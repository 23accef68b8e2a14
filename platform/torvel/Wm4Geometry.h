#pragma once
// Value and curve types of the mesh-editing SDK's math layer that the repair algorithms use:
// the zero tolerance, segments, cubic Bezier rails and the point-segment distance.

#include "platform/torvel/Wm4Vector3.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Wm4
{

template <typename Real>
struct Tolerance
{
    static constexpr Real ZERO_TOLERANCE = sizeof(Real) == sizeof(float) ? Real(1e-06) : Real(1e-08);
};

// Normalises the Wild Magic way: divide by the length when it exceeds the zero tolerance,
// otherwise the zero vector. Returns the length.
template <typename Real>
Real NormalizeSafe(Vector3<Real>& v)
{
    const Real length = v.Length();
    if (length > Tolerance<Real>::ZERO_TOLERANCE)
        v = v * (Real(1) / length);
    else
        v = Vector3<Real>();
    return length;
}

// Segment by centre, unit direction and half length (extent).
template <typename Real>
class Segment3
{
public:
    Segment3() : Extent(Real(0)) {}
    Segment3(const Vector3<Real>& center, const Vector3<Real>& direction, Real extent)
        : Center(center), Direction(direction), Extent(extent)
    {
    }
    // From end points: zero direction and extent when the length is not above the tolerance.
    static Segment3 FromEnds(const Vector3<Real>& p0, const Vector3<Real>& p1)
    {
        Segment3 s;
        s.Center = (p0 + p1) * Real(0.5);
        Vector3<Real> d = p1 - p0;
        const Real length = d.Length();
        if (length > Tolerance<Real>::ZERO_TOLERANCE)
        {
            s.Direction = d * (Real(1) / length);
            s.Extent = Real(0.5) * length;
        }
        return s;
    }
    Vector3<Real> GetPosBegin() const { return Center - Direction * Extent; }
    Vector3<Real> GetPosEnd() const { return Center + Direction * Extent; }

    Vector3<Real> Center;
    Vector3<Real> Direction;
    Real Extent;
};

// Parametric curve with arc-length queries.
template <typename Real>
class Curve3
{
public:
    Curve3(Real tmin, Real tmax) : m_tMin(tmin), m_tMax(tmax) {}
    virtual ~Curve3() = default;

    Real GetMinTime() const { return m_tMin; }
    Real GetMaxTime() const { return m_tMax; }
    virtual Vector3<Real> GetPosition(Real t) const = 0;
    virtual Vector3<Real> GetFirstDerivative(Real t) const = 0;

    Real GetSpeed(Real t) const { return GetFirstDerivative(t).Length(); }
    Vector3<Real> GetTangent(Real t) const
    {
        Vector3<Real> d = GetFirstDerivative(t);
        NormalizeSafe(d);
        return d;
    }

    // Arc length between two times (Gauss-Legendre quadrature over 16 sub-intervals).
    Real GetLength(Real t0, Real t1) const
    {
        t0 = std::clamp(t0, m_tMin, m_tMax);
        t1 = std::clamp(t1, m_tMin, m_tMax);
        if (t1 <= t0)
            return Real(0);
        static const double nodes[5] = {0.0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640,
                                        0.9061798459386640};
        static const double weights[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                                          0.2369268850561891, 0.2369268850561891};
        const int pieces = 16;
        const double h = (double(t1) - double(t0)) / pieces;
        double sum = 0.0;
        for (int p = 0; p < pieces; ++p)
        {
            const double a = double(t0) + p * h;
            for (int k = 0; k < 5; ++k)
                sum += weights[k] * double(GetSpeed(Real(a + 0.5 * h * (nodes[k] + 1.0))));
        }
        return Real(sum * 0.5 * h);
    }
    Real GetTotalLength() const { return GetLength(m_tMin, m_tMax); }

    // Time at an arc length from the start: Newton steps kept inside a bisection bracket.
    Real GetTime(Real length, int iterations = 32, Real tolerance = Real(1e-06)) const
    {
        if (length <= Real(0))
            return m_tMin;
        const Real total = GetTotalLength();
        if (length >= total)
            return m_tMax;
        Real lo = m_tMin, hi = m_tMax;
        Real t = m_tMin + (m_tMax - m_tMin) * length / total;
        for (int i = 0; i < iterations; ++i)
        {
            const Real diff = GetLength(m_tMin, t) - length;
            if (std::fabs(diff) < tolerance)
                return t;
            if (diff > Real(0))
                hi = t;
            else
                lo = t;
            const Real speed = GetSpeed(t);
            Real next = speed > Tolerance<Real>::ZERO_TOLERANCE ? t - diff / speed : Real(0.5) * (lo + hi);
            if (!(next > lo && next < hi))
                next = Real(0.5) * (lo + hi);
            t = next;
        }
        return t;
    }

private:
    Real m_tMin, m_tMax;
};

// Bezier curve of a given degree over t in [0, 1]; owns a copy of its control points.
template <typename Real>
class BezierCurve3 : public Curve3<Real>
{
public:
    BezierCurve3(int degree, const Vector3<Real>* controls)
        : Curve3<Real>(Real(0), Real(1)), m_controls(controls, controls + degree + 1)
    {
    }
    int GetDegree() const { return int(m_controls.size()) - 1; }
    const std::vector<Vector3<Real>>& GetControlPoints() const { return m_controls; }

    Vector3<Real> GetPosition(Real t) const override { return deCasteljau(m_controls, t); }
    Vector3<Real> GetFirstDerivative(Real t) const override
    {
        if (m_controls.size() < 2)
            return Vector3<Real>();
        std::vector<Vector3<Real>> d;
        const Real n = Real(m_controls.size() - 1);
        for (size_t i = 0; i + 1 < m_controls.size(); ++i)
            d.push_back((m_controls[i + 1] - m_controls[i]) * n);
        return deCasteljau(d, t);
    }

private:
    static Vector3<Real> deCasteljau(std::vector<Vector3<Real>> p, Real t)
    {
        if (p.empty())
            return Vector3<Real>();
        for (size_t level = p.size() - 1; level > 0; --level)
            for (size_t i = 0; i < level; ++i)
                p[i] = p[i] * (Real(1) - t) + p[i + 1] * t;
        return p[0];
    }
    std::vector<Vector3<Real>> m_controls;
};

// Distance from a point to a segment, with the closest point on the segment.
template <typename Real>
class DistVector3Segment3
{
public:
    DistVector3Segment3(const Vector3<Real>& point, const Segment3<Real>& segment) : m_point(point), m_segment(segment)
    {
    }
    Real GetSquared()
    {
        const Vector3<Real> diff = m_point - m_segment.Center;
        Real param = m_segment.Direction.Dot(diff);
        param = std::clamp(param, -m_segment.Extent, m_segment.Extent);
        m_closest = m_segment.Center + m_segment.Direction * param;
        m_param = param;
        return (m_closest - m_point).SquaredLength();
    }
    Real Get() { return std::sqrt(GetSquared()); }
    const Vector3<Real>& GetClosestPoint1() const { return m_closest; }
    Real GetSegmentParameter() const { return m_param; }

private:
    Vector3<Real> m_point;
    Segment3<Real> m_segment;
    Vector3<Real> m_closest;
    Real m_param = Real(0);
};

} // namespace Wm4
