#include "platform/kvx/Primitives.h"

#include "platform/kvx/ObjModel.h"

#include <algorithm>
#include <cmath>

namespace KVX {
namespace Objects {

namespace {

using D3 = vec3<double>;
constexpr double kPi = 3.14159265358979323846;

template <typename T>
D3 d3(const vec3<T>& v) { return D3(v.x, v.y, v.z); }
template <typename T>
vec3<T> back(const D3& v) { return vec3<T>(T(v.x), T(v.y), T(v.z)); }
vec3<float> f3(const D3& v) { return vec3<float>(float(v.x), float(v.y), float(v.z)); }
D3 add(const D3& a, const D3& b) { return D3(a.x + b.x, a.y + b.y, a.z + b.z); }
D3 sub(const D3& a, const D3& b) { return D3(a.x - b.x, a.y - b.y, a.z - b.z); }
D3 mul(const D3& a, double s) { return D3(a.x * s, a.y * s, a.z * s); }
double dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 cross(const D3& a, const D3& b) { return D3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }
double len(const D3& a) { return std::sqrt(dot(a, a)); }
D3 unit(const D3& a, const D3& fallback)
{
    const double l = len(a);
    return (l > 1e-12 && std::isfinite(l)) ? mul(a, 1.0 / l) : fallback;
}

// A unit vector perpendicular to a unit axis: (1, 0, 0) for an axis along z, else axis x z.
D3 perpendicular(const D3& axis)
{
    if (std::fabs(std::fabs(axis.z) - 1.0) < 1e-5 && std::fabs(axis.x) < 1e-5 && std::fabs(axis.y) < 1e-5)
        return D3(1, 0, 0);
    return unit(cross(axis, D3(0, 0, 1)), D3(1, 0, 0));
}

int steps(int segments) { return std::max(3, std::min(segments, 4096)); }

// Box of a disc of the radius about the centre, perpendicular to the unit axis.
void reboxDisc(SBox3& box, const D3& c, const D3& axis, double r)
{
    const double ex = r * std::sqrt(std::max(0.0, 1.0 - axis.x * axis.x));
    const double ey = r * std::sqrt(std::max(0.0, 1.0 - axis.y * axis.y));
    const double ez = r * std::sqrt(std::max(0.0, 1.0 - axis.z * axis.z));
    box.Rebox(SBox3(c.x - ex, c.y - ey, c.z - ez, c.x + ex, c.y + ey, c.z + ez));
}

struct MeshWriter {
    TessellatedMesh& m;
    std::uint32_t Vertex(const D3& p, const D3& n)
    {
        m.positions.push_back(f3(p));
        m.normals.push_back(f3(n));
        return std::uint32_t(m.positions.size() - 1);
    }
    void Tri(std::uint32_t a, std::uint32_t b, std::uint32_t c)
    {
        m.indices.insert(m.indices.end(), {a, b, c});
    }
};

// A disc facing along n (counter-clockwise seen from that side).
void writeDisc(MeshWriter& w, const D3& c, const D3& x, const D3& y, const D3& n, double r, int seg)
{
    const std::uint32_t centre = w.Vertex(c, n);
    const std::uint32_t first = std::uint32_t(w.m.positions.size());
    for (int i = 0; i < seg; ++i) {
        const double a = 2 * kPi * i / seg;
        w.Vertex(add(c, add(mul(x, r * std::cos(a)), mul(y, r * std::sin(a)))), n);
    }
    const bool flip = dot(cross(x, y), n) < 0;
    for (int i = 0; i < seg; ++i) {
        const std::uint32_t a = first + std::uint32_t(i), b = first + std::uint32_t((i + 1) % seg);
        if (flip)
            w.Tri(centre, b, a);
        else
            w.Tri(centre, a, b);
    }
}

} // namespace

bool TriangulatePolygon(const std::vector<D3>& input, std::vector<std::uint32_t>& indices)
{
    // Drop repeated neighbours (and a closing repeat of the first point).
    std::vector<std::uint32_t> ring;
    for (std::uint32_t i = 0; i < input.size(); ++i) {
        if (!std::isfinite(input[i].x) || !std::isfinite(input[i].y) || !std::isfinite(input[i].z))
            return false;
        if (!ring.empty() && len(sub(input[i], input[ring.back()])) < 1e-12)
            continue;
        ring.push_back(i);
    }
    while (ring.size() > 1 && len(sub(input[ring.front()], input[ring.back()])) < 1e-12)
        ring.pop_back();
    if (ring.size() < 3)
        return false;
    // Newell normal.
    D3 n(0, 0, 0);
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const D3& a = input[ring[i]];
        const D3& b = input[ring[(i + 1) % ring.size()]];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    if (!(len(n) > 1e-18))
        return false;
    n = unit(n, D3(0, 0, 1));
    const D3 ax = perpendicular(n), ay = cross(n, ax);
    std::vector<std::pair<double, double>> p(input.size());
    for (std::uint32_t i : ring)
        p[i] = {dot(input[i], ax), dot(input[i], ay)};
    auto area2 = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        return (p[b].first - p[a].first) * (p[c].second - p[a].second) -
               (p[c].first - p[a].first) * (p[b].second - p[a].second);
    };
    auto inside = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t q) {
        return area2(a, b, q) >= 0 && area2(b, c, q) >= 0 && area2(c, a, q) >= 0;
    };
    std::vector<std::uint32_t> out;
    std::size_t guard = ring.size() * ring.size() + 10;
    while (ring.size() > 3 && guard-- > 0) {
        bool clipped = false;
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const std::uint32_t a = ring[(i + ring.size() - 1) % ring.size()], b = ring[i],
                                c = ring[(i + 1) % ring.size()];
            if (area2(a, b, c) <= 1e-18)
                continue; // reflex or flat
            bool ear = true;
            for (std::uint32_t q : ring)
                if (q != a && q != b && q != c && inside(a, b, c, q)) {
                    ear = false;
                    break;
                }
            if (!ear)
                continue;
            out.insert(out.end(), {a, b, c});
            ring.erase(ring.begin() + long(i));
            clipped = true;
            break;
        }
        if (!clipped) {
            // Self-intersecting or numerically flat rest: close it as a fan.
            for (std::size_t i = 1; i + 1 < ring.size(); ++i)
                out.insert(out.end(), {ring[0], ring[i], ring[i + 1]});
            ring.clear();
        }
    }
    if (ring.size() == 3)
        out.insert(out.end(), {ring[0], ring[1], ring[2]});
    indices.insert(indices.end(), out.begin(), out.end());
    return !out.empty();
}

