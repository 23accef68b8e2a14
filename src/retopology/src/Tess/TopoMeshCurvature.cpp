#include "retopology/include/Tess/TopoMeshCurvature.h"

#include <cmath>

using kxGeom::BlindData;
using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshVertex;
using kxLinear::Point;
using kxLinear::Vector;

namespace {
// Slots 21..25: deficit, Hn.x, Hn.y, Hn.z, A. No other attribute uses them.
enum { kDeficit = 21, kHnX = 22, kHnY = 23, kHnZ = 24, kArea = 25 };

double angleBetween(const Vector& u, const Vector& v)
{
    const Vector a = u.normalized(), b = v.normalized();
    return std::acos(kxLinear::clamp(a * b, -1.0, 1.0));
}

double cotOf(double angle)
{
    if (std::fabs(angle - M_PI / 2) < 1e-6) return 0;
    return 1.0 / std::tan(angle);
}
} // namespace

void computeGaussianCurvature(kxGeom::TopoMesh& mesh)
{
    for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next()) v.data(kDeficit) = BlindData(2 * M_PI);
    for (kxGeom::TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next()) {
        TopoMeshEdge h0 = f.edge();
        TopoMeshVertex c[3] = {h0.origin(), h0.nextInFace().origin(), h0.prevInFace().origin()};
        for (int i = 0; i < 3; ++i) {
            const Point p = c[i].point();
            const double angle = angleBetween(c[(i + 1) % 3].point() - p, c[(i + 2) % 3].point() - p);
            c[i].data(kDeficit) = BlindData(c[i].data(kDeficit).as<double>() - angle);
        }
    }
}

double computeGaussianCurvature(TopoMeshVertex v)
{
    double deficit = 2 * M_PI;
    if (!v.edge().isNull())
        for (kxGeom::TopoMeshEdgeVertexIterator it(v); it.valid(); it.next()) {
            TopoMeshEdge h = it.edge();
            const Point p = v.point();
            deficit -= angleBetween(h.dest().point() - p, h.prevInFace().origin().point() - p);
        }
    v.data(kDeficit) = BlindData(deficit);
    return deficit;
}

void computeMeanCurvature(TopoMeshVertex v, Vector& Hn, double& A)
{
    Hn = Vector();
    A = 0;
    if (v.edge().isNull()) return;
    const Point pi = v.point();
    for (kxGeom::TopoMeshEdgeVertexIterator it(v); it.valid(); it.next()) {
        TopoMeshEdge h = it.edge();
        if (h.twin().isNull()) continue;
        const Point pj = h.dest().point();
        const Point pa = h.prevInFace().origin().point();
        const Point pb = h.twin().prevInFace().origin().point();
        const double alpha = angleBetween(pi - pa, pj - pa), beta = angleBetween(pi - pb, pj - pb);
        const double w = cotOf(alpha) + cotOf(beta);
        if (std::fabs(w) < 1e-6) continue;
        const Vector e = pj - pi, f = pa - pi;
        const double twiceArea = kxLinear::cross(e, f).length();
        double share;
        if (f * e < 0) share = twiceArea / 4;
        else if ((pi - pj) * (pa - pj) < 0 || (pi - pa) * (pj - pa) < 0) share = twiceArea / 8;
        else {
            const double gamma = angleBetween(pi - pj, pa - pj);
            const double sum = e.lengthSquared() * cotOf(alpha) + f.lengthSquared() * cotOf(gamma);
            if (std::fabs(sum) < 1e-6) continue;
            share = sum / 8;
        }
        A += share;
        Hn += (pi - pj) * w;
    }
}

void computeMeanCurvature(TopoMeshVertex v)
{
    Vector Hn;
    double A;
    computeMeanCurvature(v, Hn, A);
    v.data(kHnX) = BlindData(Hn.x);
    v.data(kHnY) = BlindData(Hn.y);
    v.data(kHnZ) = BlindData(Hn.z);
    v.data(kArea) = BlindData(A);
}

void computeMeanCurvature(kxGeom::TopoMesh& mesh)
{
    for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next()) computeMeanCurvature(v);
}

double getVertexGaussianCurvature(TopoMeshVertex v) { return v.data(kDeficit).as<double>(); }

void getVertexMeanCurvature(TopoMeshVertex v, Vector& Hn, double& A)
{
    Hn = Vector(v.data(kHnX).as<double>(), v.data(kHnY).as<double>(), v.data(kHnZ).as<double>());
    A = v.data(kArea).as<double>();
}
