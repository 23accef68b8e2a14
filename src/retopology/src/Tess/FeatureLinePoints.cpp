#include "retopology/include/Tess/FeatureLineMeshOperation.h"

#include <cmath>

namespace cc {

kxLinear::Point TopoCoord::evaluate() const
{
    if (!quad.isNull()) {
        kxLinear::Point v0 = quadFaceVertex(quad, 0).point(), v1 = quadFaceVertex(quad, 1).point();
        kxLinear::Point v2 = quadFaceVertex(quad, 2).point(), v3 = quadFaceVertex(quad, 3).point();
        kxLinear::Point p = v0 + (v1 - v0) * double(s);
        kxLinear::Point q = v3 + (v2 - v3) * double(s);
        return p + (q - p) * double(t);
    }
    if (!triangle.isNull()) {
        return triFaceVertex(triangle, 0).point() * weights[0] + triFaceVertex(triangle, 1).point() * weights[1] +
               triFaceVertex(triangle, 2).point() * weights[2];
    }
    return kxLinear::Point();
}

TopoMeshFace getFace(const TopoCoord& c)
{
    int n = 0;
    return c.face(n);
}

TopoMeshFace getFace(const TopoCoord* c) { return c ? getFace(*c) : TopoMeshFace(); }

TopoPoint::TopoPoint(const TopoMeshFace& tri, float w0, float w1, float w2, Type ty)
{
    weights[0] = w0;
    weights[1] = w1;
    weights[2] = w2;
    triangle = tri;
    type = ty;
    position = evaluate();
}

static TopoPoint* vertexPoint(TopoMeshVertex v)
{
    TopoPoint* p = new TopoPoint();
    p->vertex = v;
    p->type = TopoPoint::OnVertex;
    p->position = v.point();
    return p;
}

TopoPoint* CreateTopoPointHOnTri(TopoMeshFace triangle, float w0, float w1, float w2)
{
    TopoMeshVertex corner = triangle.isNull() ? TopoMeshVertex() : triCornerVertex(triangle, w0, w1, w2);
    if (!corner.isNull())
        return vertexPoint(corner);
    return new TopoPoint(triangle, w0, w1, w2, TopoPoint::OnFace);
}

TopoPoint* CreateTopoPointHOnQuad(TopoMeshFace quad, float s, float t)
{
    TopoMeshVertex corner = quad.isNull() ? TopoMeshVertex() : quadCornerVertex(quad, s, t);
    if (!corner.isNull())
        return vertexPoint(corner);
    TopoPoint* p = new TopoPoint();
    p->quad = quad;
    p->s = s;
    p->t = t;
    p->type = TopoPoint::OnFace;
    p->position = p->evaluate();
    return p;
}

static bool isBoundaryEdge(TopoMeshEdge e) { return !e.isNull() && e.twin().isNull(); }

// Parameters come from single-precision input; compare them at that precision.
static bool nearValue(double x, float target) { return std::fabs(float(x) - target) < 1e-5f; }

bool isOnBoundary(TopoPoint* p)
{
    if (!p)
        return false;
    if (p->type == TopoPoint::OnVertex)
        return !p->vertex.isNull() && p->vertex.onBoundary();
    if (p->type != TopoPoint::OnFace)
        return false;
    if (!p->quad.isNull()) {
        TopoMeshFace q = p->quad;
        return (isBoundaryEdge(quadFaceEdge(q, 0)) && nearValue(p->t, 0.0f)) ||
               (isBoundaryEdge(quadFaceEdge(q, 1)) && nearValue(p->s, 1.0f)) ||
               (isBoundaryEdge(quadFaceEdge(q, 2)) && nearValue(p->t, 1.0f)) ||
               (isBoundaryEdge(quadFaceEdge(q, 3)) && nearValue(p->s, 0.0f));
    }
    if (!p->triangle.isNull()) {
        TopoMeshFace f = p->triangle;
        return (isBoundaryEdge(triFaceEdge(f, 0)) && nearValue(p->weights[2], 0.0f)) ||
               (isBoundaryEdge(triFaceEdge(f, 1)) && nearValue(p->weights[0], 0.0f)) ||
               (isBoundaryEdge(triFaceEdge(f, 2)) && nearValue(p->weights[1], 0.0f));
    }
    return false;
}

} // namespace cc