// Curves

template <typename T>
bool Curve<T>::Fillable(bool fill)
{
    if (fill && !IsClosed()) {
        mFill = false;
        return false;
    }
    if (mFill != fill) {
        mFill = fill;
        this->Touch();
    }
    return true;
}

template <typename T>
void Curve<T>::Tessellate(int segments, TessellatedMesh& out) const
{
    out.Clear();
    if (!mFill || !IsClosed())
        return;
    ListOfPoints3D<T> pts;
    Sample(segments, pts);
    std::vector<D3> ring;
    for (const auto& p : pts)
        ring.push_back(d3(p));
    std::vector<std::uint32_t> idx;
    if (!TriangulatePolygon(ring, idx))
        return;
    D3 n(0, 0, 0);
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const D3& a = ring[i];
        const D3& b = ring[(i + 1) % ring.size()];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    n = unit(n, D3(0, 0, 1));
    for (const D3& p : ring) {
        out.positions.push_back(f3(p));
        out.normals.push_back(f3(n));
    }
    out.indices = idx;
}

template <typename T>
SBox3 LineSegment<T>::Box() const
{
    SBox3 b = SBox3::Empty();
    b.Rebox(d3(mStart));
    b.Rebox(d3(mEnd));
    return b;
}

template <typename T>
void LineSegment<T>::Sample(int, ListOfPoints3D<T>& out) const
{
    out.assign({mStart, mEnd});
}

template <typename T>
SBox3 Polyline<T>::Box() const
{
    SBox3 b = SBox3::Empty();
    for (const auto& p : mPoints)
        b.Rebox(d3(p));
    return b;
}

