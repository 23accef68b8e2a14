#include "retopology/include/UtilGeometry.h"

#include <cmath>
#include <vector>

#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"

using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;
using kxLinear::Normal;
using kxLinear::Point;
using kxLinear::Vector;
using kxLinear::Vector2;

namespace {
const double kTolF = static_cast<double>(1e-6f);
double f32(double x) { return static_cast<double>(static_cast<float>(x)); }
Vector unit(const Vector& v) { return Normal(v); } // zero stays zero
void corners(TopoMeshFace f, Point& p0, Point& p1, Point& p2)
{
    TopoMeshEdge e = f.edge();
    p0 = e.origin().point();
    p1 = e.nextInFace().origin().point();
    p2 = e.nextInFace().nextInFace().origin().point();
}
} // namespace

Vector perpendicular(const Vector& v)
{
    const double ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    const double m = (ax - 1e-30 > ay) ? ay - 1e-30 : ax - 1e-30;
    if (az < m) return Vector(-v.y, v.x, 0);
    if (ay < ax - 1e-30) return Vector(v.z, 0, -v.x);
    return Vector(0, -v.z, v.y);
}

Vector2 projectToVertexBasis(Vector v, Normal n)
{
    const Vector t1 = perpendicular(n);
    const Vector t2 = kxLinear::cross(n, t1);
    return Vector2(t1 * v, t2 * v);
}

Vector vertexBasisTo3d(const Vector2& c, Normal n)
{
    const Vector t1 = perpendicular(n);
    const Vector t2 = kxLinear::cross(n, t1);
    return t1 * c.x + t2 * c.y;
}

double complexAngle(Vector2 c)
{
    const double len = c.length();
    if (len <= 1e-30) return 0;
    double a = std::acos(kxLinear::clamp(c.x / len, -1.0, 1.0));
    return c.y < -1e-30 ? -a : a;
}

Vector2 complexPow(Vector2 c, double p)
{
    const double r = std::pow(c.length(), p);
    Vector2 unitC = c;
    if (r < 1e-5 || !unitC.normalize()) return Vector2(r, 0);
    const double a = complexAngle(unitC);
    return Vector2(r * std::cos(p * a), r * std::sin(p * a));
}

double limitToOne(double x)
{
    if (x - 1 > -kTolF) return 1;
    if (1 + x < kTolF) return -1;
    return x;
}

double limitBiggerThanZero(double x) { return x < -kTolF ? 0 : x; }

double cotAngle(Point& a, Point& b, Point& c)
{
    const Vector u = b - a, w = c - a;
    if (u.lengthSquared() < 1e-12 || w.lengthSquared() < 1e-12) return 1e7;
    const double k = limitToOne(unit(u) * unit(w));
    const double s2 = limitBiggerThanZero(limitToOne(1 - k * k));
    const double s = static_cast<double>(std::sqrt(static_cast<float>(s2)));
    if (s < kTolF) return k < 0 ? -1e7 : 1e7;
    return k / s;
}

double unsignedAngle(const Normal& a, const Normal& b) { return std::acos(kxLinear::clamp(a * b, -1.0, 1.0)); }

namespace {
Normal triangleNormalDepth(TopoMeshFace f, int depth);

Normal polygonNormal(TopoMeshFace f)
{
    std::vector<Point> pts;
    TopoMeshEdge e = f.edge();
    do { pts.push_back(e.origin().point()); e = e.nextInFace(); } while (e != f.edge());
    const size_t n = pts.size();
    Vector best;
    double bestLen = -1;
    bool found = false;
    for (size_t i = 0; i < n; ++i) {
        const Point& p = pts[i];
        const Point& q = pts[(i + 1) % n];
        const Point& r = pts[(i + n - 1) % n];
        if ((q - p).length() < 1e-5 || (r - p).length() < 1e-5) continue;
        Vector c = kxLinear::cross(unit(q - p), unit(r - p));
        if (c.lengthSquared() > bestLen) { best = c; bestLen = c.lengthSquared(); found = true; }
    }
    return found ? Normal(best) : Normal(Vector(0, 0, 0));
}

bool wellShaped(TopoMeshFace f)
{
    TopoMeshEdge e = f.edge();
    for (int k = 0; k < 3; ++k, e = e.nextInFace())
        if (!(e.length() > 1e-5)) return false;
    return true;
}

Normal triangleNormalDepth(TopoMeshFace f, int depth)
{
    if (f.isNull() || f.edge().isNull()) return Normal(Vector(0, 0, 0));
    if (f.numVertices() != 3) return polygonNormal(f);
    Point p0, p1, p2;
    corners(f, p0, p1, p2);
    const Vector e[3] = {p1 - p0, p2 - p1, p0 - p2};
    const double length[3] = {e[0].length(), e[1].length(), e[2].length()};
    int L = 0;
    for (int k = 1; k < 3; ++k)
        if (length[k] > length[L]) L = k;
    int a = (L + 1) % 3, b = (L + 2) % 3;
    if (a > b) std::swap(a, b);
    const int S = length[b] < length[a] ? b : a;
    if (length[S] < 1e-6) {
        if (depth > 0) return Normal(Vector(0, 0, 0));
        TopoMeshEdge h = f.edge();
        const TopoMeshEdge sides[3] = {h, h.nextInFace(), h.prevInFace()};
        for (const TopoMeshEdge& side : sides) {
            if (side.twin().isNull()) continue;
            TopoMeshFace g = side.twin().face();
            if (g.numVertices() == 3 && wellShaped(g)) return triangleNormalDepth(g, depth + 1);
        }
        return Normal(Vector(0, 0, 0));
    }
    Normal n(kxLinear::cross(unit(e[L]), unit(e[S])));
    if (S == (L + 1) % 3) return n;
    Normal neg = n;
    neg.x = -n.x; neg.y = -n.y; neg.z = -n.z;
    return neg;
}
} // namespace