namespace tv {

double dot(const kxLinear::Point& p, const kxLinear::Vector& d) { return p.x * d.x + p.y * d.y + p.z * d.z; }

kxLinear::Point RelocateQuad(const kxLinear::Point& P0, const kxLinear::Point& P1, const kxLinear::Point& P2,
                             const kxLinear::Point& P3, const kxLinear::Point& X)
{
    kxLinear::Vector d1 = P3 - P0;
    kxLinear::Vector d2 = P2 - P1;
    auto image = [&](const kxLinear::Point& p) { return kxLinear::Vector(tv::dot(p, d1), tv::dot(p, d2), 0.0); };
    return Relocate2DQuad(image(P0), image(P1), image(P2), image(P3), image(X));
}

kxLinear::Point calcBC(const kxLinear::Point& P0, const kxLinear::Point& P1, const kxLinear::Point& P2,
                       const kxLinear::Point& P3, const kxLinear::Point& X)
{
    return RelocateQuad(P0, P1, P2, P3, X);
}

kxLinear::Point Relocate2DQuad(const kxLinear::Vector& q0, const kxLinear::Vector& q1, const kxLinear::Vector& q2,
                               const kxLinear::Vector& q3, const kxLinear::Vector& x)
{
    kxLinear::Vector a = q1 - q0, c = q2 - q0, e = q0 + q3 - q1 - q2, v = q0 - x;
    float s, t;
    if (std::fabs(float(c.x)) > std::fabs(float(a.x))) {
        kxLinear::Point ru = ResolveEquation(v, a, c, e);
        s = float(ru.x);
        t = float(ru.y);
    } else {
        kxLinear::Point ru = ResolveEquation(v, c, a, e);
        s = float(ru.y);
        t = float(ru.x);
    }
    return kxLinear::Point(double(s), double(t), 0.0);
}

static float clampUnit(float x)
{
    if (std::isnan(x))
        return 0.0f;
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

kxLinear::Point ResolveEquation(const kxLinear::Vector& vd, const kxLinear::Vector& ad, const kxLinear::Vector& cd,
                                const kxLinear::Vector& ed)
{
    const float vx = float(vd.x), vy = float(vd.y), ax = float(ad.x), ay = float(ad.y);
    const float cx = float(cd.x), cy = float(cd.y), ex = float(ed.x), ey = float(ed.y);
    float r, u;
    bool degenerate = false;
    float spread = std::fabs(ax) + std::fabs(ay) + std::fabs(cx) + std::fabs(cy);
    float bend = std::fabs(ex) + std::fabs(ey);
    if (bend == 0.0f || spread / bend > 1000.0f) {
        float den = cy * ax - ay * cx;
        if (den == 0.0f || cx == 0.0f) {
            degenerate = true;
            r = den == 0.0f ? 0.0f : (cx * vy - cy * vx) / den;
            u = cx == 0.0f ? 0.0f : -(vx + ax * r) / cx;
        } else {
            r = (cx * vy - cy * vx) / den;
            u = -(vx + ax * r) / cx;
        }
    } else {
        float l = ay * ex - ey * ax;
        float m = cx * vy - cy * vx;
        float o = ay * cx - cy * ax + vy * ex - ey * vx;
        if (std::fabs(l) > 1e-5f * std::fabs(m)) {
            float D = std::max(0.0f, o * o - 4.0f * m * l);
            float sq = std::sqrt(D);
            float r1 = -(o + sq) * 0.5f / l;
            float r2 = (sq - o) * 0.5f / l;
            r = std::fabs(r1 - 0.5f) > std::fabs(r2 - 0.5f) ? r2 : r1;
        } else if (o != 0.0f) {
            r = -m / o;
        } else {
            degenerate = true;
            r = 0.0f;
        }
        float den = cx + ex * r;
        if (den == 0.0f) {
            degenerate = true;
            u = 0.0f;
        } else {
            u = -(vx + ax * r) / den;
        }
    }
    if (degenerate || !std::isfinite(r) || !std::isfinite(u)) {
        r = clampUnit(r);
        u = clampUnit(u);
    }
    return kxLinear::Point(double(r), double(u), 0.0);
}

} // namespace tv