template <typename T>
void Polyline<T>::Closed(bool c)
{
    if (mClosed == c)
        return;
    mClosed = c;
    if (!c && this->mFill)
        this->mFill = false;
    this->Touch();
}

template <typename T>
bool Polyline<T>::Fillable(bool fill)
{
    if (fill && !mClosed) {
        ObjModel::Error(std::wstring(L"Cannot fill opened polyline."));
        this->mFill = false;
        return false;
    }
    return Curve<T>::Fillable(fill);
}

template <typename T>
void Polyline<T>::Sample(int, ListOfPoints3D<T>& out) const
{
    out = mPoints;
}

template <typename T>
Circle<T>::Circle(const vec3<T>& centre, T radius, const vec3<T>& normal)
    : mCentre(centre), mRadius(std::fabs(radius)), mNormal(back<T>(unit(d3(normal), D3(0, 0, 1))))
{
}

template <typename T>
void Circle<T>::Radius(T r)
{
    mRadius = std::fabs(r);
    this->Touch();
}

template <typename T>
void Circle<T>::Normal(const vec3<T>& n)
{
    mNormal = back<T>(unit(d3(n), D3(0, 0, 1)));
    this->Touch();
}

template <typename T>
SBox3 Circle<T>::Box() const
{
    SBox3 b = SBox3::Empty();
    reboxDisc(b, d3(mCentre), d3(mNormal), double(mRadius));
    return b;
}

template <typename T>
void Circle<T>::Sample(int segments, ListOfPoints3D<T>& out) const
{
    const int seg = steps(segments);
    const D3 n = d3(mNormal), x = perpendicular(n), y = cross(n, x), c = d3(mCentre);
    out.clear();
    for (int i = 0; i < seg; ++i) {
        const double a = 2 * kPi * i / seg;
        out.push_back(back<T>(add(c, add(mul(x, mRadius * std::cos(a)), mul(y, mRadius * std::sin(a))))));
    }
}

// Surfaces

template <typename T>
BoundedPlane<T>::BoundedPlane(const vec3<T>& origin, const vec3<T>& u, const vec3<T>& v, const vec3<T>& fourth)
    : mOrigin(origin), mU(u), mV(v), mFourth(fourth)
{
    mNormal = back<T>(unit(cross(d3(u), d3(v)), unit(d3(fourth), D3(0, 0, 1))));
}

template <typename T>
SBox3 BoundedPlane<T>::Box() const
{
    SBox3 b = SBox3::Empty();
    const D3 o = d3(mOrigin), u = d3(mU), v = d3(mV);
    for (const D3& p : {o, add(o, u), add(add(o, u), v), add(o, v)})
        b.Rebox(p);
    return b;
}

template <typename T>
void BoundedPlane<T>::Tessellate(int, TessellatedMesh& out) const
{
    out.Clear();
    MeshWriter w{out};
    const D3 o = d3(mOrigin), u = d3(mU), v = d3(mV), n = d3(mNormal);
    const std::uint32_t a = w.Vertex(o, n), b = w.Vertex(add(o, u), n), c = w.Vertex(add(add(o, u), v), n),
                        d = w.Vertex(add(o, v), n);
    if (dot(cross(u, v), n) >= 0) {
        w.Tri(a, b, c);
        w.Tri(a, c, d);
    } else {
        w.Tri(a, c, b);
        w.Tri(a, d, c);
    }
}

template <typename T>
AxialSurface<T>::AxialSurface(const vec3<T>& position, const vec3<T>& axis, T height, T radius)
    : mPosition(position), mAxis(back<T>(unit(d3(axis), D3(0, 0, 1)))), mHeight(std::fabs(height)),
      mRadius(std::fabs(radius))
{
}

template <typename T>
void AxialSurface<T>::Axis(const vec3<T>& a) { mAxis = back<T>(unit(d3(a), D3(0, 0, 1))); this->Touch(); }
template <typename T>
void AxialSurface<T>::Height(T h) { mHeight = std::fabs(h); this->Touch(); }
template <typename T>
void AxialSurface<T>::Radius(T r) { mRadius = std::fabs(r); this->Touch(); }