Normal triangleNormal(TopoMeshFace f) { return triangleNormalDepth(f, 0); }

Normal vertexNormal(TopoMeshVertex v)
{
    Vector sum;
    kxGeom::TopoMeshEdgeVertexIterator it(v);
    it.resetFirstEdge();
    for (TopoMeshEdge e = it.edge(); !e.isNull(); e = it.next()) {
        Normal n = triangleNormal(e.face());
        sum += Vector(n.x, n.y, n.z);
    }
    return Normal(sum);
}

float triangleArea(const TopoMeshFace& f)
{
    if (f.isNull() || f.edge().isNull() || f.numVertices() < 3) return -1;
    TopoMeshEdge e = f.edge();
    const double a = e.length(), b = e.nextInFace().length(), c = e.nextInFace().nextInFace().length();
    if (a < 1e-6 || b < 1e-6 || c < 1e-6) return 0;
    const double s = (a + b + c) / 2;
    const double q = s * (s - a) * (s - b) * (s - c);
    if (q < 1e-12) return 0;
    return std::sqrt(static_cast<float>(limitBiggerThanZero(q)));
}

Normal edgeNormal(TopoMeshEdge e)
{
    Normal n1 = triangleNormal(e.face());
    if (e.twin().isNull()) return n1;
    Normal n2 = triangleNormal(e.twin().face());
    const double a1 = triangleArea(e.face()), a2 = triangleArea(e.twin().face());
    return Normal(Vector(n1.x, n1.y, n1.z) * a1 + Vector(n2.x, n2.y, n2.z) * a2);
}

Normal triangleEdgeNormal(const TopoMeshFace& f, unsigned i)
{
    TopoMeshEdge h = f.edge();
    const int n = f.numVertices();
    const unsigned last = n > 0 ? static_cast<unsigned>(n - 1) : 0;
    for (unsigned k = 0; k < std::min(i, last); ++k) h = h.nextInFace();
    return Normal(kxLinear::cross(h.vector(), triangleNormal(f)));
}

void barycentricCoordGradient(const Point& p0, const Point& p1, const Point& p2, Vector& g0, Vector& g1, Vector& g2)
{
    const Vector n = unit(kxLinear::cross(unit(p1 - p0), unit(p2 - p0)));
    const double A2 = kxLinear::cross(p1 - p0, p2 - p0) * n;
    if (std::fabs(A2) < 1e-6) {
        g0 = g1 = g2 = Vector();
        return;
    }
    g0 = kxLinear::cross(p2 - p1, n) / A2;
    g1 = kxLinear::cross(p0 - p2, n) / A2;
    g2 = kxLinear::cross(p1 - p0, n) / A2;
}



Vector computeGradient(TopoMeshFace f)
{
    Point p0, p1, p2;
    corners(f, p0, p1, p2);
    const Vector n = unit(kxLinear::cross(unit(p1 - p0), unit(p2 - p0)));
    const double A2 = kxLinear::cross(p1 - p0, p2 - p0) * n;
    if (std::fabs(A2) < 1e-6) return Vector();
    TopoMeshEdge e = f.edge();
    const double s0 = getVertexScalar(e.origin()), s1 = getVertexScalar(e.nextInFace().origin()),
                 s2 = getVertexScalar(e.nextInFace().nextInFace().origin());
    return (kxLinear::cross(p2 - p1, n) * s0 + kxLinear::cross(p0 - p2, n) * s1 + kxLinear::cross(p1 - p0, n) * s2) / A2;
}

