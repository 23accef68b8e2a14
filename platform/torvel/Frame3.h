#pragma once

#include "platform/torvel/Wm4Vector3.h"

#include <cmath>

namespace qlx {

// Orthonormal right-handed frame: an origin and axes X, Y, Z.
template <typename Real>
class Frame3 {
public:
    typedef Wm4::Vector3<Real> Vec;

    Frame3() : m_origin(), m_axes{Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)} {}
    // Frame at origin with Z along zAxis (a zero axis gives (0, 0, 1)); X and Y are chosen
    // perpendicular to it.
    Frame3(const Vec& origin, const Vec& zAxis) : m_origin(origin)
    {
        Vec z = zAxis;
        if (z.Normalize() <= Real(0)) {
            z = Vec(0, 0, 1);
        }
        // Start from the world axis least aligned with z.
        const Real ax = std::fabs(z.X()), ay = std::fabs(z.Y()), az = std::fabs(z.Z());
        const Vec helper = (ax <= ay && ax <= az) ? Vec(1, 0, 0) : (ay <= az ? Vec(0, 1, 0) : Vec(0, 0, 1));
        Vec x = helper - z * helper.Dot(z);
        x.Normalize();
        m_axes[0] = x;
        m_axes[1] = z.Cross(x);
        m_axes[2] = z;
    }

    const Vec& Origin() const { return m_origin; }
    void SetOrigin(const Vec& origin) { m_origin = origin; }
    const Vec& X() const { return m_axes[0]; }
    const Vec& Y() const { return m_axes[1]; }
    const Vec& Z() const { return m_axes[2]; }
    const Vec& Axis(int i) const { return m_axes[i]; }

    // Turns the frame by the smallest rotation that brings Z onto the given direction.
    void AlignZAxis(const Vec& toZ)
    {
        Vec to = toZ;
        if (to.Normalize() <= Real(0)) {
            return;
        }
        const Vec from = m_axes[2];
        const Real c = from.Dot(to);
        Vec axis = from.Cross(to);
        const Real s = axis.Normalize();
        if (s <= Real(1e-7)) {
            if (c < 0) {
                // Opposite: half turn about X.
                m_axes[1] = -m_axes[1];
                m_axes[2] = -m_axes[2];
            }
            return;
        }
        for (Vec& a : m_axes) {
            a = rotate(a, axis, c, s);
        }
        m_axes[2] = to;
    }

    // Turns X and Y about Z by the angle (radians, counter-clockwise seen from +Z).
    void RotateAboutZ(Real angle)
    {
        const Real c = std::cos(angle), s = std::sin(angle);
        const Vec x = m_axes[0], y = m_axes[1];
        m_axes[0] = x * c + y * s;
        m_axes[1] = y * c - x * s;
    }

    // Point and vector in frame coordinates, and back.
    Vec ToFrameP(const Vec& p) const { return ToFrameV(p - m_origin); }
    Vec ToFrameV(const Vec& v) const { return Vec(v.Dot(m_axes[0]), v.Dot(m_axes[1]), v.Dot(m_axes[2])); }
    Vec FromFrameP(const Vec& c) const { return m_origin + FromFrameV(c); }
    Vec FromFrameV(const Vec& c) const { return m_axes[0] * c.X() + m_axes[1] * c.Y() + m_axes[2] * c.Z(); }

private:
    // Rodrigues rotation about a unit axis by the angle of cosine c and sine s.
    static Vec rotate(const Vec& v, const Vec& axis, Real c, Real s)
    {
        return v * c + axis.Cross(v) * s + axis * (axis.Dot(v) * (Real(1) - c));
    }

    Vec m_origin;
    Vec m_axes[3];
};

typedef Frame3<float> Frame3f;

} // namespace qlx