template <typename T>
SBox3 AxialSurface<T>::Box() const
{
    SBox3 b = SBox3::Empty();
    const D3 a = d3(mAxis), p = d3(mPosition);
    const D3 top = add(p, mul(a, double(mHeight)));
    reboxDisc(b, p, a, double(mRadius));
    if (TopRadius() > T(0))
        reboxDisc(b, top, a, double(TopRadius()));
    else
        b.Rebox(top);
    return b;
}

template <typename T>
void Cone<T>::Tessellate(int segments, TessellatedMesh& out) const
{
    out.Clear();
    const int seg = steps(segments);
    MeshWriter w{out};
    const D3 a = d3(this->mAxis), x = perpendicular(a), y = cross(a, x), p = d3(this->mPosition);
    const double h = this->mHeight, r = this->mRadius;
    const D3 apex = add(p, mul(a, h));
    for (int i = 0; i < seg; ++i) {
        const double t0 = 2 * kPi * i / seg, t1 = 2 * kPi * (i + 1) / seg, tm = (t0 + t1) / 2;
        const D3 r0 = add(mul(x, std::cos(t0)), mul(y, std::sin(t0)));
        const D3 r1 = add(mul(x, std::cos(t1)), mul(y, std::sin(t1)));
        const D3 rm = add(mul(x, std::cos(tm)), mul(y, std::sin(tm)));
        auto normal = [&](const D3& radial) { return unit(add(mul(radial, h), mul(a, r)), a); };
        const std::uint32_t v0 = w.Vertex(add(p, mul(r0, r)), normal(r0));
        const std::uint32_t v1 = w.Vertex(add(p, mul(r1, r)), normal(r1));
        const std::uint32_t v2 = w.Vertex(apex, normal(rm));
        w.Tri(v0, v1, v2);
    }
    writeDisc(w, p, x, y, mul(a, -1.0), r, seg);
}

template <typename T>
void Cylinder<T>::Tessellate(int segments, TessellatedMesh& out) const
{
    out.Clear();
    const int seg = steps(segments);
    MeshWriter w{out};
    const D3 a = d3(this->mAxis), x = perpendicular(a), y = cross(a, x), p = d3(this->mPosition);
    const double h = this->mHeight, r = this->mRadius;
    const D3 top = add(p, mul(a, h));
    const std::uint32_t first = std::uint32_t(out.positions.size());
    for (int i = 0; i < seg; ++i) {
        const double t = 2 * kPi * i / seg;
        const D3 radial = add(mul(x, std::cos(t)), mul(y, std::sin(t)));
        w.Vertex(add(p, mul(radial, r)), radial);
        w.Vertex(add(top, mul(radial, r)), radial);
    }
    for (int i = 0; i < seg; ++i) {
        const std::uint32_t b0 = first + 2 * std::uint32_t(i), t0 = b0 + 1;
        const std::uint32_t b1 = first + 2 * std::uint32_t((i + 1) % seg), t1 = b1 + 1;
        w.Tri(b0, b1, t1);
        w.Tri(b0, t1, t0);
    }
    writeDisc(w, p, x, y, mul(a, -1.0), r, seg);
    writeDisc(w, top, x, y, a, r, seg);
}

template <typename T>
Sphere<T>::Sphere(const vec3<T>& centre, T radius) : mCentre(centre), mRadius(std::fabs(radius))
{
}

template <typename T>
void Sphere<T>::Radius(T r) { mRadius = std::fabs(r); this->Touch(); }

template <typename T>
SBox3 Sphere<T>::Box() const
{
    const D3 c = d3(mCentre);
    const double r = mRadius;
    return SBox3(c.x - r, c.y - r, c.z - r, c.x + r, c.y + r, c.z + r);
}