void localBarycentricCoordGradient(TopoMeshFace f, Normal d1, Normal d2, Vector& g0, Vector& g1, Vector& g2)
{
    Point p0, p1, p2;
    corners(f, p0, p1, p2);
    const Point M[3] = {(p1 + p2) / 2, (p0 + p2) / 2, (p0 + p1) / 2};
    const Normal n = triangleNormal(f);
    const double A = kxLinear::cross(M[1] - M[0], M[2] - M[0]) * n;
    Vector* g[3] = {&g0, &g1, &g2};
    if (std::fabs(A) < 1e-5) {
        g0 = g1 = g2 = Vector();
        return;
    }
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const Vector r = kxLinear::cross(M[j] - M[i], n);
        *g[i] = Vector((d1 * r) / A, (d2 * r) / A, 0);
    }
}

double curlOfTriangle(TopoMeshFace f, Normal d1, Normal d2, Vector w0, Vector w1, Vector w2)
{
    Point p0, p1, p2;
    corners(f, p0, p1, p2);
    const Vector e[3] = {p1 - p0, p2 - p1, p0 - p2};
    const Vector w[3] = {w0, w1, w2};
    double Q = 0;
    for (int k = 0; k < 3; ++k) Q += (d1 * e[k]) * w[k].x + (d2 * e[k]) * w[k].y;
    double A = triangleArea(f);
    if (std::fabs(A) < 1e-6) A = 1e-6;
    return Q / A;
}

int framePermutation(Normal a, Normal /*b*/, Normal c, Normal d, Normal& o1, Normal& o2)
{
    auto neg = [](const Normal& n) { Normal m = n; m.x = -n.x; m.y = -n.y; m.z = -n.z; return m; };
    o1 = c;
    o2 = d;
    int code = 0;
    double best = f32(a * c) + 1e-4;
    if (f32(a * d) > best) { o1 = d; o2 = neg(c); code = 2; best = f32(a * d) + 1e-4; }
    if (f32(a * neg(c)) > best) { o1 = neg(c); o2 = neg(d); code = 1; best = f32(a * neg(c)) + 1e-4; }
    if (f32(a * neg(d)) > best) { o1 = neg(d); o2 = c; code = 2; }
    return code;
}

bool isSlimTriangle(TopoMeshFace f)
{
    Point p[3];
    corners(f, p[0], p[1], p[2]);
    double lengths[3] = {(p[1] - p[0]).length(), (p[2] - p[1]).length(), (p[0] - p[2]).length()};
    const double longest = std::max({lengths[0], lengths[1], lengths[2]});
    const double shortest = std::min({lengths[0], lengths[1], lengths[2]});
    if (longest < 1e-6) return true;
    if (shortest / longest < 0.1) return true;
    double largest = 0;
    for (int i = 0; i < 3; ++i) {
        const Vector q = unit(p[(i + 1) % 3] - p[i]), r = unit(p[(i + 2) % 3] - p[i]);
        largest = std::max(largest, std::fabs(q * r));
    }
    return largest > 0.984808;
}

bool isConvexEdge(TopoMeshEdge& e)
{
    const Normal n = triangleNormal(e.face());
    const Point m = (e.origin().point() + e.dest().point()) / 2;
    const Point c = e.twin().nextInFace().nextInFace().origin().point();
    return f32(unit(c - m) * n) <= 0;
}

bool isOnSegment(Point p, Point a, Point b)
{
    const Vector u = p - a, w = b - a;
    if (u.length() < 1e-6) return true;
    if (w.length() < 1e-6) {
        RetopoLog::logInfo("vb.length() = %lf\n", w.length());
        return false;
    }
    const double k = unit(u) * unit(w);
    if (std::fabs(k - 1) < 1.523e-4 && u.length() <= w.length() + 1e-6) return true;
    RetopoLog::logInfo("angle = %lf, lenA-lenB = %lf\n", std::acos(kxLinear::clamp(k, -1.0, 1.0)), (u.length() - w.length()) / w.length());
    return false;
}

void matAdd(kxLinear::ProjMatrix& r, const kxLinear::ProjMatrix& a, const kxLinear::ProjMatrix& b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[i][j] = a[i][j] + b[i][j];
}

void matxNumber(kxLinear::ProjMatrix& r, const kxLinear::ProjMatrix& a, double s)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[i][j] = s * a[i][j];
}

kxLinear::ProjMatrix dyadicProduct(const Vector& u, const Vector& v)
{
    kxLinear::ProjMatrix m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = f32(u[i] * v[j]);
    return m;
}
