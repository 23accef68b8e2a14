#include "platform/kxgeom/MeshAlgorithms.h"

#include <cmath>

namespace kxGeom {

using kxLinear::Point;
using kxLinear::Vector;

MeshEdgeSwapper::~MeshEdgeSwapper()
{
    for (Veto* v : m_vetoes) delete v;
}

bool MeshEdgeSwapper::vetoed(TopoMeshEdge e) const
{
    bool veto = false;
    for (Veto* v : m_vetoes) {
        (*v)(e, veto);
        if (veto) return true;
    }
    return false;
}

namespace {
bool swappable(TopoMeshEdge e)
{
    return !e.isNull() && !e.twin().isNull() && e.face().numVertices() == 3 && e.twin().face().numVertices() == 3;
}

// a, b: the edge's ends; c, d: the corners opposite it in e's face and its twin's.
void quad(TopoMeshEdge e, Point& a, Point& b, Point& c, Point& d)
{
    a = e.origin().point();
    b = e.dest().point();
    c = e.prevInFace().origin().point();
    d = e.twin().prevInFace().origin().point();
}

double angleAt(const Point& p, const Point& q, const Point& r)
{
    Vector u = (q - p).normalized(), w = (r - p).normalized();
    return std::acos(kxLinear::clamp(u * w, -1.0, 1.0));
}
} // namespace

void MeshEdgeSwapper::minimizeOppositeAngleSum(TopoMeshEdge e, bool& veto)
{
    if (!swappable(e)) { veto = true; return; }
    Point a, b, c, d;
    quad(e, a, b, c, d);
    if (angleAt(c, a, b) + angleAt(d, a, b) <= M_PI + 1e-12) veto = true;
}

void MeshEdgeSwapper::preventFoldover(TopoMeshEdge e, bool& veto)
{
    if (!swappable(e)) { veto = true; return; }
    Point a, b, c, d;
    quad(e, a, b, c, d);
    // Current triangles (a, b, c) and (b, a, d); after the swap (d, c, a) and (c, d, b).
    const Vector n = kxLinear::cross(b - a, c - a) + kxLinear::cross(a - b, d - b);
    const Vector n1 = kxLinear::cross(c - d, a - d);
    const Vector n2 = kxLinear::cross(d - c, b - c);
    if (n1 * n <= 0 || n2 * n <= 0) veto = true;
}

void MeshEdgeSwapper::preserveBoundary(TopoMeshEdge e, bool& veto)
{
    if (e.isNull() || e.twin().isNull()) veto = true;
}

void MeshEdgeSwapper::preserveFeatures(TopoMeshEdge e, bool& veto)
{
    if (e.isNull() || e.data(11).as<int>() != 0) veto = true;
}

int meshSwapEdgesOnce(TopoMesh& mesh, const kx::vector<TopoMeshEdge>& candidates, MeshEdgeSwapper& swapper)
{
    int swaps = 0;
    for (const TopoMeshEdge& e : candidates) {
        if (!swappable(e) || swapper.vetoed(e)) continue;
        if (mesh.swapEdge(e)) ++swaps;
    }
    return swaps;
}

bool triangulatePolygon(const kx::vector<kxLinear::Point>& points, kx::vector<int>& triangles, const BitVector* mask, void*)
{
    triangles.clear();
    const int n = points.size();
    if (n < 3) return false;
    // Newell normal gives the polygon's orientation.
    Vector normal;
    for (int i = 0; i < n; ++i) {
        const Point& p = points[i];
        const Point& q = points[(i + 1) % n];
        normal += Vector((p.y - q.y) * (p.z + q.z), (p.z - q.z) * (p.x + q.x), (p.x - q.x) * (p.y + q.y));
    }
    const bool oriented = normal.normalize();
    auto masked = [&](int a, int b) {
        return mask && (mask->get(static_cast<size_t>(a) * n + b) || mask->get(static_cast<size_t>(b) * n + a));
    };
    std::vector<int> ring(n);
    for (int i = 0; i < n; ++i) ring[i] = i;
    auto convex = [&](int a, int b, int c) {
        if (!oriented) return true;
        return kxLinear::cross(points[b] - points[a], points[c] - points[b]) * normal > 0;
    };
    auto inside = [&](const Point& p, int a, int b, int c) {
        const Point &A = points[a], &B = points[b], &C = points[c];
        const double s1 = kxLinear::cross(B - A, p - A) * normal;
        const double s2 = kxLinear::cross(C - B, p - B) * normal;
        const double s3 = kxLinear::cross(A - C, p - C) * normal;
        return s1 >= 0 && s2 >= 0 && s3 >= 0;
    };
    while (ring.size() > 3) {
        const int m = static_cast<int>(ring.size());
        int best = -1;
        for (int pass = 0; pass < 2 && best < 0; ++pass) {
            for (int k = 0; k < m; ++k) {
                const int a = ring[(k + m - 1) % m], b = ring[k], c = ring[(k + 1) % m];
                if (masked(a, c)) continue;
                if (pass == 0) {
                    if (!convex(a, b, c)) continue;
                    bool empty = true;
                    for (int q = 0; q < m && empty; ++q) {
                        const int r = ring[q];
                        if (r == a || r == b || r == c) continue;
                        if (inside(points[r], a, b, c)) empty = false;
                    }
                    if (!empty) continue;
                }
                best = k;
                break;
            }
        }
        if (best < 0) return false;
        const int a = ring[(best + m - 1) % m], b = ring[best], c = ring[(best + 1) % m];
        triangles.push_back(a);
        triangles.push_back(b);
        triangles.push_back(c);
        ring.erase(ring.begin() + best);
    }
    triangles.push_back(ring[0]);
    triangles.push_back(ring[1]);
    triangles.push_back(ring[2]);
    return true;
}

} // namespace kxGeom