template <typename T>
void Sphere<T>::Tessellate(int segments, TessellatedMesh& out) const
{
    out.Clear();
    const int seg = steps(segments), rings = std::max(2, seg / 2);
    MeshWriter w{out};
    const D3 c = d3(mCentre);
    for (int j = 0; j <= rings; ++j) {
        const double phi = kPi * j / rings; // from +z down to -z
        for (int i = 0; i <= seg; ++i) {
            const double theta = 2 * kPi * i / seg;
            const D3 n(std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi));
            w.Vertex(add(c, mul(n, mRadius)), n);
        }
    }
    const std::uint32_t row = std::uint32_t(seg + 1);
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < seg; ++i) {
            const std::uint32_t a = std::uint32_t(j) * row + std::uint32_t(i), b = a + 1, c2 = a + row,
                                d = c2 + 1;
            if (j != 0)
                w.Tri(a, c2, b);
            if (j != rings - 1)
                w.Tri(b, c2, d);
        }
}

template <typename T>
Torus<T>::Torus(const vec3<T>& centre, T major, T minor, const vec3<T>& axis)
    : mCentre(centre), mMajor(std::fabs(major)), mMinor(std::fabs(minor)),
      mAxis(back<T>(unit(d3(axis), D3(0, 0, 1))))
{
}

template <typename T>
void Torus<T>::MajorRadius(T r) { mMajor = std::fabs(r); this->Touch(); }
template <typename T>
void Torus<T>::MinorRadius(T r) { mMinor = std::fabs(r); this->Touch(); }
template <typename T>
void Torus<T>::Axis(const vec3<T>& a) { mAxis = back<T>(unit(d3(a), D3(0, 0, 1))); this->Touch(); }

template <typename T>
SBox3 Torus<T>::Box() const
{
    const D3 a = d3(mAxis), c = d3(mCentre);
    const double R = mMajor, r = mMinor;
    const double ex = R * std::sqrt(std::max(0.0, 1.0 - a.x * a.x)) + r;
    const double ey = R * std::sqrt(std::max(0.0, 1.0 - a.y * a.y)) + r;
    const double ez = R * std::sqrt(std::max(0.0, 1.0 - a.z * a.z)) + r;
    return SBox3(c.x - ex, c.y - ey, c.z - ez, c.x + ex, c.y + ey, c.z + ez);
}

template <typename T>
void Torus<T>::Tessellate(int segments, TessellatedMesh& out) const
{
    out.Clear();
    const int seg = steps(segments), tube = std::max(3, seg / 2);
    MeshWriter w{out};
    const D3 a = d3(mAxis), x = perpendicular(a), y = cross(a, x), c = d3(mCentre);
    for (int i = 0; i < seg; ++i) {
        const double t = 2 * kPi * i / seg;
        const D3 radial = add(mul(x, std::cos(t)), mul(y, std::sin(t)));
        const D3 ringCentre = add(c, mul(radial, mMajor));
        for (int j = 0; j < tube; ++j) {
            const double s = 2 * kPi * j / tube;
            const D3 n = add(mul(radial, std::cos(s)), mul(a, std::sin(s)));
            w.Vertex(add(ringCentre, mul(n, mMinor)), n);
        }
    }
    for (int i = 0; i < seg; ++i)
        for (int j = 0; j < tube; ++j) {
            const std::uint32_t i1 = std::uint32_t((i + 1) % seg), j1 = std::uint32_t((j + 1) % tube);
            const std::uint32_t v00 = std::uint32_t(i * tube + j), v10 = i1 * std::uint32_t(tube) + std::uint32_t(j);
            const std::uint32_t v01 = std::uint32_t(i * tube) + j1, v11 = i1 * std::uint32_t(tube) + j1;
            w.Tri(v00, v10, v11);
            w.Tri(v00, v11, v01);
        }
}

#define KVX_INSTANTIATE(T)                                                                                        \
    template class Curve<T>;                                                                                       \
    template class LineSegment<T>;                                                                                 \
    template class Polyline<T>;                                                                                    \
    template class Circle<T>;                                                                                      \
    template class Surface<T>;                                                                                     \
    template class BoundedPlane<T>;                                                                                \
    template class AxialSurface<T>;                                                                                \
    template class Cone<T>;                                                                                        \
    template class Cylinder<T>;                                                                                    \
    template class Sphere<T>;                                                                                      \
    template class Torus<T>;
KVX_INSTANTIATE(float)
KVX_INSTANTIATE(double)

} // namespace Objects
} // namespace KVX
